// The text screen: code page, teletype output, presentation timing, dumps.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <locale.h>
#include <sstream>
#include <string>
#include <vector>

#include "virn/platform/cp437.h"
#include "virn/platform/display.h"
#include "virn/platform/headless.h"

namespace virn {
namespace {

// Splits at '\n'. A closing newline adds no empty entry, so a test that cares about the last byte
// has to look at the string itself.
std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// ------------------------------------------------------------- code page

TEST(CodePage, GlyphsOfControlPositionsAndBoxCharacters) {
  struct Case {
    uint8_t byte;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x07, U'\u2022'},
      {0x0D, U'\u266A'}, {0x10, U'\u25BA'}, {0x18, U'\u2191'}, {0x19, U'\u2193'},
      {0x1A, U'\u2192'}, {0x1B, U'\u2190'}, {0x1E, U'\u25B2'}, {0x1F, U'\u25BC'},
      {0x7F, U'\u2302'}, {0x41, U'A'},      {0x7E, U'~'},      {0x82, U'\u00E9'},
      {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'},
      {0xBB, U'\u2557'}, {0xBA, U'\u2551'}, {0xC8, U'\u255A'}, {0xBC, U'\u255D'},
      {0xDB, U'\u2588'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    // Both sides are compared as integers so that a failure prints code point numbers. The byte is
    // widened to int for the same reason: streamed as uint8_t it would print as a character.
    EXPECT_EQ(static_cast<uint32_t>(cp437_to_unicode(c.byte)), static_cast<uint32_t>(c.glyph))
        << "byte " << std::hex << int(c.byte);
  }
}

TEST(CodePage, EveryByteSurvivesTheRoundTripThroughUtf8) {
  // Starts at 1 because 00h cannot survive the trip: it turns into 20h. FFh can, since it maps to
  // U+00A0 and so stays apart from the plain blank.
  for (int b = 1; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(utf8_to_cp437(cp437_to_utf8(one)), one) << "byte " << std::hex << b;
  }
  // 00h is shown as a blank and comes back as one.
  EXPECT_EQ(cp437_to_utf8(std::string(1, '\0')), " ");
}

TEST(CodePage, Utf8WithoutACp437FormBecomesQuestionMarks) {
  struct Case {
    std::string utf8, cp437;
  };
  const Case cases[] = {
      {"Caf\xC3\xA9", "Caf\x82"},
      {"\xE2\x82\xAC", "?"},         // euro sign: not in the code page
      {"a\xFF" "b", "a?b"},          // invalid byte
      {"\xC3", "?"},                 // cut-off sequence
      {"\xC3(", "?("},               // lead byte without continuation
      {"\xC0\x80", "??"},            // overlong NUL
      {"\xED\xA0\x80", "???"},       // surrogate
      {"\r\n\t", "\r\n\t"},          // controls stay themselves
      {"\xE2\x86\x91\xE2\x8C\x82", "\x18\x7F"},  // arrow and house glyphs
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_to_cp437(c.utf8), c.cp437) << c.utf8;
}

// A glyph two columns wide would shift the rest of its row on the terminal.
TEST(CodePage, EveryGlyphIsOneColumnWide) {
  // wcwidth() answers by the LC_CTYPE of the current locale, and in the plain "C" locale it may
  // reject the box characters. uselocale() switches this thread alone, so the process-wide locale
  // stays as it was.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  ASSERT_NE(utf8, locale_t{}) << "C.UTF-8 locale missing";
  locale_t old = uselocale(utf8);
  for (int b = 0; b < 256; ++b) {
    // EXPECT and not ASSERT: a failing byte must not leave the test before the old locale is back.
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(cp437_to_unicode(static_cast<uint8_t>(b)))), 1)
        << "byte " << std::hex << b;
  }
  // The old locale goes back first, because a locale still in use must not be freed.
  uselocale(old);
  freelocale(utf8);
}

// ------------------------------------------------------------- cells

TEST(Display, StartsBlankAndClearHomesTheCursor) {
  Display d;
  EXPECT_EQ(d.char_at(1, 1), ' ');
  EXPECT_EQ(d.attr_at(25, 80), 0x07);
  // Moved away from home first, so that row 1, column 1 below is the work of clear() and not the
  // starting position.
  d.set_cursor(10, 10);
  d.clear(0x1F);
  EXPECT_EQ(d.attr_at(13, 40), 0x1F);
  EXPECT_EQ(d.char_at(13, 40), ' ');
  EXPECT_EQ(d.cursor_row(), 1);
  EXPECT_EQ(d.cursor_col(), 1);
}

TEST(Display, CursorStaysOnTheScreen) {
  Display d;
  // Row and column are clamped each by itself: (0, 81) becomes (1, 80), and (26, -3) becomes (25,
  // 1).
  d.set_cursor(0, 81);
  EXPECT_EQ(d.cursor_row(), 1);
  EXPECT_EQ(d.cursor_col(), 80);
  d.set_cursor(26, -3);
  EXPECT_EQ(d.cursor_row(), 25);
  EXPECT_EQ(d.cursor_col(), 1);
}

TEST(Display, CursorShapeDecidesVisibility) {
  Display d;
  EXPECT_TRUE(d.cursor_visible());    // 6-7, the colour adapter's normal cursor
  d.set_cursor_shape(14, 0);          // hidden: start above end
  EXPECT_FALSE(d.cursor_visible());
  d.set_cursor_shape(0x20, 0x07);     // hidden: bit 5 of the start line
  EXPECT_FALSE(d.cursor_visible());
  d.set_cursor_shape(0, 7);
  EXPECT_TRUE(d.cursor_visible());
}

// The rows kept for the end are read from the screen as it stands at the
// end: blanks after the text and blank rows below it are left off.
TEST(Display, ClosingTextIsTheKeptRowsOfTheLastScreen) {
  Display d;
  EXPECT_EQ(d.closing_text(), "");  // nothing kept
  d.keep_rows_at_end(1, 3);
  EXPECT_EQ(d.closing_text(), "");  // kept, but blank
  // Writes cells directly, so it neither moves the cursor nor wraps. The cast to uint8_t keeps
  // bytes such as C4h from turning negative.
  auto put = [&](int row, int col, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) d.set_cell(row, col + int(i), uint8_t(text[i]), 0x07);
  };
  put(1, 1, "No VIRN Programs Available");
  put(1, 65, "VIRN Backup Exit");
  put(2, 1, "\xC4\xC4");
  // The first text fills columns 1-26 and the second starts at column 65, so 64 - 26 = 38 blanks
  // stand between them. Row 3 is kept but blank and gives no line.
  EXPECT_EQ(d.closing_text(),
            "No VIRN Programs Available" + std::string(38, ' ') + "VIRN Backup Exit\n\u2500\u2500\n");
  // The new range replaces the old one: the texts still standing in rows 1 and 2 are gone from the
  // result. Blanks before a text stay, so column 3 gives two of them.
  d.keep_rows_at_end(25, 30);  // kept inside the screen
  put(25, 3, "CANNOT START LOGBOOK.EXE");
  EXPECT_EQ(d.closing_text(), "  CANNOT START LOGBOOK.EXE\n");
}

