// The key wait: every interactive pause of the programs comes through GETKEY,
// which serves the suite's hot keys on the way, so they work at any prompt.
#include "input/keys.h"

#include "core/numtext.h"
#include "screen/screen.h"

namespace virn {

namespace {

// The key word read as the BIOS hands it over: a character in the low byte,
// or 0 there and the scan code in the high byte. The word is taken unsigned:
// read as a signed 16-bit value, keys with scan codes from 80h up (Alt-0,
// Alt--, Ctrl-arrows) would come out as positive codes with no key text and
// pass for characters.
int decode(uint16_t word, std::string& key_text) {
  const int low = word & 0xFF;
  if (low != 0) {
    key_text.assign(1, static_cast<char>(low));
    return low;
  }
  key_text.clear();
  return -(word >> 8);
}

// One key, by the polling loop's rules: the program's periodic hook on every
// pass, its idle hook when nothing is waiting. A key script's keys are only
// seen by a blocking wait, so the loop ends in one instead of spinning.
uint16_t next_key_word(Runtime& rt) {
  rt.hooks->periodic();
  if (uint16_t k = KEYPEEK(rt)) return k;
  rt.hooks->idle();
  return rt.wait_key();
}

}  // namespace

uint16_t KEYPEEK(Runtime& rt) { return rt.poll_key(); }

int GETKEY(Runtime& rt, std::string& key_text) {
  for (;;) {
    const int code = decode(next_key_word(rt), key_text);
    if (code == keycode::kAltS) {
      const int row = rt.display.cursor_row();
      const int col = rt.display.cursor_col();
      dos_command_window(rt);
      rt.display.set_cursor(row, col);
      key_text.clear();
      return 0;
    }
    if (code <= keycode::kAltF1 && code >= keycode::kAltF10) {
      rt.hooks->function_key(code);
      continue;
    }
    if (code == keycode::kCtrlHome) {
      system_info_window(rt);
      continue;
    }
    return code;
  }
}

std::string INCHAR(Runtime& rt, int row, int col, std::string_view allowed) {
  rt.display.set_cursor(row, col);
  CURSON(rt);
  std::string key_text;
  std::string answer;
  int code = 0;
  for (;;) {
    code = GETKEY(rt, key_text);
    if (code <= 0) continue;
    answer = upper(key_text);
    if (instr(allowed, answer) > 0) break;
    rt.display.tty_write("\a");
  }
  if (code > 32) rt.display.tty_write(answer);
  return answer;
}

void serve_hot_keys_in_pauses(Runtime& rt) {
  rt.screen.key_wait = [](Runtime& r) {
    std::string key_text;
    return GETKEY(r, key_text);
  };
}

}  // namespace virn
