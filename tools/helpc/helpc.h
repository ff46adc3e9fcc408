// The help library builder: readable screen sources into packed screen
// images and help library files (lib/help/help.h).
//
// A screen source is a text file (UTF-8; tools/helpc/README.md has the whole
// format):
//
//   # comment
//   @screen MAKMOD1.OUT        the screen's name, 1-12 characters
//   @colour t 02               the letter t paints attribute 02h
//   @fill t                    letter for cells a colour row leaves out (default '.')
//   @text
//   ...up to 25 rows of up to 80 characters, code page 437 glyphs...
//   @end
//   @colours
//   ...up to 25 rows of colour letters, one per cell; '.' leaves the cell
//   transparent: the screen keeps what it shows there...
//   @end
//
// Text rows are padded with blanks; missing rows are blank text in the fill
// letter.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace virn::helpc {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;
inline constexpr int kCells = kRows * kCols;
inline constexpr int kNameLength = 12;

// A fault in a source or in what is to be packed; the message names the
// source line or cell.
class BuildError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Cell {
  bool transparent = true;
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

struct Screen {
  std::string name;  // upper case
  std::array<Cell, kCells> cells{};
  Cell& at(int row, int col) { return cells[(row - 1) * kCols + (col - 1)]; }
  const Cell& at(int row, int col) const { return cells[(row - 1) * kCols + (col - 1)]; }
};

// Reads one screen source; origin names it in error messages.
Screen parse_screen(std::string_view source, std::string_view origin);

// The packed image of a screen: 16-bit little-endian words, runs of equal
// cells as a repeat word (count high, FFh low) and the cell, the transparent
// cell as 0701h, and the end word FFFFh. Trailing transparent cells are left
// out (the image ends before them).
std::string pack_image(const Screen& screen);

// A whole help library: the directory of 16-byte records, then the images
// in the order given. Names must be unique.
std::string build_library(const std::vector<Screen>& screens);

}  // namespace virn::helpc
