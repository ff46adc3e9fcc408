#include "dates/day_numbers.h"

#include <array>
#include <cmath>

#include "core/numtext.h"

namespace virn {

namespace {

constexpr std::array<int, 12> kMonthLength = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

constexpr std::array<const char*, 7> kDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

constexpr std::array<const char*, 12> kMonthNames = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",
                                                     "MAY",     "JUNE",     "JULY",      "AUGUST",
                                                     "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// Day numbers count from 30 December 1979; the formulas count from the
// (proleptic) 1 March of year 0.
constexpr double kEpochOffset = 723119;

// Far enough out that every year would overflow a 16-bit year anyway, near
// enough that 4a stays exact in a double.
constexpr double kLargestDayNumber = 1e12;

}  // namespace

int days_in_month(int month, int year) {
  if (month < 1 || month > 12) return 0;
  if (month == 2 && !is_leap_year(year)) return 28;
  return kMonthLength[month - 1];
}

void DAT2JUL(int16_t month, int16_t day, int16_t year, double& day_number) {
  double y = full_year(year);
  double m;
  if (month > 2) {
    m = month - 3;
  } else {
    y -= 1;
    m = month + 9;
  }
  // The century and the year within it are taken with floor on both, so the
  // count stays continuous for years before 1 as well.
  double c = std::floor(y / 100);
  double yc = y - c * 100;
  day_number = std::floor(c * 146097 / 4) + std::floor(yc * 1461 / 4) +
               std::floor((m * 153 + 2) / 5) + day - kEpochOffset;
}

void JUL2DAT(double day_number, int16_t& month, int16_t& day, int16_t& year) {
  if (!std::isfinite(day_number) || std::fabs(day_number) > kLargestDayNumber) return;
  double a = day_number + kEpochOffset;
  double b = std::floor((4 * a - 1) / 146097);
  a = std::floor((4 * a - 1 - 146097 * b) / 4);
  double c = std::floor((4 * a + 3) / 1461);
  double d = std::floor((4 + (4 * a + 3 - 1461 * c)) / 4);
  double e = std::floor((5 * d - 3) / 153);
  double dd = std::floor((5 + (5 * d - 3 - 153 * e)) / 5);
  double yy = c + 100 * b;
  double mm;
  if (e >= 10) {
    mm = e - 9;
    yy += 1;
  } else {
    mm = e + 3;
  }
  // A year beyond the 16-bit range would wrap into a wrong but plausible year.
  if (yy < -32768 || yy > 32767) return;
  month = round_to_int16(mm);
  day = round_to_int16(dd);
  year = round_to_int16(yy);
}

void DOW(double day_number, int16_t& index, std::string& name) {
  if (!std::isfinite(day_number)) return;
  double r = std::fmod(round_half_even(day_number), 7.0);
  if (r < 0) r += 7;
  index = static_cast<int16_t>(r);
  name = kDayNames[static_cast<size_t>(index)];
}

void MONSTR(int16_t month, std::string& name) {
  if (month >= 1 && month <= 12) name = kMonthNames[static_cast<size_t>(month - 1)];
}

}  // namespace virn
