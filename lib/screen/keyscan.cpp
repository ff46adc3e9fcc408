// The key scan over a table in memory and the wrap-around addition.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "screen/files.h"
#include "screen/files_detail.h"

namespace virn {

void KEYSCAN(std::string_view key, std::span<const uint8_t> table, int& count) {
  const long wanted = files_detail::word_count(count);
  count = 0;
  if (wanted == 0 || key.empty()) return;
  // A count larger than the table (the callers round block size / key
  // length to the nearest whole number) stops at the last whole entry.
  const std::size_t entries = std::min<std::size_t>(static_cast<std::size_t>(wanted), table.size() / key.size());
  for (std::size_t i = 0; i < entries; ++i) {
    if (std::memcmp(table.data() + i * key.size(), key.data(), key.size()) == 0) {
      count = static_cast<int>(i + 1);
      return;
    }
  }
}

void ADDWRAP(int a, int b, int16_t& result) {
  result = static_cast<int16_t>(static_cast<uint16_t>(static_cast<unsigned>(a) + static_cast<unsigned>(b)));
}

void ADDWRAP(int a, int b, int& result) {
  int16_t r = 0;
  ADDWRAP(a, b, r);
  result = r;
}

}  // namespace virn
