// DOLDEC, money_rounded and money_value against the text path they
// replaced (kept here as the oracle: the text built with to_string and read
// back through val) over a large table of single amounts: every cent up to
// 10,000.00, the halves between them, negatives, amounts that need 8 and 10
// characters and those too large for them, at every decimals setting and
// with either decimal point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "tables/money.h"
#include "support/exhaustive_stride.h"

namespace virn {
namespace {

using virn::test::kStride;

// --- the text path ------------------------------------------------------------------

float text_amount(const std::string& text, char point) {
  std::string t = text;
  for (char& ch : t)
    if (ch == point) ch = '.';
  return static_cast<float>(val(t));
}

char point_of(const SharedSettings& s) { return s.DecimalPoint.empty() ? '.' : s.DecimalPoint[0]; }

void text_doldec(const SharedSettings& settings, float& value, std::string& text, int& w) {
  const int money_decimals = std::clamp(settings.MoneyDecimals, -5, 5);
  int d = money_decimals;
  if (w < 0 && money_decimals != 0) d = std::abs(money_decimals);
  w = std::abs(w);
  if (d < 0) d = 0;
  const float v = value;
  if (!(v >= 0.01f) || !std::isfinite(v) || v >= 1e18) {
    text = std::string(std::size_t(w), ' ');
    value = 0;
    return;
  }
  double whole = std::floor(static_cast<double>(v));
  const float fraction = v - static_cast<float>(whole);
  const float scale = static_cast<float>(std::pow(10.0, d));
  double units = std::nearbyint(static_cast<double>(fraction * scale));
  if (units >= scale) {
    whole += 1;
    units -= scale;
  }
  const char point = point_of(settings);
  std::string t = std::to_string(static_cast<long long>(whole));
  if (d > 0) t += point + right(std::to_string(static_cast<long long>(units) + static_cast<long long>(scale)), d);
  if (static_cast<int>(t.size()) > w) {
    text = std::string(std::size_t(w), ' ');
    value = 0;
    return;
  }
  text = pad_left(t, w);
  value = text_amount(t, point);
}

float text_money_value(const SharedSettings& s, const std::string& text) { return text_amount(trim(text), point_of(s)); }

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// --- the table ----------------------------------------------------------------------

std::vector<float> amounts() {
  std::vector<float> list;
  for (long cents = 0; cents <= 1000000; ++cents) {
    list.push_back(float(double(cents) / 100));
    list.push_back(float((double(cents) + 0.5) / 100));  // halves
  }
  for (double big = 10000; big < 1e11; big *= 1.0007) list.push_back(float(big));  // 8 and 10 characters and past
  std::mt19937 random(2026);
  std::uniform_real_distribution<float> any(-100000.0f, 100000.0f);
  for (int i = 0; i < 200000; ++i) list.push_back(any(random));
  for (float v : {0.0f, -0.0f, 0.01f, 0.009999f, 0.005f, 0.015f, 99999.995f, 99999.99f, 9999999.0f,
                  1e18f, 1e17f, INFINITY, -INFINITY, NAN, -0.01f, -12.5f})
    list.push_back(v);
  return list;
}

struct Setting {
  int decimals;
  const char* point;
  int stride;  // every amount at the installation's usual setting, a sample at the others
};

class MoneyExact : public ::testing::TestWithParam<Setting> {};

TEST_P(MoneyExact, AmountsShownAndReadBackAsTheTextPath) {
  static const std::vector<float> table = amounts();
  const Setting setting = GetParam();
  SharedSettings s;
  s.MoneyDecimals = setting.decimals;
  s.DecimalPoint = setting.point;
  long failures = 0;
  for (std::size_t i = 0; i < table.size() && failures < 5; i += std::size_t(setting.stride) * kStride) {
    for (int width : {8, 10, -8, -10}) {
      float expected_value = table[i], value = table[i];
      std::string expected_text, text;
      int expected_w = width, w = width;
      text_doldec(s, expected_value, expected_text, expected_w);
      DOLDEC(s, value, text, w);
      float rounded = -1;
      const bool shown = money_rounded(s, table[i], width, rounded);
      // Into bytes: the same text, and the value is what those bytes read
      // as (a sum may take it instead of reading the text back).
      char bytes[10];
      float bytes_value = table[i];
      int bytes_w = width;
      DOLDEC(s, bytes_value, bytes, bytes_w);
      const std::string bytes_text(bytes, std::size_t(bytes_w));
      const bool same = text == expected_text && w == expected_w && same_bits(value, expected_value) &&
                        same_bits(rounded, expected_value) && shown == (trim(expected_text) != "") &&
                        same_bits(money_value(s, text), text_money_value(s, text)) && bytes_text == text &&
                        bytes_w == w && same_bits(bytes_value, value) && same_bits(value, money_value(s, text));
      if (!same) {
        ADD_FAILURE() << setting.decimals << " '" << setting.point << "' width " << width << " amount " << table[i]
                      << ": '" << text << "' for '" << expected_text << "'";
        ++failures;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, MoneyExact,
                         ::testing::Values(Setting{2, ".", 1}, Setting{2, ",", 3}, Setting{0, ".", 5},
                                           Setting{-2, ".", 5}, Setting{3, ".", 7}, Setting{5, ",", 7},
                                           Setting{1, ".", 7}, Setting{2, " ", 11}, Setting{2, "0", 11},
                                           Setting{2, "-", 11}, Setting{-2, "x", 11}));

TEST(MoneyTexts, ReadAsTheTextPath) {
  SharedSettings dot, comma;
  comma.DecimalPoint = ",";
  const std::string texts[] = {"", "        ", "    0.00", "   12.50", "-5.00", "  -0.00", "12,34", "1.5",
                               "1,5", " 1 2 . 5", "1.2.3", "+4", "1e3", "12345678901234567", "0.1234567890123456",
                               "  .50", "5.", ".", "-", "abc", "12abc", "\t12", "99999999.99"};
  for (const std::string& t : texts) {
    for (const SharedSettings* s : {&dot, &comma}) {
      EXPECT_TRUE(same_bits(money_value(*s, t), text_money_value(*s, t))) << "'" << t << "' " << s->DecimalPoint;
    }
  }
  // The leg's "0.00" shows 0 at every decimal point (a row takes 0 as its
  // value without reading it).
  for (const char* point : {".", ",", " ", "0", "-", "x", ""}) {
    SharedSettings s;
    s.DecimalPoint = point;
    EXPECT_TRUE(same_bits(money_value(s, "    0.00"), 0.0f)) << "'" << point << "'";
  }
}

}  // namespace
}  // namespace virn
