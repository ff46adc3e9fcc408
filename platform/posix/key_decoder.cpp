// The terminal's key stream as BIOS key words.
#define NCURSES_NOMACROS
#include "virn/platform/key_decoder.h"

#include <curses.h>

#include <array>

#include "virn/platform/cp437.h"
#include "virn/platform/keyboard.h"

namespace virn {
namespace {

// Keys whose scan code changes with Shift, Ctrl or Alt (the PC's extended keys).
enum Base { kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
            kHomeK, kUpK, kPgUpK, kLeftK, kRightK, kEndK, kDownK, kPgDnK, kInsK, kDelK, kBaseCount };

struct Scans {
  uint8_t plain, shift, ctrl, alt;
};
// F-keys: Shift 54h-5Dh, Ctrl 5Eh-67h, Alt 68h-71h; F11/F12 85h-8Ch. The
// cursor keys keep their code with Shift.
constexpr std::array<Scans, kBaseCount> kScans = {{
    {0x3B, 0x54, 0x5E, 0x68}, {0x3C, 0x55, 0x5F, 0x69}, {0x3D, 0x56, 0x60, 0x6A},
    {0x3E, 0x57, 0x61, 0x6B}, {0x3F, 0x58, 0x62, 0x6C}, {0x40, 0x59, 0x63, 0x6D},
    {0x41, 0x5A, 0x64, 0x6E}, {0x42, 0x5B, 0x65, 0x6F}, {0x43, 0x5C, 0x66, 0x70},
    {0x44, 0x5D, 0x67, 0x71}, {0x85, 0x87, 0x89, 0x8B}, {0x86, 0x88, 0x8A, 0x8C},
    {0x47, 0x47, 0x77, 0x97}, {0x48, 0x48, 0x8D, 0x98}, {0x49, 0x49, 0x84, 0x99},
    {0x4B, 0x4B, 0x73, 0x9B}, {0x4D, 0x4D, 0x74, 0x9D}, {0x4F, 0x4F, 0x75, 0x9F},
    {0x50, 0x50, 0x91, 0xA0}, {0x51, 0x51, 0x76, 0xA1}, {0x52, 0x52, 0x92, 0xA2},
    {0x53, 0x53, 0x93, 0xA3},
}};

constexpr int kShift = 1, kAlt = 2, kCtrl = 4;
constexpr size_t kMaxParams = 16;

uint16_t modified(Base b, int mods) {
  const Scans& s = kScans[b];
  const uint8_t scan = (mods & kAlt) ? s.alt : (mods & kCtrl) ? s.ctrl : (mods & kShift) ? s.shift : s.plain;
  return static_cast<uint16_t>(scan << 8);
}

// The key word of a control character or ASCII character as the terminal sends it.
uint16_t ascii_key(int ch) {
  switch (ch) {
    case 10:
    case 13:
      return key::kEnter;
    case 8:
    case 127:
      return key::kBackspace;
    default:
      return key::of_char(static_cast<uint8_t>(ch));
  }
}

// Alt with a character key: letters, digits, '-' and '='. 0 for the others,
// which the PC keyboard service does not report either.
uint16_t alt_key(int ch) {
  if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) return key::alt_letter(static_cast<char>(ch));
  if (ch >= '1' && ch <= '9') return static_cast<uint16_t>((0x78 + ch - '1') << 8);
  if (ch == '0') return 0x8100;
  if (ch == '-') return 0x8200;
  if (ch == '=') return 0x8300;
  return 0;
}

// Modifier bits of an xterm-style parameter (2 Shift, 3 Alt, 5 Ctrl, ...).
int modifier_bits(int param) { return param >= 2 && param <= 16 ? (param - 1) & 7 : 0; }

// Decodes "ESC [ params final" or "ESC O params final"; 0 when unknown.
uint16_t escape_sequence(const std::string& params, char final) {
  int p[2] = {0, 0};
  int count = 0;
  for (char c : params) {
    if (c == ';') {
      if (++count > 1) break;
    } else if (c >= '0' && c <= '9') {
      p[count] = p[count] * 10 + (c - '0');
      if (p[count] > 999) return 0;
    } else {
      return 0;  // private or intermediate bytes: not a key we know
    }
  }
  const int mods = modifier_bits(p[1]);
  switch (final) {
    case 'A': return modified(kUpK, mods);
    case 'B': return modified(kDownK, mods);
    case 'C': return modified(kRightK, mods);
    case 'D': return modified(kLeftK, mods);
    case 'H': return modified(kHomeK, mods);
    case 'F': return modified(kEndK, mods);
    case 'P': return modified(kF1, mods);
    case 'Q': return modified(kF2, mods);
    case 'R': return modified(kF3, mods);
    case 'S': return modified(kF4, mods);
    case 'Z': return key::kShiftTab;
    case 'M': return key::kEnter;  // keypad Enter in application mode
    case '~':
      switch (p[0]) {
        case 1: case 7: return modified(kHomeK, mods);
        case 2: return modified(kInsK, mods);
        case 3: return modified(kDelK, mods);
        case 4: case 8: return modified(kEndK, mods);
        case 5: return modified(kPgUpK, mods);
        case 6: return modified(kPgDnK, mods);
        case 11: case 12: case 13: case 14: case 15:
          return modified(static_cast<Base>(kF1 + p[0] - 11), mods);
        case 17: case 18: case 19: case 20: case 21:
          return modified(static_cast<Base>(kF6 + p[0] - 17), mods);
        case 23: return modified(kF11, mods);
        case 24: return modified(kF12, mods);
        default: return 0;
      }
    default:
      return 0;
  }
}

}  // namespace

