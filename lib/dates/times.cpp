/*
 * Turns typed times of day and durations into hours and a display text. TIMESTR leaves the parsing
 * to read_time, which passes a good reading through TIMEDEC for its rounding and display, and adds
 * the message for a bad one. ADDTIME and ADDLTIME both have complete_duration bring the text to a
 * form whose last two characters are the minutes, then differ in arithmetic: ADDTIME carries 60
 * minutes into the hours, ADDLTIME keeps them as typed. Nothing is shared between calls.
 */
#include "dates/times.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/numtext.h"
#include "dates/message_line.h"

namespace virn {

namespace {

// Hours and minutes stop taking digits beyond this (an absurd entry stays a
// finite, out-of-range number).
constexpr double kDigitCeiling = 1e15;

void add_digit(double& x, unsigned char ch) {
  if (x <= kDigitCeiling) x = x * 10 + (ch - '0');
}

// A duration text in one of its three forms, completed until it has two
// minute digits: "1:5" -> "1:05", "1:" -> "1:00", "5" -> "005".
enum class DurationForm { Colon, Decimal, Digits };
struct Duration {
  DurationForm form;
  // Counted from 1; 0 in the Digits form. left(t, p) therefore still ends in the separator, and
  // mid(t, p) starts with it, giving ".5" for "1.5".
  long p;  // position of the separator
  std::string text;
};

// Each pass adds what is missing and looks again. An empty text grows to "000", and "90" to "090",
// which is 0 hours and 90 minutes. A colon is looked for before a point.
Duration complete_duration(std::string t) {
  for (;;) {
    long p = instr(t, ":");
    if (p > 0) {
      long after = static_cast<long>(t.size()) - p;
      if (after >= 2) return {DurationForm::Colon, p, t};
      if (after == 1)
        t.insert(t.size() - 1, "0");
      else
        t += "00";
      continue;
    }
    p = instr(t, ".");
    if (p > 0) return {DurationForm::Decimal, p, t};
    if (t.size() > 2) return {DurationForm::Digits, 0, t};
    t = "0" + t;
  }
}

bool to_int32(double x, long long& out) {
  // Rounded before the range test. The test is negated so that a NaN fails it too.
  double r = round_half_even(x);
  if (!(std::fabs(r) <= std::numeric_limits<int32_t>::max())) return false;
  out = static_cast<long long>(r);
  return true;
}

}  // namespace

void TIMEDEC(float& value, std::string& display) {
  if (!std::isfinite(value)) return;
  float v = value;
  if (v < 0) {
    // Whole days are added until the value is not negative.
    v = std::fmod(v, 24.0f);
    if (v < 0) v += 24.0f;
    if (v == 0) v = 0;  // no negative zero
  }
  // The small addition lets a value just under a whole hour, such as 8.999995, count as that hour.
  float h = std::floor(v + 0.00001f);
  // Adding 100 keeps the leading zero of the minutes: 5 becomes 105, whose last two digits are
  // "05". A sum of 160 means the minutes rounded up to 60, so 9.995 becomes 10:00.
  float m = static_cast<float>(round_half_even(static_cast<double>((v - h) * 60.0f + 100.0f)));
  if (m == 160) {
    m = 100;
    h += 1;
  }
  display = right(str_double(h), 2) + ":" + right(str_double(m), 2);
  value = h + (m - 100) / 60.0f;
}

TimeReading read_time(std::string_view text) {
  TimeReading r;
  double h = 0, m = 0;
  bool separator = false, decimal = false;
  std::string fraction;  // the digits after a decimal point
  unsigned char meridian = 0;
  for (unsigned char ch : text) {
    if (ch == ' ') continue;
    if (ch == 'A' || ch == 'P') {
      // Hours alone are moved into HHMM form, so the split after the loop finds 9 and 0 in 900.
      // '930P' is past 99 already and stays. Whatever follows the letter is not read.
      if (!separator && h < 100) h *= 100;  // '9P' is 9:00 PM
      meridian = ch;
      break;
    }
    if (ch >= '0' && ch <= '9') {
      if (!separator) {
        add_digit(h, ch);
      } else {
        add_digit(m, ch);
        // Kept as text because m loses leading zeros: the "05" of 9.05 would be 5 there.
        if (decimal) fraction += static_cast<char>(ch);
      }
    } else if ((ch == ':' || ch == '.') && !separator) {
      separator = true;
      decimal = ch == '.';
    } else {
      r.status = -1;
      r.fault = TimeReading::Fault::BadCharacter;
      return r;
    }
  }
  if (!separator) {  // HHMM: '1230' is 12:30, '9' is 0:09
    m = std::fmod(h, 100.0);
    h = std::floor(h / 100);
  }
  // 12P stays 12 and 12A becomes 0; hours of 13 and more pass through unchanged.
  if (meridian == 'P' && h < 12) h += 12;
  if (meridian == 'A' && h == 12) h = 0;
  if (!(h >= 0 && h <= 23) || (!decimal && !(m >= 0 && m <= 59))) {
    r.status = -1;
    r.fault = TimeReading::Fault::OutOfRange;
    return r;
  }
  float value = decimal ? static_cast<float>(h) + static_cast<float>(val("." + fraction))
                        : static_cast<float>(h) + static_cast<float>(m) / 60.0f;
  TIMEDEC(value, r.display);
  r.value = value;
  r.status = separator ? 1 : 0;
  return r;
}

void TIMESTR(Runtime& rt, std::string_view text, float& value, std::string& display, int16_t& status) {
  TimeReading r = read_time(text);
  status = r.status;
  switch (r.fault) {
    case TimeReading::Fault::None:
      value = r.value;
      display = r.display;
      break;
    case TimeReading::Fault::BadCharacter:
      dates_detail::show_message(rt, "INVALID CHARACTER IN " + std::string(text) + " PLEASE RE-ENTER." + spaces(36));
      BEEP(rt);
      break;
    case TimeReading::Fault::OutOfRange:
      // The message below is not padded, so the row is blanked first.
      dates_detail::show_message(rt, spaces(80));
      dates_detail::show_message(rt, "INVALID TIME = " + std::string(text) +
                                         " (Press ESC to re-enter time or F10 to Quit)");
      break;
  }
}

void ADDTIME(std::string& text, double& value, std::string& display, int16_t& status) {
  status = 0;
  if (val(text) < 0) {
    status = -1;
    return;
  }
  // Taken from the text as passed, before trimming, so the blanks of a field count towards the
  // display.
  long width = std::max<long>(static_cast<long>(text.size()), 4);
  Duration d = complete_duration(trim(text));
  const std::string& t = d.text;
  double h, f;
  switch (d.form) {
    case DurationForm::Colon:
      h = val(left(t, d.p));
      f = val(right(t, 2)) / 60;
      break;
    case DurationForm::Decimal:
      h = val(left(t, d.p));
      f = val(mid(t, d.p));
      break;
    default:
      h = val(left(t, static_cast<long>(t.size()) - 2));
      f = val(right(t, 2)) / 60;
      break;
  }
  // A negative part ('1:-5') is as negative as a negative whole.
  if (h < 0 || f < 0) {
    status = -1;
    return;
  }
  // "1:75" gives f = 1.25, which becomes 2 hours and 0.25, shown as 2:15.
  if (f >= 1) {  // at most 99 minutes can be typed: one carry is enough
    f -= 1;
    h += 1;
  }
  value = h + f;
  // Part minutes are dropped, not rounded; the 0.0006 keeps a product such as 4.9999999 from
  // losing its minute.
  double minutes = std::floor(f * 60 + 100.0006);
  display = right(spaces(width) + str_double(h), width - 3) + ":" + right(str_double(minutes), 2);
  text = t;
}

void ADDLTIME(std::string_view text, int32_t& minutes, double& value, std::string& display,
              int16_t& status) {
  minutes = 0;
  value = 0;
  display.clear();
  status = 0;
  if (val(text) < 0) {
    status = -1;
    return;
  }
  long width = std::max<long>(static_cast<long>(text.size()), 5);
  Duration d = complete_duration(trim(text));
  const std::string& t = d.text;
  long long h = 0, m = 0;
  bool fits;
  switch (d.form) {
    case DurationForm::Colon:
      fits = to_int32(val(left(t, d.p)), h) && to_int32(val(right(t, 2)), m);
      break;
    case DurationForm::Decimal:
      // The fraction is turned into minutes before rounding: "1.5" gives 30.
      fits = to_int32(val(left(t, d.p)), h) && to_int32(val(mid(t, d.p)) * 60, m);
      break;
    default:
      fits = to_int32(val(left(t, static_cast<long>(t.size()) - 2)), h) && to_int32(val(right(t, 2)), m);
      break;
  }
  // Summed in 64 bits, so the limit can be tested after the addition; the longest duration that
  // passes is 35791394:07.
  long long total = h * 60 + m;
  if (!fits || h < 0 || m < 0 || total > std::numeric_limits<int32_t>::max()) {
    status = -1;
    return;
  }
  display = right(spaces(width) + str_int(h), width - 3) + ":" + right("0" + trim(str_int(m)), 2);
  minutes = static_cast<int32_t>(total);
  // Hours to two decimals: 1:20 gives 1.33.
  value = round_half_even((static_cast<double>(h) + static_cast<double>(m) / 60) * 100) / 100;
}

}  // namespace virn
