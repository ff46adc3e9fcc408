// Number texts and the small text operations that every routine of the
// system uses the way the suite's runtime defined them. Texts are CP437 byte
// strings; positions are 1-based where the routines count from 1.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace virn {

// The number as text with one leading blank for a non-negative value and "-"
// for a negative one (" 5", "-3", " .5", " 1.5E+07"): single precision shows at
// most 7 significant digits, double precision at most 16, integers exactly.
std::string str_single(float value);
std::string str_double(double value);
std::string str_int(long long value);
// The same without the sign blank (a trimmed number).
std::string num_trimmed(double value, bool single = true);

// The number at the front of a text: blanks, tabs and line feeds anywhere are
// skipped, then an optional sign, digits, a decimal point, digits and an
// exponent (E or D); reading stops at the first other character; "&H" and
// "&O" prefixes read hexadecimal and octal. No number gives 0.
double val(std::string_view text);

// Round half to even, as the runtime rounds reals to integers. Below 2^52
// a non-negative value takes the fast form: adding 2^52 leaves no fraction,
// so the sum rounds as nearbyint does, and taking 2^52 away is exact.
inline double round_half_even(double value) {
  constexpr double kNoFraction = 4503599627370496.0;  // 2^52
  if (value >= 0 && value < kNoFraction) return (value + kNoFraction) - kNoFraction;
  return std::nearbyint(value);
}
long long round_to_long(double value);
int16_t round_to_int16(double value);  // wraps like a 16-bit register

// Text cutting and padding.
std::string left(std::string_view s, long n);             // the first n bytes (all if shorter)
std::string right(std::string_view s, long n);            // the last n bytes
std::string mid(std::string_view s, long start, long n = -1);  // from 1-based start, n bytes (-1: to the end)
std::string pad_right(std::string_view s, long width);    // cut or blank-padded to width
std::string pad_left(std::string_view s, long width);     // right-aligned in width (cut on the left)
std::string spaces(long n);
std::string repeat(char c, long n);
std::string ltrim(std::string_view s);                    // leading blanks removed
std::string rtrim(std::string_view s);                    // trailing blanks removed
std::string trim(std::string_view s);
std::string_view trimmed(std::string_view s);             // trim's bytes, without a copy
std::string upper(std::string_view s);                    // a-z only, as the runtime does
std::string lower(std::string_view s);
// 1-based position of what in s, searching from start; 0 when absent (an
// empty what is found at start when start <= length).
long instr(std::string_view s, std::string_view what, long start = 1);

// A number through a numeric picture of '#', ',' (thousands groups) and '.'
// (decimal places), right-aligned in the picture's width; a number too wide
// for the picture comes out whole with a leading '%'.
std::string format_using(std::string_view picture, double value);

}  // namespace virn