const std::vector<ExtendedKeyName>& extended_key_names() {
  static const std::vector<ExtendedKeyName> names = [] {
    struct Cap {
      const char* stem;
      Base base;
    };
    static constexpr Cap caps[] = {{"kHOM", kHomeK}, {"kEND", kEndK}, {"kPRV", kPgUpK},
                                   {"kNXT", kPgDnK}, {"kLFT", kLeftK}, {"kRIT", kRightK},
                                   {"kUP", kUpK},    {"kDN", kDownK},  {"kIC", kInsK},
                                   {"kDC", kDelK}};
    std::vector<ExtendedKeyName> v;
    for (int m = 2; m <= 7; ++m) {
      for (const Cap& c : caps) v.push_back({std::string(c.stem) + std::to_string(m), modified(c.base, modifier_bits(m))});
    }
    return v;
  }();
  return names;
}

std::vector<uint16_t> KeyDecoder::feed(int ch, int64_t now_ms) {
  std::vector<uint16_t> out;
  if (state_ != State::kIdle && now_ms - last_ms_ >= window_ms_) settle(out);
  process(ch, now_ms, out);
  return out;
}

std::vector<uint16_t> KeyDecoder::tick(int64_t now_ms) {
  std::vector<uint16_t> out;
  if (state_ != State::kIdle && now_ms - last_ms_ >= window_ms_) settle(out);
  return out;
}

void KeyDecoder::settle(std::vector<uint16_t>& out) {
  if (state_ == State::kEsc) {
    out.push_back(key::kEsc);
  } else if (state_ == State::kSs3 && seq_.empty()) {
    out.push_back(key::alt_letter('O'));  // ESC O with nothing after it was Alt-O
  }
  // A CSI or UTF-8 sequence that stalled is dropped: no key can be trusted from it.
  state_ = State::kIdle;
  seq_.clear();
}

