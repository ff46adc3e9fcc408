// Text and attributes written straight into the cells, region scrolling,
// the cell under the cursor, the message scheme and the equipment word.
#include "screen/screen.h"

#include <algorithm>
#include <cstdlib>

#include "screen/cells.h"

namespace virn {

using namespace screen_detail;

namespace screen_detail {

VideoAdapter decide_adapter(Runtime& rt) {
  // Bits 4-5 hold the initial video mode: 01 and 10 are the 40- and
  // 80-column colour modes; 11 (monochrome) and 00 mean the monochrome card.
  const int mode = (rt.display.equipment_word() >> 4) & 3;
  rt.screen.adapter = (mode == 1 || mode == 2) ? VideoAdapter::kColour : VideoAdapter::kMono;
  return rt.screen.adapter;
}

}  // namespace screen_detail

void PRINTAT(Runtime& rt, int row, int col, int attr, std::string_view text) {
  adapter(rt);
  long cell = cell_of(row, col);
  for (unsigned char ch : text) put(rt, cell++, ch, static_cast<uint8_t>(attr));
}

void PAINTAT(Runtime& rt, int row, int col, int attr, int count) {
  adapter(rt);
  auto& mem = rt.display.memory();
  const long first = std::max(cell_of(row, col), 0L);
  const long end = std::min(cell_of(row, col) + std::max(count, 0), long{Display::kCells});
  for (long cell = first; cell < end; ++cell) mem[cell * 2 + 1] = static_cast<uint8_t>(attr);
}

void SCROLL(Runtime& rt, int lines, int row1, int col1, int row2, int col2, int attr) {
  // The video service works on the part of the window that lies on the screen.
  row1 = std::max(row1, 1);
  col1 = std::max(col1, 1);
  row2 = std::min(row2, Display::kRows);
  col2 = std::min(col2, Display::kCols);
  if (row2 < row1 || col2 < col1) return;
  auto& d = rt.display;
  const int height = row2 - row1 + 1;
  const int shift = std::abs(lines);
  auto copy_row = [&](int to, int from) {
    for (int c = col1; c <= col2; ++c) d.set_cell(to, c, d.char_at(from, c), d.attr_at(from, c));
  };
  auto blank_row = [&](int r) {
    for (int c = col1; c <= col2; ++c) d.set_cell(r, c, ' ', static_cast<uint8_t>(attr));
  };
  if (lines == 0 || shift >= height) {
    for (int r = row1; r <= row2; ++r) blank_row(r);
  } else if (lines > 0) {
    for (int r = row1; r <= row2 - shift; ++r) copy_row(r, r + shift);
    for (int r = row2 - shift + 1; r <= row2; ++r) blank_row(r);
  } else {
    for (int r = row2; r >= row1 + shift; --r) copy_row(r, r - shift);
    for (int r = row1; r < row1 + shift; ++r) blank_row(r);
  }
}

void READCELL(Runtime& rt, int /*page*/, int& ch, int& attr) {
  const auto& d = rt.display;
  ch = d.char_at(d.cursor_row(), d.cursor_col());
  attr = d.attr_at(d.cursor_row(), d.cursor_col());
}

void SCHEME(Runtime& rt, int mono) {
  auto& s = rt.screen;
  if (mono != 0) {
    s.wait_attr = 0x8F;    // blinking bright white
    s.prompt_attr = 0x70;  // reverse
    s.notice_attr = 0x07;  // normal
  } else {
    s.wait_attr = 0x84;    // blinking red on black
    s.prompt_attr = 0x1F;  // bright white on blue
    s.notice_attr = 0x0E;  // yellow on black
  }
}

int EQUIP(Runtime& rt) { return rt.display.equipment_word() & 0xFF; }

}  // namespace virn
