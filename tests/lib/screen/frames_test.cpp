// Frames and DRAWBOX, the exploding window frame by frame.
#include <gtest/gtest.h>

#include <vector>

#include "screen_fixture.h"

namespace virn::test {
namespace {

// Box, window and explosion routines draw on an 80 x 25 screen, and the tests compare the result
// with a snapshot taken before the call. A snapshot holds two bytes per cell, row by row: the
// character, then the attribute. fill_pattern runs first in the tests that check untouched cells,
// so that a stray write shows up. For exploding windows, the explode_frame hook runs while each
// frame is on screen, which lets a test check stages that the finished window has overwritten.
struct BoxCase {
  const char* name;
  void (*box)(Runtime&, int, int, int, int, int);
  const char* top;
  const char* side;
  const char* bottom;
};

class BoxTest : public ScreenTest, public ::testing::WithParamInterface<BoxCase> {};

// The ring's characters are checked as text first. The later cell comparison then covers the
// ring's attributes and both bytes of every other cell, the interior included.
TEST_P(BoxTest, DrawsTheRingAndLeavesTheInterior) {
  const BoxCase& c = GetParam();
  fill_pattern();
  const Cells before = snapshot();
  c.box(rt, 2, 5, 5, 9, 0x1E);
  EXPECT_EQ(text(2, 5, 9), c.top);
  for (int r = 3; r <= 4; ++r) {
    EXPECT_EQ(text(r, 5, 5), c.side);
    EXPECT_EQ(text(r, 9, 9), c.side);
  }
  EXPECT_EQ(text(5, 5, 9), c.bottom);
  // Only the ring changed, all of it to the frame attribute.
  Cells expected = before;
  const Cells after = snapshot();
  for (int r = 2; r <= 5; ++r) {
    for (int col = 5; col <= 9; ++col) {
      const bool ring = r == 2 || r == 5 || col == 5 || col == 9;
      // Rows and columns count from 1, the snapshot from 0. Row 2, column 5 gives (80 + 4) * 2 =
      // 168 for the character and 169 for the attribute.
      const int i = ((r - 1) * 80 + col - 1) * 2;
      if (!ring) continue;
      // The characters are taken over from the result because the text checks above have covered
      // them; only the attribute is demanded here.
      expected[i] = after[i];
      expected[i + 1] = 0x1E;
    }
  }
  EXPECT_EQ(differences(expected, after), "");
}

INSTANTIATE_TEST_SUITE_P(Sets, BoxTest,
                         ::testing::Values(BoxCase{"Single", BOXSNGL, "┌───┐", "│", "└───┘"},
                                           BoxCase{"Double", BOXDBL, "╔═══╗", "║", "╚═══╝"},
                                           BoxCase{"Blank", BOXBLANK, "     ", " ", "     "}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TitleCase {
  const char* name;
  int border;
  const char* row1;  // columns 28..41 of row 2
};

class TitleTest : public ScreenTest, public ::testing::WithParamInterface<TitleCase> {};

// The ten title characters fill columns 30-39, so the brackets fall on 29 and 40, and the text
// read from 28 to 41 also takes in one cell beyond each bracket. The title has its own attribute,
// while the brackets keep that of the frame.
TEST_P(TitleTest, TitleSitsBetweenBracketsOnTheTopLine) {
  const TitleCase& c = GetParam();
  fill_pattern();
  DRAWBOX(rt, 3, 0, 0x1F, 2, 10, 8, 60, c.border, 30, 0x4E, "0123456789");
  EXPECT_EQ(text(2, 28, 41), c.row1);
  for (int col = 30; col <= 39; ++col) EXPECT_EQ(h.display.attr_at(2, col), 0x4E) << col;
  // Without a border no brackets are drawn, and columns 29 and 40 keep whatever attribute the
  // pattern gave them.
  if (c.border == 1 || c.border == 2) {
    EXPECT_EQ(h.display.attr_at(2, 29), 0x1F);
    EXPECT_EQ(h.display.attr_at(2, 40), 0x1F);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Borders, TitleTest,
    ::testing::Values(TitleCase{"Double", 2, "═╡0123456789╞═"},  // ╡ at column 29, ╞ at 40
                      TitleCase{"Single", 1, "─┤0123456789├─"},
                      // No frame: the title alone, the cells beside it untouched.
                      TitleCase{"None", 0, "de0123456789pq"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, BlankFillClearsTheWholeRectangleBeforeTheFrame) {
  fill_pattern();
  const Cells before = snapshot();
  DRAWBOX(rt, 3, 1, 0x1E, 3, 5, 6, 12, 1, 0, 0, "");
  EXPECT_EQ(text(3, 5, 12), "┌──────┐");
  EXPECT_EQ(text(4, 5, 12), "│      │");
  EXPECT_EQ(text(5, 5, 12), "│      │");
  EXPECT_EQ(text(6, 5, 12), "└──────┘");
  for (int r = 3; r <= 6; ++r) {
    for (int col = 5; col <= 12; ++col) EXPECT_EQ(h.display.attr_at(r, col), 0x1E);
  }
  // The neighbours just left of the top left corner and just below the bottom left one must keep
  // their pattern characters. Column 4 is offset 3 in its row, hence (2 * 80 + 3) * 2 = 326.
  EXPECT_EQ(h.display.char_at(3, 4), before[((3 - 1) * 80 + 3) * 2]);
  EXPECT_EQ(h.display.char_at(7, 5), before[((7 - 1) * 80 + 4) * 2]);
}

// Corners count from 1 and belong to the rectangle. The defaulted comparison lets recorded and
// expected frames be compared whole.
struct Rect {
  int r1, c1, r2, c2;
  bool operator==(const Rect&) const = default;
};

// Checks the screen while an exploding frame shows: the frame is a double
// ring in attr, its interior blank in attr, and every cell outside it still
// as it was before the window opened.
void expect_frame_on_screen(const Display& d, const Cells& before, const Rect& f, int attr,
                            int step) {
  // A failing ASSERT leaves only this helper, so a bad frame reports its first wrong cell and the
  // calling test carries on with the next frame.
  for (int r = 1; r <= 25; ++r) {
    for (int col = 1; col <= 80; ++col) {
      const bool inside = r >= f.r1 && r <= f.r2 && col >= f.c1 && col <= f.c2;
      const int i = ((r - 1) * 80 + col - 1) * 2;
      if (!inside) {
        ASSERT_EQ(d.char_at(r, col), before[i]) << "step " << step << " (" << r << "," << col << ")";
        ASSERT_EQ(d.attr_at(r, col), before[i + 1]) << "step " << step << " (" << r << "," << col << ")";
        continue;
      }
      uint8_t want = ' ';
      // The bytes are the code page 437 double-line characters. Corners are chosen before edges:
      // for rows 10-11, columns 40-42 the top row must be C9 CD BB and the bottom row C8 CD BC,
      // with no interior row between them.
      if (r == f.r1) want = col == f.c1 ? 0xC9 : col == f.c2 ? 0xBB : 0xCD;
      else if (r == f.r2) want = col == f.c1 ? 0xC8 : col == f.c2 ? 0xBC : 0xCD;
      else if (col == f.c1 || col == f.c2) want = 0xBA;
      ASSERT_EQ(d.char_at(r, col), want) << "step " << step << " (" << r << "," << col << ")";
      ASSERT_EQ(d.attr_at(r, col), attr) << "step " << step << " (" << r << "," << col << ")";
    }
  }
}

TEST_F(ScreenTest, ExplodingWindowGrowsFrameByFrame) {
  fill_pattern();
  const Cells before = snapshot();
  std::vector<Rect> frames;
  rt.screen.explode_frame = [&](int r1, int c1, int r2, int c2) {
    // The frame is stored before the check, so the step number in a failure message starts at 1,
    // whereas the comparison after the call numbers frames from 0.
    frames.push_back({r1, c1, r2, c2});
    expect_frame_on_screen(h.display, before, frames.back(), 0x1F, static_cast<int>(frames.size()));
  };
  DRAWBOX(rt, 3, 2, 0x1F, 5, 10, 15, 70, 2, 0, 0, "");

  // From the 2 x 3 frame at rows 10-11, columns 40-42, every side still short
  // of rows 5-15, columns 10-70 moves out by one per step.
  std::vector<Rect> expected;
  // The left side has the longest way, from column 40 to 10, so there are 31 frames for k = 0 to
  // 30. Sides that arrive earlier stay put: at k = 5 the frame is rows 5-15, columns 35-47, the
  // bottom having stopped one step before.
  for (int k = 0; k <= 30; ++k) {
    expected.push_back({std::max(10 - k, 5), std::max(40 - k, 10), std::min(11 + k, 15),
                        std::min(42 + k, 70)});
  }
  EXPECT_EQ(frames.size(), expected.size());
  // The shorter length bounds the loop, so a wrong frame count is reported without reading past
  // either vector.
  for (size_t i = 0; i < std::min(frames.size(), expected.size()); ++i) {
    EXPECT_EQ(frames[i], expected[i]) << "frame " << i;
  }
  // Step 0 marks the finished window in failure messages, since the hook's own steps start at 1.
  expect_frame_on_screen(h.display, before, {5, 10, 15, 70}, 0x1F, 0);
}

// With a delay factor each frame pauses, and the screen is shown while it does.
TEST_F(ScreenTest, ExplodingWindowWithADelayShowsEveryFrame) {
  struct Counter : Presenter {
    void draw(const Display&) override { ++draws; }
    int draws = 0;
  } counter;
  h.display.set_presenter(&counter);
  int frames = 0;
  rt.screen.explode_frame = [&](int, int, int, int) { ++frames; };
  DRAWBOX(rt, 3, 2, 0x1F, 5, 10, 9, 20, 2, 0, 0, "");
  EXPECT_EQ(counter.draws, 0);  // delay factor 0: no pause at all
  rt.screen.delay_factor = 1;
  // The counter already includes the frames of the first window, so only the increase from here on
  // is compared with the draws.
  const int before = frames;
  DRAWBOX(rt, 3, 2, 0x1F, 5, 10, 9, 20, 2, 0, 0, "");
  EXPECT_EQ(counter.draws, frames - before);
  // The presenter is a local of this test while the display belongs to the fixture, so it is
  // detached before it goes out of scope.
  h.display.set_presenter(nullptr);
}

// The title at column 12 puts its brackets at 11 and 13, right beside the corner at column 10. The
// frames on the way are double, so a single line here shows that the final border replaced them.
TEST_F(ScreenTest, ExplodingWindowWithSingleBorderEndsSingleFramed) {
  DRAWBOX(rt, 3, 2, 0x1E, 5, 10, 9, 20, 1, 12, 0x4F, "T");
  EXPECT_EQ(text(5, 10, 20), "┌┤T├──────┐");
  EXPECT_EQ(text(7, 10, 20), "│         │");
  EXPECT_EQ(text(9, 10, 20), "└─────────┘");
}

// In the wide window above, the first frame starts at the middle column 40 and is three wide. The
// same placement here would cover columns 21-23 and spill over the right side, which is why column
// 23 is compared over the full height.
TEST_F(ScreenTest, ExplodingWindowThreeColumnsWideStaysInsideItsRectangle) {
  fill_pattern();
  const Cells before = snapshot();
  int frames = 0;
  rt.screen.explode_frame = [&](int r1, int c1, int r2, int c2) {
    ++frames;
    EXPECT_GE(r1, 5);
    EXPECT_GE(c1, 20);
    EXPECT_LE(r2, 8);
    EXPECT_LE(c2, 22);
  };
  DRAWBOX(rt, 3, 2, 0x1F, 5, 20, 8, 22, 2, 0, 0, "");
  EXPECT_GT(frames, 0);
  for (int r = 1; r <= 25; ++r) {
    const int i = ((r - 1) * 80 + 22) * 2;  // column 23
    EXPECT_EQ(h.display.char_at(r, 23), before[i]) << r;
    EXPECT_EQ(h.display.attr_at(r, 23), before[i + 1]) << r;
  }
  EXPECT_EQ(text(5, 20, 22), "╔═╗");
  EXPECT_EQ(text(6, 20, 22), "║ ║");
  EXPECT_EQ(text(8, 20, 22), "╚═╝");
}

}  // namespace
}  // namespace virn::test
