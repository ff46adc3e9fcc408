#include "dates/calendar.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "dates/date_forms.h"
#include "support/harness.h"

namespace virn::test {
namespace {

constexpr uint8_t kText = 0x1E, kAlert = 0x4F, kWindow = 0x70;

// The panel at row 3, column 10: frame on rows 3-12 and columns 10-33, the
// 22 columns inside from column 11.
constexpr int kTop = 3, kLeft = 10;

class CalendarTest : public ::testing::Test {
 protected:
  CalendarTest() {
    h.rt.settings.colours[static_cast<int>(Colour::Text)] = kText;
    h.rt.settings.colours[static_cast<int>(Colour::Alert)] = kAlert;
    h.rt.settings.colours[static_cast<int>(Colour::Window)] = kWindow;
    // A screen where nothing is blank, so anything the panel fails to cover
    // or to give back shows.
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c)
        h.display.set_cell(r, c, static_cast<uint8_t>('A' + (r + c) % 26), static_cast<uint8_t>(r + c));
    // The panel and row 25 as the user sees them at each key wait.
    h.keys.on_wait = [this](int) {
      std::vector<std::string> rows;
      for (int r = kTop; r < kTop + kCalendarRows; ++r) rows.push_back(h.row(r).substr(kLeft - 1, kCalendarCols));
      panels.push_back(rows);
      row25.push_back(h.row(25));
    };
  }

  // Runs the calendar at (kTop, kLeft) on the keys; month, day and year are
  // the start and come back as the calendar left them.
  std::string run(const std::string& keys, int16_t& month, int16_t& day, int16_t& year, int width = 8,
                  bool from_today = false) {
    h.type(keys);
    std::string result = "unset";
    CALENDAR(h.rt, kTop, kLeft, month, day, year, width, from_today, help, result);
    return result;
  }

  // The inside of a panel row as shown at key wait n (1-based).
  std::string inside(int wait, int panel_row) const {
    return panels.at(static_cast<size_t>(wait - 1)).at(static_cast<size_t>(panel_row)).substr(1, 22);
  }
  // The attribute of the cell of day digits "dd" at panel row, offset in the 22.
  uint8_t attr_inside(int panel_row, int offset) const {
    return h.display.attr_at(kTop + panel_row, kLeft + 1 + offset);
  }

