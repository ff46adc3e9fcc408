// Times of day and durations: time text ' 9:05' with hours as a single real,
// duration texts with hours as a double real (and whole minutes for long
// durations).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/runtime.h"

namespace virn {

// What TIMESTR made of a text, without the message line.
struct TimeReading {
  enum class Fault { None, BadCharacter, OutOfRange };
  float value = 0;
  std::string display;
  int16_t status = 0;  // -1 when invalid, else 1 when a separator was read
  Fault fault = Fault::None;
};
TimeReading read_time(std::string_view text);

// Time of day entry: 12- or 24-hour, with or without a separator, or decimal
// hours. An invalid entry shows its message on row 25 and sets status -1;
// value and display are then left as they were.
void TIMESTR(Runtime& rt, std::string_view text, float& value, std::string& display, int16_t& status);

// Hours as the time text: the value is first brought to 0 or above by whole
// days and rounded to the minute. There is no upper limit (25.5 is '25:30');
// hours of three digits and more show their last two. A value that is not
// finite is left as it was, and so is the display.
void TIMEDEC(float& value, std::string& display);

// Duration entry. The display is as wide as the text passed (at least 4); the
// text comes back trimmed and completed ('1:5' becomes '1:05'). A negative
// entry gives status -1 and changes nothing else; nothing is shown.
void ADDTIME(std::string& text, double& value, std::string& display, int16_t& status);

// Long duration entry: whole hours and minutes, minutes of 60 or more kept as
// typed ('1:75' is 135 minutes, shown ' 1:75'); the display is as wide as the
// text, at least 5. A negative entry, or hours beyond a 32-bit count of
// minutes, gives status -1 with minutes and value 0 and an empty display.
void ADDLTIME(std::string_view text, int32_t& minutes, double& value, std::string& display,
              int16_t& status);

}  // namespace virn
