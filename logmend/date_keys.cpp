#include "logmend/date_keys.h"

#include <tuple>

#include "core/numtext.h"
#include "dates/day_numbers.h"

namespace virn::logmend {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The defaulted comparison follows declaration order, so kind, year and rest must stay in this
// order.
struct Rank {
  int kind = 0;  // 0: starts with a two-digit year; 1: anything else
  int year = 0;
  std::string rest;
  auto operator<=>(const Rank&) const = default;
};

Rank rank_of(std::string_view key) {
  const std::string k = read_key(key);
  Rank r;
  if (k.size() >= 2 && is_digit(k[0]) && is_digit(k[1])) {
    // 881201 ranks under 1988 and 261223 under 2026, so the first sorts earlier.
    r.year = full_year((k[0] - '0') * 10 + (k[1] - '0'));
    r.rest = k.substr(2);
  } else {
    r.kind = 1;
    r.rest = k;
  }
  return r;
}

}  // namespace

std::string read_key(std::string_view stored) {
  std::string key(stored);
  // Stops at the first non-blank, leaving inner blanks alone; an all-blank key becomes all zeros.
  for (char& c : key) {
    if (c != ' ') break;
    c = '0';
  }
  return key;
}

std::string make_key(std::string_view number_text, std::size_t digits) {
  std::string t = trim(number_text);
  // Longer text keeps its last digits: 20260105 becomes 260105.
  if (t.size() >= digits) return t.substr(t.size() - digits);
  return std::string(digits - t.size(), '0') + t;
}

std::string make_key(long value, std::size_t digits) {
  return make_key(std::to_string(value < 0 ? -value : value), digits);
}

uint64_t key_rank(std::string_view six) {
  auto byte = [&](std::size_t i, bool leading) -> uint64_t {
    const char c = (leading && six[i] == ' ') ? '0' : six[i];
    return static_cast<unsigned char>(c);
  };
  // Leading blanks read as zeros: the blanks before the first other byte.
  std::size_t blanks = 0;
  while (blanks < kRankedKeyLength && six[blanks] == ' ') ++blanks;
  uint64_t b[kRankedKeyLength];
  for (std::size_t i = 0; i < kRankedKeyLength; ++i) b[i] = byte(i, i < blanks);
  const bool year = b[0] >= '0' && b[0] <= '9' && b[1] >= '0' && b[1] <= '9';
  if (year) {
    // Below 2^48: the full year, then the other four bytes as text.
    const uint64_t y = uint64_t(full_year(int(b[0] - '0') * 10 + int(b[1] - '0')));
    return y << 32 | b[2] << 24 | b[3] << 16 | b[4] << 8 | b[5];
  }
  // From 2^56 on: after every key with a year, the six bytes as text.
  return uint64_t(1) << 56 | b[0] << 40 | b[1] << 32 | b[2] << 24 | b[3] << 16 | b[4] << 8 | b[5];
}

int compare_keys(std::string_view a, std::string_view b) {
  if (a.size() == kRankedKeyLength && b.size() == kRankedKeyLength) {
    const uint64_t x = key_rank(a), y = key_rank(b);
    return x < y ? -1 : (x > y ? 1 : 0);
  }
  const auto order = rank_of(a) <=> rank_of(b);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace virn::logmend