// ------------------------------------------------------------- teletype

TEST(Teletype, CursorMovement) {
  struct Case {
    const char* name;
    int row, col;
    std::string bytes;
    int end_row, end_col;
  };
  // Tab stops are columns 1, 9, 17 and so on. From column 78 the next one would be 81, which is
  // column 1 of the next row. In the wrap case x and y fill columns 79 and 80, and z lands in
  // column 1 of row 4, leaving the cursor at 2.
  const Case cases[] = {
      {"printable advances", 3, 5, "abc", 3, 8},
      {"CR returns to column 1", 3, 5, "ab\r", 3, 1},
      {"LF keeps the column", 3, 5, "\n", 4, 5},
      {"BS moves left", 3, 5, "\b\b", 3, 3},
      {"BS stops at column 1", 3, 1, "\b", 3, 1},
      {"BEL does not move", 3, 5, "\a", 3, 5},
      {"wraps after column 80", 3, 79, "xyz", 4, 2},
      {"LF on row 25 stays on row 25", 25, 7, "\n", 25, 7},
      {"last cell wraps and scrolls", 25, 80, "q", 25, 1},
      {"CR LF", 10, 40, "\r\n", 11, 1},
      {"TAB to the next stop of eight", 3, 5, "\t", 3, 9},
      {"TAB on a stop moves a whole stop", 3, 9, "\t", 3, 17},
      {"TAB near the end wraps", 3, 78, "\t", 4, 1},
  };
  for (const Case& c : cases) {
    Display d;
    d.set_cursor(c.row, c.col);
    d.tty_write(c.bytes);
    EXPECT_EQ(d.cursor_row(), c.end_row) << c.name;
    EXPECT_EQ(d.cursor_col(), c.end_col) << c.name;
  }
}

