// The sign-on hand-off: the suite's menu program leaves the signed-on user's
// record for the programs it starts. On the PC the record sat in memory behind
// a pointer in the BIOS communication area; here it is a small file named by
// VIRN_SIGNON holding the same 41 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace virn {

// The user record, declared once: its bytes and what each holds.
struct SignOnRecord {
  static constexpr size_t kSize = 41;
  static constexpr size_t kLevelOffset = 0;  // user level 1-255
  static constexpr size_t kCheckOffset = 1;  // must be 0
  static constexpr size_t kTextOffset = 2;   // user text, 39 bytes
  static constexpr size_t kTextSize = kSize - kTextOffset;

  std::array<uint8_t, kSize> bytes{};

  uint8_t level() const { return bytes[kLevelOffset]; }
  std::string text() const {
    return std::string(reinterpret_cast<const char*>(bytes.data()) + kTextOffset, kTextSize);
  }
  // The validity rule: a check byte of 0 and a level of at least 1.
  bool valid() const { return bytes[kCheckOffset] == 0 && bytes[kLevelOffset] >= 1; }

  // A valid record: the level, and the text cut or padded with blanks to 39 bytes.
  static SignOnRecord make(uint8_t level, std::string_view user_text);
};

// The signed-on user, or nullopt when nobody counts as signed on: no file
// named (empty path), a missing or unreadable file, anything but a regular
// file (a symbolic link is refused, not followed), a file owned by another
// user or writable by group or others, a file of any size but 41 bytes, or a
// record that breaks the validity rule.
std::optional<SignOnRecord> read_signon(const std::string& path);

// Writes the record (any bytes, so tests can write broken ones too) as a
// fresh file of mode 0600 that replaces path in one step. False with a
// message in *error when it cannot.
bool write_signon(const std::string& path, const SignOnRecord& record, std::string* error);

}  // namespace virn
