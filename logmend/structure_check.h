// LOGMEND's structure check ("Check Records for Errors"): removes the
// records that stand where a logsheet should start, resets invalid flight
// types, and cuts a logsheet's leg count to the legs it has.
//
// The repaired logsheet and companion files (and the rejects file that keeps
// every removed record) are written beside the old ones, committed, named in
// a commit note and then put in place of the old ones, so the pair is never
// seen out of step: a kill leaves the old pair or, once the note is written,
// a pair the next start completes (complete_pending).
#pragma once

#include <string>
#include <string_view>

#include "core/runtime.h"
#include "logmend/file_numbers.h"
#include "logmend/formats.h"
#include "logmend/rewrite_files.h"
#include "logmend/run_state.h"

namespace virn::logmend {

// A removed record in the rejects file: the logsheet record, then its
// companion record.
inline constexpr int kRejectLength = logsheet::kLength + companion::kLength;  // 343
// From this many removals in a row on, the walk steps past one record after
// each removal.
inline constexpr int kStepAfterRemovals = 51;

// The check of one aircraft over the period's logsheets. Its lines are
// batch lines of the report: batch runs print them, interactive runs keep
// them for the findings window and correct without a word on the screen.
// outcome.errors_corrected: something was corrected and the files replaced;
// outcome.failed: the new files could not be written or put in place (the
// old ones are then left, or completed at the next start). A file that
// cannot be opened goes through the opener (retry or end). A missing
// logsheet file is nothing to check: no file is created.
void structure_check(Runtime& rt, const AircraftFiles& files, std::string_view start_key,
                     std::string_view end_key, Report& report, RunOutcome& outcome);

// complete_pending, the next start's completion of what a kill left: rewrite_files.h.

}  // namespace virn::logmend
