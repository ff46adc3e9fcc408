// Start-up configuration: COMPANY, NETPRINT.SYS and the command-line words
// fill the shared settings; the colour set is chosen; the sign-on hand-off
// is checked.
#pragma once

#include <array>
#include <cstdint>

#include "core/runtime.h"

namespace virn {

// The two colour sets, role 0 to 16.
extern const std::array<uint8_t, kColourRoles> kMonoColours;
extern const std::array<uint8_t, kColourRoles> kColourColours;

void MONOSET(Runtime& rt);
void COLORSET(Runtime& rt);

// Runs once at start-up (and again when a program restarts its start-up; a
// printer device chosen before is kept).
void SETCOLOR(Runtime& rt);

// The start values each program gives the shared start-up.
struct StartValues {
  int user_level = 0;       // SAVEREST and LOGMEND: 1 (signed on already)
  int popup_buffer = 4000;  // the largest pop-up save area in bytes
};

// The shared start-up of every program: the user level preset, SETCOLOR,
// then the pop-up window buffer (DRAWBOX action 0).
void program_startup(Runtime& rt, const StartValues& start);

}  // namespace virn
