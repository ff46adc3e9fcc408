// Turns what the terminal library's getch() returns into BIOS key words.
//
// Pure: it reads no terminal and no clock. The caller hands it each value with
// the time it arrived and asks it to settle what it holds when no more input
// came (tick), so Esc against Alt-letter is decided by time, as on a terminal,
// and tested without sleeping.
//
// Input understood: the library's key codes (keypad mode), the terminal's
// extended key codes taught with add_code (Ctrl-Home is kHOM5 under tmux),
// Alt-letters and Alt-digits (27 then the character), raw CSI / SS3 escape
// sequences of keys the terminal description does not know (screen-256color
// sends Ctrl-Home as ESC [1;5H), control characters, and UTF-8 text, which
// becomes code page 437.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace virn {

class KeyDecoder {
 public:
  // A 27 with nothing after it for esc_window_ms is the Esc key.
  explicit KeyDecoder(int64_t esc_window_ms = 25) : window_ms_(esc_window_ms) {}

  // Key words for a terminal's own extended key codes (key_defined() of the
  // capability's string), see extended_key_names().
  void add_code(int code, uint16_t word) { extra_[code] = word; }

  // One value from getch(), received at now_ms. Returns the keys it completes
  // (none while a sequence is still open). Values that name no PC key, such as
  // mouse events or unknown sequences, are dropped.
  std::vector<uint16_t> feed(int ch, int64_t now_ms);
  // No input arrived up to now_ms: settles a held 27 or a stalled sequence
  // once its window has passed.
  std::vector<uint16_t> tick(int64_t now_ms);
  // True while the decoder holds the start of a sequence.
  bool holding() const { return state_ != State::kIdle; }
  // When tick() will settle what is held (only meaningful while holding()).
  int64_t deadline() const { return last_ms_ + window_ms_; }

 private:
  enum class State { kIdle, kEsc, kCsi, kSs3, kUtf8 };

  void process(int ch, int64_t now_ms, std::vector<uint16_t>& out);
  void settle(std::vector<uint16_t>& out);
  void key_code(int code, std::vector<uint16_t>& out) const;

  int64_t window_ms_;
  std::unordered_map<int, uint16_t> extra_;
  State state_ = State::kIdle;
  int64_t last_ms_ = 0;
  std::string seq_;  // parameters of an escape sequence, or UTF-8 bytes
  size_t utf8_len_ = 0;
};

// Terminfo names of the extended keys worth teaching (Ctrl and Alt with
// Home, End, PgUp, PgDn, arrows, Ins, Del) with their BIOS key words.
struct ExtendedKeyName {
  std::string capability;
  uint16_t word;
};
const std::vector<ExtendedKeyName>& extended_key_names();

}  // namespace virn
