// Small helpers shared by the file, disk and memory routines.
#pragma once

#include <cstdint>
#include <string_view>

namespace virn::files_detail {

// A name as the operating system takes it: up to its first NUL.
inline std::string_view dos_text(std::string_view name) {
  const auto nul = name.find('\0');
  return nul == std::string_view::npos ? name : name.substr(0, nul);
}

// A byte count as the 16-bit word the callers form: -32768..-1 stand for
// 32768..65535. Anything below that is no count at all.
inline long word_count(long count) {
  if (count >= 0) return count;
  return count >= -32768 ? count + 65536 : 0;
}

}  // namespace virn::files_detail
