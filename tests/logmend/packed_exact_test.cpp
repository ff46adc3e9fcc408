// The packed decimals' integer path against the text path it replaced (kept
// here as the oracle): every 6-digit mantissa at every exponent from -12 to
// 12, both signs, the ties of the six-digit rounding, blanks, zero, the
// largest and least exponents and digits ended early.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "logmend/packed.h"
#include "screen/files.h"
#include "support/exhaustive_stride.h"

namespace virn::logmend {
namespace {

using virn::test::kStride;

// --- the text path -------------------------------------------------------------------

template <typename T>
T text_decode(std::string_view packed, std::size_t digit_bytes) {
  std::string bytes(packed.substr(0, 1 + digit_bytes));
  bytes.resize(1 + digit_bytes, '\0');
  const uint8_t b0 = static_cast<uint8_t>(bytes[0]);
  const int sign = (b0 & 0x80) ? -1 : 1;
  const int exponent = (b0 & 0x40) ? (b0 & 0x1F) : (b0 & 0x1F) - 32;
  std::string digits;
  for (std::size_t i = 1; i <= digit_bytes; ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if ((b >> 4) > 9) break;
    digits += char('0' + (b >> 4));
    if ((b & 0x0F) > 9) break;
    digits += char('0' + (b & 0x0F));
  }
  if (digits.empty()) return T(0);
  const std::string text = "0." + digits + "e" + std::to_string(exponent);
  T value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return sign < 0 ? -value : value;
}

std::string text_encode_single(float value) {
  std::string packed(4, '\0');
  const double magnitude = std::fabs(double(value));
  if (!(magnitude > 0)) return packed;
  std::string digits;
  int exponent = 0;
  if (std::isinf(magnitude)) {
    digits = "999999";
    exponent = 31;
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "%.*e", 5, magnitude);
    const char* p = text;
    for (; *p != 'e'; ++p)
      if (*p >= '0' && *p <= '9') digits += *p;
    exponent = std::atoi(p + 1) + 1;
    if (exponent > 31) {
      digits = "999999";
      exponent = 31;
    }
    if (exponent < -32) return packed;
  }
  PACKS(exponent, (value < 0 ? "-" : " ") + digits, packed);
  return packed;
}

// --- cases -------------------------------------------------------------------------------

std::string packed_single(bool negative, int exponent, uint32_t six) {
  std::string p(4, '\0');
  uint8_t b0 = static_cast<uint8_t>(exponent & 0x3F);
  if (exponent >= 0) b0 += 0x40;
  if (negative) b0 += 0x80;
  p[0] = char(b0);
  for (int i = 3; i >= 1; --i) {
    const uint32_t pair = six % 100;
    six /= 100;
    p[std::size_t(i)] = char((pair / 10) << 4 | (pair % 10));
  }
  return p;
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class EveryMantissa : public ::testing::TestWithParam<int> {};

// Decoding every mantissa, and encoding what it decodes to and the singles
// on either side of it.
TEST_P(EveryMantissa, DecodesAndEncodesAsTheTextPath) {
  const int exponent = GetParam();
  long failures = 0;
  for (uint32_t six = 0; six <= 999999 && failures < 5; six += kStride) {
    const bool negative = (six % 7) == 3;
    const std::string p = packed_single(negative, exponent, six);
    const float v = FCVS(p);
    if (!same_bits(v, text_decode<float>(p, 3))) {
      ADD_FAILURE() << "FCVS " << six << "e" << exponent << ": " << v;
      ++failures;
    }
    if (!same_bits(FCVS_exact(p), text_decode<double>(p, 3))) {
      ADD_FAILURE() << "FCVS_exact " << six << "e" << exponent;
      ++failures;
    }
    if (FMKS(v) != text_encode_single(v)) {
      ADD_FAILURE() << "FMKS " << v;
      ++failures;
    }
    if (six % 10 == 0) {
      for (float w : {std::nextafter(v, -INFINITY), std::nextafter(v, INFINITY)}) {
        if (FMKS(w) != text_encode_single(w)) {
          ADD_FAILURE() << "FMKS " << w;
          ++failures;
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Exponents, EveryMantissa, ::testing::Range(-12, 13));

TEST(PackedExact, SixDigitTiesRoundAsTheTextPath) {
  // Singles with seven or eight digits whose seventh is a 5 and the rest 0:
  // exactly halfway between two six-digit mantissas.
  for (double scale : {1.0, 10.0, 1.0 / 1024}) {
    for (uint32_t n = 1000005; n < 16777216; n += 10 * kStride) {
      const float v = float(double(n) * scale);
      ASSERT_EQ(FMKS(v), text_encode_single(v)) << n << " x " << scale;
      ASSERT_EQ(FMKS(-v), text_encode_single(-v)) << n << " x " << scale;
    }
  }
}

// The encoder remembers the bytes of the singles it encoded last: amounts
// met again (in other orders, between others sharing their slots) give the
// text path's bytes, and writing them in place changes only their 4 bytes.
TEST(PackedExact, AmountsMetAgainAsTheTextPath) {
  std::vector<float> amounts;
  for (int cents = 0; cents <= 3000; ++cents) amounts.push_back(float(double(cents) / 100));
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < amounts.size(); ++i) {
      const float v = round == 1 ? -amounts[amounts.size() - 1 - i] : amounts[(i * 7 + std::size_t(round)) % amounts.size()];
      std::string record(12, 'x');
      pack_single(v, record.data() + 5);
      const std::string expected = text_encode_single(v);
      ASSERT_EQ(record, std::string(5, 'x') + expected + std::string(3, 'x')) << v << " round " << round;
      ASSERT_EQ(FMKS(v), expected) << v;
    }
  }
}

TEST(PackedExact, EdgeValuesAsTheTextPath) {
  const float singles[] = {0.0f, -0.0f, 1e-6f, 9.99999e-7f, 1e12f, 9.99999e11f, 1e-30f, 1e30f, 3e38f,
                           1e-45f, 1.17549435e-38f, INFINITY, -INFINITY, NAN, 0.01f, 0.005f, 99999.95f,
                           999999.5f, 123.456f, 0.05f};
  for (float v : singles) EXPECT_EQ(FMKS(v), text_encode_single(v)) << v;
  // Bytes of every kind: blanks, zeros, the largest and least exponents,
  // digits that end after one half-byte, NUL-padded short texts.
  const std::string texts[] = {"    ", std::string(4, '\0'), std::string("\x5f\x99\x99\x99", 4),
                               std::string("\x20\x10\x00\x00", 4), std::string("\xa0\x12\x34\x56", 4),
                               std::string("\x7f\x99\x99\x99", 4), std::string("\x41\x2f\x00\x00", 4),
                               std::string("\x43\xa1\x23\x45", 4), std::string("\x43\x12\xf3\x45", 4),
                               std::string("\xc5\x12\x34\x5a", 4), std::string("\x43\x12", 2), std::string()};
  for (const std::string& t : texts) {
    SCOPED_TRACE(testing::PrintToString(t));
    EXPECT_TRUE(same_bits(FCVS(t), text_decode<float>(t, 3)));
    EXPECT_TRUE(same_bits(FCVS_exact(t), text_decode<double>(t, 3)));
  }
  // Doubles: fourteen digits at every exponent, ended early, blanks.
  for (int exponent = -32; exponent <= 31; ++exponent) {
    for (const char* digits : {"\x12\x34\x56\x78\x90\x12\x34", "\x99\x99\x99\x99\x99\x99\x99",
                               "\x10\x00\x00\x00\x00\x00\x01", "\x12\x3f\x00\x00\x00\x00\x00", "       "}) {
      std::string p(1, char((exponent & 0x3F) + (exponent >= 0 ? 0x40 : 0)));
      p += std::string(digits, 7);
      EXPECT_TRUE(same_bits(FCVD(p), text_decode<double>(p, 7))) << exponent;
    }
  }
}

}  // namespace
}  // namespace virn::logmend
