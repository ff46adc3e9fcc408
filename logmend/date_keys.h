// LOGMEND's date keys (YYMMDD) and period keys (YYMM or a fiscal key), and
// the one comparison every range, period and rate look-up goes through.
//
// The files keep two-digit years, so comparing keys as text would put
// 2000-2079 before 1980-1999: a period from 881201 to 261223 would hold
// nothing. compare_keys orders keys by full_year (lib/dates/day_numbers.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace virn::logmend {

inline constexpr std::size_t kDateKeyDigits = 6;

// A key as read from a record: leading blanks are zeros (" 50105" is 050105).
std::string read_key(std::string_view stored);
// A key LOGMEND makes from a number text or number (the short date value,
// TodayValueText): blanks trimmed and zero-padded on the left to `digits`
// ("1231" is 001231, 50105 is 050105).
std::string make_key(std::string_view number_text, std::size_t digits = kDateKeyDigits);
std::string make_key(long value, std::size_t digits = kDateKeyDigits);

// Orders two keys (date or period keys, as stored or made): leading blanks
// read as zeros; a key that starts with two digits orders by full year, then
// by the rest as text; keys that do not start with two digits come after
// every such key, among themselves as text. A total order: -1, 0 or 1.
int compare_keys(std::string_view a, std::string_view b);

// The place of a key of six characters (what the files hold) in that
// order, as a number: key_rank(a) < key_rank(b) exactly when
// compare_keys(a, b) < 0. Computed once per key, it makes the look-ups of
// the walks number comparisons.
inline constexpr std::size_t kRankedKeyLength = 6;
uint64_t key_rank(std::string_view six);

inline bool key_less(std::string_view a, std::string_view b) { return compare_keys(a, b) < 0; }
inline bool key_equal(std::string_view a, std::string_view b) { return compare_keys(a, b) == 0; }

}  // namespace virn::logmend
