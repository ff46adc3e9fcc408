// The fixed row-25 messages and the two pauses that wait on them.
#include "core/numtext.h"
#include "screen/screen.h"

namespace virn {

namespace {

constexpr int kF1 = -59;
constexpr int kF10 = -68;

}  // namespace

int key_code(uint16_t key_word) {
  // As the key wait computes it, in signed 16-bit arithmetic: the low byte
  // when it is a character, else minus the scan code.
  const int k = static_cast<int16_t>(key_word);
  const int high = k / 256;
  const int low = k - high * 256;
  return low > 0 ? low : -high;
}

int screen_key_wait(Runtime& rt) {
  if (rt.screen.key_wait) return rt.screen.key_wait(rt);
  return key_code(rt.wait_key());
}

void PLSWAIT(Runtime& rt) { PRINTAT(rt, 25, 69, rt.screen.wait_attr, " Please Wait"); }

void ANYKEY(Runtime& rt) {
  rt.display.set_cursor(25, 29);
  PRINTAT(rt, 25, 1, rt.screen.notice_attr, pad_right("Press any key to continue...", 80));
  screen_key_wait(rt);
}

int F1ORF10(Runtime& rt) {
  rt.display.set_cursor(25, 51);
  PRINTAT(rt, 25, 1, rt.screen.prompt_attr,
          pad_right("PRESS F1 WHEN READY TO CONTINUE   OR   F10 TO QUIT", 80));
  for (;;) {
    const int code = screen_key_wait(rt);
    if (code == kF1) return 1;
    if (code == kF10) return 10;
  }
}

}  // namespace virn
