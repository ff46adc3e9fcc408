// The module catalogue against the files the suite keeps: every file of a
// demo data folder that is data belongs to a module, and the files a LOGMEND
// run makes and removes again belong to none.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "demo-data/demo_data.h"
#include "logmend/formats.h"
#include "saverest/catalogue.h"
#include "saverest/direct.h"
#include "support/file_harness.h"
#include "virn/platform/dos_names.h"

namespace virn::saverest {
namespace {

namespace fs = std::filesystem;

// What no module needs to carry: the programs and their markers (installed
// with the suite, not kept in it) and key indexes, which are rebuilt from
// their data files at the next open.
bool installed_or_rebuilt(const std::string& name) {
  return name.ends_with(".EXE") || name.ends_with(".COM") || name.ends_with(".HLP") || name.ends_with(".IDX");
}

TEST(Catalogue, EveryDataFileOfTheDemoFolderIsInAModule) {
  test::FileHarness h;
  std::ostringstream notes;
  fs::remove(h.dir.path());
  ASSERT_EQ(demo::write_demo_folder(h.dir.path(), {}, notes), "");
  const Catalogue catalogue = load_catalogue(*h.dos, "C:\\", "Backup");
  std::set<std::string> carried;
  for (const Catalogue::Module& m : catalogue.modules)
    for (const BackupPattern& p : m.backup.patterns)
      for (const FoundFile& f : DIRECT(h.rt, "C:\\" + p.prefix + p.pattern))
        if (!is_run_work_file(f.name)) carried.insert(dos_upper(p.prefix + f.name));
  for (const auto& e : fs::directory_iterator(h.dir.path())) {
    const std::string name = dos_upper(e.path().filename().string());
    if (installed_or_rebuilt(name)) continue;
    EXPECT_TRUE(carried.count(name)) << name << " is in no module";
  }
  // The two that LOGMEND alone reads, in the shared data.
  for (const char* name : {"ACWEIGHT.SYS", "FIX.ACX"}) {
    const auto& shared = catalogue.modules.at(0).backup.patterns;
    EXPECT_TRUE(std::any_of(shared.begin(), shared.end(), [&](const BackupPattern& p) { return p.pattern == name; }))
        << name;
  }
}

// The run's files by LOGMEND's own names, so the two programs cannot drift
// apart: the rewrite's files and note and the work list are never carried,
// the flight logs themselves always.
TEST(Catalogue, LogmendsRunFilesAreNeverBackedUpItsFlightLogsAre) {
  for (const char* registration : {"N230BH", "N12345AB"}) {
    SCOPED_TRACE(registration);
    const logmend::AircraftFiles f = logmend::aircraft_files(registration);
    for (const std::string* name : {&f.new_logsheet, &f.new_companion, &f.new_rejects, &f.pending_note,
                                    &f.new_accumulation})
      EXPECT_TRUE(is_run_work_file(*name)) << *name;
    for (const std::string* name : {&f.logsheet, &f.accumulation, &f.companion, &f.department, &f.purpose, &f.rejects})
      EXPECT_FALSE(is_run_work_file(*name)) << *name;
  }
  for (const char* name : {"LM0019A6.RPT", "lm00abcd.rpt"}) EXPECT_TRUE(is_run_work_file(name)) << name;
  for (const char* name : {"LMXYZ123.RPT", "AIRCRAFT.RPT", "LM0019A.RPT", "LEGTYPES.DAT"})
    EXPECT_FALSE(is_run_work_file(name)) << name;
}

}  // namespace
}  // namespace virn::saverest
