// The calendar pop-up: a one-month panel from which the user picks the date
// of a date field instead of typing it. The arrows move day by day and month
// by month; Enter or F2 takes the highlighted day, F1 or Esc leaves without
// choosing. The panel covers the screen only while it is open: the whole
// screen goes onto the window stack when it opens and comes back as it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/runtime.h"

namespace virn {

// The panel's size, frame included.
constexpr int kCalendarRows = 10;
constexpr int kCalendarCols = 24;

// CALENDAR.
//   top_row, left_col: where the panel's frame goes; it is kept whole on
//     rows 1-24 and columns 1-80 (top row 1-15, left column 1-57), clear of
//     the help line on row 25.
//   month, day, year: the date to start from, left at the date last shown.
//     A two-digit year goes through the century window; a month outside 1-12
//     runs into the years around it and a day outside the month is taken as
//     the month's nearest day, so Enter always finds a real date to take.
//     The calendar moves through the years the field's date form holds as
//     they are: 1980-2079 for a short date (two digits, read back through
//     the century window), 100-9999 for a long date; the arrows stop at
//     their ends.
//   field_width: 10 asks for a long date (DATE10), anything else a short one
//     (DATESTR).
//   from_today: start at today's date (SystemDate8) and ignore month, day, year.
//   help_line: the text of row 25; an empty one is set to the standard line.
//   result: the chosen date's display text right-aligned in field_width, or
//     empty when the user left without choosing.
void CALENDAR(Runtime& rt, int top_row, int left_col, int16_t& month, int16_t& day, int16_t& year,
              int field_width, bool from_today, std::string& help_line, std::string& result);

// The standard help line of row 25.
std::string calendar_help_line();

// The date a date field holds, read the way the field's conversion reads it
// (DATE10 for field_width 10, else DATESTR, without their messages), so a
// date still in its typed form ('123190') is understood too. False when the
// text is not a valid date; the caller then starts the calendar from today.
bool calendar_field_date(std::string_view field_text, int field_width, bool day_first, int this_year,
                         int16_t& month, int16_t& day, int16_t& year);

}  // namespace virn
