// The keyboard: every key is a 16-bit BIOS key word, scan code in the high
// byte and character in the low byte (Enter 1C0Dh, F1 3B00h, Alt-S 1F00h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace virn {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Blocks until a key is pressed and returns its key word. A key script that
  // is used up ends the program (throws ProgramExit with status 3).
  virtual uint16_t wait_key() = 0;
  // No-wait check: 0 when no key waits, otherwise the key word (removed).
  // Scripted keys are seen here only when the script marks them as typed ahead.
  virtual uint16_t poll_key() = 0;
};

// BIOS key words of the named keys.
namespace key {
constexpr uint16_t kEnter = 0x1C0D, kEsc = 0x011B, kTab = 0x0F09, kShiftTab = 0x0F00,
                   kBackspace = 0x0E08, kSpace = 0x3920, kUp = 0x4800, kDown = 0x5000,
                   kLeft = 0x4B00, kRight = 0x4D00, kHome = 0x4700, kEnd = 0x4F00,
                   kPgUp = 0x4900, kPgDn = 0x5100, kIns = 0x5200, kDel = 0x5300,
                   kCtrlHome = 0x7700;
constexpr uint16_t f(int n) { return static_cast<uint16_t>((0x3A + n) << 8); }      // F1..F10
constexpr uint16_t alt_f(int n) { return static_cast<uint16_t>((0x67 + n) << 8); }  // Alt-F1..F10
// Alt-letter ('A'..'Z'): scan code of the letter's key on the QWERTY layout.
uint16_t alt_letter(char letter);
// Key word of a typed character (scan code of its key, character in the low byte).
uint16_t of_char(uint8_t ch);
}  // namespace key

// One key of a key script, or a diskette change (DISK A: NAME).
struct ScriptedKey {
  ScriptedKey() = default;
  ScriptedKey(uint16_t key_word, bool ahead = false) : word(key_word), typed_ahead(ahead) {}
  uint16_t word = 0;
  bool typed_ahead = false;  // written with a leading '~': a no-wait check sees it
  std::vector<std::string> disk;  // a change: the drive and the word, as written
  int line = 0;                   // of a change, for its message
  bool is_disk() const { return !disk.empty(); }
};

// Parses a key script (see README: "text", key names, '~' prefix, '#'
// comments, DISK changes). Throws std::invalid_argument naming the bad
// token and its line.
std::vector<ScriptedKey> parse_key_script(const std::string& text);

// Keys from a parsed script; when used up at a blocking wait, ProgramExit(3).
// Diskette changes are carried out by the handler at the next blocking wait,
// before its key is read; a no-wait check never passes one.
class ScriptKeySource : public KeySource {
 public:
  using DiskHandler = std::function<void(const ScriptedKey&)>;
  explicit ScriptKeySource(std::vector<ScriptedKey> keys) : keys_(std::move(keys)) {}
  uint16_t wait_key() override;
  uint16_t poll_key() override;
  bool used_up() const { return next_ >= keys_.size(); }
  void add(const std::vector<ScriptedKey>& more) { keys_.insert(keys_.end(), more.begin(), more.end()); }
  // Without a handler a change ends the program with status 1.
  void on_disk(DiskHandler handler) { disk_handler_ = std::move(handler); }

 private:
  std::vector<ScriptedKey> keys_;
  size_t next_ = 0;
  DiskHandler disk_handler_;
};

}  // namespace virn
