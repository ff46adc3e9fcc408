// The operations of one run as the program flow calls them: the values of
// the installation configuration, the completion of what a stopped run left,
// the checks of the batch answers, and the dispatch of one aircraft to its
// operation.
#pragma once

#include <string>

#include "core/runtime.h"
#include "logmend/charge_walk.h"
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

// The batch answers, checked before anything is written: the month of a
// rebuild or a deletion, and whether a rebuild recalculates the direct
// costs. Interactive runs ask for them per aircraft instead.
struct BatchAnswers {
  std::string month;
  bool with_costs = false;
};

// One aircraft's run: what runs, with which flags, on which aircraft. The
// aircraft is described as the operations take it (its files, the fields of
// its record, the installation values and the period; the charge walk reads
// every part of it, the others what they need).
struct AircraftRun {
  Operation operation = Operation::kChargesAndPointers;
  RunFlags flags;
  ChargeAircraft aircraft;
  BatchAnswers answers;
};

// How one aircraft's run ended: what it found, and whether a prompt of the
// operation asked for the menu.
struct AircraftResult {
  RunOutcome outcome;
  bool menu = false;
};

AircraftResult run_aircraft(Runtime& rt, const AircraftRun& run, Report& report);

}  // namespace virn::logmend
