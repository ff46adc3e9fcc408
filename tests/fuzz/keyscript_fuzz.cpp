// Feeds the key script parser arbitrary script text.
//
// The input is the script. A script is either refused with
// std::invalid_argument naming a line of the text, or parsed into keys that
// are all real key words. A parsed script is then written out again, every
// key in the form that types it (a named key, or one character in quotes,
// with '~' where it was typed ahead), and that script must parse back into
// the same keys. Finally the keys are played through a scripted key source:
// the no-wait check sees exactly the typed-ahead ones, and a blocking wait
// past the end ends the program with the used-up status. DISK changes are
// written back as they were read and played at the blocking waits.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "virn/platform/cp437.h"
#include "virn/platform/exit.h"
#include "virn/platform/keyboard.h"

namespace {

using virn::ScriptedKey;

// The named keys a script may write, with their words.
struct Named {
  std::string name;
  uint16_t word;
};

std::vector<Named> make_names() {
  namespace key = virn::key;
  std::vector<Named> names = {
      {"ENTER", key::kEnter}, {"ESC", key::kEsc},       {"TAB", key::kTab},
      {"SHIFT-TAB", key::kShiftTab}, {"BKSP", key::kBackspace}, {"SPACE", key::kSpace},
      {"UP", key::kUp},       {"DOWN", key::kDown},     {"LEFT", key::kLeft},
      {"RIGHT", key::kRight}, {"HOME", key::kHome},     {"END", key::kEnd},
      {"PGUP", key::kPgUp},   {"PGDN", key::kPgDn},     {"INS", key::kIns},
      {"DEL", key::kDel},     {"CTRL-HOME", key::kCtrlHome},
  };
  for (int n = 1; n <= 10; ++n) {
    names.push_back({"F" + std::to_string(n), key::f(n)});
    names.push_back({"ALT-F" + std::to_string(n), key::alt_f(n)});
  }
  for (char c = 'A'; c <= 'Z'; ++c) names.push_back({std::string("ALT-") + c, key::alt_letter(c)});
  return names;
}

const std::vector<Named>& names() {
  static const std::vector<Named> n = make_names();
  return n;
}

// One key as script text, or empty when no script form types it.
std::string token(uint16_t word) {
  for (int b = 0; b < 256; ++b) {
    if (virn::key::of_char(static_cast<uint8_t>(b)) != word) continue;
    const char ch = static_cast<char>(b);
    // A line break cannot stand inside quotes, and bytes above 7Fh are
    // written as the characters they show: their screen glyphs.
    if (ch == '"' || ch == '\\') return std::string("\"\\") + ch + "\"";
    if (ch == '\n' || b >= 0x80) return "\"" + virn::cp437_to_utf8(std::string_view(&ch, 1)) + "\"";
    return std::string("\"") + ch + "\"";
  }
  for (const Named& n : names())
    if (n.word == word) return n.name;
  return {};
}

int lines_of(const std::string& text) {
  int n = 1;
  for (char c : text) n += c == '\n';
  return n;
}

// The line number in a refusal's message: "key script line N: ...".
int refused_line(const std::string& message) {
  const std::string_view prefix = "key script line ";
  if (message.compare(0, prefix.size(), prefix) != 0) return -1;
  int n = 0;
  size_t i = prefix.size();
  if (i >= message.size() || message[i] < '0' || message[i] > '9') return -1;
  for (; i < message.size() && message[i] >= '0' && message[i] <= '9'; ++i) {
    n = n * 10 + (message[i] - '0');
    if (n > 1000000000) return -1;
  }
  return i < message.size() && message[i] == ':' ? n : -1;
}

bool same(const std::vector<ScriptedKey>& a, const std::vector<ScriptedKey>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].word != b[k].word || a[k].typed_ahead != b[k].typed_ahead || a[k].disk != b[k].disk)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace virn;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptedKey> keys;
  try {
    keys = parse_key_script(text);
  } catch (const std::invalid_argument& e) {
    const int line = refused_line(e.what());
    if (line < 1 || line > lines_of(text)) __builtin_trap();
    return 0;
  }

  std::string again;
  for (const ScriptedKey& k : keys) {
    if (k.is_disk()) {
      if (k.disk.size() != 2 || k.line < 1 || k.line > lines_of(text)) __builtin_trap();
      again += "DISK " + k.disk[0] + " " + k.disk[1] + " ";
      continue;
    }
    if (k.word == 0) __builtin_trap();
    const std::string t = token(k.word);
    if (t.empty()) __builtin_trap();  // a key no script can type
    again += (k.typed_ahead ? "~" : "") + t + " ";
  }
  std::vector<ScriptedKey> back;
  try {
    back = parse_key_script(again);
  } catch (const std::invalid_argument&) {
    __builtin_trap();
  }
  if (!same(keys, back)) __builtin_trap();

  // A diskette change waits for the next blocking wait: a no-wait check
  // never passes it, not even to a typed-ahead key behind it.
  ScriptKeySource source{keys};
  size_t changes = 0, written = 0;
  source.on_disk([&](const ScriptedKey&) { ++changes; });
  bool pending = false;
  for (const ScriptedKey& k : keys) {
    if (k.is_disk()) {
      ++written;
      pending = true;
      if (source.poll_key() != 0) __builtin_trap();
      continue;
    }
    const uint16_t polled = source.poll_key();
    if (k.typed_ahead && !pending) {
      if (polled != k.word) __builtin_trap();
    } else {
      if (polled != 0 || source.wait_key() != k.word) __builtin_trap();
    }
    if (changes != written) __builtin_trap();
    pending = false;
  }
  if (source.used_up() == pending || source.poll_key() != 0) __builtin_trap();
  try {
    source.wait_key();
    __builtin_trap();
  } catch (const ProgramExit& e) {
    if (e.status() != exit_status::kScriptUsedUp || changes != written) __builtin_trap();
  }
  return 0;
}