  Harness h;
  std::string help;
  std::vector<std::vector<std::string>> panels;
  std::vector<std::string> row25;
};

TEST_F(CalendarTest, PanelShowsTheMonthWithTheCurrentDayHighlighted) {
  int16_t m = 1, d = 15, y = 91;  // two digits: 1991
  bool checked = false;
  h.keys.on_wait = [&](int) {
    // Frame in the text colour.
    EXPECT_EQ(h.display.char_at(kTop, kLeft), 0xC9);
    EXPECT_EQ(h.display.char_at(kTop, kLeft + 23), 0xBB);
    EXPECT_EQ(h.display.char_at(kTop + 9, kLeft), 0xC8);
    EXPECT_EQ(h.display.char_at(kTop + 9, kLeft + 23), 0xBC);
    EXPECT_EQ(h.display.char_at(kTop + 5, kLeft), 0xBA);
    EXPECT_EQ(h.display.attr_at(kTop, kLeft), kText);
    const std::vector<std::string> expected = {
        " JANUARY        1991  ",  //
        "-SU-MO-TU-WE-TH-FR-SA-",  //
        "        1  2  3  4  5 ",  // the 1st is a Tuesday
        "  6  7  8  9 10 11 12 ",  //
        " 13 14 15 16 17 18 19 ",  //
        " 20 21 22 23 24 25 26 ",  //
        " 27 28 29 30 31       ",  //
        "                      ",  //
    };
    for (int r = 1; r <= 8; ++r) {
      EXPECT_EQ(h.row(kTop + r).substr(kLeft, 22), expected[static_cast<size_t>(r - 1)]) << "panel row " << r;
    }
    // Day 15 (week row 3, Tuesday: offsets 6-8) in the alert colour, its
    // neighbours in the text colour.
    for (int off = 6; off <= 8; ++off) EXPECT_EQ(attr_inside(5, off), kAlert) << off;
    EXPECT_EQ(attr_inside(5, 5), kText);
    EXPECT_EQ(attr_inside(5, 9), kText);
    EXPECT_EQ(attr_inside(5, 11), kText);
    EXPECT_EQ(attr_inside(1, 0), kText);
    // The standard help line on row 25 in the window colour.
    const std::string line = std::string("F1=END HELP F2/ENTER=SELECT \x18=PREV MONTH \x19=NEXT MONTH ") +
                             "\x1B=PREV DAY \x1A=NEXT DAY";
    EXPECT_EQ(h.row(25), pad_right(line, 80));
    EXPECT_EQ(h.display.attr_at(25, 1), kWindow);
    EXPECT_EQ(h.display.attr_at(25, 80), kWindow);
    checked = true;
  };
  EXPECT_EQ(run("ESC", m, d, y), "");
  EXPECT_TRUE(checked);
  EXPECT_EQ(help, calendar_help_line());
  EXPECT_EQ((std::array<int, 3>{m, d, y}), (std::array<int, 3>{1, 15, 1991}));
}

TEST_F(CalendarTest, ArrowsMoveByDayAndMonthOverMonthAndYearEnds) {
  struct Case {
    std::array<int16_t, 3> start;  // month, day, year
    const char* keys;
    std::array<int, 3> end;
    const char* heading;
    int width = 8;
  };
  const Case cases[] = {
      {{12, 31, 1990}, "RIGHT", {1, 1, 1991}, " JANUARY        1991  "},
      {{1, 1, 1991}, "LEFT", {12, 31, 1990}, " DECEMBER       1990  "},
      {{3, 15, 91}, "UP", {2, 1, 1991}, " FEBRUARY       1991  "},
      {{1, 20, 91}, "UP", {12, 1, 1990}, " DECEMBER       1990  "},
      {{12, 10, 90}, "DOWN", {1, 1, 1991}, " JANUARY        1991  "},
      {{2, 28, 2000}, "RIGHT", {2, 29, 2000}, " FEBRUARY       2000  "},
      {{2, 28, 1900}, "RIGHT", {3, 1, 1900}, " MARCH          1900  ", 10},
      {{3, 1, 2024}, "LEFT", {2, 29, 2024}, " FEBRUARY       2024  "},
      {{6, 30, 2026}, "RIGHT RIGHT LEFT", {7, 1, 2026}, " JULY           2026  "},
      // Other keys only show the panel again.
      {{6, 30, 2026}, "\"x\" HOME PGDN F3", {6, 30, 2026}, " JUNE           2026  "},
      // Starting dates outside the calendar are brought into it.
      {{2, 31, 1991}, "", {2, 28, 1991}, " FEBRUARY       1991  "},
      {{14, 3, 90}, "", {2, 3, 1991}, " FEBRUARY       1991  "},
      {{0, 9, 2000}, "", {12, 9, 1999}, " DECEMBER       1999  "},
      {{4, 0, 79}, "", {4, 1, 2079}, " APRIL          2079  "},
      // A short date holds 1980-2079, a long date 100-9999: the arrows stop
      // there.
      {{12, 31, 2079}, "RIGHT DOWN", {12, 31, 2079}, " DECEMBER       2079  "},
      {{1, 1, 80}, "LEFT UP", {1, 1, 1980}, " JANUARY        1980  "},
      {{5, 5, 1975}, "", {1, 1, 1980}, " JANUARY        1980  "},
      {{5, 5, 2150}, "", {12, 31, 2079}, " DECEMBER       2079  "},
      {{5, 5, 2150}, "", {5, 5, 2150}, " MAY            2150  ", 10},
      {{12, 31, 2079}, "RIGHT", {1, 1, 2080}, " JANUARY        2080  ", 10},
      {{12, 31, 9999}, "RIGHT DOWN", {12, 31, 9999}, " DECEMBER       9999  ", 10},
      {{1, 1, 100}, "LEFT UP", {1, 1, 100}, " JANUARY         100  ", 10},
  };
  for (const auto& c : cases) {
    panels.clear();
    int16_t m = c.start[0], d = c.start[1], y = c.start[2];
    EXPECT_EQ(run(std::string(c.keys) + " ESC", m, d, y, c.width), "") << c.keys;
    EXPECT_EQ((std::array<int, 3>{m, d, y}), c.end) << c.keys << " from " << c.start[0] << "/" << c.start[1];
    EXPECT_EQ(inside(static_cast<int>(panels.size()), 1), c.heading) << c.keys;
  }
}

TEST_F(CalendarTest, MonthLengthsAndStaleWeekRowsCleared) {
  // February 1900 has 28 days, February 2000 has 29; March 1991 needs six
  // week rows and the April after it five, so its sixth row is cleared.
  struct Case {
    std::array<int16_t, 3> start;
    const char* keys;
    std::array<const char*, 2> last_rows;  // week rows 5 and 6 at the last wait
  };
  const Case cases[] = {
      {{2, 1, 1900}, "", {" 25 26 27 28          ", "                      "}},
      {{2, 1, 2000}, "", {" 27 28 29             ", "                      "}},
      {{2, 1, 2100}, "", {" 28                   ", "                      "}},
      {{3, 1, 1991}, "", {" 24 25 26 27 28 29 30 ", " 31                   "}},
      {{3, 1, 1991}, "DOWN", {" 28 29 30             ", "                      "}},
  };
  for (const auto& c : cases) {
    panels.clear();
    int16_t m = c.start[0], d = c.start[1], y = c.start[2];
    run(std::string(c.keys) + " ESC", m, d, y, 10);
    const int last = static_cast<int>(panels.size());
    EXPECT_EQ(inside(last, 7), c.last_rows[0]) << m << "/" << y;
    EXPECT_EQ(inside(last, 8), c.last_rows[1]) << m << "/" << y;
  }
}

TEST_F(CalendarTest, EndKeysLeaveTheScreenAsItWas) {
  struct Case {
    const char* keys;
    int width;
    const char* result;
  };
  const Case cases[] = {
      {"F1", 8, ""},
      {"RIGHT ESC", 8, ""},
      {"ENTER", 8, "12/31/90"},
      {"LEFT F2", 10, "12/30/1990"},
  };
  for (const auto& c : cases) {
    const auto before = h.display.memory();
    const int depth = h.rt.screen.windows.depth;
    int16_t m = 12, d = 31, y = 1990;
    EXPECT_EQ(run(c.keys, m, d, y, c.width), c.result) << c.keys;
    EXPECT_TRUE(h.display.memory() == before) << c.keys;
    EXPECT_EQ(h.rt.screen.windows.depth, depth) << c.keys;
  }
}

TEST_F(CalendarTest, ChosenDateInTheFieldsForm) {
  struct Case {
    std::array<int16_t, 3> start;
    int width;
    const char* style;  // DateStyle
    const char* tail;   // command tail
    const char* keys;
    const char* result;
  };
  const Case cases[] = {
      {{12, 31, 1990}, 8, "", "", "ENTER", "12/31/90"},
      {{1, 5, 1991}, 8, "", "", "F2", " 1/ 5/91"},
      {{1, 5, 1991}, 8, "E", "", "ENTER", " 5/ 1/91"},
      {{1, 5, 1991}, 8, "", "EURO", "ENTER", " 5/ 1/91"},
      {{1, 5, 1991}, 12, "E", "", "ENTER", "     5/ 1/91"},
      {{12, 31, 1990}, 10, "", "", "ENTER", "12/31/1990"},
      {{12, 31, 1990}, 10, "", "", "RIGHT F2", " 1/ 1/1991"},
      {{1, 5, 1991}, 10, "E", "", "ENTER", " 5/ 1/1991"},
      {{2, 28, 2000}, 10, "", "", "RIGHT ENTER", " 2/29/2000"},
      {{3, 1, 1900}, 10, "", "", "LEFT ENTER", " 2/28/1900"},
      {{7, 4, 2079}, 8, "", "", "ENTER", " 7/ 4/79"},
      // A field narrower than the date still gets the whole date.
      {{12, 31, 1990}, 6, "", "", "ENTER", "12/31/90"},
  };
  for (const auto& c : cases) {
    h.rt.settings.DateStyle = c.style;
    h.rt.settings.CommandTail = c.tail;
    int16_t m = c.start[0], d = c.start[1], y = c.start[2];
    EXPECT_EQ(run(c.keys, m, d, y, c.width), c.result) << c.keys << " width " << c.width;
  }
}

TEST_F(CalendarTest, ChosenDateReadsBackAsTheSameDay) {
  // What the calendar hands to the field is read by the field's own
  // conversion as the day that was highlighted.
  struct Case {
    std::array<int16_t, 3> start;
    int width;
    bool day_first;
  };
  const Case cases[] = {{{1, 5, 1991}, 8, false}, {{1, 5, 1991}, 8, true},   {{12, 9, 2031}, 10, false},
                        {{12, 9, 2031}, 10, true}, {{2, 29, 2076}, 8, false}, {{2, 29, 2000}, 8, true}};
  for (const auto& c : cases) {
    h.rt.settings.DateStyle = c.day_first ? "E" : "";
    int16_t m = c.start[0], d = c.start[1], y = c.start[2];
    const std::string picked = run("ENTER", m, d, y, c.width);
    int16_t rm = 0, rd = 0, ry = 0;
    ASSERT_TRUE(calendar_field_date(picked, c.width, c.day_first, 2026, rm, rd, ry)) << picked;
    EXPECT_EQ((std::array<int, 3>{rm, rd, ry}), (std::array<int, 3>{c.start[0], c.start[1], c.start[2]}))
        << picked;
  }
}

TEST_F(CalendarTest, StartsFromTodayAndIgnoresTheGivenDate) {
  // The harness clock stands at 23 December 2026, a Wednesday.
  struct Case {
    const char* style;
    bool today_filled;  // start-up has run TODAY
  };
  for (const Case c : {Case{"", true}, Case{"E", true}, Case{"", false}}) {
    h.rt.settings.DateStyle = c.style;
    h.rt.today = TodayValues{};
    if (c.today_filled) TODAY(h.rt);
    panels.clear();
    uint8_t highlight = 0;
    h.keys.on_wait = [&](int) {
      panels.push_back({h.row(kTop + 1).substr(kLeft, 22), h.row(kTop + 6).substr(kLeft, 22)});
      highlight = attr_inside(6, 10);
    };
    int16_t m = 3, d = 3, y = 1993;
    run("ESC", m, d, y, 8, true);
    EXPECT_EQ((std::array<int, 3>{m, d, y}), (std::array<int, 3>{12, 23, 2026})) << c.style;
    ASSERT_EQ(panels.size(), 1u);
    EXPECT_EQ(panels[0][0], " DECEMBER       2026  ");
    EXPECT_EQ(panels[0][1], " 20 21 22 23 24 25 26 ");
    EXPECT_EQ(highlight, kAlert);
  }
}

TEST_F(CalendarTest, CallersHelpLineIsShownAndKept) {
  help = "PICK THE DEPARTURE DATE";
  int16_t m = 6, d = 1, y = 2026;
  run("ESC", m, d, y);
  EXPECT_EQ(help, "PICK THE DEPARTURE DATE");
  EXPECT_EQ(row25.at(0), pad_right(help, 80));
  // A line longer than the row is cut at column 80.
  help = std::string(90, '=');
  row25.clear();
  run("ESC", m, d, y);
  EXPECT_EQ(row25.at(0), std::string(80, '='));
}

TEST_F(CalendarTest, PanelIsKeptOnTheScreenAboveTheHelpLine) {
  // Asked for a place that would run off the bottom right, the panel sits
  // in the last place that keeps it whole above row 25.
  int16_t m = 1, d = 1, y = 1991;
  bool checked = false;
  h.keys.on_wait = [&](int) {
    EXPECT_EQ(h.display.char_at(15, 57), 0xC9);
    EXPECT_EQ(h.display.char_at(24, 80), 0xBC);
    EXPECT_EQ(h.row(16).substr(57, 22), " JANUARY        1991  ");
    checked = true;
  };
  h.type("ESC");
  std::string result;
  CALENDAR(h.rt, 20, 70, m, d, y, 8, false, help, result);
  EXPECT_TRUE(checked);
}

TEST(CalendarFieldDate, ReadsTheFieldTheWayItsConversionDoes) {
  struct Case {
    const char* text;
    int width;
    bool day_first;
    bool ok;
    std::array<int, 3> date;
  };
  const Case cases[] = {
      {"12/31/90", 8, false, true, {12, 31, 1990}}, {"123190  ", 8, false, true, {12, 31, 1990}},
      {" 5/ 1/91", 8, true, true, {1, 5, 1991}},    {"12/31/1990", 10, false, true, {12, 31, 1990}},
      {"31121990", 10, true, true, {12, 31, 1990}}, {" 2/29/ 0", 8, false, true, {2, 29, 2000}},
      {" 1/ 1/79", 8, false, true, {1, 1, 2079}},   {"2/30/1990", 10, false, false, {}},
      {"13/01/90", 8, false, false, {}},            {"        ", 8, false, false, {}},
      {"", 10, false, false, {}},
  };
  for (const auto& c : cases) {
    int16_t m = -1, d = -1, y = -1;
    EXPECT_EQ(calendar_field_date(c.text, c.width, c.day_first, 2026, m, d, y), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ((std::array<int, 3>{m, d, y}), c.date) << c.text;
    }
  }
}

}  // namespace
}  // namespace virn::test
