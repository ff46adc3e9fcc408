/*
 * Connects the program flow to the modules that do the file work. The configuration record and the
 * batch answers are read or checked here, and run_aircraft picks the work for one aircraft from
 * its operation and flags. Batch runs bring their answers along in AircraftRun, while interactive
 * ones go to variants that ask. Findings travel back in AircraftResult, messages through the
 * Report.
 */
#include "logmend/operations.h"

#include "core/numtext.h"
#include "logmend/accumulations.h"
#include "logmend/charge_walk.h"
#include "logmend/pointer_operations.h"
#include "logmend/structure_check.h"
#include "startup/opener.h"
#include "virn/platform/numbered_files.h"

namespace virn::logmend {

CompanyValues read_installation(Runtime& rt) {
  NumberedFiles& files = *rt.files;
  const int n = files.freefile();
  // A COMPANY that cannot be made reads as NUL bytes, as an empty one does.
  if (!open_startup_file(rt, n, std::string(kCompanyName), company::kLength, opener_option::kSharedOnNetwork))
    return company_values(std::string(std::size_t(company::kLength), '\0'));
  files.get(n, company::kRecord);
  // Taken from the file's buffer while the number is still open.
  const std::string record = files.buffer(n);
  files.close(n);
  return company_values(record);
}

void complete_pending_work(Runtime& rt, Report& report, RunOutcome& outcome) {
  // Also the new accumulation files a stopped rebuild or deletion left.
  complete_pending(*rt.dos, report, outcome);
}

bool month_accepted(Runtime& rt, const std::string& month) {
  return accumulation_month_accepted(rt, month);
}

// Blanks around the answer and its case do not matter: " y " gives true, and an empty answer
// counts as N. Anything else, such as "YES", returns false and leaves with_costs as it was.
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

AircraftResult run_aircraft(Runtime& rt, const AircraftRun& run, Report& report) {
  AircraftResult result;
  const RunFlags& flags = run.flags;
  const ChargeAircraft& aircraft = run.aircraft;
  const AircraftFiles& files = aircraft.files;
  switch (run.operation) {
    case Operation::kStructureCheck:
      structure_check(rt, files, aircraft.start_key, aircraft.end_key, report, result.outcome);
      break;
    case Operation::kDeleteAccumulations:
      // The month comes from the answers only in batch; the asking variant reports a wish for the
      // menu through result.menu, which stays false in batch.
      result.outcome = flags.batch ? delete_accumulations(rt, files, run.answers.month, report)
                                   : delete_accumulations_asking(rt, files, report, result.menu);
      break;
    case Operation::kRebuildAccumulations:
      result.outcome = flags.batch ? rebuild_accumulations(rt, files, aircraft.start_key, aircraft.end_key,
                                                           run.answers.month, run.answers.with_costs, true, report)
                                   : rebuild_accumulations_asking(rt, files, aircraft.start_key, aircraft.end_key,
                                                                  report, result.menu);
      break;
    case Operation::kChargesAndPointers: {
      // One pointer-mode walk: clearing the purpose pointers goes before
      // the department pointers, and the block-time report only runs when
      // neither is cleared.
      PointerChoice choice;
      // The order of these three lines counts, as each reads the choices made before it. With all
      // three flags set, only clear_purpose ends up true.
      choice.clear_purpose = flags.clear_purpose_pointers;
      choice.clear_departments = flags.clear_department_pointers && !choice.clear_purpose;
      choice.block_time = flags.block_time && !choice.clear_purpose && !choice.clear_departments;
      // Called even when nothing was chosen, since it then returns before opening a file.
      pointer_operation(rt, files, aircraft.start_key, aircraft.end_key, choice, report, result.outcome);
      // Runs after the clearing because the rebuild fills only legs without a pointer; the other
      // way round, the clearing would wipe the new links. Just one of the three branches runs, so
      // a rebuild or a check takes the place of the charge walk.
      if (flags.rebuild_purpose_pointers) {
        rebuild_purpose_pointers(rt, files, report, result.outcome);
      } else if (flags.structure_check) {
        structure_check(rt, files, aircraft.start_key, aircraft.end_key, report, result.outcome);
      } else {
        charge_walk(rt, aircraft, flags, report);
      }
      break;
    }
  }
  return result;
}

}  // namespace virn::logmend
