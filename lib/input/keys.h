// The key wait and its hot keys, the no-wait key test and the one-key prompt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/runtime.h"

namespace virn {

// Key codes the system's modules test: the character for ordinary keys,
// minus the scan code for extended keys.
namespace keycode {
constexpr int kBackspace = 8, kTab = 9, kEnter = 13, kEsc = 27, kShiftTab = -15;
constexpr int kF1 = -59, kF2 = -60, kF3 = -61, kF4 = -62, kF5 = -63, kF6 = -64, kF7 = -65,
              kF8 = -66, kF9 = -67, kF10 = -68;
constexpr int kAltD = -32, kAltB = -48, kAltS = -31;
constexpr int kHome = -71, kUp = -72, kPgUp = -73, kLeft = -75, kRight = -77, kEnd = -79,
              kDown = -80, kPgDn = -81, kIns = -82, kDel = -83;
constexpr int kAltF1 = -104, kAltF10 = -113, kCtrlHome = -119;
}  // namespace keycode

// Waits for a key, serving the hot keys (Alt-S DOS command window, Alt-F1..F10
// to the program's hook, Ctrl-Home system information), and returns its code;
// key_text receives the typed character (empty for extended keys and Alt-S).
int GETKEY(Runtime& rt, std::string& key_text);

// 0 when no key waits; otherwise removes the key and returns its BIOS key word.
// Serves no hot keys.
uint16_t KEYPEEK(Runtime& rt);

// One-key answer prompt at (row, col): returns the upper-cased key once it is
// one of allowed; echoes it when its code is above 32.
std::string INCHAR(Runtime& rt, int row, int col, std::string_view allowed);

// The Alt-S DOS command window (built on the field editor).
void dos_command_window(Runtime& rt);

// The Ctrl-Home system information window.
void system_info_window(Runtime& rt);

// Routes the screen services' own pauses (ANYKEY, F1ORF10) through GETKEY so
// that the hot keys work there too. Start-up calls it once per runtime.
void serve_hot_keys_in_pauses(Runtime& rt);

}  // namespace virn
