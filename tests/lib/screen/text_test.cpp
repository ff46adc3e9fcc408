// Text, attributes, scrolling, the cell under the cursor, the message scheme,
// the equipment word and the cursor shapes.
#include <gtest/gtest.h>

#include "screen_fixture.h"

namespace virn::test {
namespace {

// The expected cells take the first `written` bytes of `text`, so `written` may be smaller than
// the length of the text when the screen ends first.
struct PrintCase {
  const char* name;
  int row, col;
  std::string text;
  // Expected cells: (row, col) of the first written cell and how many.
  int first_row, first_col, written;
};

class PrintAtTest : public ScreenTest, public ::testing::WithParamInterface<PrintCase> {};

TEST_P(PrintAtTest, WritesConsecutiveCellsAndNothingElse) {
  const PrintCase& c = GetParam();
  fill_pattern();
  Cells expected = snapshot();
  // Rows and columns count from 1 and cells from 0: row 1, column 78 is cell 77, so HELLO covers
  // cells 77 to 81 and its last two letters fall on row 2.
  const int first = (c.first_row - 1) * 80 + (c.first_col - 1);
  for (int i = 0; i < c.written; ++i) {
    expected[(first + i) * 2] = static_cast<uint8_t>(c.text[i]);
    expected[(first + i) * 2 + 1] = 0x1E;
  }
  // The cursor is parked on a cell that none of the cases writes, so a PRINTAT that moved it would
  // show in the last two checks.
  h.display.set_cursor(7, 7);
  PRINTAT(rt, c.row, c.col, 0x1E, c.text);
  EXPECT_EQ(differences(expected, snapshot()), "");
  EXPECT_EQ(h.display.cursor_row(), 7);
  EXPECT_EQ(h.display.cursor_col(), 7);
}

// In StopsAtScreenEnd, row 25, column 79 is cell 1998. Only cells 1998 and 1999 are left, so W and
// X are written and Y and Z are dropped rather than carried round to the top.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrintAtTest,
    ::testing::Values(PrintCase{"Empty", 3, 10, "", 3, 10, 0},
                      PrintCase{"Plain", 3, 10, "ABC", 3, 10, 3},
                      // No clipping at the row end: the next row continues.
                      PrintCase{"WrapsToNextRow", 1, 78, "HELLO", 1, 78, 5},
                      // The screen's last cell is the end of what can be written.
                      PrintCase{"StopsAtScreenEnd", 25, 79, "WXYZ", 25, 79, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, PrintAtShowsTextAcrossTheRowEnd) {
  PRINTAT(rt, 1, 78, 0x07, "HELLO");
  EXPECT_EQ(text(1, 78, 80), "HEL");
  EXPECT_EQ(text(2, 1, 2), "LO");
}

TEST_F(ScreenTest, PaintAtChangesAttributesOnlyAndWraps) {
  fill_pattern();
  Cells expected = snapshot();
  const int first = 78 - 1;  // row 1, column 78
  // Only the odd byte of each pair changes, because the characters must stay. Cells 77 to 81 are
  // columns 78 to 80 of row 1 and columns 1 and 2 of row 2.
  for (int i = 0; i < 5; ++i) expected[(first + i) * 2 + 1] = 0x4F;
  PAINTAT(rt, 1, 78, 0x4F, 5);
  EXPECT_EQ(differences(expected, snapshot()), "");

  PAINTAT(rt, 25, 80, 0x70, 10);  // runs off the end of the screen
  EXPECT_EQ(h.display.attr_at(25, 80), 0x70);
}

struct ScrollCase {
  const char* name;
  // Positive moves the rows up, negative moves them down, and 0 clears the rectangle without
  // moving anything.
  int lines;
  // The letter each row 5..10 of the rectangle shows afterwards; ' ' = vacated.
  std::string rows;
};

class ScrollTest : public ScreenTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollTest, MovesRowsInsideTheRectangleOnly) {
  const ScrollCase& c = GetParam();
  // Row r shows the letter 'A' + r - 1 everywhere.
  for (int r = 1; r <= 25; ++r) PRINTAT(rt, r, 1, 0x07, std::string(80, static_cast<char>('A' + r - 1)));
  SCROLL(rt, c.lines, 5, 20, 10, 30, 0x1F);
  for (int r = 1; r <= 25; ++r) {
    const std::string row = h.row(r);
    const char own = static_cast<char>('A' + r - 1);
    // String offsets are one less than columns: 0 to 18 lie left of the rectangle, 19 to 29 inside
    // it, and 30 onwards to its right.
    EXPECT_EQ(row.substr(0, 19), std::string(19, own)) << "row " << r;
    EXPECT_EQ(row.substr(30), std::string(50, own)) << "row " << r;
    const char inside = (r >= 5 && r <= 10) ? c.rows[r - 5] : own;
    EXPECT_EQ(row.substr(19, 11), std::string(11, inside)) << "row " << r;
    // A vacated row takes the attribute given to SCROLL, while a moved row brings its own 0x07
    // along.
    EXPECT_EQ(h.display.attr_at(r, 20), inside == ' ' ? 0x1F : 0x07) << "row " << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScrollTest,
                         ::testing::Values(ScrollCase{"UpTwo", 2, "GHIJ  "},
                                           ScrollCase{"DownTwo", -2, "  EFGH"},
                                           ScrollCase{"Clear", 0, "      "},
                                           ScrollCase{"UpByHeightClears", 6, "      "},
                                           ScrollCase{"DownPastHeightClears", -9, "      "}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, ScrollOfARectanglePartlyOffTheScreenWorksOnItsVisiblePart) {
  for (int r = 1; r <= 25; ++r) PRINTAT(rt, r, 1, 0x07, std::string(80, static_cast<char>('A' + r - 1)));
  // Only rows 24 and 25, columns 70 to 80, are on the screen. The Y row moves up one and row 25 is
  // blanked there, while the X cells left of column 70 stay.
  SCROLL(rt, 1, 24, 70, 40, 200, 0x07);
  EXPECT_EQ(text(24, 70, 80), std::string(11, 'Y'));
  EXPECT_EQ(text(25, 70, 80), std::string(11, ' '));
  EXPECT_EQ(text(24, 60, 69), std::string(10, 'X'));
}

TEST_F(ScreenTest, ReadCellGivesTheCellUnderTheCursor) {
  h.display.set_cell(12, 34, 0xDB, 0x4E);
  h.display.set_cursor(12, 34);
  // Neither expected value is 0, so a result that READCELL left unset would fail.
  int ch = 0, attr = 0;
  READCELL(rt, 0, ch, attr);
  EXPECT_EQ(ch, 0xDB);
  EXPECT_EQ(attr, 0x4E);
}

TEST_F(ScreenTest, SchemeSelectsTheMessageAttributes) {
  // These are the values of a fresh runtime, before the first SCHEME call.
  EXPECT_EQ(rt.screen.wait_attr, 0x00);
  EXPECT_EQ(rt.screen.prompt_attr, 0x0E);
  EXPECT_EQ(rt.screen.notice_attr, 0x0E);
  struct {
    int flag;
    uint8_t wait, prompt, notice;
  } const cases[] = {{0, 0x84, 0x1F, 0x0E}, {1, 0x8F, 0x70, 0x07}, {-1, 0x8F, 0x70, 0x07}};
  // All cases run on one runtime, so each call must replace the attributes of the one before. A
  // flag of -1 selects the same set as 1.
  for (const auto& c : cases) {
    SCHEME(rt, c.flag);
    EXPECT_EQ(rt.screen.wait_attr, c.wait) << c.flag;
    EXPECT_EQ(rt.screen.prompt_attr, c.prompt) << c.flag;
    EXPECT_EQ(rt.screen.notice_attr, c.notice) << c.flag;
  }
}

TEST_F(ScreenTest, EquipIsTheLowByteOfTheEquipmentWord) {
  h.display.set_equipment_word(0x4261);
  EXPECT_EQ(EQUIP(rt), 0x61);
  // The second word checks that a low byte of FFh comes back as 255 and not as -1.
  h.display.set_equipment_word(0x00FF);
  EXPECT_EQ(EQUIP(rt), 0xFF);
}

TEST(CursorTest, NormalShapeFollowsTheAdapterOfTheEquipmentWord) {
  struct {
    uint16_t equipment;
    uint8_t start;
  } const cases[] = {{0x0010, 6}, {0x0020, 6}, {0x0030, 12}, {0x0000, 12}, {0xFFEF, 6}};
  for (const auto& c : cases) {
    // The adapter is decided once per runtime, so a harness shared by the cases would keep the
    // shape of the first.
    Harness h;
    h.display.set_equipment_word(c.equipment);
    CURSON(h.rt);
    EXPECT_EQ(h.display.cursor_start(), c.start) << std::hex << c.equipment;
    EXPECT_EQ(h.display.cursor_end(), c.start + 1) << std::hex << c.equipment;
    EXPECT_TRUE(h.display.cursor_visible());
  }
}

TEST_F(ScreenTest, CursorOffAndOwnShape) {
  CURSOFF(rt);
  EXPECT_EQ(h.display.cursor_start(), 14);
  EXPECT_EQ(h.display.cursor_end(), 0);
  EXPECT_FALSE(h.display.cursor_visible());
  CURSHAPE(rt, 0, 7);
  EXPECT_EQ(h.display.cursor_start(), 0);
  EXPECT_EQ(h.display.cursor_end(), 7);
}

// The adapter is decided on first use and stays, except that LINESAVE,
// SCRSAVE and SCRREST decide again.
TEST(AdapterTest, DecidedOnceExceptByTheSavesThatDecideAgain) {
  struct {
    const char* name;
    void (*op)(Runtime&);
    uint8_t start_after;
  } const cases[] = {
      {"PRINTAT", [](Runtime& rt) { PRINTAT(rt, 1, 1, 7, "x"); }, 12},
      {"WINSAVE", [](Runtime& rt) { WINSAVE(rt, 1, 1, 2, 2); }, 12},
      {"LINEREST", [](Runtime& rt) { LINEREST(rt); }, 12},
      {"LINESAVE", [](Runtime& rt) { LINESAVE(rt, 3); }, 6},
      {"SCRSAVE", [](Runtime& rt) { SCRSAVE(rt); }, 6},
      {"SCRREST", [](Runtime& rt) { SCRREST(rt); }, 6},
  };
  for (const auto& c : cases) {
    Harness h;
    h.display.set_equipment_word(Display::kMonoEquipment);
    // The empty text writes no cell but still makes PRINTAT decide the adapter.
    PRINTAT(h.rt, 1, 1, 7, "");  // first use: monochrome
    h.display.set_equipment_word(Display::kColourEquipment);
    c.op(h.rt);
    CURSON(h.rt);
    EXPECT_EQ(h.display.cursor_start(), c.start_after) << c.name;
  }
}

}  // namespace
}  // namespace virn::test
