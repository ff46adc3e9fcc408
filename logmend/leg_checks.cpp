#include "logmend/leg_checks.h"

#include "core/numtext.h"
#include "dates/times.h"
#include "logmend/formats.h"
#include "screen/screen.h"

namespace virn::logmend {

namespace {

// Hours of a time of day stored as HHMM; nothing when TIMESTR refuses it.
bool hours_of(Runtime& rt, int16_t value, float& hours) {
  float v = 0;
  std::string display;
  int16_t status = 0;
  TIMESTR(rt, std::to_string(value), v, display, status);
  if (status == -1) return false;
  hours = v;
  return true;
}

}  // namespace

bool check_crew_duty(Runtime& rt, std::string& header) {
  const std::string before = header;
  for (int k = 1; k <= logsheet::kCrewSlots.count; ++k) {
    const Field slot = logsheet::kCrewSlots.at(k);
    std::string crew = field_text(header, slot);
    const int16_t s = field_int(crew, logsheet::kDutyStart);
    const int16_t e = field_int(crew, logsheet::kDutyEnd);
    int duty = 0;
    float hs = 0, he = 0;
    if (s >= 0 && e >= 0 && s != kTwoBlanks && e != kTwoBlanks && hours_of(rt, s, hs) && hours_of(rt, e, he)) {
      float h = he - hs;
      std::string t;
      TIMEDEC(h, t);
      if (t.size() >= 4) duty = int(val(t.substr(0, 2) + t.substr(t.size() - 2)));
    }
    put_int(crew, logsheet::kDutyTime, duty);
    put_text(header, slot, crew);
  }
  PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Text), std::string(80, ' '));
  return header != before;
}

bool check_hobbs_indicator(std::string& header, std::string_view aircraft_hobbs_flag) {
  const std::string before = header;
  const char flag = aircraft_hobbs_flag.empty() ? ' ' : aircraft_hobbs_flag[0];
  put_text(header, logsheet::kHobbsIndicator, (flag == 'Y' || flag == 'H') ? "H" : " ");
  return header != before;
}

bool check_flight_type(std::string_view header, std::string& leg, std::string_view passenger_flags) {
  if (field_text(header, logsheet::kCompletionMark)[0] != logsheet::kCompleted) return false;
  const int t = field_int(leg, logsheet::kFlightType);
  if (t < 1 || t > 7 || std::size_t(t) > passenger_flags.size() || passenger_flags[std::size_t(t - 1)] != '0')
    return false;
  const std::string before = leg;
  put_int(leg, logsheet::kPassengerCount, 0);
  return leg != before;
}

bool check_charge_rate(std::string& purpose_record, std::string_view default_rate) {
  const std::string rate = trim(default_rate);
  if (rate.empty()) return false;
  const std::string before = purpose_record;
  put_text(purpose_record, purpose::kChargeRate, pad_left(rate, 8));
  return purpose_record != before;
}

}  // namespace virn::logmend
