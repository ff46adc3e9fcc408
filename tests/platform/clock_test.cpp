// The system clock with its fixed date and time.
#include "virn/platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace virn {
namespace {

// With both halves fixed, two readings must agree down to the hundredths. The text gives only
// hours and minutes, so seconds and hundredths come out as 0.
TEST(SystemClock, FixedDateAndTimeStandStill) {
  SystemClock clock("1991-01-05", "07:45");
  DateTime a = clock.now();
  EXPECT_EQ(a.year, 1991);
  EXPECT_EQ(a.month, 1);
  EXPECT_EQ(a.day, 5);
  EXPECT_EQ(a.hour, 7);
  EXPECT_EQ(a.minute, 45);
  EXPECT_EQ(a.second, 0);
  EXPECT_EQ(a.hundredths, 0);
  DateTime b = clock.now();
  EXPECT_EQ(b.second, a.second);
  EXPECT_EQ(b.hundredths, a.hundredths);
}

TEST(SystemClock, EitherHalfMayBeFixedAlone) {
  // A leap day checks that the fixed date passes through unchanged while the time stays live. The
  // running time can't be predicted, so the hundredths are only held to 0 to 99.
  DateTime d = SystemClock("2004-02-29", "").now();
  EXPECT_EQ(d.year, 2004);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  EXPECT_GE(d.hundredths, 0);
  EXPECT_LT(d.hundredths, 100);

  // Fixed time, live date: the date is today's (the test may straddle midnight).
  std::time_t before = std::time(nullptr);
  DateTime t = SystemClock("", "13:05").now();
  std::time_t after = std::time(nullptr);
  EXPECT_EQ(t.hour, 13);
  EXPECT_EQ(t.minute, 5);
  bool today = false;
  for (std::time_t when : {before, after}) {
    std::tm local{};
    localtime_r(&when, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections. The |= accepts a
    // match with the day before or after the reading.
    today |= t.year == local.tm_year + 1900 && t.month == local.tm_mon + 1 && t.day == local.tm_mday;
  }
  EXPECT_TRUE(today);
}

TEST(SystemClock, LiveClockGivesValidFields) {
  DateTime t = SystemClock().now();
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_LE(t.hour, 23);
  EXPECT_LE(t.second, 59);
}

TEST(SystemClock, MalformedValuesThrow) {
  // The constructor itself must throw, as now() is not called here. 2023 has no 29 February.
  EXPECT_THROW(SystemClock("2023-02-29", ""), std::invalid_argument);
  EXPECT_THROW(SystemClock("", "25:00"), std::invalid_argument);
}

TEST(FixedValues, DatesAndTimes) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The years run from 1980 to 2107, the 128 values that the seven-bit year of a DOS date can
  // hold. So 1900-02-28 is refused for its year alone, and 2100-02-29 because 2100 is no leap
  // year, unlike 2000.
  const Case dates[] = {
      {"1980-01-01", true},  {"2107-12-31", true},  {"2000-02-29", true},  {"1900-02-28", false},
      {"2100-02-29", false}, {"2024-04-31", false}, {"2024-00-10", false}, {"2024-13-10", false},
      {"2024-01-00", false}, {"2024-1-1", false},   {"2024-01-01 ", false}, {"", false},
  };
  for (const Case& c : dates) EXPECT_EQ(parse_fixed_date(c.text).has_value(), c.ok) << c.text;
  // "+9:30" has the right length and its colon in the right place, so it fails only if both hour
  // characters are checked to be digits.
  const Case times[] = {
      {"00:00", true}, {"23:59", true}, {"24:00", false}, {"09:60", false},
      {"9:30", false}, {"09-30", false}, {"0930", false}, {"+9:30", false},
  };
  for (const Case& c : times) EXPECT_EQ(parse_fixed_time(c.text).has_value(), c.ok) << c.text;
  auto d = parse_fixed_date("1999-12-31");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->year * 10000 + d->month * 100 + d->day, 19991231);
}

}  // namespace
}  // namespace virn
