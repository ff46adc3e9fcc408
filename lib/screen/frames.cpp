// Frames and the framed window routine with its exploding opening.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "screen/cells.h"
#include "screen/screen.h"

namespace virn {

using namespace screen_detail;

namespace {

struct BorderSet {
  uint8_t top_left, horizontal, top_right, vertical, bottom_left, bottom_right;
};

constexpr BorderSet kSingle{0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};  // ┌ ─ ┐ │ └ ┘
constexpr BorderSet kDouble{0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};  // ╔ ═ ╗ ║ ╚ ╝
constexpr BorderSet kBlank{' ', ' ', ' ', ' ', ' ', ' '};

// Title brackets that join the frame line: ┤ ├ on single, ╡ ╞ on double.
constexpr char kSingleLeft = '\xB4', kSingleRight = '\xC3';
constexpr char kDoubleLeft = '\xB5', kDoubleRight = '\xC6';

// The exploding window's pause is counted in the same empty loop turns as the
// speaker's: 2801 turns make 10 ms.
constexpr long kLoopTurnNs = 10'000'000 / 2801;

// One work line per frame row side: the top and bottom rows are one text
// write each, the sides one cell each.
void draw_frame(Runtime& rt, const BorderSet& set, int row1, int col1, int row2, int col2,
                int attr) {
  std::string line(static_cast<std::size_t>(std::max(col2 - col1 - 1, 0)) + 2,
                   static_cast<char>(set.horizontal));
  line.front() = static_cast<char>(set.top_left);
  line.back() = static_cast<char>(set.top_right);
  PRINTAT(rt, row1, col1, attr, line);
  for (int k = row2 - row1 - 1; k >= 1; --k) {
    put(rt, cell_of(row1 + k, col1), set.vertical, static_cast<uint8_t>(attr));
    put(rt, cell_of(row1 + k, col2), set.vertical, static_cast<uint8_t>(attr));
  }
  line.front() = static_cast<char>(set.bottom_left);
  line.back() = static_cast<char>(set.bottom_right);
  PRINTAT(rt, row2, col1, attr, line);
}

void pause(Runtime& rt, long turns) {
  if (turns <= 0) return;
  rt.display.present_now();
  std::this_thread::sleep_for(std::chrono::nanoseconds(turns * kLoopTurnNs));
}

// The window opens from a small double frame in its middle that grows by one
// on every side still short of the rectangle; each step blanks the previous
// ring first, so the interior ends up blank in attr.
void explode(Runtime& rt, int attr, int row1, int col1, int row2, int col2) {
  int r1 = (row1 + row2) / 2;
  int c1 = (col1 + col2) / 2;
  // The first frame is 2 rows by 3 columns; a window only 3 columns wide
  // would otherwise have it stick out one column past its right side, where
  // nothing ever cleans it up.
  int r2 = std::min(r1 + 1, std::max(row2, r1));
  int c2 = std::min(c1 + 2, std::max(col2, c1));
  const long n = std::max(row2 - row1, col2 - col1);
  const long turns = n * rt.screen.delay_factor / 10;
  for (;;) {
    BOXDBL(rt, r1, c1, r2, c2, attr);
    if (rt.screen.explode_frame) rt.screen.explode_frame(r1, c1, r2, c2);
    pause(rt, turns);
    if (!(row1 < r1 || r2 < row2 || col1 < c1 || c2 < col2)) break;
    BOXBLANK(rt, r1, c1, r2, c2, attr);
    if (row1 < r1) --r1;
    if (r2 < row2) ++r2;
    if (col1 < c1) --c1;
    if (c2 < col2) ++c2;
  }
}

void init_popup_buffer(Runtime& rt, int largest) {
  auto& s = rt.screen;
  if (s.popup_allocated) {
    WININIT(rt, s.windows.size);  // the same buffer again: the stack is emptied
    return;
  }
  long size = std::min(s.free_memory - 16, static_cast<long>(largest));
  size = std::max(size, 0L) & ~3L;
  s.popup_allocated = true;
  WININIT(rt, size);
}

}  // namespace

void BOXSNGL(Runtime& rt, int row1, int col1, int row2, int col2, int attr) {
  draw_frame(rt, kSingle, row1, col1, row2, col2, attr);
}

void BOXDBL(Runtime& rt, int row1, int col1, int row2, int col2, int attr) {
  draw_frame(rt, kDouble, row1, col1, row2, col2, attr);
}

void BOXBLANK(Runtime& rt, int row1, int col1, int row2, int col2, int attr) {
  draw_frame(rt, kBlank, row1, col1, row2, col2, attr);
}

void DRAWBOX(Runtime& rt, int action, int style, int attr, int row1, int col1, int row2,
             int col2, int border, int title_col, int title_attr, std::string_view title) {
  if (action == 0) {
    init_popup_buffer(rt, style);
    return;
  }
  if (action == 1 || action == 4) WINSAVE(rt, row1, col1, row2, col2);
  if (action == 2) WINREST(rt);
  if (action != 3 && action != 4) return;

  if (style == 1) {
    const std::string blanks(static_cast<std::size_t>(std::max(col2 - col1 + 1, 0)), ' ');
    for (int r = row1; r <= row2; ++r) PRINTAT(rt, r, col1, attr, blanks);
  } else if (style == 2) {
    explode(rt, attr, row1, col1, row2, col2);
  }

  std::string_view left_bracket, right_bracket;
  if (border == 1) {
    BOXSNGL(rt, row1, col1, row2, col2, attr);
    left_bracket = std::string_view(&kSingleLeft, 1);
    right_bracket = std::string_view(&kSingleRight, 1);
  } else if (border == 2) {
    BOXDBL(rt, row1, col1, row2, col2, attr);
    left_bracket = std::string_view(&kDoubleLeft, 1);
    right_bracket = std::string_view(&kDoubleRight, 1);
  }

  if (!title.empty()) {
    PRINTAT(rt, row1, title_col - 1, attr, left_bracket);
    PRINTAT(rt, row1, title_col + static_cast<int>(title.size()), attr, right_bracket);
    PRINTAT(rt, row1, title_col, title_attr, title);
  }
}

}  // namespace virn
