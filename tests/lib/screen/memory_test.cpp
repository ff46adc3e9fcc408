// The key scan over a memory table, the wrap-around addition and the
// packed-decimal digit routines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "screen/files.h"

namespace virn {
namespace {

TEST(KeyScan, FindsTheFirstEqualEntryWithinTheCount) {
  std::string table;
  for (const char* e : {"ABC   ", "KABC  ", "XYZ   ", "N123AB", "X     ", "N123AB", "Q     ", "R     ", "S     ", "T     "})
    table += e;
  struct Case {
    std::string key;
    int count, found;
  } cases[] = {
      {"N123AB", 10, 4},
      {"N123AB", 3, 0},    // the entry lies beyond the count
      {"N123AB", 4, 4},
      {"ABC   ", 10, 1},
      {"T     ", 10, 10},
      {"T     ", 50, 10},  // a count past the table stops at its last entry
      {"NOWHER", 10, 0},
      {"ABC   ", 0, 0},
      {"BC    ", 10, 0},   // entries are compared whole, never across a boundary
      {"123AB", 12, 0},
      {"", 10, 0},
  };
  for (const Case& c : cases) {
    int count = c.count;
    KEYSCAN(c.key, memory_of(std::string_view(table)), count);
    EXPECT_EQ(count, c.found) << "[" << c.key << "] over " << c.count;
  }
}

TEST(AddWrap, WrapsAtSixteenBits) {
  struct Case {
    int a, b;
    int16_t result;
  } cases[] = {
      {32767, 1, -32768},
      {1, 2, 3},
      {-1, 1, 0},
      {40000, 0, -25536},
      {-32768, -1, 32767},
      {65535, 2, 1},
  };
  for (const Case& c : cases) {
    int16_t r16 = 7;
    ADDWRAP(c.a, c.b, r16);
    EXPECT_EQ(r16, c.result) << c.a << " + " << c.b;
    int r = 7;
    ADDWRAP(c.a, c.b, r);
    EXPECT_EQ(r, c.result) << c.a << " + " << c.b;
  }
}

TEST(PackedSingle, UnpackSplitsSignExponentAndDigits) {
  struct Case {
    std::string packed;
    int sign, exponent;
    std::string digits;  // after unpacking into "#......."
  } cases[] = {
      {std::string("\x42\x12\x34\x56", 4), 1, 2, "#123456"},
      {std::string("\xC3\x98\x76\x50", 4), -1, 3, "#987650"},
      {std::string("\x3E\x50\x00\x00", 4), 1, -2, "#500000"},    // 6-bit two's complement -2
      {std::string("\x00\x00\x00\x00", 4), 1, -32, "#000000"},   // zero
      {"    ", 1, -32, "#202020"},                               // four blanks: no digit check
      {std::string("\x5F\xAB\xCD\xEF", 4), 1, 31, "#:;<=>?"},    // half-bytes above 9
  };
  for (const Case& c : cases) {
    int sign = 0, exponent = 0;
    std::string digits = "#......";
    UNPACKS(c.packed, sign, exponent, digits);
    EXPECT_EQ(sign, c.sign) << c.digits;
    EXPECT_EQ(exponent, c.exponent) << c.digits;
    EXPECT_EQ(digits, c.digits);
  }
}

TEST(PackedSingle, PackBuildsTheBytesAndRoundTrips) {
  struct Case {
    int exponent;
    std::string digits;
    std::string packed;
  } cases[] = {
      {2, " 123456", std::string("\x42\x12\x34\x56", 4)},
      {3, "-987650", std::string("\xC3\x98\x76\x50", 4)},
      {-2, " 500000", std::string("\x3E\x50\x00\x00", 4)},
      {0, " 100000", std::string("\x40\x10\x00\x00", 4)},
  };
  for (const Case& c : cases) {
    std::string packed = "????";
    PACKS(c.exponent, c.digits, packed);
    EXPECT_EQ(packed, c.packed) << c.digits;

    int sign = 0, exponent = 0;
    std::string digits = c.digits;
    digits[1] = digits[2] = '.';
    UNPACKS(packed, sign, exponent, digits);
    EXPECT_EQ(digits, c.digits);
    EXPECT_EQ(sign, c.digits[0] == '-' ? -1 : 1);
    EXPECT_EQ(exponent, c.exponent);
  }
  // The digits are taken by their low four bits, unchecked: blanks pack as 0.
  std::string packed = "????";
  PACKS(0, "     AB", packed);
  EXPECT_EQ(packed, std::string("\x40\x00\x00\x12", 4));
}

TEST(PackedDouble, SixDigitBytesAndTheLastByteLeftAlone) {
  std::string packed = "????????";
  PACKD(5, "-123456789012", packed);
  EXPECT_EQ(packed, std::string("\xC5\x12\x34\x56\x78\x90\x12?", 8));
}

}  // namespace
}  // namespace virn
