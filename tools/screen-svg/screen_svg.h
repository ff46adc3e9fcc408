// Screen pictures: a screen dump (the 25 text lines, "--", the 25 lines of
// attribute digits that a program writes when VIRN_SCREEN_DUMP is set)
// turned into an SVG picture in the PC's sixteen colours.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace virn::pictures {

struct ScreenImage {
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  std::array<std::array<uint8_t, kCols>, kRows> chars{};  // CP437
  std::array<std::array<uint8_t, kCols>, kRows> attrs{};
};

// Reads a dump. On a malformed one returns false and says what is wrong
// (with its line number) in error.
bool parse_dump(std::string_view text, ScreenImage& image, std::string& error);

// The RGB text ("#AA5500") of PC colour 0-15.
std::string pc_colour(int colour);

// The picture: 9 x 16 pixels per cell; attribute bits 0-3 are the
// foreground, bits 4-6 the background and bit 7 blink, shown steady. Frame
// lines and block characters are drawn as shapes so that frames join; all
// other characters are text placed cell by cell.
std::string render_svg(const ScreenImage& image, std::string_view title = {});

}  // namespace virn::pictures
