// Calendar arithmetic: the century window for two-digit years, the leap rule,
// day numbers (day 0 is Sunday 30 December 1979), weekday and month names.
#pragma once

#include <cstdint>
#include <string>

namespace virn {

// Every two-digit year of the suite becomes a full year here and nowhere else:
// 80-99 are 1980-1999, 00-79 are 2000-2079. Any other year is already full
// and comes back as given.
constexpr int kCenturyWindowStart = 80;
constexpr int full_year(int year) {
  if (year < 0 || year > 99) return year;
  return year >= kCenturyWindowStart ? 1900 + year : 2000 + year;
}

// The Gregorian rule on a full year (1900 is not a leap year, 2000 is).
constexpr bool is_leap_year(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Days of a month of a full year; 0 for a month outside 1-12.
int days_in_month(int month, int year);

// Day number of a calendar date; a year of 0-99 goes through full_year.
void DAT2JUL(int16_t month, int16_t day, int16_t year, double& day_number);

// The exact inverse of DAT2JUL, with a four-digit year. A day number that is
// not finite, or too far out for a 16-bit year, leaves the results as they were.
void JUL2DAT(double day_number, int16_t& month, int16_t& day, int16_t& year);

// Weekday of a day number: index 0 = "Sunday" .. 6 = "Saturday". A day number
// that is not finite leaves the results as they were.
void DOW(double day_number, int16_t& index, std::string& name);

// "JANUARY" .. "DECEMBER"; a month outside 1-12 leaves the name as it was.
void MONSTR(int16_t month, std::string& name);

}  // namespace virn
