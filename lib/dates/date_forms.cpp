#include "dates/date_forms.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "core/numtext.h"
#include "dates/day_numbers.h"
#include "dates/message_line.h"
#include "dates/times.h"

namespace virn {

namespace {

// A group stops taking digits beyond this, so an absurdly long run of digits
// stays a finite (and invalid) number instead of overflowing.
constexpr double kGroupCeiling = 1e15;

// The digit-group scan shared by the three entry conversions: digits build up
// to three groups; a run of other characters closes the group before it.
template <typename Real>
struct Groups {
  Real g1 = 0, g2 = 0, g3 = 0;
  int16_t status = 0;
};

template <typename Real>
Groups<Real> scan_groups(std::string_view text, bool skip_blanks) {
  Groups<Real> r;
  bool in_digits = false;
  for (unsigned char ch : text) {
    if (ch == ' ' && skip_blanks) continue;
    if (ch >= '0' && ch <= '9') {
      Real* g = r.status == 0 ? &r.g1 : r.status == 1 ? &r.g2 : r.status == 2 ? &r.g3 : nullptr;
      if (g != nullptr && *g <= static_cast<Real>(kGroupCeiling))
        *g = *g * static_cast<Real>(10) + static_cast<Real>(ch - '0');
      in_digits = true;
    } else {
      if (in_digits && r.status < std::numeric_limits<int16_t>::max()) ++r.status;
      in_digits = false;
    }
  }
  return r;
}

// T = floor(G / 10^d); the rest stays behind.
template <typename Real>
void split(Real& high, Real& low, int digits) {
  Real scale = static_cast<Real>(std::pow(10.0, digits));
  Real t = std::floor(high / scale);
  low = high - t * scale;
  high = t;
}

// The last two digits of a whole number, exactly.
template <typename Real>
Real last_two_digits(Real g) {
  return std::fmod(g, static_cast<Real>(100));
}

// Month in 1-12 and day within the month of the full year. The Gregorian
// rule holds for typed four-digit years too: 29 February 1900 is no date, and
// the day numbers could not give it back.
bool valid_date(double month, double day, double year) {
  if (!(month >= 1 && month <= 12)) return false;
  int length = days_in_month(static_cast<int>(month), static_cast<int>(year));
  return day >= 1 && day <= length;
}

std::string last(const std::string& number_text, long n) { return right(number_text, n); }

bool blank_text(std::string_view text) { return std::string(text) <= spaces(static_cast<long>(text.size())); }

std::string invalid_date_message(const std::string& display) {
  return pad_right("INVALID DATE = " + display + " (Press ESC to re-enter date or F10 to Quit)", 80);
}

}  // namespace

bool date_day_first(const SharedSettings& settings) {
  return settings.day_first() || instr(settings.CommandTail, "EURO") > 0;
}

std::string system_date_text(const DateTime& now) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", now.month, now.day, now.year);
  return buf;
}

DateReading read_short_date(std::string_view text, bool day_first, int this_year) {
  Groups<float> s = scan_groups<float>(text, true);
  float g1 = s.g1, g2 = s.g2, g3 = s.g3;
  if (s.status == 0 || s.status == 1) {
    if (s.status == 0 && g1 > 10000) {  // M[M]DDYY
      split(g1, g2, 4);
      split(g2, g3, 2);
    } else if (s.status == 1 && g2 > 100) {  // DDYY after the month
      split(g2, g3, 2);
    } else {  // no year typed: this year's
      float yy = static_cast<float>(this_year % 100);
      if (s.status == 0) {
        g1 = g1 * 100 + yy;
        split(g1, g2, 4);
        split(g2, g3, 2);
      } else {
        g2 = g2 * 100 + yy;
        split(g2, g3, 2);
      }
    }
  }
  if (g3 > 99) g3 = last_two_digits(g3);

  DateReading r;
  r.display = last(str_single(g1), 2) + "/" + last(str_single(g2), 2) + "/" + last(str_single(g3), 2);
  // The display keeps the order as typed; the numbers become month and day.
  if (day_first) std::swap(g1, g2);
  r.value = g3 * 10000.0f + g1 * 100.0f + g2;
  r.status = valid_date(g1, g2, full_year(static_cast<int>(g3))) ? s.status : int16_t{-1};
  return r;
}

