/*
 * Checks the conversions between calendar dates and day numbers, where day 0 is 30 December 1979,
 * along with the weekday and month names taken from them. Fixed cases pin known days, rounding and
 * input out of range. Two independent lists of the days of 1900-2099, one counted here and one
 * printed by Python, then go through the same comparison, which converts each day in both
 * directions.
 */
#include "dates/day_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace virn {
namespace {

// Years 0-79 gain 2000 and 80-99 gain 1900; anything else, -1 included, comes back unchanged.
TEST(CenturyWindow, TwoDigitYearsFallIn1980To2079) {
  struct Case {
    int year, full;
  } cases[] = {{0, 2000}, {5, 2005}, {79, 2079}, {80, 1980}, {99, 1999},
               {100, 100}, {1900, 1900}, {1990, 1990}, {2100, 2100}, {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(full_year(c.year), c.full) << c.year;
}

TEST(DayNumbers, KnownDays) {
  // Dates before day 0 have negative numbers. In 1900, 1 March is 31 + 28 = 59 days after 1
  // January: -29217 + 59 = -29158. Short years go through the century window, so 12/31/79 is in
  // 2079 and gives 36526.
  struct Case {
    int16_t month, day, year;
    double number;
  } cases[] = {
      {1, 1, 1980, 2},       {12, 31, 1990, 4019}, {1, 1, 1900, -29217}, {12, 30, 1979, 0},
      {1, 1, 0, 7307},       // year 0 is 2000
      {12, 31, 90, 4019},    {1, 1, 80, 2},        {12, 31, 79, 36526},   {2, 29, 2000, 7366},
      {3, 1, 1900, -29158},  // 1900 has no 29 February
  };
  for (const auto& c : cases) {
    double j = 1e9;
    DAT2JUL(c.month, c.day, c.year, j);
    EXPECT_EQ(j, c.number) << c.month << '/' << c.day << '/' << c.year;
  }
  int16_t m = 0, d = 0, y = 0;
  JUL2DAT(0, m, d, y);
  EXPECT_EQ(m, 12);
  EXPECT_EQ(d, 30);
  EXPECT_EQ(y, 1979);
}

TEST(DayNumbers, WeekdaysAndNames) {
  // The index is the rounded number modulo 7, brought into 0-6 for negative numbers too: day 0 is
  // a Sunday, -1 gives 6 and -7 gives 0.
  struct Case {
    double number;
    int16_t index;
    const char* name;
  } cases[] = {{0, 0, "Sunday"},      {-29217, 1, "Monday"}, {4019, 1, "Monday"},
               {17160, 3, "Wednesday"}, {-1, 6, "Saturday"}, {-7, 0, "Sunday"},
               {2.4, 2, "Tuesday"},   {2.5, 2, "Tuesday"},   {3.5, 4, "Thursday"}};  // halves to even
  for (const auto& c : cases) {
    int16_t index = -1;
    std::string name;
    DOW(c.number, index, name);
    EXPECT_EQ(index, c.index) << c.number;
    EXPECT_EQ(name, c.name) << c.number;
  }
  int16_t index = 5;
  std::string name = "kept";
  // NaN has no weekday, so both results must keep what they held.
  DOW(std::numeric_limits<double>::quiet_NaN(), index, name);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(name, "kept");
}

TEST(DayNumbers, MonthNames) {
  std::string name;
  MONSTR(1, name);
  EXPECT_EQ(name, "JANUARY");
  MONSTR(9, name);
  EXPECT_EQ(name, "SEPTEMBER");
  MONSTR(12, name);
  EXPECT_EQ(name, "DECEMBER");
  for (int16_t month : {13, 0, -1}) {
    // The name is reset for each month, so every out-of-range number is shown to leave it alone by
    // itself.
    name = "kept";
    MONSTR(month, name);
    EXPECT_EQ(name, "kept") << month;
  }
}

TEST(DayNumbers, OutOfRangeDayNumbersLeaveTheDateAlone) {
  // 1e8 and -1e8 are years some 274 000 away, beyond a 16-bit year.
  for (double j : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 1e300, 1e8,
                   -1e8}) {
    int16_t m = 1, d = 2, y = 3;
    JUL2DAT(j, m, d, y);
    EXPECT_EQ(m, 1);
    EXPECT_EQ(d, 2);
    EXPECT_EQ(y, 3);
  }
  // The far ends of the 16-bit year still convert.
  int16_t m = 0, d = 0, y = 0;
  // 11 million days are about 30117 years, which lands in 2096 of the 33rd millennium's first
  // centuries, 32096, still below the 16-bit limit of 32767. Converting back must give exactly the
  // same number.
  JUL2DAT(11e6, m, d, y);
  EXPECT_EQ(y, 32096);
  double j = 0;
  DAT2JUL(m, d, y, j);
  EXPECT_EQ(j, 11e6);
}

// Every day of 1900-2099, counted one day at a time from 1 January 1900 (a
// Monday), with month lengths from the Gregorian rule: an account of the days
// that shares nothing with the day-number formulas.
struct Day {
  // The number is a double so that it compares directly with what DAT2JUL returns.
  int year, month, day;
  double number;
  int weekday;
};

// The count starts at 0 on 1 January 1900 and notes where it stands on 30 December 1979. That
// position is known only partway through, so it is subtracted from every entry at the end, which
// makes that day 0 and the first one -29217.
std::vector<Day> walk_1900_to_2099() {
  const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::vector<Day> days;
  long n = 0;
  long epoch = -1;
  for (int y = 1900; y <= 2099; ++y) {
    bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    for (int m = 1; m <= 12; ++m) {
      int len = lengths[m - 1] + (m == 2 && leap ? 1 : 0);
      for (int d = 1; d <= len; ++d) {
        if (y == 1979 && m == 12 && d == 30) epoch = n;
        // The first day has n = 0 and gets weekday 1, Monday, with Sunday as 0.
        days.push_back({y, m, d, static_cast<double>(n), static_cast<int>((1 + n) % 7)});
        ++n;
      }
    }
  }
  for (auto& day : days) day.number -= static_cast<double>(epoch);
  return days;
}

// Takes each day from date to number and from number back to date and weekday. Failures are all
// counted, but only the first ten are printed, so a broken formula does not flood the output with
// thousands of lines.
void expect_day_numbers_agree(const std::vector<Day>& days) {
  long failures = 0;
  for (const auto& c : days) {
    double j = 0;
    DAT2JUL(static_cast<int16_t>(c.month), static_cast<int16_t>(c.day), static_cast<int16_t>(c.year), j);
    int16_t m = 0, d = 0, y = 0, index = -1;
    JUL2DAT(c.number, m, d, y);
    std::string name;
    DOW(c.number, index, name);
    bool ok = j == c.number && m == c.month && d == c.day && y == c.year && index == c.weekday;
    // Two-digit years of the window give the same day numbers.
    if (c.year >= 1980 && c.year <= 2079) {
      // The remainder gives the short year, 2000 becoming 0 and 1980 becoming 80, and DAT2JUL must
      // widen it to the same year.
      double j2 = 0;
      DAT2JUL(static_cast<int16_t>(c.month), static_cast<int16_t>(c.day), static_cast<int16_t>(c.year % 100), j2);
      ok = ok && j2 == c.number;
    }
    if (!ok && ++failures <= 10)
      ADD_FAILURE() << c.month << '/' << c.day << '/' << c.year << ": expected day " << c.number << " weekday "
                    << c.weekday << ", got day " << j << ", back " << m << '/' << d << '/' << y << ", weekday "
                    << index;
  }
  EXPECT_EQ(failures, 0);
}

TEST(DayNumbers, AgreeWithADayByDayCount) {
  std::vector<Day> days = walk_1900_to_2099();
  // 200 * 365 days plus 49 leap days, since 1900 has none.
  ASSERT_EQ(days.size(), 73049u);
  expect_day_numbers_agree(days);
}

// The same days from Python's datetime, run as a separate program.
TEST(DayNumbers, AgreeWithPythonsCalendar) {
  // Each line holds year, month, day, day number and weekday. The remainder by 7 turns ISO's
  // Sunday, 7, into 0, and the range stops before 1 January 2100.
  const char* script =
      "python3 -c \"import datetime as d\n"
      "e = d.date(1979, 12, 30).toordinal()\n"
      "days = range(d.date(1900, 1, 1).toordinal(), d.date(2100, 1, 1).toordinal())\n"
      "print('\\n'.join('%d %d %d %d %d' % (t.year, t.month, t.day, o - e, t.isoweekday() % 7)\n"
      "                 for o in days for t in [d.date.fromordinal(o)]))\" 2>/dev/null";
  // popen starts a shell, so it succeeds even where python3 is missing; that case shows later as
  // no output and a non-zero exit status.
  FILE* p = popen(script, "r");
  ASSERT_NE(p, nullptr);
  std::vector<Day> days;
  Day c{};
  while (std::fscanf(p, "%d %d %d %lf %d", &c.year, &c.month, &c.day, &c.number, &c.weekday) == 5) days.push_back(c);
  int status = pclose(p);
  // Only a run that printed nothing and failed is skipped. A list that breaks off early goes on to
  // the size check and fails there.
  if (days.empty() && status != 0) GTEST_SKIP() << "python3 is not available";
  ASSERT_EQ(days.size(), 73049u);
  EXPECT_EQ(days.front().number, -29217);
  EXPECT_EQ(days.back().number, 43831);
  expect_day_numbers_agree(days);

  // And the day-by-day count agrees with Python line for line.
  std::vector<Day> walked = walk_1900_to_2099();
  // Both lists run in date order from 1 January 1900, so equal indexes mean the same day. The
  // first difference ends the test.
  for (size_t i = 0; i < days.size(); ++i) {
    ASSERT_EQ(walked[i].number, days[i].number) << days[i].year << '-' << days[i].month << '-' << days[i].day;
    ASSERT_EQ(walked[i].weekday, days[i].weekday) << days[i].year << '-' << days[i].month << '-' << days[i].day;
  }
}

}  // namespace
}  // namespace virn
