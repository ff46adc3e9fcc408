// Cursor shapes. The normal shape depends on the adapter: the colour card's
// character cell has 8 scan lines (cursor from line 6), the monochrome card's 14
// (cursor from line 12).
#include "screen/cells.h"
#include "screen/screen.h"

namespace virn {

using namespace screen_detail;

void CURSOFF(Runtime& rt) { rt.display.set_cursor_shape(14, 0); }

void CURSON(Runtime& rt) {
  const uint8_t start = adapter(rt) == VideoAdapter::kColour ? 6 : 12;
  rt.display.set_cursor_shape(start, static_cast<uint8_t>(start + 1));
}

void CURSHAPE(Runtime& rt, int start, int end) {
  rt.display.set_cursor_shape(static_cast<uint8_t>(start), static_cast<uint8_t>(end));
}

}  // namespace virn
