// Temporary stand-ins for the flight log formats until the shared
// declarations land; replaced by them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "core/runtime.h"
#include "dates/day_numbers.h"
#include "tables/code_tables.h"
#include "virn/platform/numbered_files.h"

namespace virn::logmend {

// Offsets count from 0, so a field covers bytes offset to offset + width - 1 of its record.
struct Field {
  int offset;
  int width;
};

inline constexpr int kLogsheetLength = 175;
inline constexpr int kAccumulationLength = 500;
inline constexpr int kFiscalLength = 34;
inline constexpr const char* kFiscalFile = "FISCAL";
// Two blank bytes read by get_integer: 32 + 32 * 256 = 8224.
inline constexpr int kBlankInteger = 8224;
inline constexpr int kPassengerSlots = 18;

inline constexpr Field kHeaderLegCount{19, 2};
inline constexpr Field kHeaderHobbs{101, 1};
inline constexpr Field kHeaderExpenses{102, 60};

inline constexpr Field kLegDistance{8, 2};
inline constexpr Field kLegBlockTime{28, 2};
inline constexpr Field kLegFlightTime{30, 2};
inline constexpr Field kLegSecondTimed{32, 2};
inline constexpr Field kLegFirstFlag{34, 1};
inline constexpr Field kLegSecondFlag{35, 1};
inline constexpr Field kLegThirdTimed{36, 2};
inline constexpr Field kLegFlightRules{38, 3};
inline constexpr Field kLegFirstCount{41, 2};
inline constexpr Field kLegSecondCount{51, 2};
inline constexpr Field kLegHobbs{65, 4};
inline constexpr Field kLegPassengers{69, 2};
inline constexpr Field kLegFlightType{71, 2};
inline constexpr Field kLegPassengerIds{73, 90};

// From here to the direct costs the fields lie end to end, each starting where the one before
// stops (4 + 18 = 22, 22 + 14 = 36), so a changed width moves every later offset in that run.
inline constexpr Field kAccumCounters{4, 18};
inline constexpr Field kAccumLegsByType{22, 14};
inline constexpr Field kAccumLegsByBand{36, 30};
inline constexpr Field kAccumPassengersByBand{66, 30};
inline constexpr Field kAccumTotals{96, 40};
inline constexpr Field kAccumHoursByType{136, 28};
inline constexpr Field kAccumDistanceByType{164, 28};
inline constexpr Field kAccumSecondCountByBand{192, 60};
inline constexpr Field kAccumHoursByBand{252, 60};
inline constexpr Field kAccumDirectCosts{312, 96};
inline constexpr Field kAccumMark{488, 2};

inline constexpr Field kFiscalKey{0, 4};
inline constexpr Field kFiscalFirstDate{20, 6};
inline constexpr Field kFiscalLastDate{26, 6};

// Low byte first and signed, so bytes FF FF give -1. The record must hold both bytes.
inline int get_integer(std::string_view r, int offset) {
  return static_cast<int16_t>(static_cast<uint8_t>(r[offset]) | (static_cast<uint8_t>(r[offset + 1]) << 8));
}
inline void put_integer(std::string& r, int offset, int v) {
  r[offset] = static_cast<char>(v & 0xFF);
  r[offset + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// The value is hours * 100 + minutes: 130 gives 1 + 30 / 60 = 1.5. Division truncates toward zero,
// so -130 gives -1.5.
inline double duration_hours(int v) {
  int whole = v / 100;
  return whole + (v - 100 * whole) / 60.0;
}
inline bool is_header(std::string_view r) { return r.size() > 11 && r[8] == '/' && r[11] == '/'; }
// A count outside 0 to 20 is taken as 0, which also covers a blank field (8224).
inline int header_leg_count(std::string_view r) {
  int n = get_integer(r, 19);
  return n < 0 || n > 20 ? 0 : n;
}
// Blanks turn into zeros only up to the first other character, so " 10203" becomes "010203" and a
// later blank stays.
inline std::string date_key_of(std::string_view s) {
  std::string k(s.substr(0, 6));
  for (char& c : k) {
    if (c == ' ') c = '0';
    else break;
  }
  return k;
}
// Builds year * 10000 + month * 100 + day, so that keys compare by full year and not by their two
// year digits. The key needs six characters; one that is not a digit counts as 0.
inline long key_number(std::string_view k) {
  auto d = [&](int i) { return k[i] >= '0' && k[i] <= '9' ? k[i] - '0' : 0; };
  return full_year(d(0) * 10 + d(1)) * 10000L + (d(2) * 10 + d(3)) * 100 + d(4) * 10 + d(5);
}
inline int compare_date_keys(std::string_view a, std::string_view b) {
  long x = key_number(date_key_of(a)), y = key_number(date_key_of(b));
  return x < y ? -1 : x > y ? 1 : 0;
}
// Byte 0 holds the sign in bit 7 and the exponent below it, offset by -32 when bit 6 is clear. The
// other three bytes hold two decimal digits each, read as a fraction up to the first half-byte
// above 9. Bytes 41 15 00 00 give 0.150000 * 10^1 = 1.5.
inline double decode_single_decimal(std::string_view b) {
  const int b0 = static_cast<uint8_t>(b[0]);
  int e = (b0 & 0x40) ? (b0 & 0x3F) : -32 + (b0 & 0x1F);
  std::string digits;
  for (int i = 1; i < 4; ++i) {
    int hi = static_cast<uint8_t>(b[i]) >> 4, lo = static_cast<uint8_t>(b[i]) & 15;
    if (hi > 9) break;
    digits += char('0' + hi);
    if (lo > 9) break;
    digits += char('0' + lo);
  }
  if (digits.empty()) return 0;
  double v = std::strtod(("0." + digits + "e" + std::to_string(e)).c_str(), nullptr);
  return (b0 & 0x80) ? -v : v;
}
// The inverse of decode_single_decimal: scales the value to a six-digit fraction m and an exponent
// e, so 1.5 becomes m = 150000, e = 1. Zero, infinities and NaN give four zero bytes.
inline std::string encode_single(double x) {
  std::string out(4, '\0');
  if (x == 0 || !std::isfinite(x)) return out;
  double a = std::fabs(x);
  int e = static_cast<int>(std::floor(std::log10(a))) + 1;
  long m = std::lround(a / std::pow(10.0, e) * 1000000);
  // Rounding can carry into a seventh digit: 9.9999999 gives m = 1000000 with e = 1, which becomes
  // 100000 with e = 2.
  if (m >= 1000000) { m = 100000; ++e; }
  if (m < 100000) { m *= 10; --e; }
  if (e < -32) return out;
  if (e > 31) { e = 31; m = 999999; }
  // A negative exponent keeps its low six bits, so -1 is stored as 3F and decoded as -32 + 31.
  out[0] = static_cast<char>((x < 0 ? 0x80 : 0) | (e >= 0 ? 0x40 | e : (e & 0x3F)));
  for (int i = 0; i < 3; ++i) {
    int hi = (m / static_cast<long>(std::pow(10, 5 - 2 * i))) % 10;
    int lo = (m / static_cast<long>(std::pow(10, 4 - 2 * i))) % 10;
    out[1 + i] = static_cast<char>(hi << 4 | lo);
  }
  return out;
}
inline std::string encode_double(double x) {
  std::string out(8, '\0');
  if (x == 0 || !std::isfinite(x)) return out;
  char text[40];
  std::snprintf(text, sizeof text, "%.15e", std::fabs(x));
  std::string digits = std::string(1, text[0]) + std::string(text + 2, 15);
  // The text has one digit before the point, the stored fraction none, hence the exponent plus 1:
  // "1.5...e+00" is 0.15 * 10^1.
  int e = std::atoi(std::strchr(text, 'e') + 1) + 1;
  if (e < -32 || e > 31) return out;
  out[0] = static_cast<char>((x < 0 ? 0x80 : 0) | (e >= 0 ? 0x40 | e : (e & 0x3F)));
  for (int i = 0; i < 6; ++i) out[1 + i] = static_cast<char>((digits[2 * i] - '0') << 4 | (digits[2 * i + 1] - '0'));
  return out;
}

struct RecordRange {
  long start = -1;
  long end = -1;
};
// Walks the headers from the last record back, which relies on logsheets standing in date order.
// With headers at 1, 4 and 7 dated 240101, 240201 and 240301, the keys 240115 to 240215 give start
// 4 and end 4. The end is the header's own record, not its last leg, and stays -1 when no header
// is early enough.
inline RecordRange record_range(Runtime& rt, int n, std::string_view start_key, std::string_view end_key) {
  RecordRange range;
  const long count = LASTREC(rt, kLogsheetLength, n);
  if (count <= 0) return range;
  long remembered = -1;
  bool stopped = false;
  for (long r = count; r >= 1; --r) {
    rt.files->get(n, r);
    const std::string& rec = rt.files->buffer(n);
    if (!is_header(rec)) continue;
    if (range.end < 0 && compare_date_keys(rec.substr(0, 6), end_key) <= 0) range.end = r;
    if (!stopped) {
      // The first header before the start key settles the start at the header seen just before it,
      // or at -1 if there was none. The walk still goes on, as the end may not be found yet.
      if (compare_date_keys(start_key, rec.substr(0, 6)) > 0) {
        range.start = remembered;
        stopped = true;
      } else {
        remembered = r;
      }
    }
  }
  if (!stopped) range.start = 1;
  return range;
}

}  // namespace virn::logmend
