#include "logmend/packed.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "screen/files.h"

namespace virn::logmend {

namespace {

// The largest exponent byte 0 holds, and the smallest.
constexpr int kMaxExponent = 31;
constexpr int kMinExponent = -32;

struct Decimal {
  int sign = 1;
  int exponent = 0;
  std::string digits;  // the digits read, up to the first half-byte that is not one
};

// Reads digit_bytes bytes of digits after byte 0 through UNPACKS, which
// splits byte 0 and three digit bytes at a time.
Decimal unpack(std::string_view packed, std::size_t digit_bytes) {
  std::string bytes(packed.substr(0, 1 + digit_bytes));
  bytes.resize(1 + digit_bytes, '\0');
  Decimal d;
  bool ended = false;
  for (std::size_t first = 1; first <= digit_bytes && !ended; first += 3) {
    std::string group(4, '\0');
    group[0] = bytes[0];
    for (std::size_t i = 0; i < 3 && first + i <= digit_bytes; ++i) group[1 + i] = bytes[first + i];
    std::string text(7, ' ');
    UNPACKS(group, d.sign, d.exponent, text);
    const std::size_t in_group = std::min<std::size_t>(6, 2 * (digit_bytes - first + 1));
    for (std::size_t i = 1; i <= in_group; ++i) {
      if (text[i] < '0' || text[i] > '9') {
        ended = true;
        break;
      }
      d.digits += text[i];
    }
  }
  return d;
}

// "0.<digits>E<exponent>" read back correctly rounded.
template <typename T>
T value_of(const Decimal& d) {
  if (d.digits.empty()) return T(0);
  const std::string text = "0." + d.digits + "e" + std::to_string(d.exponent);
  T value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return d.sign < 0 ? -value : value;
}

// The significant digits of |value| as printf gives them (correctly rounded
// to `digits` places, half to even on an exact tie) and the exponent e with
// 10^(e-1) <= |value| < 10^e. False for 0, NaN and values below the least
// exponent, which are written as 0.
bool significant(double magnitude, int digits, std::string& out, int& exponent) {
  if (!(magnitude > 0)) return false;  // 0 and NaN
  if (std::isinf(magnitude)) {
    out.assign(std::size_t(digits), '9');
    exponent = kMaxExponent;
    return true;
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", digits - 1, magnitude);
  // d.ddddde+XX
  out.clear();
  const char* p = text;
  for (; *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') out += *p;
  }
  exponent = std::atoi(p + 1) + 1;
  if (exponent > kMaxExponent) {
    out.assign(std::size_t(digits), '9');
    exponent = kMaxExponent;
  }
  return exponent >= kMinExponent;
}

}  // namespace

float FCVS(std::string_view packed) { return value_of<float>(unpack(packed, 3)); }

double FCVS_exact(std::string_view packed) { return value_of<double>(unpack(packed, 3)); }

double FCVD(std::string_view packed) { return value_of<double>(unpack(packed, 7)); }

std::string FMKS(float value) {
  std::string packed(kPackedSingleBytes, '\0');
  std::string digits;
  int exponent = 0;
  if (!significant(std::fabs(double(value)), 6, digits, exponent)) return packed;
  PACKS(exponent, (value < 0 ? "-" : " ") + digits, packed);
  return packed;
}

std::string FMKD(double value) {
  std::string packed(kPackedDoubleBytes, '\0');
  std::string digits;
  int exponent = 0;
  // The 16-digit text, of which the first 12 digits are written.
  if (!significant(std::fabs(value), 16, digits, exponent)) return packed;
  PACKD(exponent, (value < 0 ? "-" : " ") + digits.substr(0, 12), packed);
  return packed;
}

float blank_single() { return FCVS("    "); }

}  // namespace virn::logmend
