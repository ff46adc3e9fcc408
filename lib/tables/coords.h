// Coordinate texts of the airport table: latitude and longitude kept as
// 8-character texts, the hemisphere letter and then degrees and minutes run
// together with tenths of a minute, right-justified in 7 characters
// ("N 3950.1" is 39 deg 50.1 min north, "W12030.0" 120 deg 30.0 min west).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"

namespace virn {

// LATFIX: a typed latitude checked and put in its stored form. The text
// starts with "N" or "S" (an all-blank text has no letter and comes out as
// an error); the number after it may be typed with or without its point
// ('N39501' and 'N3950' are "N 3950.1" and "N 3950.0"). error is -1 when the
// text is not a valid latitude (then out may hold the form it was read as),
// else 0. The number is digits with at most one point and one tenths digit,
// and runs from 1 to 9999 (0 deg 0.1 min to 99 deg 99.9 min; minutes are not
// limited to 60).
void LATFIX(std::string_view typed, std::string& out, int& error);

// LONFIX: the same for a longitude, "E" or "W", the split after five digits
// ('W120301' is "W12030.1"), from 1 to 18999.
void LONFIX(std::string_view typed, std::string& out, int& error);

// COORDVAL: signed decimal degrees of a stored coordinate; "S" and "E" are
// negative. The text is rewritten as letter, degrees (two digits, three from
// 100), two-digit minutes, "." and the tenths ("N3950.1"). A text without a
// hemisphere letter gives 0 and stays as it is.
void COORDVAL(std::string& text, float& value);

// The airports' positions by entry number, as decimal degrees, for the other
// programs of the suite. Entry numbers start at 1; the arrays grow to hold
// the largest entry stored.
struct AirportPositions {
  std::vector<float> latitude;   // [entry]; [0] unused
  std::vector<float> longitude;  // [entry]; [0] unused
};

// APTCOORD on the texts of an airport record's latitude (field 3) and
// longitude (field 4): converts copies with COORDVAL and stores the values
// as the given entry. An entry outside 1-32767 stores nothing.
void APTCOORD(AirportPositions& positions, int entry, std::string_view latitude_text,
              std::string_view longitude_text);
// The same on the current record of the airport table open in the slot.
void APTCOORD(Runtime& rt, AirportPositions& positions, int entry, int slot);

}  // namespace virn
