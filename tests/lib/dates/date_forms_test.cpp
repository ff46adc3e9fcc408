/*
 * Feeds typed texts to the entry conversions and checks what each hands back through its reference
 * arguments: a number with the year in front, the text to show again, and a status. A status of -1
 * means the text is no valid date, and zero or more counts the separators found. The tests also
 * look at row 25 and the speaker, where bad dates are reported, and move the clock, because a text
 * without a year takes it from there. The last tests fill the runtime's shared values for today
 * and pass them on through the date splitting and weekday functions.
 */
#include "dates/date_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/numtext.h"
#include "dates/day_numbers.h"
#include "dates_fixture.h"

namespace virn::test {
namespace {

const std::string kDateHelp = " (Press ESC to re-enter date or F10 to Quit)";

// Padding to 80 makes the comparison cover the whole row, so text left behind the message would
// fail the test.
std::string invalid_date_line(const std::string& display) {
  return pad_right("INVALID DATE = " + display + kDateHelp, 80);
}

// The value is a double so that one table type serves the conversions that return a float and
// those that return a double. It is built as year * 10000 + month * 100 + day, so 31 December 1990
// is 901231 with a two-digit year and 19901231 with four.
struct DateCase {
  const char* text;
  const char* display;
  double value;
  int16_t status;
};

// ---------------------------------------------------------------- DATESTR

TEST_F(DatesTest, DatestrReadsEveryTypedShape) {
  // The entries without a year, "1231" and "105", take theirs from the clock, so the expected 90
  // depends on this date.
  set_today(1990, 6, 1);
  // The status counts separators standing between digit groups. A run counts once and a leading
  // one is ignored, so "12..31//90" and "/12/31/90" both give 2, while blanks count as none and
  // "12 31 90" gives 0. Undivided digits are split from the right: "105" is month 1, day 05.
  const DateCase cases[] = {
      {"123190", "12/31/90", 901231, 0},      {"12/31/90", "12/31/90", 901231, 2},
      {"12-31-1990", "12/31/90", 901231, 2},  {"12 31 90", "12/31/90", 901231, 0},
      {"1/5/91", " 1/ 5/91", 910105, 2},      {"1231", "12/31/90", 901231, 0},
      {"105", " 1/ 5/90", 900105, 0},         {"12/3190", "12/31/90", 901231, 1},
      {"12/31", "12/31/90", 901231, 1},       {"2/29/88", " 2/29/88", 880229, 2},
      {"12..31//90", "12/31/90", 901231, 2},  {"/12/31/90", "12/31/90", 901231, 2},
      {"12/31/90/7", "12/31/90", 901231, 3},
  };
  for (const auto& c : cases) {
    float value = 0;
    std::string display;
    // No case expects 99, so a status that was never written shows up as a failure.
    int16_t status = 99;
    DATESTR(h.rt, c.text, value, display, status);
    EXPECT_EQ(display, c.display) << c.text;
    EXPECT_EQ(value, static_cast<float>(c.value)) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
  // Good dates must write nothing on the message row and make no sound; this is checked once after
  // the whole table.
  EXPECT_TRUE(row25_blank());
  EXPECT_EQ(beeps(), 0u);
}

TEST_F(DatesTest, DatestrReadsTwoDigitYearsThroughTheCenturyWindow) {
  // The stored text and value keep two digits; the leap check and the year
  // completed from the clock use the full year.
  set_today(2026, 12, 23);
  // Year 0 drops out of the value: 0 * 10000 + 2 * 100 + 29 is 229, and the display pads the
  // single digit with a blank, " 2/29/ 0".
  const DateCase cases[] = {
      {"2/29/00", " 2/29/ 0", 229, 2},       // 2000 is a leap year
      {"2/29/04", " 2/29/ 4", 40229, 2},     {"2/29/80", " 2/29/80", 800229, 2},
      {"1231", "12/31/26", 261231, 0},       {"105", " 1/ 5/26", 260105, 0},
      {"12/31/2026", "12/31/26", 261231, 2}, {"1/1/79", " 1/ 1/79", 790101, 2},
  };
  for (const auto& c : cases) {
    float value = 0;
    std::string display;
    int16_t status = 99;
    DATESTR(h.rt, c.text, value, display, status);
    EXPECT_EQ(display, c.display) << c.text;
    EXPECT_EQ(value, static_cast<float>(c.value)) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
  // These stand for 2001, 2079 and 1999, none of them leap years, so 29 February must be refused.
  for (const char* text : {"2/29/01", "2/29/79", "2/29/99"}) {
    float value = 0;
    std::string display;
    int16_t status = 0;
    DATESTR(h.rt, text, value, display, status);
    EXPECT_EQ(status, -1) << text;
  }
}

TEST_F(DatesTest, DatestrReportsAnInvalidDateOnRow25WithABeep) {
  const DateCase cases[] = {
      {"2/29/90", " 2/29/90", 900229, -1}, {"13/1/90", "13/ 1/90", 901301, -1},
      {"4/31/90", " 4/31/90", 900431, -1}, {"0/5/90", " 0/ 5/90", 900005, -1},
  };
  for (const auto& c : cases) {
    // Clearing the screen keeps the message of the previous case from passing for this one.
    h.display.clear();
    size_t before = beeps();
    float value = 0;
    std::string display;
    int16_t status = 0;
    DATESTR(h.rt, c.text, value, display, status);
    EXPECT_EQ(status, -1) << c.text;
    // What was read stays in the results, so the user sees it.
    EXPECT_EQ(display, c.display) << c.text;
    EXPECT_EQ(value, static_cast<float>(c.value)) << c.text;
    EXPECT_EQ(row25(), invalid_date_line(c.display)) << c.text;
    EXPECT_TRUE(message_coloured(80)) << c.text;
    // This has to be an ASSERT, because the next line reads the last tone and needs the list not
    // to be empty.
    ASSERT_EQ(beeps(), before + 1) << c.text;
    EXPECT_EQ(h.speaker.tones.back().frequency, 880);
  }
}

TEST_F(DatesTest, DatestrLeavesABlankTextAlone) {
  // An empty text, blanks and NUL characters all count as blank. The three results start with
  // recognisable values, which must come back unchanged along with a quiet screen and speaker.
  for (std::string text : {std::string(), std::string(8, ' '), std::string(3, '\0')}) {
    float value = 123;
    std::string display = "kept";
    int16_t status = 7;
    DATESTR(h.rt, text, value, display, status);
    EXPECT_EQ(value, 123);
    EXPECT_EQ(display, "kept");
    EXPECT_EQ(status, 7);
  }
  EXPECT_TRUE(row25_blank());
  EXPECT_EQ(beeps(), 0u);
}

TEST_F(DatesTest, DatestrWithoutTheBlankTestReportsABlankTextInvalid) {
  for (std::string text : {std::string(), std::string(8, ' ')}) {
    h.display.clear();
    float value = 123;
    std::string display;
    int16_t status = 0;
    // The last argument turns the blank test off, so the text goes through as month 0 and day 0
    // with the year of the harness clock, and fails the date check.
    DATESTR(h.rt, text, value, display, status, BlankDate::Invalid);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(display, " 0/ 0/26");  // completes to month 0 of this year
    EXPECT_EQ(row25(), invalid_date_line(" 0/ 0/26"));
  }
  EXPECT_EQ(beeps(), 2u);
}

TEST_F(DatesTest, DatestrDayFirstKeepsTheTypedOrderInTheDisplay) {
  // DATESTR writes a float, so the number goes through a local before it is stored in the reading.
  auto convert = [&](const char* text) {
    DateReading r;
    float value = 0;
    DATESTR(h.rt, text, value, r.display, r.status);
    r.value = value;
    return r;
  };
  // Through the date style, and through "EURO" in the command tail alone.
  for (int way = 0; way < 2; ++way) {
    // One of the two settings is empty on each pass, which shows that either is enough by itself
    // to put the day first. In the tail, the word is found behind another one.
    h.rt.settings.DateStyle = way == 0 ? "E" : "";
    h.rt.settings.CommandTail = way == 0 ? "" : "ALL EURO";
    DateReading r = convert("31/12/90");
    EXPECT_EQ(r.display, "31/12/90");
    EXPECT_EQ(r.value, 901231);
    EXPECT_EQ(r.status, 2);
    r = convert("5/1/91");
    EXPECT_EQ(r.display, " 5/ 1/91");
    // Day-first order changes the reading and the display but not the value, which stays year,
    // month, day: 5 January 1991 is 910105.
    EXPECT_EQ(r.value, 910105);
    r = convert("29/2/00");
    EXPECT_EQ(r.value, 229);
    EXPECT_EQ(r.status, 2);
    r = convert("12/31/90");  // the 12th day of month 31
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(row25(), invalid_date_line("12/31/90"));
  }
}

TEST_F(DatesTest, DatestrSurvivesAbsurdlyLongEntries) {
  float value = 0;
  std::string display;
  int16_t status = 0;
  // Sixty digits taken as one number would be far beyond the largest float, about 3.4e38, and
  // become infinite. The value must stay finite and the display eight characters wide.
  DATESTR(h.rt, std::string(60, '9'), value, display, status);
  EXPECT_EQ(status, -1);
  EXPECT_TRUE(std::isfinite(value));
  DATESTR(h.rt, "12/31/" + std::string(60, '7'), value, display, status);
  EXPECT_TRUE(std::isfinite(value));
  EXPECT_EQ(display.size(), 8u);
  // More groups than a 16-bit status can count.
  std::string many;
  for (int i = 0; i < 40000; ++i) many += "1/";
  DATESTR(h.rt, many, value, display, status);
  // The count stops at the top of the 16-bit status instead of wrapping to a negative number,
  // which would look like an invalid date. The display still comes from the first three groups.
  EXPECT_EQ(status, 32767);
  EXPECT_EQ(display, " 1/ 1/ 1");
}

// ---------------------------------------------------------------- DATE10

TEST_F(DatesTest, Date10ReadsFourDigitYearsAndWindowsTwoDigitOnes) {
  // Two-digit years go through the 1980-2079 window, so 79 is 2079 and 80 is 1980. Three digits
  // are kept as typed: "1/1/190" is the year 190, shown right-aligned in four places, with the
  // value 190 * 10000 + 101 = 1900101.
  const DateCase cases[] = {
      {"12311990", "12/31/1990", 19901231, 0},  {"12/31/90", "12/31/1990", 19901231, 2},
      {"12/31/1990", "12/31/1990", 19901231, 2}, {"123190", "12/31/1990", 19901231, 0},
      {"12/3190", "12/31/1990", 19901231, 1},    {"12/311990", "12/31/1990", 19901231, 1},
      {"12/31/05", "12/31/2005", 20051231, 2},   {"1/1/79", " 1/ 1/2079", 20790101, 2},
      {"1/1/80", " 1/ 1/1980", 19800101, 2},     {"1/1/0", " 1/ 1/2000", 20000101, 2},
      {"2/29/2000", " 2/29/2000", 20000229, 2},  {"2/29/00", " 2/29/2000", 20000229, 2},
      {"2/29/1996", " 2/29/1996", 19960229, 2},  {"1/1/190", " 1/ 1/ 190", 1900101, 2},
      {"12 31 1990", "12/31/1990", 19901231, 0}, {"1/1/1900", " 1/ 1/1900", 19000101, 2},
  };
  for (const auto& c : cases) {
    // A float is exact for whole numbers only up to 16777216, so an eight-digit value such as
    // 19901231 needs a double.
    double value = 0;
    std::string display;
    int16_t status = 99;
    DATE10(h.rt, c.text, value, display, status);
    EXPECT_EQ(display, c.display) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
  EXPECT_TRUE(row25_blank());
}

TEST_F(DatesTest, Date10CompletesAMissingYearWithTheFourDigitsOfThisYear) {
  // The last two digits of an undivided text are the day and what stands before them the month.
  // "12" is therefore month 0, day 12, giving 20260012 and status -1.
  const DateCase cases[] = {
      {"1231", "12/31/2026", 20261231, 0}, {"105", " 1/ 5/2026", 20260105, 0},
      {"12/31", "12/31/2026", 20261231, 1},
      // A lone month or a month with nothing after the separator is no date:
      // the year's digits are never taken for the day.
      {"12", " 0/12/2026", 20260012, -1},  {"1", " 0/ 1/2026", 20260001, -1},
      {"12/", "12/ 0/2026", 20261200, -1},
  };
  for (const auto& c : cases) {
    double value = 0;
    std::string display;
    int16_t status = 99;
    DATE10(h.rt, c.text, value, display, status);
    EXPECT_EQ(display, c.display) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
}

TEST_F(DatesTest, Date10ReportsDatesThatDoNotExistWithoutABeep) {
  // 1900 and 2100 are not leap years; a five-digit year cannot be shown.
  for (const char* text : {"2/29/1900", "2/29/2100", "2/30/2000", "13/1/1990", "1/1/12345"}) {
    h.display.clear();
    double value = 0;
    std::string display;
    int16_t status = 0;
    DATE10(h.rt, text, value, display, status);
    EXPECT_EQ(status, -1) << text;
    // The expected line is built from the returned display, so the check is that the message
    // repeats the display, whatever form a five-digit year takes there.
    EXPECT_EQ(row25(), invalid_date_line(display)) << text;
    EXPECT_TRUE(message_coloured(80));
  }
  // Unlike DATESTR, DATE10 reports a bad date in silence.
  EXPECT_EQ(beeps(), 0u);

  // A blank text leaves the three results as they were, as with DATESTR.
  double value = 5;
  std::string display = "kept";
  int16_t status = 3;
  DATE10(h.rt, "          ", value, display, status);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(display, "kept");
  EXPECT_EQ(status, 3);
}

TEST_F(DatesTest, Date10DayFirst) {
  h.rt.settings.DateStyle = "E";
  double value = 0;
  std::string display;
  int16_t status = 0;
  DATE10(h.rt, "31/12/1990", value, display, status);
  EXPECT_EQ(display, "31/12/1990");
  EXPECT_EQ(value, 19901231);
  DATE10(h.rt, "5/1/05", value, display, status);
  EXPECT_EQ(display, " 5/ 1/2005");
  EXPECT_EQ(value, 20050105);
  // Without separators the day is still taken first: 31, then 12.
  DATE10(h.rt, "3112", value, display, status);  // this year
  EXPECT_EQ(value, 20261231);
}

// ---------------------------------------------------------------- MMYYSTR

TEST_F(DatesTest, MmyystrReadsMonthAndYear) {
  // The value is year * 100 + month, so "1/05" gives 5 * 100 + 1 = 501, and a four-digit year
  // keeps its last two digits. A blank counts as a separator here: "12 90" has status 1, where
  // DATESTR counts blanks as none.
  const DateCase cases[] = {
      {"1290", "12/90", 9012, 0}, {"12/1990", "12/90", 9012, 1}, {"12 90", "12/90", 9012, 1},
      {"1/05", " 1/ 5", 501, 1},  {"0126", " 1/26", 2601, 0},    {"12/90/7", "12/90", 9012, 2},
  };
  for (const auto& c : cases) {
    float value = 0;
    std::string display;
    int16_t status = 99;
    MMYYSTR(h.rt, c.text, value, display, status);
    EXPECT_EQ(display, c.display) << c.text;
    EXPECT_EQ(value, static_cast<float>(c.value)) << c.text;
    EXPECT_EQ(status, c.status) << c.text;
  }
  EXPECT_TRUE(row25_blank());
}

TEST_F(DatesTest, MmyystrReportsTheTextAsTyped) {
  // A blank or empty text is an error here, with message and beep, where DATESTR by default leaves
  // it alone.
  for (std::string text : {std::string("13/90"), std::string("     "), std::string()}) {
    // The longest message is 15 + 5 + 59 = 79 columns, so this mark in column 80 must survive.
    h.display.set_cell(25, 80, 'X', 0x07);
    float value = 0;
    std::string display;
    int16_t status = 0;
    size_t before = beeps();
    MMYYSTR(h.rt, text, value, display, status);
    EXPECT_EQ(status, -1) << '"' << text << '"';
    std::string message = "INVALID DATE = " + text + std::string(59, ' ');
    EXPECT_EQ(row25().substr(0, message.size()), message);
    EXPECT_TRUE(message_coloured(static_cast<int>(message.size())));
    EXPECT_EQ(h.display.char_at(25, 80), 'X');  // not padded further
    EXPECT_EQ(beeps(), before + 1);
  }
}

// ---------------------------------------------------------------- STR2DAT

TEST(Str2dat, SplitsStoredTextsAndWindowsTheYear) {
  // Slashes and dashes both separate, and a part may be padded with a blank. The order flag must
  // match the text: "12-23-26" and "23-12-26" are the same day only with opposite flags.
  struct Case {
    const char* text;
    bool day_first;
    int16_t month, day, year;
  } cases[] = {
      {" 1/ 5/91", false, 1, 5, 1991},  {"12/31/05", false, 12, 31, 2005},
      {" 1/ 5/ 5", false, 1, 5, 2005},  {"12/31/79", false, 12, 31, 2079},
      {"12/31/80", false, 12, 31, 1980}, {"12/31/ 0", false, 12, 31, 2000},
      {"12-23-26", false, 12, 23, 2026}, {"23-12-26", true, 12, 23, 2026},
      {"31/12/90", true, 12, 31, 1990},  {"13/45/90", false, 13, 45, 1990},  // not checked
  };
  for (const auto& c : cases) {
    int16_t m = 0, d = 0, y = 0;
    STR2DAT(c.text, c.day_first, m, d, y);
    EXPECT_EQ(m, c.month) << c.text;
    EXPECT_EQ(d, c.day) << c.text;
    EXPECT_EQ(y, c.year) << c.text;
  }
}

// ---------------------------------------------------------------- TODAY

TEST_F(DatesTest, TodayFillsTheSharedValuesFromTheClock) {
  // The harness clock stands at 2026-12-23 10:30.
  std::string date_display, time_display;
  // The time value is in hours with the minutes as a fraction, so 10:30 is 10.5.
  float date_value = 0, time_value = 0;
  TODAY(h.rt, date_display, date_value, time_display, time_value);
  EXPECT_EQ(date_display, "12/23/26");
  EXPECT_EQ(date_value, 261223);
  EXPECT_EQ(time_display, "10:30");
  EXPECT_EQ(time_value, 10.5f);
  EXPECT_EQ(h.rt.today.SystemDate, "12-23-2026");
  EXPECT_EQ(h.rt.today.SystemDate8, "12-23-26");
  EXPECT_EQ(h.rt.today.TodayValue, 261223);
  EXPECT_EQ(h.rt.today.TodayValueText, "261223");

  // Today as the calendar reads it: a Wednesday.
  int16_t m = 0, d = 0, y = 0, index = -1;
  // The stored short date goes from text to month, day and year, then to a day number and from
  // there to the weekday, so the form TODAY stores must be one STR2DAT can read.
  STR2DAT(h.rt.today.SystemDate8, false, m, d, y);
  double j = 0;
  DAT2JUL(m, d, y, j);
  std::string name;
  DOW(j, index, name);
  EXPECT_EQ(y, 2026);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(name, "Wednesday");
  EXPECT_TRUE(row25_blank());
}

TEST_F(DatesTest, TodayDayFirst) {
  h.rt.settings.DateStyle = "E";
  set_today(2026, 12, 23, 9, 5);
  std::string date_display, time_display;
  float date_value = 0, time_value = 0;
  TODAY(h.rt, date_display, date_value, time_display, time_value);
  // Day-first order swaps day and month in both stored texts and in the display, while the value
  // stays 261223.
  EXPECT_EQ(h.rt.today.SystemDate, "23-12-2026");
  EXPECT_EQ(h.rt.today.SystemDate8, "23-12-26");
  EXPECT_EQ(date_display, "23/12/26");
  EXPECT_EQ(date_value, 261223);
  EXPECT_EQ(time_display, " 9:05");
  int16_t m = 0, d = 0, y = 0;
  // The text does not say which part is the day, so the flag has to agree with the style TODAY ran
  // under.
  STR2DAT(h.rt.today.SystemDate8, true, m, d, y);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 23);
  EXPECT_EQ(y, 2026);
}

TEST_F(DatesTest, TodayInTheFirstYearsOfTheCentury) {
  set_today(2005, 1, 5, 0, 0);
  // This shorter call returns nothing to the caller; the results are read from the runtime's
  // shared values.
  TODAY(h.rt);
  // The stored date pads with zeros, "01-05-05", while the value text has no leading zero: 5 *
  // 10000 + 105 is "50105".
  EXPECT_EQ(h.rt.today.SystemDate8, "01-05-05");
  EXPECT_EQ(h.rt.today.TodayValue, 50105);
  EXPECT_EQ(h.rt.today.TodayValueText, "50105");
  set_today(2000, 2, 29, 23, 59);
  std::string date_display, time_display;
  float date_value = 0, time_value = 0;
  TODAY(h.rt, date_display, date_value, time_display, time_value);
  // The display pads with blanks where the stored date has zeros, so the year 2000 ends in " 0".
  EXPECT_EQ(date_display, " 2/29/ 0");
  EXPECT_EQ(date_value, 229);
  EXPECT_EQ(time_display, "23:59");
  EXPECT_TRUE(row25_blank());
}

}  // namespace
}  // namespace virn::test
