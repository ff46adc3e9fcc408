// The digit routines behind the packed decimal reals of the flight log
// files: a sign and exponent byte, then binary-coded decimal digits, two to
// a byte, the first in the high half-byte.
#include <cstdint>

#include "screen/files.h"

namespace virn {

namespace {

uint8_t byte_at(std::string_view text, std::size_t i) {
  return i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

// Byte 0: bits 0-5 the exponent (6-bit two's complement), bit 6 set unless
// it is negative, bit 7 the sign taken from the digits text.
uint8_t sign_exponent_byte(int exponent, std::string_view digits) {
  int b = exponent & 0x3F;
  if (exponent >= 0) b += 0x40;
  if (!digits.empty() && digits[0] == '-') b += 0x80;
  return static_cast<uint8_t>(b);
}

// Digit pairs from digits positions 2, 3, ... into packed bytes 1..bytes.
void pack_digits(std::string_view digits, int bytes, std::string& packed) {
  for (int i = 1; i <= bytes && std::size_t(i) < packed.size(); ++i) {
    const uint8_t hi = byte_at(digits, std::size_t(2 * i - 1)) & 0x0F;
    const uint8_t lo = byte_at(digits, std::size_t(2 * i)) & 0x0F;
    packed[std::size_t(i)] = static_cast<char>((hi << 4) | lo);
  }
}

void pack(int exponent, std::string_view digits, int digit_bytes, std::string& packed) {
  if (packed.empty()) return;
  packed[0] = static_cast<char>(sign_exponent_byte(exponent, digits));
  pack_digits(digits, digit_bytes, packed);
}

}  // namespace

void UNPACKS(std::string_view packed, int& sign, int& exponent, std::string& digits) {
  if (packed.empty()) return;
  const uint8_t b0 = static_cast<uint8_t>(packed[0]);
  sign = (b0 & 0x80) ? -1 : 1;
  exponent = (b0 & 0x40) ? (b0 & 0x1F) : (b0 & 0x1F) - 32;
  for (std::size_t i = 1; i <= 3 && i < packed.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(packed[i]);
    const std::size_t hi_at = 2 * i - 1;  // 0-based position of the pair's first digit
    if (hi_at < digits.size()) digits[hi_at] = static_cast<char>(0x30 | (b >> 4));
    if (hi_at + 1 < digits.size()) digits[hi_at + 1] = static_cast<char>(0x30 | (b & 0x0F));
  }
}

void PACKS(int exponent, std::string_view digits, std::string& packed) { pack(exponent, digits, 3, packed); }

void PACKD(int exponent, std::string_view digits, std::string& packed) { pack(exponent, digits, 6, packed); }

}  // namespace virn
