// The three choosers the programs put on top of their own screens: the
// numbered menu, the framed pick list and the question box. All read their
// keys through GETKEY, so the hot keys work inside them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"

namespace virn {

// What the program fills in before MENU. MENU leaves the column it chose in
// MenuCol; set it to 0 again to have other captions centred anew.
struct MenuState {
  int MenuRow = 1;                     // screen row of item 1
  int MenuCol = 0;                     // column of the labels; 0 = centre the menu
  int MenuCount = 0;                   // number of items, at most 10
  std::vector<std::string> MenuItems;  // captions of items 1..MenuCount
};

// The numbered menu. selection: on entry the item to highlight first (outside
// 1..MenuCount means 1); on return the item chosen, 1..MenuCount - 1, or 0 for
// the last item (the way out). Draws no frame and saves nothing.
void MENU(Runtime& rt, MenuState& menu, int& selection);

// The framed pick list over items 1..count (items[0] is line 1) at (top, left),
// width columns wide. Shown lines are padded with blanks in place; a line of
// width blanks is a separator the highlight skips. result: the chosen line,
// or -1 for Esc. The frame and the lines stay on the screen.
void MEMWIND2(Runtime& rt, std::vector<std::string>& items, int top, int left, int count,
              int width, int frame_attr, int& result);

// ASK's codes as the programs use them.
namespace ask {
constexpr int kLine2Message = 0;  // emphasis: line 2 in the message colour
constexpr int kAllList = 3;       // emphasis: every line in the list colour
constexpr int kSilent = 0;        // sound: none
constexpr int kLowTone = 3;       // sound: one low tone as the box opens
constexpr int kAnyKey = 0;        // close: with emphasis 0, any key closes (hint shown)
constexpr int kAnswerKeys = 3;    // close: only an answer key or F10 closes
constexpr char kNoCharacter = '\xFF';  // the answer for a key without a character
}  // namespace ask

// The question box on rows 19-23: message lines split at "~" (end of line 1)
// and "^" (end of line 2), centred; waits for a key of answer_keys, F10, or,
// with the hint, any key. answer: the upper-cased key text, CHR$(255) for a
// key without a character.
void ASK(Runtime& rt, int emphasis, std::string_view message, int sound,
         std::string_view answer_keys, int close, std::string& answer);

}  // namespace virn
