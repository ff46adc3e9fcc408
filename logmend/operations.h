// The operations of one run as the program flow calls them: the values of
// the installation configuration, the completion of what a stopped run left,
// the checks of the batch answers, and the dispatch of one aircraft to its
// operation.
#pragma once

#include <string>

#include "core/runtime.h"
#include "logmend/command_words.h"
#include "logmend/run_state.h"

namespace virn::logmend {

// The values LOGMEND takes from the installation configuration.
struct Installation {
  std::string distance_unit = "N";
  std::string charged_flags = "1110000";
  std::string passenger_flags = "1010000";
};
Installation read_installation(Runtime& rt);

// Completes or removes what a stopped run left behind (pending rewrites of
// logsheet files, temporary accumulation files).
void complete_pending_work(Runtime& rt);

// The checks of the batch answers, as the month prompt and the direct-cost
// question check them.
bool month_accepted(Runtime& rt, const std::string& month);
bool costs_answer(const std::string& value, bool& with_costs);

// One aircraft of the work list and the period of the run.
struct AircraftRun {
  std::string registration;  // as stored, 8 bytes
  std::string hobbs_flag;
  std::string charge_method;
  std::string charge_rate;
  int seats = 0;
  std::string distance_unit;
  std::string start_key;
  std::string end_key;
};

// Runs the operation on one aircraft. menu is set when a prompt of the
// operation asked for the menu. Batch runs take month and with_costs.
RunOutcome run_aircraft(Runtime& rt, Operation operation, const RunFlags& flags,
                        const AircraftRun& aircraft, const std::string& month, bool with_costs,
                        Report& report, bool& menu);

}  // namespace virn::logmend
