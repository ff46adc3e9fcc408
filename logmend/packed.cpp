#include "logmend/packed.h"

#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>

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

// --- the integer path --------------------------------------------------------------
// The same values without the texts: the digits as an integer and one
// correctly rounded multiplication or division by an exact power of ten,
// where that gives what the text gives (checked in the tests against the
// text path, kept there). Elsewhere the text path above.

constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Up to 10^10 a power of ten is a single exactly; up to 10^22 a double.
constexpr int kSinglePowers = 10;
constexpr int kDoublePowers = 22;

struct Digits {
  bool negative = false;
  int exponent = 0;
  int count = 0;       // digits read, up to the first half-byte that is no digit
  uint64_t value = 0;  // those digits as an integer
};

Digits digits_of(std::string_view packed, std::size_t digit_bytes) {
  Digits d;
  const auto byte = [&](std::size_t i) { return i < packed.size() ? static_cast<uint8_t>(packed[i]) : uint8_t(0); };
  const uint8_t b0 = byte(0);
  d.negative = (b0 & 0x80) != 0;
  d.exponent = (b0 & 0x40) ? (b0 & 0x1F) : (b0 & 0x1F) - 32;
  for (std::size_t i = 1; i <= digit_bytes; ++i) {
    const uint8_t b = byte(i);
    const uint8_t hi = b >> 4, lo = b & 0x0F;
    if (hi > 9) break;
    d.value = d.value * 10 + hi;
    ++d.count;
    if (lo > 9) break;
    d.value = d.value * 10 + lo;
    ++d.count;
  }
  return d;
}

// value x 10^power in T, correctly rounded; false when one operation on
// exact operands cannot give it.
template <typename T>
bool scaled(const Digits& d, int most_power, T& out) {
  const int power = d.exponent - d.count;
  if (power > most_power || power < -most_power) return false;
  const double v = static_cast<double>(d.value);
  const double r = power >= 0 ? v * kPowers[power] : v / kPowers[-power];
  out = static_cast<T>(r);
  if (d.negative) out = -out;
  return true;
}

// The six digits and exponent of a single as printf's "%.5e" of it gives
// them (correctly rounded, half to even), for 1e-6 <= |x| < 1e12: the value
// m x 2^q (m the single's 24 bits) as a fraction num / den of 64-bit
// integers scaled by 10^s, s = 5 - e. In that range every operand fits:
// s <= 12 gives num <= 2^24 x 10^12 < 2^64, and den is at most 10^7 x 2^7
// or 2^43.
bool single_digits(double magnitude, uint32_t& digits, int& exponent) {
  if (!(magnitude >= 1e-6 && magnitude < 1e12)) return false;
  uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  // A single widened to a double: its 24 bits are the top of the 53.
  constexpr uint64_t kBelowSingle = (uint64_t(1) << 29) - 1;
  if ((bits & kBelowSingle) != 0) return false;
  const int biased = int(bits >> 52);  // a normal double: 1e-6 is far above the least
  const uint64_t m = ((bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52)) >> 29;
  const int q = biased - 1046;  // magnitude = m x 2^q
  const int k = q + 24;         // magnitude = f x 2^k, 0.5 <= f < 1
  // log10 of 2^(k-1) <= magnitude: at most one below the exponent sought.
  int e = static_cast<int>(std::floor((k - 1) * 0.30102999566398120));
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int s = 5 - e;  // digits = magnitude x 10^s, to be 100000..999999
    if (s > 12 || s < -7) return false;
    uint64_t num = m, den = 1;
    for (int i = 0; i < s; ++i) num *= 10;
    for (int i = 0; i < -s; ++i) den *= 10;
    if (q >= 0) num <<= q;
    else den <<= -q;
    uint64_t whole = num / den;
    if (whole < 100000) {
      --e;
      continue;
    }
    if (whole >= 1000000) {
      ++e;
      continue;
    }
    const uint64_t rest = num % den;
    if (2 * rest > den || (2 * rest == den && (whole & 1) != 0)) ++whole;
    if (whole == 1000000) {
      whole = 100000;
      ++e;
    }
    digits = static_cast<uint32_t>(whole);
    exponent = e + 1;
    return true;
  }
  return false;
}

}  // namespace

