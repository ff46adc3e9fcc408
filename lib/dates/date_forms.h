// Date entry and display forms: short date text MM/DD/YY with its value
// YYMMDD, long date text MM/DD/YYYY with YYYYMMDD, month-year text MM/YY with
// YYMM, the parts of a stored short date text, and today's date values.
// Day-first style (DateStyle "E") puts the day in the first two columns of the
// texts; the values are always year, month, day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/runtime.h"

namespace virn {

// Day-first style: DateStyle "E", or "EURO" among the words of the command tail.
bool date_day_first(const SharedSettings& settings);

// The operating system's date text MM-DD-YYYY.
std::string system_date_text(const DateTime& now);

// What an entry conversion made of a text. status -1: invalid; any other value
// is the number of digit groups a separator closed. value and display hold
// what was read even when the date is invalid, so the user sees how the entry
// was understood.
struct DateReading {
  double value = 0;
  std::string display;
  int16_t status = 0;
};

// The conversions without the message line. this_year is the four-digit year
// of the system date, which completes an entry typed without a year.
DateReading read_short_date(std::string_view text, bool day_first, int this_year);
DateReading read_long_date(std::string_view text, bool day_first, int this_year);
DateReading read_month_year(std::string_view text);

// How DATESTR treats an empty or all-blank text. The library's own callers
// leave a blank field alone; LOGMEND treats it as an entry like any other, so
// it is reported invalid.
enum class BlankDate { LeaveAsIs, Invalid };

// Short date entry. An invalid date shows its message on row 25 (with a beep)
// and sets status -1. With BlankDate::LeaveAsIs a blank text returns at once
// and changes nothing.
void DATESTR(Runtime& rt, std::string_view text, float& value, std::string& display, int16_t& status,
             BlankDate blank = BlankDate::LeaveAsIs);

// Long date entry (four-digit year); a blank text changes nothing. An invalid
// date shows its message on row 25 (no beep) and sets status -1.
void DATE10(Runtime& rt, std::string_view text, double& value, std::string& display, int16_t& status);

// Month-year entry; a blank text is invalid. An invalid month shows its
// message on row 25 (with a beep) and sets status -1.
void MMYYSTR(Runtime& rt, std::string_view text, float& value, std::string& display, int16_t& status);

// Month, day and full year of a stored short date text (or the SystemDate8
// form); the date is not checked.
void STR2DAT(std::string_view text, bool day_first, int16_t& month, int16_t& day, int16_t& year);

// Fills the shared today values (rt.today) from the clock and gives today's
// short date text and value and the time of day's text and value.
void TODAY(Runtime& rt, std::string& date_display, float& date_value, std::string& time_display,
           float& time_value);
// The same, when only the shared values are wanted (start-up).
void TODAY(Runtime& rt);

}  // namespace virn
