// The window stack behind every pop-up window, the saved row and the saved
// screen.
#include <algorithm>
#include <cstring>

#include "screen/cells.h"
#include "screen/screen.h"

namespace virn {

using namespace screen_detail;

namespace {

constexpr std::size_t kHeaderBytes = 8;

void put_word(std::vector<uint8_t>& buf, std::size_t at, int value) {
  buf[at] = static_cast<uint8_t>(value & 0xFF);
  buf[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

int get_word(const std::vector<uint8_t>& buf, std::size_t at) {
  return static_cast<int16_t>(buf[at] | (buf[at + 1] << 8));
}

// The rectangle's part on the screen; rows or columns in the wrong order
// leave it empty.
struct Rect {
  int row1, col1, row2, col2;
  bool empty() const { return row2 < row1 || col2 < col1; }
  std::size_t width() const { return empty() ? 0 : static_cast<std::size_t>(col2 - col1 + 1); }
  std::size_t cells() const { return empty() ? 0 : width() * (row2 - row1 + 1); }
};

Rect on_screen_part(int row1, int col1, int row2, int col2) {
  return {std::clamp(row1, 1, Display::kRows), std::clamp(col1, 1, Display::kCols),
          std::clamp(row2, 1, Display::kRows), std::clamp(col2, 1, Display::kCols)};
}

std::size_t screen_offset(int row, int col) {
  return static_cast<std::size_t>(cell_of(row, col)) * 2;
}

}  // namespace

void WININIT(Runtime& rt, long size) {
  auto& w = rt.screen.windows;
  w.buffer.resize(static_cast<std::size_t>(std::max(size, 0L)));
  w.size = size;
  w.depth = 0;
  w.fill = 0;
}

void WINSAVE(Runtime& rt, int row1, int col1, int row2, int col2) {
  adapter(rt);
  auto& w = rt.screen.windows;
  // The callers keep their windows on the screen; a rectangle that is not
  // still pushes a level (so the matching restore stays paired) but only its
  // part on the screen is kept.
  const Rect r = on_screen_part(row1, col1, row2, col2);
  const std::size_t need = w.fill + kHeaderBytes + r.cells() * 2;
  if (need > w.buffer.size()) {
    // The buffer never overruns: it grows to take the level (at least
    // doubling, so a run of growing saves copies little).
    w.buffer.resize(std::max(need, w.buffer.size() * 2));
  }
  if (static_cast<std::size_t>(w.depth) >= w.index.size()) w.index.resize(w.depth + 1);
  w.index[w.depth] = w.fill;
  ++w.depth;

  std::size_t at = w.fill;
  put_word(w.buffer, at, r.row1);
  put_word(w.buffer, at + 2, r.col1);
  put_word(w.buffer, at + 4, r.row2);
  put_word(w.buffer, at + 6, r.col2);
  at += kHeaderBytes;
  const auto& mem = rt.display.memory();
  for (int row = r.row1; !r.empty() && row <= r.row2; ++row) {
    std::memcpy(&w.buffer[at], &mem[screen_offset(row, r.col1)], r.width() * 2);
    at += r.width() * 2;
  }
  w.fill = at;
}

void WINREST(Runtime& rt) {
  adapter(rt);
  auto& w = rt.screen.windows;
  if (w.depth <= 0) return;  // nothing saved
  --w.depth;
  const std::size_t start = w.index[w.depth];
  w.fill = std::min(start, w.buffer.size());
  if (start + kHeaderBytes > w.buffer.size()) return;
  // The stored coordinates are checked again: the buffer is plain state.
  const Rect r = on_screen_part(get_word(w.buffer, start), get_word(w.buffer, start + 2),
                                get_word(w.buffer, start + 4), get_word(w.buffer, start + 6));
  if (start + kHeaderBytes + r.cells() * 2 > w.buffer.size()) return;
  std::size_t at = start + kHeaderBytes;
  auto& mem = rt.display.memory();
  for (int row = r.row1; !r.empty() && row <= r.row2; ++row) {
    std::memcpy(&mem[screen_offset(row, r.col1)], &w.buffer[at], r.width() * 2);
    at += r.width() * 2;
  }
}

void LINESAVE(Runtime& rt, int row) {
  decide_adapter(rt);
  if (row < 1 || row > Display::kRows) return;
  const auto& mem = rt.display.memory();
  std::memcpy(rt.screen.saved_row.data(), &mem[screen_offset(row, 1)], rt.screen.saved_row.size());
  rt.screen.saved_row_number = row;
}

void LINEREST(Runtime& rt) {
  adapter(rt);
  const int row = rt.screen.saved_row_number;
  if (row < 1 || row > Display::kRows) return;  // no row saved yet
  auto& mem = rt.display.memory();
  std::memcpy(&mem[screen_offset(row, 1)], rt.screen.saved_row.data(), rt.screen.saved_row.size());
}

void SCRSAVE(Runtime& rt) {
  decide_adapter(rt);
  const auto& mem = rt.display.memory();
  rt.screen.saved_screen.assign(mem.begin(), mem.end());
}

void SCRREST(Runtime& rt) {
  decide_adapter(rt);
  auto& saved = rt.screen.saved_screen;
  if (saved.size() != Display::kBytes) return;  // never saved
  std::copy(saved.begin(), saved.end(), rt.display.memory().begin());
}

}  // namespace virn
