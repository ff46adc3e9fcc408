// The speaker. The original programmed the timer's speaker channel and then
// busy-waited duration x 2801 empty LOOP turns; at 17 clocks a turn on the
// 4.77 MHz PC that is 10 ms per duration unit, which is the fixed time given
// here (kToneUnitMs), so BEEP sounds for 160 ms.
#include <algorithm>

#include "screen/screen.h"

namespace virn {

void TONE(Runtime& rt, int frequency, int duration) {
  // A frequency of 0 has no timer divisor (the original divided by it); the
  // speaker stays off.
  if (frequency <= 0) return;
  rt.speaker.tone(frequency, std::max(duration, 0) * kToneUnitMs);
}

void BEEP(Runtime& rt) { TONE(rt, 880, 16); }

}  // namespace virn
