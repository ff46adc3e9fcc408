#include "tables/money.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/numtext.h"
#include "support/harness.h"

namespace virn::test {
namespace {

SharedSettings money_settings(int decimals, const char* point = ".") {
  SharedSettings s;
  s.MoneyDecimals = decimals;
  s.DecimalPoint = point;
  return s;
}

TEST(Money, TypedAmountsMadeWhole) {
  struct Case {
    int decimals;
    const char* point;
    const char* typed;  // the whole field
    const char* text;   // "" when refused: the field is left as typed
    float value;
  };
  const Case cases[] = {
      {2, ".", "12.5    ", "   12.50", 12.5f},
      {2, ".", "  12.567", "   12.56", 12.56f},  // cut, not rounded
      {2, ".", "-5      ", "   -5.00", -5},
      {2, ".", "0       ", "    0.00", 0},
      // Digits alone count in cents.
      {2, ".", "12345   ", "  123.45", 123.45f},
      {2, ".", "5       ", "     .05", 0.05f},
      {2, ".", "1234567 ", "12345.67", 12345.67f},
      {2, ".", "12.     ", "   12.00", 12},
      {2, ".", ".5      ", "     .50", 0.5f},
      {2, ".", "        ", "     .00", 0},
      {2, ",", "12,5    ", "   12,50", 12.5f},
      {2, ",", "12345   ", "  123,45", 123.45f},
      {3, ".", "12345   ", "  12.345", 12.345f},
      {3, ".", "1.5     ", "   1.500", 1.5f},
      {5, ".", "7         ", "    .00007", 0.00007f},
      // Without decimals the amount stays as typed.
      {0, ".", "12.5    ", "    12.5", 12.5f},
      {0, ".", "12345   ", "   12345", 12345},
      {-2, ".", "12345   ", "   12345", 12345},
      // Amounts that would lose digits, and texts that are not amounts.
      {2, ".", "12345678", "", 0},  // 123456.78 is wider than the field
      {2, ".", "-1234567", "", 0},
      {2, ".", "1-2     ", "", 0},
      {2, ".", "1.2.3   ", "", 0},
      {2, ".", "-       ", "", 0},
      {2, ".", "12 34   ", "", 0},
      {2, ",", "12.5    ", "", 0},
  };
  for (const auto& c : cases) {
    const SharedSettings s = money_settings(c.decimals, c.point);
    std::string text = c.typed;
    float value = -99;
    int width = -1;
    const int status = DOLIN(s, text, value, width);
    EXPECT_EQ(width, static_cast<int>(std::string(c.typed).size())) << c.typed;
    if (*c.text == '\0') {
      EXPECT_EQ(status, -1) << c.typed;
      EXPECT_EQ(text, c.typed);
      EXPECT_EQ(value, -99) << c.typed;
    } else {
      EXPECT_EQ(status, 0) << c.typed;
      EXPECT_EQ(text, c.text) << c.typed << " with " << c.decimals << " decimals";
      EXPECT_FLOAT_EQ(value, c.value) << c.typed;
    }
  }
}

TEST(Money, RefusedEntryIsReportedOnTheMessageLine) {
  Harness h;
  h.rt.settings.colours[static_cast<int>(Colour::Message)] = 0x4F;
  std::string text = "12345678";
  float value = 0;
  int width = 0;
  EXPECT_EQ(DOLIN(h.rt, text, value, width), -1);
  EXPECT_EQ(h.row(25), pad_right("INVALID AMOUNT = 12345678 (Press ESC to re-enter amount or F10 to Quit)", 80));
  EXPECT_EQ(h.display.attr_at(25, 1), 0x4F);
  EXPECT_EQ(h.speaker.tones.size(), 1u);
  // A good amount says nothing.
  Harness quiet;
  text = "  12.5";
  EXPECT_EQ(DOLIN(quiet.rt, text, value, width), 0);
  EXPECT_EQ(text, " 12.50");
  EXPECT_TRUE(quiet.speaker.tones.empty());
}

TEST(Money, AmountsWrittenInAWidth) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    int decimals;
    int width;
    float amount;
    const char* text;
    float value;  // the amount as the text shows it
    const char* point = ".";
  };
  const Case cases[] = {
      {2, 10, 12345.678f, "  12345.68", 12345.68f},
      {2, 8, 12.5f, "   12.50", 12.5f},
      {2, 8, 0.5f, "    0.50", 0.5f},
      {2, 8, 0.01f, "    0.01", 0.01f},
      {2, 8, 3.004f, "    3.00", 3},
      // Cents that reach a whole unit are carried, over 10000 too.
      {2, 8, 19.996f, "   20.00", 20},
      {2, 8, 9999.999f, "10000.00", 10000},
      {2, 10, 19999.996f, "  20000.00", 20000},
      {2, 12, 12345678, " 12345678.00", 12345678},
      // Nothing to show: zero, negative, below a cent, not a number.
      {2, 8, 0, "        ", 0},
      {2, 8, -5, "        ", 0},
      {2, 8, 0.004f, "        ", 0},
      {2, 8, nan, "        ", 0},
      {2, 8, inf, "        ", 0},
      {2, 8, -inf, "        ", 0},
      // The width's limit: what fits is shown, the next amount is not.
      {2, 8, 99999.99f, "99999.99", 99999.99f},
      {2, 8, 100000, "        ", 0},
      {2, 7, 9999.99f, "9999.99", 9999.99f},
      {2, 7, 9999.996f, "       ", 0},  // rounds to 10000.00, a character too wide
      {2, 4, 9.99f, "9.99", 9.99f},
      {2, 3, 0.5f, "   ", 0},  // 0.50 needs four
      {0, 5, 99999.4f, "99999", 99999},
      {0, 5, 99999.6f, "     ", 0},
      {2, 10, 1e9f, "          ", 0},
      // Without decimals, whole units, rounded.
      {0, 8, 12.4f, "      12", 12},
      {0, 8, 12.6f, "      13", 13},
      {-2, 8, 12.6f, "      13", 13},
      // More decimals: the last one rounded, carried when it reaches a unit.
      {3, 10, 12.3456f, "    12.346", 12.346f},
      {3, 10, 0.9996f, "     1.000", 1},
      {4, 10, 2.99996f, "    3.0000", 3},
      {5, 12, 1.23456f, "     1.23456", 1.23456f},
      {2, 8, 12.5f, "   12,50", 12.5f, ","},
  };
  for (const auto& c : cases) {
    const SharedSettings s = money_settings(c.decimals, c.point);
    float value = c.amount;
    std::string text = "old";
    int w = c.width;
    DOLDEC(s, value, text, w);
    EXPECT_EQ(text, c.text) << c.amount << " in " << c.width << " with " << c.decimals;
    EXPECT_FLOAT_EQ(value, c.value) << c.amount << " in " << c.width;
    EXPECT_EQ(w, c.width);
  }
}

