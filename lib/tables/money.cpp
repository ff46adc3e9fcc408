// Money texts: typed amounts made whole and amounts written in a width.
#include "tables/money.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/numtext.h"
#include "screen/screen.h"

namespace virn {

namespace {

constexpr int kMostDecimals = 5;

// An amount this large has no whole part a money field could hold; keeping
// below it keeps the whole part exact in 64 bits.
constexpr double kLargestAmount = 1e18;

char decimal_point(const SharedSettings& settings) {
  return settings.DecimalPoint.empty() ? '.' : settings.DecimalPoint[0];
}

// Powers of ten, exact as doubles.
constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
// A number of at most this many digits is exact as a double, and N / 10^d
// is then the double the decimal text N with d decimals reads as
// (correctly rounded both ways).
constexpr int kExactDigits = 15;

// A decimal point that is no digit, sign or blank: the texts DOLDEC writes
// with it read back without the text's replacements.
bool plain_point(char point) { return point == '.' || point == ','; }

// The number of a money text, its decimal point read as ".". A plain text
// (blanks, an optional "-", digits with at most one point, blanks) is read
// as its digits over a power of ten; anything else as val reads it.
float amount_of(std::string_view text, char point) {
  if (plain_point(point)) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    const bool negative = i < n && text[i] == '-';
    if (negative) ++i;
    uint64_t digits = 0;
    int count = 0, decimals = -1;
    for (; i < n; ++i) {
      const char ch = text[i];
      if (ch >= '0' && ch <= '9') {
        digits = digits * 10 + uint64_t(ch - '0');
        ++count;
        if (decimals >= 0) ++decimals;
      } else if ((ch == point || ch == '.') && decimals < 0) {
        decimals = 0;
      } else {
        break;
      }
    }
    while (i < n && text[i] == ' ') ++i;
    if (i == n && count >= 1 && count <= kExactDigits) {
      const double v = static_cast<double>(digits) / kPowers[decimals < 0 ? 0 : decimals];
      return static_cast<float>(negative ? -v : v);
    }
  }
  std::string t(text);
  for (char& ch : t)
    if (ch == point) ch = '.';
  return static_cast<float>(val(t));
}

// An optional leading "-", then digits with at most one decimal point; an
// empty text is the amount 0.
bool is_amount(const std::string& t, char point) {
  bool seen_point = false, digits = false;
  for (size_t k = 0; k < t.size(); ++k) {
    const char ch = t[k];
    if (ch == '-' && k == 0) continue;
    if (ch == point && !seen_point) {
      seen_point = true;
      continue;
    }
    if (ch < '0' || ch > '9') return false;
    digits = true;
  }
  return digits || t.empty();
}

}  // namespace

int DOLIN(const SharedSettings& settings, std::string& text, float& value, int& width) {
  const char point = decimal_point(settings);
  const int d = std::min(settings.MoneyDecimals, kMostDecimals);
  const int field_width = static_cast<int>(text.size());
  width = field_width;
  std::string t = trim(text);
  if (!is_amount(t, point)) return -1;

  if (d > 0) {
    long p = instr(t, std::string(1, point));
    if (p == 0 && amount_of(t, point) > 0) {
      // Digits alone count in the smallest unit.
      const std::string digits = right(repeat('0', d) + t, d);
      t = left(t, std::max<long>(0, static_cast<long>(t.size()) - d)) + point + digits;
      p = instr(t, std::string(1, point));
    }
    if (p == 0) {
      t += point;
      p = static_cast<long>(t.size());
    }
    t = left(t + repeat('0', d), p + d);
  }
  if (static_cast<int>(t.size()) > field_width) return -1;

  value = amount_of(t, point);
  text = pad_left(t, field_width);
  return 0;
}

int DOLIN(Runtime& rt, std::string& text, float& value, int& width) {
  const int status = DOLIN(rt.settings, text, value, width);
  if (status == -1) {
    PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Message),
            pad_right("INVALID AMOUNT = " + trim(text) + " (Press ESC to re-enter amount or F10 to Quit)", 80));
    BEEP(rt);
  }
  return status;
}

