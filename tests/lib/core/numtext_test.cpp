/*
 * Pins the number and string helpers of core/numtext.h to exact results, blanks included. The
 * tests share no state; the table-driven ones run each row through one loop and print its input or
 * picture on failure, so a new case is just a new row.
 */
#include "core/numtext.h"

#include <gtest/gtest.h>

namespace virn {
namespace {

TEST(NumText, NumberTextCarriesOneSignColumn) {
  struct Case {
    double value;
    bool single;
    const char* text;
  } cases[] = {
      {5, true, " 5"},           {-3, true, "-3"},          {0, true, " 0"},
      {0.5, true, " .5"},        {-0.25, true, "-.25"},     {1.5, true, " 1.5"},
      {901231, true, " 901231"}, {1234567, true, " 1234567"}, {12345678, true, " 1.234568E+07"},
      {0.1, true, " .1"},        {19901231, false, " 19901231"}, {2.5, false, " 2.5"},
  };
  for (const auto& c : cases) {
    // The cast to float decides the digits: 12345678 as a single keeps seven and turns to exponent
    // form, while 19901231 as a double keeps all eight.
    std::string got = c.single ? str_single(static_cast<float>(c.value)) : str_double(c.value);
    EXPECT_EQ(got, c.text) << c.value;
  }
  EXPECT_EQ(str_int(-32768), "-32768");
  EXPECT_EQ(str_int(42), " 42");
  EXPECT_EQ(num_trimmed(901231), "901231");
}

// Blanks are skipped even between digits, and reading stops at the first character that cannot
// continue the number: "12/31/90" gives 12, "1e" gives 1, and no number gives 0.
TEST(NumText, ValReadsTheNumberAtTheFront) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},          {"abc", 0},       {" 12", 12},      {"1 2 3", 123},   {"-4.5x", -4.5},
      {"12/31/90", 12}, {".5", 0.5},      {"1E3", 1000},    {"2D2", 200},     {"&H1F", 31},
      {"+7", 7},        {"3.", 3},        {"1e", 1},        {"  -  2", -2},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(val(c.text), c.value) << '"' << c.text << '"';
}

// Only ties go to the even neighbour: 1.5 and 2.5 both give 2, but 2.4999 is simply nearest to 2.
TEST(NumText, RoundsHalfToEven) {
  struct Case {
    double in;
    long long out;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-2.5, -2}, {7.5, 8}, {2.4999, 2}, {-0.6, -1}};
  for (const auto& c : cases) EXPECT_EQ(round_to_long(c.in), c.out) << c.in;
  EXPECT_EQ(round_to_int16(32768.0), -32768);  // wraps like the 16-bit register
}

TEST(NumText, CutsAndPads) {
  EXPECT_EQ(left("ABCDEF", 3), "ABC");
  EXPECT_EQ(left("AB", 5), "AB");
  EXPECT_EQ(right("ABCDEF", 2), "EF");
  EXPECT_EQ(mid("ABCDEF", 2, 3), "BCD");
  EXPECT_EQ(mid("ABCDEF", 5), "EF");
  // Positions count from 1, so a start just past the end yields an empty string.
  EXPECT_EQ(mid("ABC", 4), "");
  EXPECT_EQ(pad_right("AB", 4), "AB  ");
  EXPECT_EQ(pad_right("ABCDEF", 4), "ABCD");
  EXPECT_EQ(pad_left("7", 3), "  7");
  // Both pads also cut to the width, but pad_left keeps the right end where pad_right keeps the
  // left.
  EXPECT_EQ(pad_left("12345", 3), "345");
  EXPECT_EQ(trim("  a b  "), "a b");
  EXPECT_EQ(upper("abc\x84z"), "ABC\x84Z");  // only a-z change
  EXPECT_EQ(instr("ABCABC", "C"), 3);
  // The result still counts from the front of the string, not from the start position 4.
  EXPECT_EQ(instr("ABCABC", "C", 4), 6);
  EXPECT_EQ(instr("ABC", "X"), 0);
}

// A value too wide for its picture is printed whole behind a "%", and a minus sign takes up a
// digit position.
TEST(NumText, FormatsThroughANumericPicture) {
  struct Case {
    const char* picture;
    double value;
    const char* text;
  } cases[] = {
      {"##,###,###", 1234567, " 1,234,567"},
      {"##,###,###", 0, "         0"},
      {"###,###,###", 999, "        999"},
      {"###", 12345, "%12345"},
      {"##.##", 3.14159, " 3.14"},
      {"###", -5, " -5"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_using(c.picture, c.value), c.text) << c.picture;
}

}  // namespace
}  // namespace virn