// The text path's answers for the last singles it decoded, by their bytes:
// fields of blanks and other values out of the integer path's reach come
// again and again.
class SingleMemo {
 public:
  float get(std::string_view packed) {
    uint32_t bytes = 0;
    for (std::size_t i = 0; i < kPackedSingleBytes; ++i)
      bytes = bytes << 8 | (i < packed.size() ? static_cast<uint8_t>(packed[i]) : 0u);
    Slot& slot = slots_[(bytes * 2654435761u) >> 24];
    if (!slot.used || slot.bytes != bytes) slot = {true, bytes, value_of<float>(unpack(packed, 3))};
    return slot.value;
  }

 private:
  struct Slot {
    bool used = false;
    uint32_t bytes = 0;
    float value = 0;
  };
  Slot slots_[256];
};

float FCVS(std::string_view packed) {
  const Digits d = digits_of(packed, 3);
  if (d.count == 0) return 0;
  float v = 0;
  if (scaled(d, kSinglePowers, v)) return v;
  static SingleMemo memo;
  return memo.get(packed);
}

double FCVS_exact(std::string_view packed) {
  const Digits d = digits_of(packed, 3);
  if (d.count == 0) return 0;
  double v = 0;
  if (scaled(d, kDoublePowers, v)) return v;
  return value_of<double>(unpack(packed, 3));
}

double FCVD(std::string_view packed) {
  const Digits d = digits_of(packed, 7);
  if (d.count == 0) return 0;
  double v = 0;
  if (scaled(d, kDoublePowers, v)) return v;
  return value_of<double>(unpack(packed, 7));
}

namespace {

// FMKS's four bytes, computed.
void encode_single(float value, char* out) {
  std::fill_n(out, kPackedSingleBytes, '\0');
  uint32_t six = 0;
  int exponent = 0;
  const double magnitude = std::fabs(double(value));
  if (single_digits(magnitude, six, exponent)) {
    uint8_t b0 = static_cast<uint8_t>(exponent & 0x3F);
    if (exponent >= 0) b0 += 0x40;
    if (value < 0) b0 += 0x80;
    out[0] = static_cast<char>(b0);
    for (int i = 3; i >= 1; --i) {
      const uint32_t pair = six % 100;
      six /= 100;
      out[i] = static_cast<char>((pair / 10) << 4 | (pair % 10));
    }
    return;
  }
  std::string digits;
  if (!significant(magnitude, 6, digits, exponent)) return;
  std::string packed(kPackedSingleBytes, '\0');
  PACKS(exponent, (value < 0 ? "-" : " ") + digits, packed);
  std::copy_n(packed.data(), kPackedSingleBytes, out);
}

// The bytes of the last singles encoded, by their bits: a walk stores the
// same few amounts (0, the shares of the usual charges) again and again.
class PackedMemo {
 public:
  void encode(float value, char* out) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Slot& slot = slots_[(bits * 2654435761u) >> 20];
    if (!slot.used || slot.bits != bits) {
      slot.used = true;
      slot.bits = bits;
      encode_single(value, slot.bytes);
    }
    std::memcpy(out, slot.bytes, kPackedSingleBytes);
  }

 private:
  struct Slot {
    bool used = false;
    uint32_t bits = 0;
    char bytes[kPackedSingleBytes] = {};
  };
  Slot slots_[4096];
};

}  // namespace

void pack_single(float value, char* out) {
  static PackedMemo memo;
  memo.encode(value, out);
}

std::string FMKS(float value) {
  std::string packed(kPackedSingleBytes, '\0');
  pack_single(value, packed.data());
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
