// LOGMEND's command tail: the words that add run flags, read again at every
// run, and what a set of flags asks the operations for.
#pragma once

#include <string_view>

#include "logmend/run_state.h"

namespace virn::logmend {

// A word counts as present when its letters occur anywhere in the tail
// ("DACCUM" also holds "ACCUM").
bool tail_has(std::string_view tail, std::string_view word);

// True when the tail makes the run a batch run ("ALL").
bool batch_tail(std::string_view tail);

// Step 1 of a run: "AUTH", "DACCUM", "ACCUM", "CHECK", "BLOCKID", "DEBUG"
// and "ALL" add their flags.
void apply_first_words(std::string_view tail, RunFlags& flags);
// Step 3: "HOBB", "PAX", "CHARGE", "CREW", examined only when the structure
// check is not set.
void apply_check_words(std::string_view tail, RunFlags& flags);

// What the dispatch of one aircraft runs for these flags.
enum class Operation {
  kDeleteAccumulations,
  kRebuildAccumulations,
  kStructureCheck,
  // The pointer and block-time walk, the pointer rebuild or the charge walk.
  kChargesAndPointers,
};
Operation operation_of(const RunFlags& flags);

// Whether the run ends each aircraft with the charge walk (after the
// pointer and block-time walk, unless the pointer rebuild or the structure
// check follows it instead).
bool runs_charge_walk(const RunFlags& flags);
// Whether the structure check runs for each aircraft (on its own, or after
// the pointer and block-time walk).
bool runs_structure_check(const RunFlags& flags);

}  // namespace virn::logmend
