#include "dates/calendar.h"

#include <algorithm>
#include <cmath>

#include "core/numtext.h"
#include "dates/date_forms.h"
#include "dates/day_numbers.h"
#include "input/keys.h"
#include "screen/screen.h"

namespace virn {

namespace {

// The years the calendar moves through: the ones the field's date form
// holds as they are. A short date keeps two digits, read back through the
// century window; below 100 the day numbers and the long date read a year as
// two digits too, and above 9999 no date field holds it.
struct YearRange {
  int first, last;
};
YearRange years_of(int field_width) {
  if (field_width == 10) return {100, 9999};
  return {full_year(kCenturyWindowStart), full_year(kCenturyWindowStart - 1)};
}

constexpr char kUpArrow = 24, kDownArrow = 25, kRightArrow = 26, kLeftArrow = 27;

struct Shown {
  int month = 1, day = 1, year = 2000;
};

// A month outside 1-12 runs into the years before or after; the year (a
// full one) stays inside the calendar's years and the day inside the month.
Shown normalised(int month, int day, int year, const YearRange& years) {
  Shown s;
  while (month < 1) {
    month += 12;
    --year;
  }
  while (month > 12) {
    month -= 12;
    ++year;
  }
  if (year < years.first) {
    year = years.first;
    month = 1;
    day = 1;
  } else if (year > years.last) {
    year = years.last;
    month = 12;
    day = 31;
  }
  s.month = month;
  s.year = year;
  s.day = std::clamp(day, 1, days_in_month(month, year));
  return s;
}

double day_number(const Shown& s) {
  double j = 0;
  DAT2JUL(static_cast<int16_t>(s.month), static_cast<int16_t>(s.day), static_cast<int16_t>(s.year), j);
  return j;
}

void draw_panel(Runtime& rt, int top, int left_col, const Shown& s) {
  const int text = rt.settings.colour(Colour::Text);
  const int alert = rt.settings.colour(Colour::Alert);
  BOXDBL(rt, top, left_col, top + kCalendarRows - 1, left_col + kCalendarCols - 1, text);

  std::string name;
  MONSTR(static_cast<int16_t>(s.month), name);
  // The year's number text and a blank take columns 16-21 of the 22.
  PRINTAT(rt, top + 1, left_col + 1, text,
          pad_right(" " + name, 15) + pad_left(str_int(s.year) + " ", 6) + " ");
  PRINTAT(rt, top + 2, left_col + 1, text, "-SU-MO-TU-WE-TH-FR-SA-");
  for (int r = top + 3; r <= top + 8; ++r) PRINTAT(rt, r, left_col + 1, text, spaces(22));

  const Shown first{s.month, 1, s.year};
  int16_t weekday = 0;
  std::string weekday_name;
  DOW(day_number(first), weekday, weekday_name);
  const int days = days_in_month(s.month, s.year);
  for (int d = 1; d <= days; ++d) {
    const int cell = d + weekday - 1;
    PRINTAT(rt, top + 3 + cell / 7, left_col + 1 + 3 * (cell % 7), d == s.day ? alert : text,
            pad_left(str_int(d), 3) + " ");
  }
}

// The chosen day in the field's date form; empty when the conversion refuses
// it (it has then said so on row 25).
std::string chosen_text(Runtime& rt, const Shown& s, int field_width) {
  const std::string m = trim(str_int(s.month));
  const std::string d = trim(str_int(s.day));
  const std::string y = trim(str_int(s.year));
  const std::string typed = date_day_first(rt.settings) ? d + "/" + m + "/" + y : m + "/" + d + "/" + y;
  std::string display;
  int16_t status = 0;
  if (field_width == 10) {
    double value = 0;
    DATE10(rt, typed, value, display, status);
  } else {
    float value = 0;
    DATESTR(rt, typed, value, display, status);
  }
  if (status == -1 || display.empty()) return {};
  // A field narrower than the date gets the whole date, never a cut one.
  return static_cast<long>(display.size()) < field_width ? pad_left(display, field_width) : display;
}

}  // namespace

std::string calendar_help_line() {
  return std::string("F1=END HELP F2/ENTER=SELECT ") + kUpArrow + "=PREV MONTH " + kDownArrow +
         "=NEXT MONTH " + kLeftArrow + "=PREV DAY " + kRightArrow + "=NEXT DAY";
}

void CALENDAR(Runtime& rt, int top_row, int left_col, int16_t& month, int16_t& day, int16_t& year,
              int field_width, bool from_today, std::string& help_line, std::string& result) {
  result.clear();
  // The panel stays whole on rows 1-24 and columns 1-80: row 25 carries the
  // help line.
  const int top = std::clamp(top_row, 1, 24 - kCalendarRows + 1);
  const int left = std::clamp(left_col, 1, 80 - kCalendarCols + 1);

  const YearRange years = years_of(field_width);
  Shown s;
  if (from_today) {
    int16_t m = 0, d = 0, y = 0;
    if (!rt.today.SystemDate8.empty()) {
      STR2DAT(rt.today.SystemDate8, date_day_first(rt.settings), m, d, y);
    } else {  // start-up has not filled today's values: the clock has them
      const DateTime now = rt.clock.now();
      m = static_cast<int16_t>(now.month);
      d = static_cast<int16_t>(now.day);
      y = static_cast<int16_t>(now.year);
    }
    s = normalised(m, d, y, years);
  } else {
    s = normalised(month, day, full_year(year), years);
  }

  WINSAVE(rt, 1, 1, 25, 80);
  for (bool done = false; !done;) {
    draw_panel(rt, top, left, s);
    const double j = day_number(s);
    if (help_line.empty()) help_line = calendar_help_line();
    PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Window), pad_right(help_line, 80));

    std::string key_text;
    const int code = GETKEY(rt, key_text);
    switch (code) {
      case keycode::kUp:
        s = normalised(s.month - 1, 1, s.year, years);
        break;
      case keycode::kDown:
        s = normalised(s.month + 1, 1, s.year, years);
        break;
      case keycode::kLeft:
      case keycode::kRight: {
        int16_t m = 0, d = 0, y = 0;
        JUL2DAT(code == keycode::kLeft ? j - 1 : j + 1, m, d, y);
        s = normalised(m, d, y, years);
        break;
      }
      case keycode::kEnter:
      case keycode::kF2:
        result = chosen_text(rt, s, field_width);
        done = true;
        break;
      case keycode::kF1:
      case keycode::kEsc:
        done = true;
        break;
      default:  // any other key shows the panel again
        break;
    }
  }
  WINREST(rt);

  month = static_cast<int16_t>(s.month);
  day = static_cast<int16_t>(s.day);
  year = static_cast<int16_t>(s.year);
}

bool calendar_field_date(std::string_view field_text, int field_width, bool day_first, int this_year,
                         int16_t& month, int16_t& day, int16_t& year) {
  const DateReading r = field_width == 10 ? read_long_date(field_text, day_first, this_year)
                                          : read_short_date(field_text, day_first, this_year);
  if (r.status == -1 || trim(field_text).empty()) return false;
  const long long v = std::llround(r.value);
  const int y = static_cast<int>(field_width == 10 ? v / 10000 : full_year(static_cast<int>(v / 10000)));
  month = static_cast<int16_t>(v / 100 % 100);
  day = static_cast<int16_t>(v % 100);
  year = static_cast<int16_t>(y);
  return true;
}

}  // namespace virn
