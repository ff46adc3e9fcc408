// State of the screen services: adapter kind, library message attributes,
// window stack, saved row and saved screen.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace virn {

struct ScreenState {
  // Library message attributes (SCHEME); before the first SCHEME call the
  // prompt and notice attributes are 0Eh and the wait attribute 00h.
  uint8_t wait_attr = 0x00;
  uint8_t prompt_attr = 0x0E;
  uint8_t notice_attr = 0x0E;
};

}  // namespace virn
