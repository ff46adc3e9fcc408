// LOGMEND: the charge walk. For every completed logsheet of a period it
// recomputes what each linked leg costs and how that is spread
// (leg_charge.h), and stores the results: the leg's entry in the header's
// companion record, each passenger's charge and department pointer in the
// leg's companion record, the payer in the leg record, new departments in
// the department file. The leg checks of leg_checks.h run inside it.
//
// Every write is one record in place, written only when its bytes change;
// a run stopped at any write is completed by running it again.
#pragma once

#include <string>

#include "core/runtime.h"
#include "logmend/formats.h"
#include "logmend/run_state.h"

namespace virn::logmend {

struct ChargeAircraft {
  AircraftFiles files;
  std::string registration;    // as stored, 8
  std::string hobbs_flag;      // aircraft field 14
  std::string charge_method;   // field 17
  std::string charge_rate;     // field 18
  int seats = 0;               // field 4; 0, unreadable or above 18: all 18 slots
  CompanyValues company;
  std::string start_key;
  std::string end_key;
  int passenger_file = 10;     // the passenger code table, open for FINDPAX
};

// The PURPOSE RECORD MISMATCH and NO LEG CHARGE lines, and the SIFL lines,
// go to the report's warnings; "DEBUG" lines to its lines.
void charge_walk(Runtime& rt, const ChargeAircraft& aircraft, const RunFlags& flags, Report& report);

}  // namespace virn::logmend
