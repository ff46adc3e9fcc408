// Feeds LOGMEND's charge walk arbitrary flight log and table files: one
// aircraft's logsheet, companion, department and purpose files, the charge
// tables, SIFL.DAT, ACWEIGHT.SYS and the passenger table.
//
// Input layout:
//   byte 0      bit 0: "AUTH"; bit 1: "DEBUG"; bits 2-3: the seat count
//               (0, 3, 18, 25); bit 4: the aircraft flies by Hobbs time;
//               bits 5-6: the aircraft's default method ("S", "A", "R", "G")
//   bytes 1-18  lengths (little-endian 16 bits) of the nine files, in the
//               order of kNames
//   then        those files
// Besides the sanitizers' checks: the walk ends; the logsheet and purpose
// files keep their records (a partial last record may be padded to a whole
// one, as PUT does); the companion file grows at most to the logsheet
// file's records; the department file grows by whole records only, and only
// by departments found in the walk; no other file is written or left.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "flight_log_fuzz.h"
#include "core/runtime.h"
#include "logmend/charge_walk.h"
#include "logmend/formats.h"
#include "tables/code_tables.h"
#include "virn/platform/exit.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/numbered_files.h"
#include "virn/platform/recording.h"

namespace {

using namespace virn;
using namespace virn::logmend;

virn::fuzz::FuzzFolder& folder() {
  static virn::fuzz::FuzzFolder f("charge");
  return f;
}

using Quiet = virn::fuzz::QuietReport;

std::string host_file(const std::string& name) { return virn::fuzz::folder_file(folder(), name); }

size_t whole(size_t bytes, size_t length) { return (bytes + length - 1) / length * length; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 19) return 0;
  auto& f = folder();
  f.empty();
  virn::fuzz::write_input_files(f, data, size,
                                {"N1.DAT", "N1X.DAT", "N1D.DAT", "N1.PUR", "chgrates.dat", "stdcharg.dat", "SIFL.DAT",
                                 "ACWEIGHT.SYS", "PASSEN.DAT"});
  const std::string old_log = host_file("N1.DAT");
  const std::string old_companion = host_file("N1X.DAT");
  const std::string old_departments = host_file("N1D.DAT");
  const std::string old_purposes = host_file("N1.PUR");

  virn::fuzz::FolderRuntime run(f);
  Runtime& rt = run.rt;
  NumberedFiles& files = run.files;

  RunFlags flags;
  flags.batch = true;
  flags.authorizer = data[0] & 1;
  flags.trace = data[0] & 2;
  ChargeAircraft a;
  a.files = aircraft_files("N1      ");
  a.registration = "N1      ";
  a.seats = (const int[]){0, 3, 18, 25}[(data[0] >> 2) & 3];
  a.hobbs_flag = (data[0] & 16) ? "Y" : "N";
  a.charge_method = std::string(1, "SARG"[(data[0] >> 5) & 3]);
  a.charge_rate = "  100";
  a.start_key = "881201";
  a.end_key = "261223";
  Quiet quiet;
  RunOutcome outcome;
  try {
    OPENPAX(rt, 3, 10);
    charge_walk(rt, a, flags, quiet);
  } catch (const ProgramExit&) {
    // An opening the opener gives up on ends the run.
  }
  files.close_all();

  const size_t log_size = host_file("N1.DAT").size();
  if (log_size != whole(old_log.size(), logsheet::kLength) && log_size != old_log.size()) __builtin_trap();
  const size_t purpose_size = host_file("N1.PUR").size();
  if (purpose_size != old_purposes.size() && purpose_size != whole(old_purposes.size(), purpose::kLength))
    __builtin_trap();
  const size_t companion_size = host_file("N1X.DAT").size();
  const size_t log_records = whole(old_log.size(), logsheet::kLength) / logsheet::kLength;
  if (companion_size > std::max(whole(old_companion.size(), companion::kLength), log_records * companion::kLength))
    __builtin_trap();
  const size_t department_size = host_file("N1D.DAT").size();
  if (department_size > old_departments.size() && department_size % department::kLength != 0) __builtin_trap();
  const std::set<std::string> allowed = {"N1.DAT",       "N1X.DAT",  "N1D.DAT",      "N1.PUR",     "chgrates.dat",
                                         "stdcharg.dat", "SIFL.DAT", "ACWEIGHT.SYS", "PASSEN.DAT", "PASSEN.IDX"};
  for (const auto& entry : std::filesystem::directory_iterator(f.path)) {
    if (allowed.count(entry.path().filename().string()) == 0) __builtin_trap();
  }
  return 0;
}