TEST(Teletype, WritesWithTheConsoleAttributeAndWrapsToTheNextRow) {
  Display d;
  d.set_tty_attr(0x1E);
  d.set_cursor(2, 79);
  // The cursor wraps as soon as column 80 is filled, not when the next character arrives. The CR
  // after B therefore acts on row 3 and does not go back to the start of row 2.
  d.tty_write("AB\rC\aD");
  EXPECT_EQ(d.char_at(2, 79), 'A');
  EXPECT_EQ(d.char_at(2, 80), 'B');
  EXPECT_EQ(d.char_at(3, 1), 'C');  // wrapped, then CR came back to column 1
  EXPECT_EQ(d.char_at(3, 2), 'D');  // BEL wrote nothing
  EXPECT_EQ(d.attr_at(3, 2), 0x1E);
  // The console attribute colours cells as they are written; a cell not yet reached keeps its own.
  EXPECT_EQ(d.attr_at(3, 3), 0x07);
}

TEST(Teletype, BackspaceMovesWithoutErasing) {
  Display d;
  d.tty_write("AB\bC");
  EXPECT_EQ(d.row_text(1).substr(0, 3), "AC ");
}

TEST(Teletype, TabWritesBlanksInTheConsoleAttribute) {
  Display d;
  // Stands in the tab's way: after "AB" the tab runs from column 3 to 9, blanks columns 3-8 and so
  // wipes out the x at column 4.
  d.set_cell(1, 4, 'x', 0x07);
  d.set_tty_attr(0x1E);
  d.tty_write("AB\tC");
  EXPECT_EQ(d.row_text(1).substr(0, 10), "AB      C ");
  EXPECT_EQ(d.attr_at(1, 4), 0x1E);
}

TEST(Teletype, BellCallsTheHandlerOncePerBell) {
  Display d;
  int bells = 0;
  d.set_bell_handler([&] { ++bells; });
  d.tty_write("\a\a");
  EXPECT_EQ(bells, 2);
  EXPECT_EQ(d.char_at(1, 1), ' ');
  Display quiet;  // no handler: nothing happens
  quiet.tty_write("\a");
  EXPECT_EQ(quiet.char_at(1, 1), ' ');
}

TEST(Teletype, RowTwentyFiveScrollsTheWholeScreenUp) {
  Display d;
  // Row r holds the r-th letter, A to Y, so a letter found later tells which row it came from.
  for (int r = 1; r <= 25; ++r) d.set_cell(r, 1, static_cast<uint8_t>('A' + r - 1), 0x4F);
  d.set_tty_attr(0x17);
  d.set_cursor(25, 3);
  d.tty_write("\r\nnew");
  EXPECT_EQ(d.char_at(1, 1), 'B');  // row 1 left the screen
  EXPECT_EQ(d.attr_at(1, 1), 0x4F);
  EXPECT_EQ(d.char_at(24, 1), 'Y');
  EXPECT_EQ(d.row_text(25), "new" + std::string(77, ' '));
  EXPECT_EQ(d.attr_at(25, 80), 0x17);  // the new row is blank in the console attribute
  EXPECT_EQ(d.cursor_row(), 25);
  EXPECT_EQ(d.cursor_col(), 4);
}

TEST(Teletype, LongOutputKeepsOnlyTheLastRows) {
  Display d;
  for (int i = 0; i < 40; ++i) d.tty_write("line " + std::to_string(i) + "\r\n");
  EXPECT_EQ(d.row_text(1).substr(0, 8), "line 16 ");
  EXPECT_EQ(d.row_text(24).substr(0, 8), "line 39 ");
  EXPECT_EQ(d.row_text(25), std::string(80, ' '));
}

// ------------------------------------------------------------- presentation

