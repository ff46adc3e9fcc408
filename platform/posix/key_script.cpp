// BIOS key words of typed characters, and key scripts: the keys a whole
// program run receives when nobody sits at the keyboard.
#include <array>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "virn/platform/cp437.h"
#include "virn/platform/diskette_tools.h"
#include "virn/platform/exit.h"
#include "virn/platform/keyboard.h"

namespace virn {
namespace {

// Scan code of the key that types each ASCII character on a US keyboard
// (shifted characters share their key's code). 0 where no key types it.
constexpr std::array<uint8_t, 128> make_scan_table() {
  std::array<uint8_t, 128> t{};
  constexpr std::string_view row1 = "1234567890-=";
  constexpr std::string_view row1s = "!@#$%^&*()_+";
  for (size_t i = 0; i < row1.size(); ++i) {
    t[static_cast<uint8_t>(row1[i])] = static_cast<uint8_t>(0x02 + i);
    t[static_cast<uint8_t>(row1s[i])] = static_cast<uint8_t>(0x02 + i);
  }
  constexpr std::string_view row2 = "qwertyuiop[]", row2s = "QWERTYUIOP{}";
  for (size_t i = 0; i < row2.size(); ++i) {
    t[static_cast<uint8_t>(row2[i])] = static_cast<uint8_t>(0x10 + i);
    t[static_cast<uint8_t>(row2s[i])] = static_cast<uint8_t>(0x10 + i);
  }
  constexpr std::string_view row3 = "asdfghjkl;'`", row3s = "ASDFGHJKL:\"~";
  for (size_t i = 0; i < row3.size(); ++i) {
    t[static_cast<uint8_t>(row3[i])] = static_cast<uint8_t>(0x1E + i);
    t[static_cast<uint8_t>(row3s[i])] = static_cast<uint8_t>(0x1E + i);
  }
  t['\\'] = t['|'] = 0x2B;
  constexpr std::string_view row4 = "zxcvbnm,./", row4s = "ZXCVBNM<>?";
  for (size_t i = 0; i < row4.size(); ++i) {
    t[static_cast<uint8_t>(row4[i])] = static_cast<uint8_t>(0x2C + i);
    t[static_cast<uint8_t>(row4s[i])] = static_cast<uint8_t>(0x2C + i);
  }
  t[' '] = 0x39;
  // Control characters: Ctrl with the letter's key, except those that have a
  // key of their own.
  for (int c = 1; c <= 26; ++c) t[c] = t['a' + c - 1];
  t[0x08] = 0x0E;  // Backspace
  t[0x09] = 0x0F;  // Tab
  t[0x0A] = 0x1C;  // Ctrl-Enter
  t[0x0D] = 0x1C;  // Enter
  t[0x1B] = 0x01;  // Esc
  t[0x1C] = 0x2B;  // Ctrl-backslash
  t[0x1D] = 0x1B;  // Ctrl-]
  t[0x1E] = 0x07;  // Ctrl-6
  t[0x1F] = 0x0C;  // Ctrl-minus
  t[0x7F] = 0x0E;  // Ctrl-Backspace
  return t;
}
constexpr std::array<uint8_t, 128> kScan = make_scan_table();

struct NamedKey {
  std::string_view name;
  uint16_t word;
};

constexpr NamedKey kNamedKeys[] = {
    {"ENTER", key::kEnter}, {"ESC", key::kEsc},     {"TAB", key::kTab},
    {"SHIFT-TAB", key::kShiftTab}, {"BKSP", key::kBackspace}, {"SPACE", key::kSpace},
    {"UP", key::kUp},       {"DOWN", key::kDown},   {"LEFT", key::kLeft},
    {"RIGHT", key::kRight}, {"HOME", key::kHome},   {"END", key::kEnd},
    {"PGUP", key::kPgUp},   {"PGDN", key::kPgDn},   {"INS", key::kIns},
    {"DEL", key::kDel},     {"CTRL-HOME", key::kCtrlHome},
};

// "F1".."F10" -> 1..10, otherwise 0.
int function_number(std::string_view s) {
  if (s.size() < 2 || s.size() > 3 || s[0] != 'F') return 0;
  int n = 0;
  for (char c : s.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return (n >= 1 && n <= 10 && s[1] != '0') ? n : 0;
}

// The key word of an upper-cased key name, or 0 when it names no key.
uint16_t named_key(const std::string& name) {
  for (const auto& k : kNamedKeys) {
    if (k.name == name) return k.word;
  }
  const std::string_view n = name;
  if (int f = function_number(n)) return key::f(f);
  if (n.starts_with("ALT-")) {
    const std::string_view rest = n.substr(4);
    if (int f = function_number(rest)) return key::alt_f(f);
    if (rest.size() == 1 && rest[0] >= 'A' && rest[0] <= 'Z') return key::alt_letter(rest[0]);
  }
  return 0;
}

[[noreturn]] void bad(int line, const std::string& what) {
  throw std::invalid_argument("key script line " + std::to_string(line) + ": " + what);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

}  // namespace

uint16_t key::alt_letter(char letter) {
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  if (lower < 'a' || lower > 'z') {
    throw std::invalid_argument(std::string("no Alt key word for '") + letter + "'");
  }
  return static_cast<uint16_t>(kScan[static_cast<uint8_t>(lower)] << 8);
}

uint16_t key::of_char(uint8_t ch) {
  // Characters above 7Fh are typed as Alt + keypad digits: no scan code.
  const uint8_t scan = ch < 0x80 ? kScan[ch] : 0;
  if (ch == 0) return 0x0300;  // Ctrl-2: the BIOS reports it as an extended key
  return static_cast<uint16_t>((scan << 8) | ch);
}

std::vector<ScriptedKey> parse_key_script(const std::string& text) {
  std::vector<ScriptedKey> keys;
  int line = 1;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (is_blank(c)) {
      ++i;
      continue;
    }
    if (c == '#') {
      while (i < n && text[i] != '\n') ++i;
      continue;
    }
    bool ahead = false;
    if (c == '~') {
      ahead = true;
      ++i;
      if (i >= n || is_blank(text[i]) || text[i] == '#') bad(line, "'~' must be followed by a key");
    }
    if (text[i] == '"') {
      ++i;
      std::string chars;
      bool closed = false;
      while (i < n && text[i] != '\n') {
        const char d = text[i];
        if (d == '"') {
          closed = true;
          ++i;
          break;
        }
        // \" and \\ are the escapes; any other backslash stands for itself,
        // so DOS paths such as "A:\DATA" need no doubling.
        if (d == '\\' && i + 1 < n && (text[i + 1] == '"' || text[i + 1] == '\\')) {
          chars += text[i + 1];
          i += 2;
          continue;
        }
        chars += d;
        ++i;
      }
      if (!closed) bad(line, "text without its closing '\"'");
      if (i < n && !is_blank(text[i]) && text[i] != '#') bad(line, "a blank must follow the closing '\"'");
      for (char b : utf8_to_cp437(chars)) keys.push_back({key::of_char(static_cast<uint8_t>(b)), ahead});
      continue;
    }
    const size_t start = i;
    while (i < n && !is_blank(text[i]) && text[i] != '#') ++i;
    std::string name(text.substr(start, i - start));
    for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (name == "DISK") {
      if (ahead) bad(line, "a DISK change cannot be typed ahead");
      ScriptedKey change;
      change.line = line;
      // The drive and the word follow on the same line.
      for (int word = 0; word < 2; ++word) {
        while (i < n && text[i] != '\n' && is_blank(text[i])) ++i;
        const size_t w = i;
        while (i < n && !is_blank(text[i]) && text[i] != '#') ++i;
        if (i == w) bad(line, "DISK wants a drive and a diskette name, NEXT, EJECT, LOCK or UNLOCK");
        change.disk.push_back(text.substr(w, i - w));
      }
      if (!is_drive_change(change.disk))
        bad(line, "not a diskette change: DISK " + change.disk[0] + " " + change.disk[1]);
      keys.push_back(std::move(change));
      continue;
    }
    const uint16_t word = named_key(name);
    if (word == 0) bad(line, "unknown key '" + text.substr(start, i - start) + "'");
    keys.push_back({word, ahead});
  }
  return keys;
}

uint16_t ScriptKeySource::wait_key() {
  while (next_ < keys_.size() && keys_[next_].is_disk()) {
    const ScriptedKey& change = keys_[next_++];
    if (!disk_handler_)
      throw ProgramExit(exit_status::kFatal,
                        "key script line " + std::to_string(change.line) + ": no diskette drives to change",
                        true);
    disk_handler_(change);
  }
  if (next_ >= keys_.size()) throw ProgramExit(exit_status::kScriptUsedUp, "key script used up");
  return keys_[next_++].word;
}

uint16_t ScriptKeySource::poll_key() {
  if (next_ < keys_.size() && keys_[next_].typed_ahead) return keys_[next_++].word;
  return 0;
}

}  // namespace virn
