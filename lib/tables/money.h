// Money texts: amounts typed into money fields and amounts written in a
// width, with the installation's decimal point character (DecimalPoint) and
// number of decimals (MoneyDecimals, -5 to 5; a negative number means that
// amounts are normally shown without decimals, though a caller may force
// them).
#pragma once

#include <string>
#include <string_view>

#include "core/runtime.h"

namespace virn {

// DOLIN: a typed amount made whole. width becomes the text's length; the
// text is trimmed and, with MoneyDecimals d > 0, completed to d decimals:
// digits typed without a decimal point count in the smallest unit ('12345'
// is 123.45, '5' is .05), a shorter decimal part is filled with zeros and a
// longer one cut (no rounding). value is the amount; the text comes back
// right-aligned in width.
//   Returns 0, or -1 when the text is not an amount (an optional leading
//   "-", then digits and at most one decimal point, with at least one digit;
//   a blank text is the amount 0) or when the completed amount would not fit
//   in width: the text and value are then left as they were, so no digit of
//   the amount is ever lost.
int DOLIN(const SharedSettings& settings, std::string& text, float& value, int& width);

// The same for an entry: an amount it refuses shows "INVALID AMOUNT = "
// with the trimmed text on row 25 in the message colour, with a beep.
int DOLIN(Runtime& rt, std::string& text, float& value, int& width);

// DOLDEC: the amount as money text of width |w| characters, right-aligned,
// and value rounded to what the text shows.
//   Decimals: MoneyDecimals when it is above 0; with a negative w and
//   MoneyDecimals other than 0, |MoneyDecimals| decimals are forced; else
//   none, and then no decimal point. The last decimal is rounded (half to
//   even, as the runtime rounds) from the amount, carried into the whole
//   part when it reaches the next whole unit; without decimals the amount is
//   rounded to whole units.
//   Blanks and value 0: an amount below 0.01 (negative amounts included), an
//   amount that is not a number, and an amount too large for the width. The
//   upper limit is 10^(|w| - d - 1) with d decimals, 10^|w| without a point,
//   less half a unit of the last place shown: an amount from there up would
//   round to a text one character wider than the width. The whole part has
//   at least one digit ("0.50"), so a width of d + 1 or less shows nothing.
//   So every amount whose text fits is shown and every larger one gives
//   blanks.
void DOLDEC(const SharedSettings& settings, float& value, std::string& text, int& w);
inline void DOLDEC(Runtime& rt, float& value, std::string& text, int& w) {
  DOLDEC(rt.settings, value, text, w);
}
// The same into the |w| bytes at `text`, without a string: the value it
// leaves is what money_value reads from those bytes.
void DOLDEC(const SharedSettings& settings, float& value, char* text, int& w);

// The value DOLDEC leaves for an amount in width w, without its text; false
// when the text would be blanks (the value is then 0).
bool money_rounded(const SharedSettings& settings, float value, int w, float& rounded);

// The amount a money text shows, read as DOLDEC reads its own text back: the
// installation's decimal point is the point ("12,34" is 12.34 where the
// point is ","); blanks are 0.
float money_value(const SharedSettings& settings, std::string_view text);

}  // namespace virn