namespace {

// What DOLDEC shows for an amount: the whole part and the last places as a
// number of units, or nothing (blanks). The text is digits of whole, then
// with decimals the point and units in `decimals` digits.
struct Shown {
  bool blank = true;
  long long whole = 0;
  long long units = 0;
  int decimals = 0;
  int length = 0;  // of the text without its padding
};

// Powers of ten as whole numbers, to 10^18.
constexpr long long kWholePowers[] = {1LL,
                                      10LL,
                                      100LL,
                                      1000LL,
                                      10000LL,
                                      100000LL,
                                      1000000LL,
                                      10000000LL,
                                      100000000LL,
                                      1000000000LL,
                                      10000000000LL,
                                      100000000000LL,
                                      1000000000000LL,
                                      10000000000000LL,
                                      100000000000000LL,
                                      1000000000000000LL,
                                      10000000000000000LL,
                                      100000000000000000LL,
                                      1000000000000000000LL};

Shown shown_amount(const SharedSettings& settings, float v, int& w) {
  const int money_decimals = std::clamp(settings.MoneyDecimals, -kMostDecimals, kMostDecimals);
  int d = money_decimals;
  if (w < 0 && money_decimals != 0) d = std::abs(money_decimals);  // decimals forced
  // A negative width only asks for the decimals; the text is |w| wide.
  w = std::abs(w);
  if (d < 0) d = 0;
  Shown s;
  if (!(v >= 0.01f) || !std::isfinite(v) || v >= kLargestAmount) return s;

  // The whole part and the last place shown, rounded from the single amount
  // as the system computes it; a fraction that rounds up to a whole unit is
  // carried.
  // Below 10^18 the whole part is a 64-bit number and truncation its floor.
  long long whole = static_cast<long long>(v);
  const float fraction = v - static_cast<float>(whole);  // exact
  const float scale = static_cast<float>(kPowers[d]);  // d <= kMostDecimals
  // fraction x scale is below 10^5.
  long long units = static_cast<long long>(round_half_even(static_cast<double>(fraction * scale)));
  if (units >= kWholePowers[d]) {
    whole += 1;
    units -= kWholePowers[d];
  }
  s.whole = whole;
  s.units = units;
  s.decimals = d;
  int digits = 1;
  while (digits <= 18 && whole >= kWholePowers[digits]) ++digits;
  s.length = digits + (d > 0 ? 1 + d : 0);
  s.blank = s.length > w;  // too large for the width
  return s;
}

// The amount the text of s reads as (amount_of of it, without the text).
// The same through the text, for other points and longer texts.
float shown_value_of_text(const Shown& s, char point) {
  std::string t = std::to_string(s.whole);
  if (s.decimals > 0) t += point + right(std::to_string(s.units + static_cast<long long>(std::pow(10, s.decimals))), s.decimals);
  return amount_of(t, point);
}

float shown_value(const Shown& s, char point) {
  if (plain_point(point) && s.length - (s.decimals > 0 ? 1 : 0) <= kExactDigits) {
    const long long n = s.whole * kWholePowers[s.decimals] + s.units;
    return static_cast<float>(static_cast<double>(n) / kPowers[s.decimals]);
  }
  return shown_value_of_text(s, point);
}

// "00" to "99".
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The decimal digits of n (at least one) written to end just before `end`;
// where they begin.
char* put_digits(char* end, unsigned long long n) {
  while (n >= 100) {
    const unsigned long long pair = n % 100;
    n /= 100;
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * pair, 2);
  }
  if (n >= 10) {
    end -= 2;
    std::memcpy(end, kDigitPairs + 2 * n, 2);
  } else {
    *--end = char('0' + n);
  }
  return end;
}

}  // namespace

void DOLDEC(const SharedSettings& settings, float& value, char* text, int& w) {
  const Shown s = shown_amount(settings, value, w);
  std::memset(text, ' ', std::size_t(w));
  if (s.blank) {
    value = 0;
    return;
  }
  const char point = decimal_point(settings);
  char* at = text + w;
  if (s.decimals > 0) {
    uint32_t units = static_cast<uint32_t>(s.units);  // below 10^5
    for (int i = 0; i < s.decimals; ++i) {
      *--at = char('0' + units % 10);
      units /= 10;
    }
    *--at = point;
  }
  put_digits(at, static_cast<unsigned long long>(s.whole));
  value = shown_value(s, point);
}

void DOLDEC(const SharedSettings& settings, float& value, std::string& text, int& w) {
  text.resize(std::size_t(std::abs(w)));
  DOLDEC(settings, value, text.data(), w);
}

bool money_rounded(const SharedSettings& settings, float value, int w, float& rounded) {
  const Shown s = shown_amount(settings, value, w);
  rounded = s.blank ? 0.0f : shown_value(s, decimal_point(settings));
  return !s.blank;
}

float money_value(const SharedSettings& settings, std::string_view text) {
  const char point = decimal_point(settings);
  // The plain reading skips the blanks around the amount itself.
  if (plain_point(point)) return amount_of(text, point);
  return amount_of(trim(text), point);
}

}  // namespace virn
