// LOGMEND's packed decimal reals: sign and exponent in byte 0, then decimal
// digits two to a byte (lib/screen/files.h holds the digit routines).
//
// Value = sign x 0.d1d2...dn x 10^e. A half-byte that is not a digit ends
// the number, so any bytes decode to a finite number: four blanks are a tiny
// positive number (about 2.02E-33), not 0, and callers that look for an empty
// field compare with the decoded blanks.
#pragma once

#include <string>
#include <string_view>

namespace virn::logmend {

inline constexpr std::size_t kPackedSingleBytes = 4;
inline constexpr std::size_t kPackedDoubleBytes = 8;

// A packed single (4 bytes; a shorter text reads as if NUL-padded) as a single.
float FCVS(std::string_view packed);
// The same digits as a double, so 12.34 stays 12.34 (not 12.3400001525...).
double FCVS_exact(std::string_view packed);
// A packed double (8 bytes, 14 digits read).
double FCVD(std::string_view packed);

// A single as 4 bytes: 6 digits rounded half to even (a mantissa that rounds
// to 1000000 becomes 100000 with the exponent one up); 0 as four zero bytes.
std::string FMKS(float value);
// The same four bytes written at `out`.
void pack_single(float value, char* out);
// A double as 8 bytes: the first 12 significant digits of its 16-digit
// decimal text (24.68 is written 24.68), byte 7 zero; 0 as eight zero bytes.
std::string FMKD(double value);

// The decoded value of four blanks, for the "empty field" test.
float blank_single();

}  // namespace virn::logmend
