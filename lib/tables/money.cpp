// Money texts: typed amounts made whole and amounts written in a width.
#include "tables/money.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

// The number of a money text, its decimal point read as ".".
float amount_of(const std::string& text, char point) {
  std::string t = text;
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

void DOLDEC(const SharedSettings& settings, float& value, std::string& text, int& w) {
  const int money_decimals = std::clamp(settings.MoneyDecimals, -kMostDecimals, kMostDecimals);
  int d = money_decimals;
  if (w < 0 && money_decimals != 0) d = std::abs(money_decimals);  // decimals forced
  // A negative width only asks for the decimals; the text is |w| wide.
  w = std::abs(w);
  if (d < 0) d = 0;

  const float v = value;
  if (!(v >= 0.01f) || !std::isfinite(v) || v >= kLargestAmount) {
    text = spaces(w);
    value = 0;
    return;
  }

  // The whole part and the last place shown, rounded from the single amount
  // as the system computes it; a fraction that rounds up to a whole unit is
  // carried.
  double whole = std::floor(static_cast<double>(v));
  const float fraction = v - static_cast<float>(whole);  // exact
  const float scale = static_cast<float>(std::pow(10.0, d));
  double units = round_half_even(static_cast<double>(fraction * scale));
  if (units >= scale) {
    whole += 1;
    units -= scale;
  }

  const char point = decimal_point(settings);
  std::string t = std::to_string(static_cast<long long>(whole));
  if (d > 0) t += point + right(std::to_string(static_cast<long long>(units) + static_cast<long long>(scale)), d);

  if (static_cast<int>(t.size()) > w) {  // too large for the width
    text = spaces(w);
    value = 0;
    return;
  }
  text = pad_left(t, w);
  value = amount_of(t, point);
}

float money_value(const SharedSettings& settings, const std::string& text) {
  return amount_of(trim(text), decimal_point(settings));
}

}  // namespace virn
