// The row-25 messages of the entry conversions (inside lib/dates only).
#pragma once

#include <string_view>

#include "core/numtext.h"
#include "core/runtime.h"
#include "screen/screen.h"

namespace virn::dates_detail {

// Row 25 from column 1 in the message colour; a message longer than the row
// (a long entry quoted in it) is cut at column 80.
inline void show_message(Runtime& rt, std::string_view text) {
  PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Message), left(text, 80));
}

}  // namespace virn::dates_detail
