// The system clock: date and time of day. VIRN_TODAY / VIRN_NOW fix it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace virn {

struct DateTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() const = 0;
};

// A fixed date "YYYY-MM-DD" (a real day of 1980-2107, the years a DOS date
// word holds) or a fixed time "HH:MM"; nullopt when malformed. Only the date
// or only the time fields of the result are meaningful.
std::optional<DateTime> parse_fixed_date(std::string_view text);
std::optional<DateTime> parse_fixed_time(std::string_view text);

// The host's local time, with the date and/or time optionally fixed.
class SystemClock : public Clock {
 public:
  SystemClock() = default;
  // fixed_date "YYYY-MM-DD", fixed_time "HH:MM" (either may be empty). Throws
  // std::invalid_argument for a malformed value.
  SystemClock(const std::string& fixed_date, const std::string& fixed_time);
  DateTime now() const override;

 private:
  std::optional<DateTime> date_;
  std::optional<DateTime> time_;
};

// A clock that says what it is told (tests).
class FixedClock : public Clock {
 public:
  explicit FixedClock(DateTime t) : t_(t) {}
  DateTime now() const override { return t_; }
  void set(DateTime t) { t_ = t; }

 private:
  DateTime t_;
};

}  // namespace virn