struct PresentFixture : ::testing::Test {
  PresentFixture() {
    display.set_presenter(&presenter);
    // The clock reads the member through this, so a test moves time by changing now and does not
    // have to sleep.
    display.set_monotonic_ms([this] { return now; });
  }
  Display display;
  HeadlessPresenter presenter;
  int64_t now = 1000;
};

TEST_F(PresentFixture, DrawsAtMostEveryFiftyMilliseconds) {
  display.present_if_due();  // nothing presented yet: due at once
  EXPECT_EQ(presenter.draws(), 1);
  // The draw was at 1000: at 1049 the next is not yet due, at 1050 it is, and a second call within
  // that millisecond draws nothing.
  now += 49;
  display.present_if_due();
  EXPECT_EQ(presenter.draws(), 1);
  now += 1;
  display.present_if_due();
  EXPECT_EQ(presenter.draws(), 2);
  display.present_if_due();
  EXPECT_EQ(presenter.draws(), 2);
}

TEST_F(PresentFixture, PresentNowAlwaysDrawsAndRestartsTheInterval) {
  display.present_now();
  display.present_now();
  EXPECT_EQ(presenter.draws(), 2);
  // The interval counts from the last forced draw at 1000, so 1030 is too early and 1050 is due.
  now += 30;
  display.present_if_due();
  EXPECT_EQ(presenter.draws(), 2);
  now += 20;
  display.present_if_due();
  EXPECT_EQ(presenter.draws(), 3);
}

TEST_F(PresentFixture, PresenterSeesTheScreenAsItWasWhenDrawn) {
  display.set_cell(5, 5, 'X', 0x1F);
  display.present_now();
  display.set_cell(5, 5, 'Y', 0x1F);
  // A frame has two bytes per cell, the character first: row 5, column 5 is cell 324, byte 648. It
  // must still be X, so the frame cannot be a view of the live cells.
  EXPECT_EQ(presenter.last_frame()[((5 - 1) * 80 + 4) * 2], 'X');
}

TEST(Presentation, WithoutPresenterNothingHappens) {
  Display d;
  d.present_now();
  d.present_if_due();
  SUCCEED();
}

// ------------------------------------------------------------- dump

TEST(Dump, FixedLayoutOfTextAndAttributes) {
  Display d;
  d.set_cell(1, 1, 0x00, 0x00);
  d.set_cell(1, 2, 0x01, 0x1F);
  d.set_cell(1, 3, 0xC9, 0x8E);
  d.set_cell(25, 80, 0x1B, 0xF0);
  const auto lines = lines_of(d.dump());
  // 25 rows of text, the "--" line and 25 rows of attributes.
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], " \u263A\u2554" + std::string(77, ' '));
  EXPECT_EQ(lines[24], std::string(79, ' ') + "\u2190");
  EXPECT_EQ(lines[25], "--");
  std::string first_attrs = "001F8E";
  // The other 77 cells of the row keep the starting attribute; with two hex digits per cell a line
  // has 160 digits.
  for (int i = 0; i < 77; ++i) first_attrs += "07";
  EXPECT_EQ(lines[26], first_attrs);
  // Digits 156-159 are columns 79 and 80.
  EXPECT_EQ(lines[50].substr(156), "07F0");
  for (int i = 26; i < 51; ++i) EXPECT_EQ(lines[i].size(), 160u) << "line " << i;
  const std::string dump = d.dump();
  EXPECT_EQ(dump.back(), '\n');
  // No text cell holds a dash here, so the first "--\n" found is the separator.
  EXPECT_EQ(d.text(), dump.substr(0, dump.find("--\n")));
}

TEST(Dump, RowTextKeepsTheRawBytes) {
  Display d;
  d.set_cell(7, 1, 0x00, 0x07);
  d.set_cell(7, 2, 0xB3, 0x07);
  // Unlike dump(), this gives code page bytes without translation, one per column. The NUL counts
  // too, so the length must come from size() and not from a C string function.
  const std::string row = d.row_text(7);
  ASSERT_EQ(row.size(), 80u);
  EXPECT_EQ(row[0], '\0');
  EXPECT_EQ(static_cast<uint8_t>(row[1]), 0xB3);
}

}  // namespace
}  // namespace virn
