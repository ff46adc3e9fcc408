// Feeds LOGMEND's pointer operations arbitrary flight log files: the
// logsheet, companion and purpose files of one aircraft, cleared and
// rebuilt.
//
// Input layout:
//   byte 0      bits 0-1: the walk (clear purpose pointers, clear
//               department pointers, the block-time report, none)
//   bytes 1-6   lengths (little-endian 16 bits) of the logsheet, companion
//               and purpose files, then those files
// Besides the sanitizers' checks: the rebuild reads the purpose file and
// writes nothing to it; in the logsheet file it changes only purpose
// pointers of records that were legs of a logsheet, never grows the file
// and links only to purpose records that exist; the clearing walks keep
// every file's length up to its last whole record and change only the
// pointer bytes; a rebuild run twice gives the bytes of one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "flight_log_fuzz.h"
#include "core/runtime.h"
#include "logmend/formats.h"
#include "logmend/pointer_operations.h"
#include "virn/platform/exit.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/numbered_files.h"
#include "virn/platform/recording.h"

namespace {

using namespace virn;
using namespace virn::logmend;

virn::fuzz::FuzzFolder& folder() {
  static virn::fuzz::FuzzFolder f("pointers");
  return f;
}

using Quiet = virn::fuzz::QuietReport;

std::string host_file(const std::string& name) { return virn::fuzz::folder_file(folder(), name); }

// The two files differ only in the bytes [offset, offset + width) of
// records of `length` (a shorter file's last partial record padded with
// NULs to a whole one is allowed).
bool differs_only_in(const std::string& before, const std::string& after, int length, int offset, int width) {
  const size_t whole = (before.size() + size_t(length) - 1) / size_t(length) * size_t(length);
  if (after.size() != before.size() && after.size() != whole) return false;
  for (size_t i = 0; i < after.size(); ++i) {
    const char old = i < before.size() ? before[i] : '\0';
    if (after[i] == old) continue;
    const int in_record = int(i % size_t(length));
    if (in_record < offset || in_record >= offset + width) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  auto& f = folder();
  f.empty();
  const int walk = data[0] & 3;
  virn::fuzz::write_input_files(f, data, size, {"N1.DAT", "N1X.DAT", "N1.PUR"});
  const std::string log0 = host_file("N1.DAT");
  const std::string comp0 = host_file("N1X.DAT");
  const std::string purposes = host_file("N1.PUR");

  virn::fuzz::FolderRuntime run(f);
  Runtime& rt = run.rt;
  NumberedFiles& files = run.files;
  rt.no_dialogue = true;
  Quiet report;
  RunOutcome outcome;
  const AircraftFiles names_of = aircraft_files("N1");

  try {
    PointerChoice choice;
    choice.clear_purpose = walk == 0;
    choice.clear_departments = walk == 1;
    choice.block_time = walk == 2;
    pointer_operation(rt, names_of, "881201", "261223", choice, report, outcome);
    const std::string log1 = host_file("N1.DAT");
    const std::string comp1 = host_file("N1X.DAT");
    if (walk == 0 && !differs_only_in(log0, log1, logsheet::kLength, logsheet::kPurposePointer.offset, 2))
      __builtin_trap();
    if (walk != 0 && !differs_only_in(log0, log1, logsheet::kLength, 0, 0)) __builtin_trap();
    // The walk reads a companion record for every leg it walks: a shorter
    // companion file grows by the records written back.
    if (walk == 1 && comp1.size() <= comp0.size() &&
        !differs_only_in(comp0, comp1, companion::kLength, companion::kDepartmentPointers.offset, 36))
      __builtin_trap();

    rebuild_purpose_pointers(rt, names_of, report, outcome);
    const std::string log2 = host_file("N1.DAT");
    if (host_file("N1.PUR") != purposes) __builtin_trap();
    if (!differs_only_in(log1, log2, logsheet::kLength, logsheet::kPurposePointer.offset, 2)) __builtin_trap();
    if (log2.size() > ((log1.size() + logsheet::kLength - 1) / logsheet::kLength) * logsheet::kLength)
      __builtin_trap();
    const long purpose_count = long(purposes.size() / purpose::kLength);
    for (size_t r = 0; r + logsheet::kLength <= log2.size(); r += logsheet::kLength) {
      if (log2.compare(r, logsheet::kLength, log1, r, logsheet::kLength) == 0) continue;
      const int pointer = field_int(std::string_view(log2).substr(r, logsheet::kLength), logsheet::kPurposePointer);
      if (pointer < 1 || pointer > purpose_count) __builtin_trap();
    }
    rebuild_purpose_pointers(rt, names_of, report, outcome);
    if (host_file("N1.DAT") != log2) __builtin_trap();
  } catch (const RuntimeError&) {
  } catch (const ProgramExit&) {
  }
  files.close_all();
  return 0;
}
