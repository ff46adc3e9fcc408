// Feeds the screen dump reader of the screen pictures arbitrary files.
//
// Besides the sanitizers' checks: a dump that is read draws a picture whose
// text holds no bare markup characters or control characters, and the
// screen it was read as comes back the same from its own dump.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "screen-svg/screen_svg.h"
#include "virn/platform/display.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace virn;
  pictures::ScreenImage image;
  std::string error;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!pictures::parse_dump(text, image, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::string svg = pictures::render_svg(image);
  for (size_t at = svg.find("\">"); at != std::string::npos; at = svg.find("\">", at + 1)) {
    const size_t end = svg.find('<', at + 2);
    for (size_t i = at + 2; i < end; ++i) {
      const auto c = static_cast<unsigned char>(svg[i]);
      if (c == '>' || c == '"' || (c < 0x20 && c != '\n')) std::abort();
    }
  }
  Display d;
  for (int r = 0; r < pictures::ScreenImage::kRows; ++r)
    for (int c = 0; c < pictures::ScreenImage::kCols; ++c)
      d.set_cell(r + 1, c + 1, image.chars[r][c], image.attrs[r][c]);
  pictures::ScreenImage again;
  if (!pictures::parse_dump(d.dump(), again, error)) std::abort();
  // A NUL cell is dumped as a blank; every other byte comes back as it was.
  for (int r = 0; r < pictures::ScreenImage::kRows; ++r)
    for (int c = 0; c < pictures::ScreenImage::kCols; ++c) {
      const uint8_t ch = image.chars[r][c] == 0 ? ' ' : image.chars[r][c];
      if (again.chars[r][c] != ch || again.attrs[r][c] != image.attrs[r][c]) std::abort();
    }
  return 0;
}
