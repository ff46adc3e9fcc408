// The window stack, the pop-up buffer, the saved row and the saved screen.
#include <gtest/gtest.h>

#include <vector>

#include "screen_fixture.h"

namespace virn::test {
namespace {

TEST_F(ScreenTest, NestedWindowsRestoreTheScreenExactly) {
  fill_pattern();
  const Cells original = snapshot();
  // Action 0 sets up the pop-up buffer, with the next argument as its largest size, and must come
  // before the windows if that size is to count.
  DRAWBOX(rt, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
  DRAWBOX(rt, 4, 1, 0x1F, 3, 5, 12, 60, 2, 20, 0x4E, "First");
  // Taken with the first window already drawn, so the first WINREST has to bring back that window
  // and not the bare pattern.
  const Cells first = snapshot();
  DRAWBOX(rt, 4, 2, 0x70, 8, 30, 20, 78, 1, 0, 0, "");
  // Without this, a second box that drew nothing would let the restore check below pass for no
  // reason.
  EXPECT_NE(differences(first, snapshot()), "");
  WINREST(rt);
  EXPECT_EQ(differences(first, snapshot()), "");
  WINREST(rt);
  EXPECT_EQ(differences(original, snapshot()), "");
  EXPECT_EQ(rt.screen.windows.depth, 0);
  EXPECT_EQ(rt.screen.windows.fill, 0u);
}

// What each DRAWBOX action does to the stack and the screen: only 3 and 4
// draw, only 1 and 4 push a level, and 2 gives back the level saved before.
TEST_F(ScreenTest, EachDrawboxActionSavesRestoresOrDrawsAsItSays) {
  struct {
    int action;
    int depth_after;  // one level is open before the call
    bool drawn;
    bool restored;
  } const cases[] = {
      {1, 2, false, false}, {2, 0, false, true}, {3, 1, true, false},
      {4, 2, true, false},  {5, 1, false, false},
  };
  for (const auto& c : cases) {
    Harness fresh;
    Runtime& r = fresh.rt;
    auto& mem = fresh.display.memory();
    // fill_pattern writes to the fixture's own display, so each fresh harness gets a pattern of
    // its own here.
    for (int i = 0; i < Display::kBytes; ++i) mem[i] = static_cast<uint8_t>(i * 13 + 5);
    const Cells original = fresh.display.memory();
    DRAWBOX(r, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
    WINSAVE(r, 4, 10, 12, 50);
    // Clearing the saved rectangle to 0x4F makes `before` differ from `original`. That tells
    // action 2, which must return to `original`, from actions 1 and 5, which must leave `before`
    // alone.
    SCROLL(r, 0, 4, 10, 12, 50, 0x4F);
    const Cells before = fresh.display.memory();
    DRAWBOX(r, c.action, 1, 0x1E, 4, 10, 12, 50, 2, 20, 0x70, "Title");
    EXPECT_EQ(r.screen.windows.depth, c.depth_after) << c.action;
    if (c.drawn) {
      // The row is cut while it still has one byte per column, then converted. Columns 10 to 23
      // hold the corner, eight line cells, the ╡ in column 19 and the title from column 20, as the
      // call asked.
      EXPECT_EQ(cp437_to_utf8(fresh.row(4).substr(9, 14)), "╔════════╡Titl") << c.action;
      EXPECT_EQ(fresh.display.attr_at(8, 30), 0x1E) << c.action;
    } else if (c.restored) {
      EXPECT_EQ(differences(original, fresh.display.memory()), "") << c.action;
    } else {
      EXPECT_EQ(differences(before, fresh.display.memory()), "") << c.action;
    }
  }
}

TEST_F(ScreenTest, SavedLevelIsHeaderThenCellsRowByRow) {
  fill_pattern();
  WININIT(rt, 64);
  WINSAVE(rt, 2, 3, 3, 4);
  const auto& b = rt.screen.windows.buffer;
  const std::vector<uint8_t> header(b.begin(), b.begin() + 8);
  // The header is four words, low byte first: top row, left column, bottom row, right column.
  EXPECT_EQ(header, (std::vector<uint8_t>{2, 0, 3, 0, 3, 0, 4, 0}));
  const auto& mem = h.display.memory();
  // A cell number is (row - 1) * 80 + column - 1, so (2,3) is 82 and (3,3) is 162.
  const int cells[] = {82, 83, 162, 163};  // (2,3) (2,4) (3,3) (3,4)
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b[8 + 2 * i], mem[cells[i] * 2]) << i;
    EXPECT_EQ(b[9 + 2 * i], mem[cells[i] * 2 + 1]) << i;
  }
  // Eight header bytes and four cells of two bytes each.
  EXPECT_EQ(rt.screen.windows.fill, 16u);
}

struct PopupCase {
  long free_memory;
  int largest;
  // The smaller of `largest` and `free_memory` less 16, rounded down to a multiple of 4 and never
  // below 0: 1000 gives 984, and 10 gives 0.
  std::size_t size;
};

TEST_F(ScreenTest, PopupBufferTakesTheSmallerOfFreeMemoryAndLargestSize) {
  const PopupCase cases[] = {
      {256 * 1024, 8192, 8192},
      {256 * 1024, 4001, 4000},  // cut down to a multiple of 4
      {1000, 8192, 984},         // free memory less 16
      {10, 8192, 0},
  };
  for (const auto& c : cases) {
    Harness fresh;
    fresh.rt.screen.free_memory = c.free_memory;
    DRAWBOX(fresh.rt, 0, c.largest, 0, 0, 0, 0, 0, 0, 0, 0, "");
    // The buffer counts as allocated even in the last case, where its size is 0.
    EXPECT_TRUE(fresh.rt.screen.popup_allocated);
    EXPECT_EQ(fresh.rt.screen.windows.buffer.size(), c.size) << c.free_memory << " " << c.largest;
    EXPECT_EQ(fresh.rt.screen.windows.depth, 0);
  }
}

TEST_F(ScreenTest, InitialisingAgainEmptiesTheStackOfTheSameBuffer) {
  DRAWBOX(rt, 0, 4000, 0, 0, 0, 0, 0, 0, 0, 0, "");
  DRAWBOX(rt, 1, 0, 0, 1, 1, 5, 5, 0, 0, 0, "");
  ASSERT_EQ(rt.screen.windows.depth, 1);
  DRAWBOX(rt, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, "");  // the size given first stays
  EXPECT_EQ(rt.screen.windows.depth, 0);
  EXPECT_EQ(rt.screen.windows.fill, 0u);
  EXPECT_EQ(rt.screen.windows.buffer.size(), 4000u);
  fill_pattern();
  const Cells before = snapshot();
  // The bytes of the dropped level may still lie in the buffer, so it is the depth of 0 that must
  // stop this restore.
  WINREST(rt);  // nothing left to restore
  EXPECT_EQ(differences(before, snapshot()), "");
}

TEST_F(ScreenTest, SaveThatDoesNotFitGrowsTheBuffer) {
  fill_pattern();
  const Cells original = snapshot();
  DRAWBOX(rt, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, "");
  ASSERT_EQ(rt.screen.windows.buffer.size(), 100u);
  DRAWBOX(rt, 1, 0, 0, 1, 1, 25, 80, 0, 0, 0, "");  // the whole screen: 4008 bytes
  EXPECT_EQ(rt.screen.windows.fill, 4008u);
  EXPECT_GE(rt.screen.windows.buffer.size(), 4008u);
  h.display.clear(0x1F);
  const Cells cleared = snapshot();
  DRAWBOX(rt, 4, 1, 0x4F, 10, 10, 20, 70, 2, 0, 0, "");
  // Rows 10 to 20 and columns 10 to 70 are 11 by 61 cells, which with the header adds 1350 bytes
  // and makes 5358.
  EXPECT_EQ(rt.screen.windows.fill, 4008u + 8 + 11 * 61 * 2);
  EXPECT_GE(rt.screen.windows.buffer.size(), rt.screen.windows.fill);
  WINREST(rt);
  EXPECT_EQ(differences(cleared, snapshot()), "");
  // This level was saved first, so its bytes must survive any later growth of the buffer.
  WINREST(rt);
  EXPECT_EQ(differences(original, snapshot()), "");
}

TEST_F(ScreenTest, SavingBeforeTheBufferIsInitialisedStillHoldsTheLevel) {
  fill_pattern();
  const Cells original = snapshot();
  WINSAVE(rt, 1, 1, 25, 80);
  h.display.clear();
  WINREST(rt);
  EXPECT_EQ(differences(original, snapshot()), "");
}

// The system's windows nest at most 12 deep; deeper nesting is held too.
TEST_F(ScreenTest, NestingDeeperThanTwelveLevelsRestoresInOrder) {
  fill_pattern();
  DRAWBOX(rt, 0, 4000, 0, 0, 0, 0, 0, 0, 0, 0, "");
  constexpr int kDepth = 15;
  std::vector<Cells> under;
  for (int level = 0; level < kDepth; ++level) {
    under.push_back(snapshot());
    // Each box lies one row lower and is narrower than the last, down to rows 15 to 24, columns 30
    // to 46. They overlap, so restoring out of order would show. Together the levels need 11520
    // bytes, so the 4000-byte buffer must grow on the way.
    DRAWBOX(rt, 4, 1, 0x10 + level, 1 + level, 2 + 2 * level, 10 + level, 60 - level, 2, 0, 0, "");
  }
  EXPECT_EQ(rt.screen.windows.depth, kDepth);
  for (int level = kDepth - 1; level >= 0; --level) {
    WINREST(rt);
    EXPECT_EQ(differences(under[level], snapshot()), "") << "level " << level;
  }
  EXPECT_EQ(rt.screen.windows.depth, 0);
}

TEST_F(ScreenTest, RestoreWithNothingSavedChangesNothing) {
  fill_pattern();
  const Cells before = snapshot();
  WINREST(rt);
  EXPECT_EQ(differences(before, snapshot()), "");
  // A depth that went below 0 here would put later saves and restores out of step.
  EXPECT_EQ(rt.screen.windows.depth, 0);
}

TEST_F(ScreenTest, RectangleOffTheScreenKeepsItsVisiblePartAndTheStackPaired) {
  fill_pattern();
  const Cells original = snapshot();
  WINSAVE(rt, 20, 70, 40, 200);
  // The empty level still counts, so the first WINREST takes off this one alone and the second
  // finds the real rectangle.
  WINSAVE(rt, 9, 9, 3, 3);  // rows and columns the wrong way round: an empty level
  h.display.clear(0x4F);
  WINREST(rt);
  EXPECT_EQ(rt.screen.windows.depth, 1);
  WINREST(rt);
  for (int r = 20; r <= 25; ++r) {
    for (int col = 70; col <= 80; ++col) {
      const int i = ((r - 1) * 80 + col - 1) * 2;
      EXPECT_EQ(h.display.char_at(r, col), original[i]);
      EXPECT_EQ(h.display.attr_at(r, col), original[i + 1]);
    }
  }
  // The row just above the rectangle keeps the cleared attribute, so nothing outside the saved
  // part is painted.
  EXPECT_EQ(h.display.attr_at(19, 70), 0x4F);
  EXPECT_EQ(rt.screen.windows.depth, 0);
}

TEST_F(ScreenTest, SavedRowGoesBackToTheRowItCameFrom) {
  fill_pattern();
  const std::string row25 = h.row(25);
  const uint8_t attr = h.display.attr_at(25, 40);
  LINEREST(rt);  // nothing saved yet: nothing happens
  EXPECT_EQ(h.row(25), row25);
  LINESAVE(rt, 24);
  LINESAVE(rt, 25);  // a new save replaces the last
  PRINTAT(rt, 25, 1, 0x4F, std::string(80, 'X'));
  PRINTAT(rt, 24, 1, 0x4F, std::string(80, 'Y'));
  // LINEREST takes no row number: it uses the one kept by the last LINESAVE. Row 25 comes back and
  // row 24 keeps its Ys, since its save was replaced.
  LINEREST(rt);
  EXPECT_EQ(h.row(25), row25);
  EXPECT_EQ(h.display.attr_at(25, 40), attr);
  EXPECT_EQ(h.row(24), std::string(80, 'Y'));
}

TEST_F(ScreenTest, SavedScreenComesBackWhole) {
  fill_pattern();
  const Cells original = snapshot();
  SCRREST(rt);  // never saved: nothing happens
  EXPECT_EQ(differences(original, snapshot()), "");
  SCRSAVE(rt);
  h.display.clear(0x1F);
  SCRREST(rt);
  EXPECT_EQ(differences(original, snapshot()), "");
}

}  // namespace
}  // namespace virn::test
