// The numbered menu (LOGMEND), the framed pick list and the question box
// (SAVEREST).
#include "input/menu.h"

#include <algorithm>

#include "core/numtext.h"
#include "input/keys.h"
#include "screen/screen.h"

namespace virn {

namespace {

// Row 25 while a menu waits; 24 and 25 are the up and down arrows.
const std::string kMenuHelp = std::string("  Move Cursor with (") + '\x18' + ' ' + '\x19' +
                              ") or press a number and then ENTER, OR  Press an F key.  ";

// The question box's low tone: 100 Hz for 5 clock ticks of 1/18.2 s.
constexpr int kLowToneHz = 100;
// Five ticks are 5 / 18.2 = 0.2747 s, taken here as 275 whole milliseconds.
constexpr int kLowToneMs = 275;

// The box spans columns (80 - W) div 2 - 3 to that + W + 7, so a line of more
// than 72 characters would put it past the screen's edges.
constexpr std::size_t kAskLineMax = 72;

// i counts from 1. MenuCount may exceed the captions supplied: an index outside the list gives an
// empty caption, so that row shows only its number.
std::string menu_caption(const MenuState& m, int i) {
  return i >= 1 && i <= static_cast<int>(m.MenuItems.size()) ? m.MenuItems[i - 1] : std::string();
}

}  // namespace

// Digits and arrows only move the bar; Enter, F10 or a function key below the item count ends the
// menu. The last item is the exit choice: it is labelled (0) and comes back as selection 0, the
// others as their own number.
void MENU(Runtime& rt, MenuState& m, int& selection) {
  CURSOFF(rt);
  const auto& set = rt.settings;
  PRINTAT(rt, 25, 1, set.colour(Colour::Window), kMenuHelp);

  const int n = m.MenuCount;
  if (n < 1) {
    selection = 0;
    CURSON(rt);
    return;
  }
  std::size_t width = 0;
  for (int i = 1; i <= n; ++i) width = std::max(width, menu_caption(m, i).size());
  // MenuCol 0 asks for centring. With a widest caption of 20 the column is 38 - 10 = 28, and the
  // four-character label makes the rows span 28 to 51. The result is stored in m, so a later call
  // with the same state keeps this column even if its captions differ.
  if (m.MenuCol == 0) m.MenuCol = static_cast<int>(round_to_long(38 - static_cast<double>(width) / 2));

  auto show = [&](int i, Colour role) {
    const std::string label = i == n ? "(0) " : "(" + std::to_string(i) + ") ";
    PRINTAT(rt, m.MenuRow + i - 1, m.MenuCol, set.colour(role),
            label + pad_right(menu_caption(m, i), static_cast<long>(width)));
  };
  for (int i = 1; i <= n; ++i) show(i, Colour::Menu);

  // A selection out of range starts on item 1. That includes the 0 left by an earlier exit choice.
  int s = selection < 1 || selection > n ? 1 : selection;
  bool final = false;
  for (;;) {
    // The bar is painted before final is tested, so an item chosen by a function key is still
    // shown highlighted when the menu returns.
    show(s, Colour::MenuBar);
    if (final) break;
    int next = s;
    for (;;) {
      std::string key_text;
      const int code = GETKEY(rt, key_text);
      if (code == keycode::kEnter) {
        final = true;
        break;
      }
      if (code > 0) {
        // The last item answers to 0, not to its position: with n = 5 the keys 1 to 4 move the bar
        // and 5 beeps.
        if (code >= '1' && code <= '9' && code - '0' <= n - 1) {
          next = code - '0';
          break;
        }
        if (code == '0') {
          next = n;
          break;
        }
        BEEP(rt);
        continue;
      }
      // 0: the DOS command window was used and closed; nothing was chosen.
      if (code == 0) continue;
      if (code == keycode::kF10) {
        next = n;
        final = true;
        break;
      }
      if (code <= keycode::kF1 && code >= keycode::kF9) {
        // Function key codes run downwards from -59, so F3 gives -59 + 61 + 1 = 3.
        const int number = keycode::kF1 - code + 1;
        if (number < n) {
          next = number;
          final = true;
          break;
        }
        BEEP(rt);
        continue;
      }
      if (code == keycode::kUp) {
        next = s == 1 ? n : s - 1;
      } else if (code == keycode::kDown) {
        next = s == n ? 1 : s + 1;
      } else if (code == keycode::kHome) {
        next = 1;
      } else if (code == keycode::kEnd) {
        next = n;
      } else {
        BEEP(rt);
        continue;
      }
      break;
    }
    if (next != s) {
      show(s, Colour::Menu);
      s = next;
    }
  }
  if (s == n) s = 0;
  CURSON(rt);
  selection = s;
}

// result is the chosen line counted from 1, or -1 for Esc or an empty list. items is changed in
// place: it is extended to count entries and short lines are padded to width.
void MEMWIND2(Runtime& rt, std::vector<std::string>& items, int top, int left, int count,
              int width, int frame_attr, int& result) {
  CURSOFF(rt);
  if (count < 1 || width < 1) {
    // Nothing to choose from: the same answer as leaving with Esc.
    result = -1;
    CURSON(rt);
    return;
  }
  if (static_cast<int>(items.size()) < count) items.resize(static_cast<std::size_t>(count));
  const auto& set = rt.settings;
  const std::string separator = spaces(width);
  BOXSNGL(rt, top, left, top + count + 1, left + width + 1, frame_attr);

  int h = top + 1;
  for (;;) {
    for (int i = 1; i <= count; ++i) {
      std::string& item = items[static_cast<std::size_t>(i - 1)];
      // Padding must come before the separator test below, which compares whole strings: an empty
      // item becomes width blanks and so counts as a separator.
      if (static_cast<int>(item.size()) < width) item = pad_right(item, width);
      // A longer line is kept whole in the list but shown only as far as
      // the frame, which it would otherwise overwrite.
      PRINTAT(rt, top + i, left + 1,
              set.colour(top + i == h ? Colour::ListCursor : Colour::List), ::virn::left(item, width));
    }
    std::string key_text;
    const int code = GETKEY(rt, key_text);
    int step = 1;  // the direction blank lines are skipped in
    if (code == keycode::kHome) {
      h = top + 1;
    } else if (code == keycode::kUp) {
      h -= 1;
      step = -1;
    } else if (code == keycode::kEnd) {
      h = top + count;
      step = -1;
    } else if (code == keycode::kDown) {
      h += 1;
    } else if (code == keycode::kEnter) {
      result = h - top;
      break;
    } else if (code == keycode::kEsc) {
      result = -1;
      break;
    } else {
      // Any other key, and the 0 after the DOS command window, repaints the list with the bar
      // where it was.
      continue;
    }
    // The wrap comes before the index, so h stays within the list. The skipped limit ends the
    // search when all lines are blank: after count steps h is back where the search began.
    for (int skipped = 0;;) {
      if (h < top + 1) h = top + count;
      if (h > top + count) h = top + 1;
      if (items[static_cast<std::size_t>(h - top - 1)] != separator || skipped >= count) break;
      h += step;
      ++skipped;
    }
  }
  CURSON(rt);
}

// The message holds up to three lines, split as "first~middle^last"; without marks it all goes on
// the middle line. answer receives the accepted key in upper case.
void ASK(Runtime& rt, int emphasis, std::string_view message, int sound,
         std::string_view answer_keys, int close, std::string& answer) {
  CURSOFF(rt);
  const long p1 = instr(message, "~");
  const long p2 = instr(message, "^");
  std::string lines[3];
  if (p1 > 0) lines[0] = left(message, p1 - 1);
  // For "A~B^C" p1 is 2 and p2 is 4, giving A, B and C. For "B^C" p1 is 0, so the middle line
  // starts at character 1 and the first stays empty.
  if (p1 < p2) {
    lines[1] = mid(message, p1 + 1, p2 - p1 - 1);
    lines[2] = mid(message, p2 + 1);
  } else {
    lines[1] = p1 > 0 ? mid(message, p1 + 1) : std::string(message);
  }
  for (auto& line : lines) line = trim(line);
  lines[1] = " " + lines[1] + " ";
  std::size_t width = 40;
  for (auto& line : lines) {
    if (line.size() > kAskLineMax) line.resize(kAskLineMax);
    width = std::max(width, line.size());
  }

  const auto& set = rt.settings;
  const uint8_t list = set.colour(Colour::List);
  // The minimum width of 40 gives columns 17 to 64; the maximum of 72 gives 1 to 80, the full
  // screen.
  const int box_left = (80 - static_cast<int>(width)) / 2 - 3;
  DRAWBOX(rt, 4, 1, list, 19, box_left, 23, box_left + static_cast<int>(width) + 7, 2, 0, 0, "");
  for (int i = 0; i < 3; ++i) {
    const bool emphasised = i == 1 && emphasis != ask::kAllList;
    PRINTAT(rt, 20 + i, 41 - static_cast<int>(lines[i].size() / 2),
            emphasised ? set.colour(Colour::Message) : list, lines[i]);
  }
  const bool any_key = emphasis == ask::kLine2Message && close == ask::kAnyKey;
  if (any_key)
    PRINTAT(rt, 23, 31, set.colour(Colour::Question) == 0x06 ? 0x15 : list, "(any key to continue)");
  if (sound == ask::kLowTone) rt.speaker.tone(kLowToneHz, kLowToneMs);

  for (;;) {
    std::string key_text;
    const int code = GETKEY(rt, key_text);
    // Extended keys carry no text, so a placeholder keeps answer from being empty. F10 is accepted
    // whatever answer_keys holds, and the caller then receives that placeholder.
    answer = key_text.empty() ? std::string(1, ask::kNoCharacter) : upper(key_text);
    if (instr(answer_keys, answer) > 0 || any_key || code == keycode::kF10) break;
    BEEP(rt);
  }
  WINREST(rt);
}

}  // namespace virn
