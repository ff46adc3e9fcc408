// LOGMEND: the four leg checks that run inside the charge walk, each when
// its word or menu item selects it. The charge walk (charge_walk.h) calls
// them at the points it defines and writes back what they changed; each
// returns true when it changed the record it was given, so a record whose
// bytes stayed equal is not written.
#pragma once

#include <string>
#include <string_view>

#include "core/runtime.h"

namespace virn::logmend {

// Crew duty ("CREW"), on a logsheet header before its legs are read: the
// duty time of each of the six crew slots from its duty start and end
// (TIMESTR/TIMEDEC; row 25 blanked afterwards), 0 when either is not entered
// or refused.
bool check_crew_duty(Runtime& rt, std::string& header);

// Hobbs indicator ("HOBB"), on a logsheet header: "H" when the aircraft's
// Hobbs flag (aircraft field 14, one character) is "Y" or "H", else a blank.
bool check_hobbs_indicator(std::string& header, std::string_view aircraft_hobbs_flag);

// Flight type ("PAX"), on a leg after its passengers are counted: the leg's
// passenger count becomes 0 when the header carries the completion mark and
// the flight type t (1..7) has "0" at character t of the passenger flags
// (CompanyValues::passenger_flags).
bool check_flight_type(std::string_view header, std::string& leg, std::string_view passenger_flags);

// Charge rates ("CHARGE"), on the purpose record of a leg being charged:
// the aircraft's default rate (aircraft field 18 as stored) right-aligned in
// the record's 8-character rate field; an empty default rate changes
// nothing. The walk calls it only for a leg whose purpose pointer names a
// record of the purpose file, and charges the leg with the rate the record
// then holds.
bool check_charge_rate(std::string& purpose_record, std::string_view default_rate);

}  // namespace virn::logmend