TEST(Money, NegativeWidthForcesTheDecimals) {
  struct Case {
    int decimals;
    int width;
    float amount;
    const char* text;
  };
  const Case cases[] = {
      {-2, -8, 12.5f, "   12.50"},  // decimals forced although normally none
      {-3, -9, 12.5f, "   12.500"},
      {2, -8, 12.5f, "   12.50"},
      {0, -8, 12.5f, "      12"},  // no decimals to force; the width is 8
      {-2, -8, -3, "        "},
  };
  for (const auto& c : cases) {
    const SharedSettings s = money_settings(c.decimals);
    float value = c.amount;
    std::string text;
    int w = c.width;
    DOLDEC(s, value, text, w);
    EXPECT_EQ(text, c.text) << c.decimals << " " << c.width;
    EXPECT_EQ(w, -c.width);
  }
}

TEST(Money, WrittenAmountReadsBackAsShown) {
  // Sums of money are rounded by writing them and reading the text back: the
  // entry routine must read the same amount from the text.
  for (int decimals : {2, 3, 5}) {
    const SharedSettings s = money_settings(decimals);
    for (float amount : {0.01f, 0.5f, 1.005f, 12.345f, 999.999f, 4321.0f, 65432.1f}) {
      float value = amount;
      std::string text;
      int w = 12;
      DOLDEC(s, value, text, w);
      std::string typed = text;
      float read = 0;
      int width = 0;
      ASSERT_EQ(DOLIN(s, typed, read, width), 0) << text;
      EXPECT_EQ(typed, text) << amount;
      EXPECT_EQ(read, value) << amount << " with " << decimals;
    }
  }
}

}  // namespace
}  // namespace virn::test