void KeyDecoder::key_code(int code, std::vector<uint16_t>& out) const {
  uint16_t w = 0;
  if (code >= KEY_F(1) && code <= KEY_F(63)) {
    // The library numbers F13-F24 as Shift, F25-F36 Ctrl, F37-F48 Ctrl-Shift,
    // F49-F60 Alt, F61-F63 Alt-Shift.
    const int n = code - KEY_F(1);
    const auto base = static_cast<Base>(kF1 + n % 12);
    static constexpr int kGroupMods[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
    w = modified(base, kGroupMods[n / 12]);
  } else {
    switch (code) {
      case KEY_UP: case KEY_SR: w = key::kUp; break;
      case KEY_DOWN: case KEY_SF: w = key::kDown; break;
      case KEY_LEFT: case KEY_SLEFT: w = key::kLeft; break;
      case KEY_RIGHT: case KEY_SRIGHT: w = key::kRight; break;
      case KEY_HOME: case KEY_SHOME: case KEY_A1: w = key::kHome; break;
      case KEY_END: case KEY_SEND: case KEY_C1: w = key::kEnd; break;
      case KEY_PPAGE: case KEY_SPREVIOUS: case KEY_A3: w = key::kPgUp; break;
      case KEY_NPAGE: case KEY_SNEXT: case KEY_C3: w = key::kPgDn; break;
      case KEY_IC: case KEY_SIC: w = key::kIns; break;
      case KEY_DC: case KEY_SDC: w = key::kDel; break;
      case KEY_B2: w = 0x4C00; break;  // keypad 5
      case KEY_BTAB: w = key::kShiftTab; break;
      case KEY_BACKSPACE: w = key::kBackspace; break;
      case KEY_ENTER: w = key::kEnter; break;
      default: {
        auto it = extra_.find(code);
        if (it != extra_.end()) w = it->second;
      }
    }
  }
  if (w != 0) out.push_back(w);
}

void KeyDecoder::process(int ch, int64_t now_ms, std::vector<uint16_t>& out) {
  if (ch < 0) return;  // ERR: nothing arrived
  if (ch > 0xFF) {
    // A key the library recognised ends whatever was open: a lone 27 before it
    // was the Esc key.
    if (state_ == State::kEsc) out.push_back(key::kEsc);
    state_ = State::kIdle;
    seq_.clear();
    key_code(ch, out);
    return;
  }
  switch (state_) {
    case State::kIdle:
      if (ch == 27) {
        state_ = State::kEsc;
        last_ms_ = now_ms;
      } else if (ch >= 0x80) {
        size_t len = (ch & 0xE0) == 0xC0 ? 2 : (ch & 0xF0) == 0xE0 ? 3 : (ch & 0xF8) == 0xF0 ? 4 : 0;
        if (len == 0) return;  // a stray continuation byte
        state_ = State::kUtf8;
        utf8_len_ = len;
        seq_.assign(1, static_cast<char>(ch));
        last_ms_ = now_ms;
      } else {
        out.push_back(ascii_key(ch));
      }
      return;

    case State::kEsc:
      if (ch == 27) {
        out.push_back(key::kEsc);  // the first of two was Esc alone
        last_ms_ = now_ms;
      } else if (ch == '[') {
        state_ = State::kCsi;
        seq_.clear();
        last_ms_ = now_ms;
      } else if (ch == 'O') {
        state_ = State::kSs3;
        seq_.clear();
        last_ms_ = now_ms;
      } else if (ch >= 0x80) {
        // Alt with a character outside ASCII has no key word: type the character.
        state_ = State::kIdle;
        process(ch, now_ms, out);
      } else {
        state_ = State::kIdle;
        if (uint16_t w = alt_key(ch)) out.push_back(w);
      }
      return;

    case State::kCsi:
    case State::kSs3:
      if (ch >= 0x20 && ch <= 0x3F) {
        // A runaway sequence is read to its end and dropped: its tail must not
        // come out as typed characters.
        if (seq_.size() < kMaxParams) {
          seq_ += static_cast<char>(ch);
        } else {
          seq_[0] = '!';
        }
        last_ms_ = now_ms;
      } else if (ch >= 0x40 && ch <= 0x7E) {
        if (uint16_t w = escape_sequence(seq_, static_cast<char>(ch))) out.push_back(w);
        state_ = State::kIdle;
        seq_.clear();
      } else {
        // Not part of a sequence after all: drop what was held, start afresh.
        state_ = State::kIdle;
        seq_.clear();
        process(ch, now_ms, out);
      }
      return;

    case State::kUtf8:
      if ((ch & 0xC0) != 0x80) {
        state_ = State::kIdle;
        seq_.clear();
        process(ch, now_ms, out);
        return;
      }
      seq_ += static_cast<char>(ch);
      last_ms_ = now_ms;
      if (seq_.size() == utf8_len_) {
        const std::string b = utf8_to_cp437(seq_);
        if (b.size() == 1) out.push_back(key::of_char(static_cast<uint8_t>(b[0])));
        state_ = State::kIdle;
        seq_.clear();
      }
      return;
  }
}

}  // namespace virn
