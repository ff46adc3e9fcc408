// Feeds LOGMEND's record ranges, structure check and accumulations arbitrary
// flight log files: the logsheet and companion files of one aircraft, its
// accumulation file, FISCAL and COMPANY.
//
// Input layout:
//   byte 0      bit 0: a batch run (the lines are printed); bit 1: the
//               aircraft has a rejects file already; bits 2-3: the period
//               (the batch period, one in the 1990s, one in the 2000s, or
//               the keys at the input's end); bits 4-5: the accumulation
//               month ("9001", "0501", FISCAL's first key, the first
//               accumulation record's key); bit 6: direct costs recalculated
//   bytes 1-10  lengths (little-endian 16 bits) of the logsheet file, the
//               companion file, the accumulation file, FISCAL and COMPANY
//   then        those files, then (period 3) two six-byte keys
// Besides the sanitizers' checks: every run ends; a pointer walk that
// writes every leg back unchanged leaves the logsheet file as it was (a
// partial last record padded with NULs); no
// file but the
// aircraft's own is written or left (no temporary file, no note); a second
// check finds nothing to correct; a check that corrects keeps both files'
// lengths (a torn last record removed or made whole aside) and appends one 343-byte entry to
// the rejects file for each removal it printed; the range scans stay inside
// the records; a rebuild leaves the accumulation records sorted by key, a
// deletion leaves no record of its month.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "flight_log_fuzz.h"
#include "core/runtime.h"
#include "logmend/accumulations.h"
#include "logmend/formats.h"
#include "logmend/logsheet_walk.h"
#include "logmend/packed.h"
#include "logmend/structure_check.h"
#include "virn/platform/exit.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/numbered_files.h"
#include "virn/platform/recording.h"

namespace {

using namespace virn;
using namespace virn::logmend;

virn::fuzz::FuzzFolder& folder() {
  static virn::fuzz::FuzzFolder f("logmend");
  return f;
}

// Writes every leg back as it was.
struct SameAgain : LegAction {
  void leg(LegContext& c) override {
    c.leg_changed = true;
    c.header_changed = c.leg_number == 1;
    ++legs;
  }
  long legs = 0;
};

struct Lines : Report {
  void line(std::string_view text) override {
    if (text.starts_with("ERROR DETECTED AT RECORD: ")) ++removals;
  }
  void failure(std::string_view) override {}
  long removals = 0;
};

std::string host_file(const std::string& name) { return virn::fuzz::folder_file(folder(), name); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 11) return 0;
  auto& f = folder();
  f.empty();
  const bool batch = data[0] & 1;
  const bool had_rejects = data[0] & 2;
  const int period = (data[0] >> 2) & 3;
  const size_t at = virn::fuzz::write_input_files(f, data, size, {"N1.DAT", "N1X.DAT", "N1A.DAT", "FISCAL", "COMPANY"});
  if (had_rejects) f.write("N1.REJ", std::string(kRejectLength, 'r'));
  std::string start = "881201", end = "261223";
  if (period == 1) start = "900101", end = "991231";
  if (period == 2) start = "000101", end = "091231";
  if (period == 3 && size - at >= 12) {
    start.assign(reinterpret_cast<const char*>(data + at), 6);
    end.assign(reinterpret_cast<const char*>(data + at + 6), 6);
  }
  std::string old_log = host_file("N1.DAT");
  std::string old_companion = host_file("N1X.DAT");
  const std::string old_rejects = host_file("N1.REJ");

  virn::fuzz::FolderRuntime run(f);
  Runtime& rt = run.rt;
  NumberedFiles& files = run.files;

