// The system clock. A fixed date or time (VIRN_TODAY, VIRN_NOW) stands still,
// so that today's values and the stamps of files written in a test run are
// the same on every run.
#include "virn/platform/clock.h"

#include <sys/time.h>

#include <ctime>
#include <stdexcept>

namespace virn {
namespace {

// Digits of text[pos, pos+n) as a number; -1 when any is not a digit.
int digits(std::string_view text, size_t pos, size_t n) {
  int v = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<DateTime> parse_fixed_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int y = digits(text, 0, 4), m = digits(text, 5, 2), d = digits(text, 8, 2);
  if (y < 1980 || y > 2107 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) {
    return std::nullopt;
  }
  DateTime t;
  t.year = y;
  t.month = m;
  t.day = d;
  return t;
}

std::optional<DateTime> parse_fixed_time(std::string_view text) {
  if (text.size() != 5 || text[2] != ':') return std::nullopt;
  int h = digits(text, 0, 2), m = digits(text, 3, 2);
  if (h < 0 || h > 23 || m < 0 || m > 59) return std::nullopt;
  DateTime t;
  t.hour = h;
  t.minute = m;
  return t;
}

SystemClock::SystemClock(const std::string& fixed_date, const std::string& fixed_time) {
  if (!fixed_date.empty()) {
    date_ = parse_fixed_date(fixed_date);
    if (!date_) throw std::invalid_argument("fixed date '" + fixed_date + "' is not YYYY-MM-DD");
  }
  if (!fixed_time.empty()) {
    time_ = parse_fixed_time(fixed_time);
    if (!time_) throw std::invalid_argument("fixed time '" + fixed_time + "' is not HH:MM");
  }
}

DateTime SystemClock::now() const {
  DateTime t;
  if (!date_ || !time_) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::tm local{};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &local);
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    // A leap second reads as :59, as the PC's clock never shows :60.
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    t.hundredths = static_cast<int>(tv.tv_usec / 10000);
  }
  if (date_) {
    t.year = date_->year;
    t.month = date_->month;
    t.day = date_->day;
  }
  if (time_) {
    t.hour = time_->hour;
    t.minute = time_->minute;
    t.second = 0;
    t.hundredths = 0;
  }
  return t;
}

}  // namespace virn
