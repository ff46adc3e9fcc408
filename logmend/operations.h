// The operations of one run as the program flow calls them: the values of
// the installation configuration, the completion of what a stopped run left,
// the checks of the batch answers, and the dispatch of one aircraft to its
// operation.
#pragma once

#include <string>

#include "core/runtime.h"
#include "logmend/command_words.h"
#include "logmend/formats.h"
#include "logmend/run_state.h"

namespace virn::logmend {

// COMPANY record 2 with its fallbacks.
CompanyValues read_installation(Runtime& rt);

// Completes or removes what a stopped run left behind in the current folder
// (rewrites of logsheet files, temporary accumulation files), before any
// aircraft is touched.
void complete_pending_work(Runtime& rt, Report& report, RunOutcome& outcome);

// The checks of the batch answers, as the month prompt and the direct-cost
// question check them.
bool month_accepted(Runtime& rt, const std::string& month);
bool costs_answer(const std::string& value, bool& with_costs);

// One aircraft of the work list and the period of the run.
struct AircraftRun {
  AircraftFiles files;
  std::string registration;  // as stored, 8 bytes
  std::string hobbs_flag;
  std::string charge_method;
  std::string charge_rate;
  int seats = 0;
  char distance_unit = 'N';
  std::string passenger_flags{company::kDefaultPassengerFlags};  // of the flight types
  std::string start_key;
  std::string end_key;
};

// Runs the operation on one aircraft. menu is set when a prompt of the
// operation asked for the menu. Batch runs take month and with_costs.
RunOutcome run_aircraft(Runtime& rt, Operation operation, const RunFlags& flags,
                        const AircraftRun& aircraft, const std::string& month, bool with_costs,
                        Report& report, bool& menu);

}  // namespace virn::logmend