  try {
    // The record range over the logsheet file as it stands.
    files.open_record(1, "N1.DAT", logsheet::kLength, false);
    NumberedRecords log(rt, 1, logsheet::kLength);
    const RecordRange range = record_range(log, start, end);
    const long count = log.count();
    if (range.start > count || range.end > count || (range.start < 1 && range.start != -1) ||
        (range.end < 1 && range.end != -1))
      __builtin_trap();
    // The pointer walk over the same files: legs written back unchanged
    // leave the logsheet file as it was.
    files.open_record(2, "N1X.DAT", companion::kLength, false);
    SameAgain same;
    pointer_walk(rt, 1, 2, start, end, same);
    if (same.legs > count) __builtin_trap();
    files.close(1);
    files.close(2);
    // (A partial last record written back is padded with NULs, as PUT does.)
    const std::string walked = host_file("N1.DAT");
    if (walked.compare(0, old_log.size(), old_log) != 0 ||
        walked.find_first_not_of('\0', old_log.size()) != std::string::npos)
      __builtin_trap();
    old_log = walked;
    old_companion = host_file("N1X.DAT");  // the walk may have grown it

    // The packed fields of every accumulation record decode to finite numbers.
    const std::string accumulation = host_file("N1A.DAT");
    for (size_t r = 0; r + accumulation::kLength <= accumulation.size(); r += accumulation::kLength) {
      const std::string rec = accumulation.substr(r, accumulation::kLength);
      for (int k = 1; k <= accumulation::kDirectCosts.count; ++k)
        if (!std::isfinite(field_double(rec, accumulation::kDirectCosts.at(k)))) __builtin_trap();
      for (int k = 1; k <= accumulation::kTotals.count; ++k)
        if (!std::isfinite(field_single(rec, accumulation::kTotals.at(k)))) __builtin_trap();
    }
    // The company values always fall back to valid ones.
    const std::string company_file = host_file("COMPANY");
    const CompanyValues company =
        company_values(company_file.size() > 80 ? company_file.substr(80, 80) : std::string());
    if (company.charged_flags.find_first_not_of("01") != std::string::npos) __builtin_trap();

    Lines lines;
    RunOutcome outcome;
    structure_check(rt, aircraft_files("N1"), start, end, lines, outcome);
    // A check that corrected leaves nothing for the next one (unless it
    // stepped past a record after 51 removals in a row).
    if (outcome.errors_corrected && lines.removals < kStepAfterRemovals) {
      Lines again;
      RunOutcome second;
      structure_check(rt, aircraft_files("N1"), start, end, again, second);
      if (second.errors_corrected) __builtin_trap();
    }

    // The accumulation rebuild and deletion over the same files.
    const int month_choice = (data[0] >> 4) & 3;
    std::string month = month_choice == 0 ? "9001" : "0501";
    const std::string fiscal_file = host_file("FISCAL");
    const std::string accumulations_before = host_file("N1A.DAT");
    if (month_choice == 2 && fiscal_file.size() >= 4) month = fiscal_file.substr(0, 4);
    if (month_choice == 3 && accumulations_before.size() >= 4) month = accumulations_before.substr(0, 4);
    const AircraftFiles n1 = aircraft_files("N1");
    // The records before the end of the data, as the record count sees them.
    auto records = [] {
      const std::string bytes = host_file("N1A.DAT");
      std::vector<std::string> list;
      for (size_t r = 0; r + accumulation::kLength <= bytes.size() && !is_end_marker(bytes.substr(r, 1));
           r += accumulation::kLength)
        list.push_back(bytes.substr(r, accumulation::kLength));
      return list;
    };
    RunOutcome rebuilt = rebuild_accumulations(rt, n1, start, end, month, (data[0] & 64) != 0, batch, lines);
    if (!rebuilt.failed && host_file("N1A.DAT") != accumulations_before) {
      const std::vector<std::string> after = records();
      for (size_t i = 1; i < after.size(); ++i)
        if (after[i].compare(0, 4, after[i - 1], 0, 4) < 0) __builtin_trap();
    }
    if (!delete_accumulations(rt, n1, month, lines).failed && month.size() == 4) {
      for (const std::string& r : records())
        if (r.compare(0, 4, month) == 0) __builtin_trap();
    }

    if (outcome.errors_corrected) {
      // The files keep their length, but for a torn last record: removed,
      // or written whole.
      auto kept_length = [](size_t now, size_t old, size_t length) {
        const size_t whole = old - old % length;
        return now == old || now == whole || now == whole + length;
      };
      if (!kept_length(host_file("N1.DAT").size(), old_log.size(), logsheet::kLength)) __builtin_trap();
      if (!kept_length(host_file("N1X.DAT").size(), old_companion.size(), companion::kLength)) __builtin_trap();
      if (batch && lines.removals > 0) {
        if (host_file("N1.REJ").size() != old_rejects.size() + size_t(lines.removals) * kRejectLength)
          __builtin_trap();
      }
    }
    complete_pending(f.dos, lines, outcome);
  } catch (const ProgramExit&) {
    // An opening the opener gives up on ends the run.
  }
  files.close_all();
  const std::set<std::string> allowed = {"N1.DAT", "N1X.DAT", "N1A.DAT", "N1.REJ", "FISCAL", "COMPANY"};
  for (const auto& entry : std::filesystem::directory_iterator(f.path)) {
    if (allowed.count(entry.path().filename().string()) == 0) __builtin_trap();
  }
  return 0;
}
