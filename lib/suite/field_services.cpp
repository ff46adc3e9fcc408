/*
 * Passes the field editor's virtual calls on to the library's free routines, adapting argument and
 * result types on the way. The conversions collect a 16-bit status and return it as int, while
 * values and display texts go back through the caller's references. No state is kept between
 * calls; what the routines share is reached through the Runtime handed in.
 */
#include "suite/field_services.h"

#include <cstdint>

#include "core/numtext.h"
#include "dates/calendar.h"
#include "dates/date_forms.h"
#include "dates/times.h"
#include "help/help.h"
#include "tables/code_fields.h"
#include "tables/code_pick.h"
#include "tables/money.h"

namespace virn {

// The status starts at 0, so that is the result if DATESTR leaves it alone. The caller must look
// at the returned status as well as at value and display.
int StandardFieldServices::short_date(Runtime& rt, const std::string& text, float& value,
                                      std::string& display) {
  int16_t status = 0;
  DATESTR(rt, text, value, display, status);
  return status;
}

int StandardFieldServices::long_date(Runtime& rt, const std::string& text, double& value,
                                     std::string& display) {
  int16_t status = 0;
  DATE10(rt, text, value, display, status);
  return status;
}

int StandardFieldServices::month_year(Runtime& rt, const std::string& text, float& value,
                                      std::string& display) {
  int16_t status = 0;
  MMYYSTR(rt, text, value, display, status);
  return status;
}

int StandardFieldServices::time_of_day(Runtime& rt, const std::string& text, float& value,
                                       std::string& display) {
  int16_t status = 0;
  TIMESTR(rt, text, value, display, status);
  return status;
}

// ADDTIME gets the caller's own text, not a copy, so the text may differ afterwards. The Runtime
// is not needed here.
int StandardFieldServices::duration(Runtime& /*rt*/, std::string& text, double& value,
                                    std::string& display) {
  int16_t status = 0;
  ADDTIME(text, value, display, status);
  return status;
}

int StandardFieldServices::long_duration(Runtime& /*rt*/, const std::string& text, long& minutes,
                                         double& value, std::string& display) {
  int16_t status = 0;
  // The routine works on a 32-bit count, so minutes goes in and out through a local copy. A count
  // outside the 32-bit range would not survive the cast.
  int32_t m = static_cast<int32_t>(minutes);
  ADDLTIME(text, m, value, display, status);
  minutes = m;
  return status;
}

int StandardFieldServices::money(Runtime& rt, std::string& text, float& value) {
  // The width is the length of the text as typed, taken before DOLIN receives the text by
  // reference.
  int width = static_cast<int>(text.size());
  return DOLIN(rt, text, value, width);
}

bool StandardFieldServices::code_slot(Runtime& rt, int slot, CodeSlot& info) {
  return code_slot_info(rt, slot, info);
}

bool StandardFieldServices::code_lookup(Runtime& rt, int slot, int mode, const std::string& code,
                                        std::vector<std::string>& echo) {
  return code_field_lookup(rt, slot, mode, code, echo);
}

std::string StandardFieldServices::calendar(Runtime& rt, int top_row, int left_col, int field_width,
                                            bool from_today, const std::string& field_text) {
  // With from_today set, the || skips the parse and the three numbers stay 0. Otherwise
  // calendar_field_date both tests the text and fills them in, so the call cannot be dropped as a
  // mere check.
  int16_t month = 0, day = 0, year = 0;
  // A field whose text is no valid date starts the calendar at today.
  bool today = from_today || !calendar_field_date(field_text, field_width, date_day_first(rt.settings),
                                                  rt.clock.now().year, month, day, year);
  std::string help_line;
  std::string result;
  CALENDAR(rt, top_row, left_col, month, day, year, field_width, today, help_line, result);
  return result;
}

bool StandardFieldServices::code_pick(Runtime& rt, int slot, std::string& code) {
  return code_field_pick(rt, slot, code);
}

void StandardFieldServices::help_screen(Runtime& rt, const std::string& name) { HELPSHOW(rt, name); }

}  // namespace virn
