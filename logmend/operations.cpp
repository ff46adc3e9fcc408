#include "logmend/operations.h"

#include "core/numtext.h"

namespace virn::logmend {

Installation read_installation(Runtime&) { return {}; }

void complete_pending_work(Runtime&) {}

bool month_accepted(Runtime&, const std::string& month) {
  return month.size() == 4 && val(month.substr(0, 2)) >= 84 && val(month.substr(2)) <= 12;
}

bool costs_answer(const std::string& value, bool& with_costs) {
  const std::string v = upper(trim(value));
  if (v.empty() || v == "N") {
    with_costs = false;
    return true;
  }
  if (v == "Y") {
    with_costs = true;
    return true;
  }
  return false;
}

RunOutcome run_aircraft(Runtime&, Operation, const RunFlags&, const AircraftRun& aircraft,
                        const std::string&, bool, Report& report, bool&) {
  RunOutcome outcome;
  report.failure("AIRCRAFT " + trim(aircraft.registration) + ": OPERATION NOT WIRED");
  outcome.failed = true;
  return outcome;
}

}  // namespace virn::logmend
