#include "logmend/leg_checks.h"

#include "core/numtext.h"
#include "dates/times.h"
#include "logmend/formats.h"
#include "screen/screen.h"

namespace virn::logmend {

namespace {

Field in_slot(Field slot, Field f) { return {slot.offset + f.offset, f.width}; }

// The hours TIMESTR reads from the time written as its integer (830 is
// "830", 8:30); false when the time is not entered or TIMESTR refuses it.
bool time_hours(Runtime& rt, int16_t value, float& hours) {
  if (value < 0 || value == kTwoBlanks) return false;
  float read = 0;
  std::string display;
  int16_t status = 0;
  TIMESTR(rt, std::to_string(value), read, display, status);
  if (status == -1) return false;
  hours = read;
  return true;
}

// The duty time of one crew slot: the first two and the last two
// characters of TIMEDEC's text of end - start (8:45 gives 845, a duty over
// midnight its length plus a day: 2200 to 0130 gives 330).
int duty_time(Runtime& rt, std::string_view header, Field slot) {
  float start = 0;
  float end = 0;
  if (!time_hours(rt, field_int(header, in_slot(slot, logsheet::kDutyStart)), start)) return 0;
  if (!time_hours(rt, field_int(header, in_slot(slot, logsheet::kDutyEnd)), end)) return 0;
  float hours = end - start;
  std::string text;
  TIMEDEC(hours, text);
  if (text.size() < 4) return 0;
  return static_cast<int>(val(left(text, 2) + right(text, 2)));
}

}  // namespace

bool check_crew_duty(Runtime& rt, std::string& header) {
  const std::string before = header;
  for (int k = 1; k <= logsheet::kCrewSlots.count; ++k) {
    const Field slot = logsheet::kCrewSlots.at(k);
    put_int(header, in_slot(slot, logsheet::kDutyTime), duty_time(rt, header, slot));
  }
  // A refused time leaves TIMESTR's message there.
  PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Text), spaces(80));
  return header != before;
}

bool check_hobbs_indicator(std::string& header, std::string_view aircraft_hobbs_flag) {
  const std::string before = header;
  const bool hobbs = aircraft_hobbs_flag == "Y" || aircraft_hobbs_flag == "H";
  put_text(header, logsheet::kHobbsIndicator, hobbs ? "H" : " ");
  return header != before;
}

bool check_flight_type(std::string_view header, std::string& leg, std::string_view passenger_flags) {
  if (field_text(header, logsheet::kCompletionMark) != std::string(1, logsheet::kCompleted)) return false;
  const int type = field_int(leg, logsheet::kFlightType);
  if (type < 1 || type > leg_type::kTypes) return false;
  if (std::size_t(type) > passenger_flags.size() || passenger_flags[std::size_t(type - 1)] != '0') return false;
  const std::string before = leg;
  put_int(leg, logsheet::kPassengerCount, 0);
  return leg != before;
}

bool check_charge_rate(std::string& purpose_record, std::string_view default_rate) {
  // The rate as the aircraft's field holds it, without the blanks (or the
  // NULs of a record never written) that pad it, so that it ends at the
  // right of the purpose record's field; none at all would blank every
  // leg's rate.
  std::string rate(default_rate);
  while (!rate.empty() && static_cast<unsigned char>(rate.back()) <= ' ') rate.pop_back();
  while (!rate.empty() && static_cast<unsigned char>(rate.front()) <= ' ') rate.erase(0, 1);
  if (rate.empty()) return false;
  const std::string before = purpose_record;
  put_text(purpose_record, purpose::kChargeRate, pad_left(rate, purpose::kChargeRate.width));
  return purpose_record != before;
}

}  // namespace virn::logmend