DateReading read_long_date(std::string_view text, bool day_first, int this_year) {
  Groups<double> s = scan_groups<double>(text, true);
  double g1 = s.g1, g2 = s.g2, g3 = s.g3;
  if (s.status == 0 || s.status == 1) {
    if (s.status == 0 && g1 > 1000000) {  // M[M]DDYYYY
      split(g1, g2, 6);
      split(g2, g3, 4);
    } else if (s.status == 0 && g1 > 10000) {  // M[M]DDYY
      split(g1, g2, 4);
      split(g2, g3, 2);
    } else if (s.status == 1 && g2 > 10000) {  // DDYYYY after the month
      split(g2, g3, 4);
    } else if (s.status == 1 && g2 > 100) {  // DDYY after the month
      split(g2, g3, 2);
    } else {
      // No year typed: this year's four digits follow what was typed. The
      // split is the four-digit one, so a lone month or day can never borrow
      // the year's digits as its day ('12' is not 20 December).
      if (s.status == 0) {
        g1 = g1 * 10000 + this_year;
        split(g1, g2, 6);
        split(g2, g3, 4);
      } else {
        g2 = g2 * 10000 + this_year;
        split(g2, g3, 4);
      }
    }
  }
  if (g3 < 100) g3 = full_year(static_cast<int>(g3));

  DateReading r;
  r.display = last(str_double(g1), 2) + "/" + last(str_double(g2), 2) + "/" + last(str_double(g3), 4);
  if (day_first) std::swap(g1, g2);
  r.value = g3 * 10000 + g1 * 100 + g2;
  // A year of more than four digits cannot be shown in the display, so the
  // value would not match what the user sees.
  bool ok = g3 <= 9999 && valid_date(g1, g2, g3);
  r.status = ok ? s.status : int16_t{-1};
  return r;
}

DateReading read_month_year(std::string_view text) {
  Groups<float> s = scan_groups<float>(text, false);
  float g1 = s.g1, g2 = s.g2;
  if (g2 > 99) g2 = last_two_digits(g2);
  if (g1 > 99) {  // typed without a separator: '1290'
    g2 = last_two_digits(g1);
    g1 = std::floor(g1 / 100);
  }
  DateReading r;
  r.value = g2 * 100.0f + g1;
  r.display = last(str_single(g1), 2) + "/" + last(str_single(g2), 2);
  r.status = (g1 >= 1 && g1 <= 12) ? s.status : int16_t{-1};
  return r;
}

void DATESTR(Runtime& rt, std::string_view text, float& value, std::string& display, int16_t& status,
             BlankDate blank) {
  if (blank == BlankDate::LeaveAsIs && blank_text(text)) return;
  DateReading r = read_short_date(text, date_day_first(rt.settings), rt.clock.now().year);
  value = static_cast<float>(r.value);
  display = r.display;
  status = r.status;
  if (status == -1) {
    dates_detail::show_message(rt, invalid_date_message(display));
    BEEP(rt);
  }
}

void DATE10(Runtime& rt, std::string_view text, double& value, std::string& display, int16_t& status) {
  if (blank_text(text)) return;
  DateReading r = read_long_date(text, date_day_first(rt.settings), rt.clock.now().year);
  value = r.value;
  display = r.display;
  status = r.status;
  if (status == -1) dates_detail::show_message(rt, invalid_date_message(display));
}

void MMYYSTR(Runtime& rt, std::string_view text, float& value, std::string& display, int16_t& status) {
  DateReading r = read_month_year(text);
  value = static_cast<float>(r.value);
  display = r.display;
  status = r.status;
  if (status == -1) {
    dates_detail::show_message(rt, "INVALID DATE = " + std::string(text) + spaces(59));
    BEEP(rt);
  }
}

void STR2DAT(std::string_view text, bool day_first, int16_t& month, int16_t& day, int16_t& year) {
  month = round_to_int16(val(mid(text, 1, 2)));
  day = round_to_int16(val(mid(text, 4, 2)));
  year = static_cast<int16_t>(full_year(round_to_int16(val(right(text, 2)))));
  if (day_first) std::swap(month, day);
}

void TODAY(Runtime& rt, std::string& date_display, float& date_value, std::string& time_display,
           float& time_value) {
  DateTime now = rt.clock.now();
  std::string sys = system_date_text(now);
  TodayValues& t = rt.today;
  t.SystemDate = date_day_first(rt.settings) ? mid(sys, 4, 3) + left(sys, 2) + right(sys, 5) : sys;
  t.SystemDate8 = left(t.SystemDate, 6) + right(t.SystemDate, 2);

  int16_t status = 0;
  DATESTR(rt, t.SystemDate8, date_value, date_display, status);
  t.TodayValue = date_value;
  t.TodayValueText = trim(str_single(t.TodayValue));

  char hhmm[16];
  std::snprintf(hhmm, sizeof hhmm, "%02d:%02d", now.hour, now.minute);
  TIMESTR(rt, hhmm, time_value, time_display, status);
}

void TODAY(Runtime& rt) {
  std::string date_display, time_display;
  float date_value = 0, time_value = 0;
  TODAY(rt, date_display, date_value, time_display, time_value);
}

}  // namespace virn
