// Record ranges and the structure check on small flight logs, checked
// through the records: which old record stands at each place of both files
// (data exact, the rest end markers), the batch lines, the rejects file, and
// the rewrite's safety under a kill at every file change and a full diskette.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "check_fixture.h"
#include "logmend/logsheet_walk.h"
#include "logmend/structure_check.h"
#include "startup/opener.h"
#include "support/file_harness.h"
#include "support/kill_at_mutation.h"
#include "support/other_station.h"
#include "virn/platform/numbered_files.h"

namespace virn::logmend {
namespace {

using test::End;
using test::H;
using test::L;
using test::Rec;

constexpr const char* kLog = "N1.DAT";
constexpr const char* kCompanion = "N1X.DAT";
constexpr const char* kRejects = "N1.REJ";

std::set<std::string> folder_names(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class CheckTest : public ::testing::Test {
 protected:
  void put(const std::vector<Rec>& records) {
    records_ = records;
    fixture_ = test::make_fixture(records);
    h.write(kLog, fixture_.logsheet);
    h.write(kCompanion, fixture_.companion);
  }
  void check(std::string start = "881201", std::string end = "261223") {
    report = {};
    structure_check(h.rt, aircraft_files("N1      "), start, end, report, outcome);
  }
  // The old record i (from 1) as the fixture wrote it.
  std::string old_log(int i) const { return test::record_of(fixture_.logsheet, logsheet::kLength, i); }
  std::string old_companion(int i) const { return test::record_of(fixture_.companion, companion::kLength, i); }

  // Both files hold the old records `kept`, in order, exactly (after the
  // changes a test makes to its own copies), then end markers to the old
  // length, the companion in step.
  void expect_records(const std::vector<int>& kept, const std::map<int, std::string>& changed = {}) {
    const std::string log = h.read(kLog);
    const std::string companion = h.read(kCompanion);
    ASSERT_EQ(log.size(), fixture_.logsheet.size());
    ASSERT_EQ(companion.size(), fixture_.companion.size());
    const int count = int(log.size() / logsheet::kLength);
    for (int n = 1; n <= count; ++n) {
      SCOPED_TRACE("record " + std::to_string(n));
      const std::string rec = test::record_of(log, logsheet::kLength, n);
      const std::string comp = test::record_of(companion, companion::kLength, n);
      if (n <= int(kept.size())) {
        const int old = kept[std::size_t(n - 1)];
        auto c = changed.find(old);
        EXPECT_EQ(rec, c != changed.end() ? c->second : old_log(old)) << "old record " << old;
        EXPECT_EQ(comp, old_companion(old));
      } else {
        EXPECT_TRUE(is_end_marker(rec));
      }
    }
  }
  // A second check over what the first left finds nothing, corrects
  // nothing and changes no byte of the three files.
  void expect_settled() {
    SCOPED_TRACE("the second check");
    const std::string log = h.read(kLog);
    const std::string companion = h.read(kCompanion);
    const bool had_rejects = std::filesystem::exists(h.dir / kRejects);
    const std::string rejects = had_rejects ? h.read(kRejects) : "";
    const RunOutcome first = outcome;
    outcome = {};
    check();
    EXPECT_LE(report.lines.size(), 1u);
    for (const std::string& line : report.lines) EXPECT_EQ(line.rfind("STARTING/ENDING RECORD: ", 0), 0u) << line;
    EXPECT_TRUE(report.failures.empty());
    EXPECT_FALSE(outcome.errors_corrected);
    EXPECT_FALSE(outcome.failed);
    EXPECT_EQ(h.read(kLog), log);
    EXPECT_EQ(h.read(kCompanion), companion);
    EXPECT_EQ(std::filesystem::exists(h.dir / kRejects), had_rejects);
    if (had_rejects) {
      EXPECT_EQ(h.read(kRejects), rejects);
    }
    outcome = first;
  }
  std::vector<std::string> with_range(long start, long end, std::vector<std::string> lines) {
    lines.insert(lines.begin(), "STARTING/ENDING RECORD: " + std::to_string(start) + " " + std::to_string(end));
    return lines;
  }

  virn::test::FileHarness h;
  test::RecordingReport report;
  RunOutcome outcome;
  std::vector<Rec> records_;
  test::Fixture fixture_;
};

// --- records that cannot start a logsheet ------------------------------------------

struct RemovalCase {
  std::string name;
  std::vector<Rec> records;
  std::vector<int> kept;
  std::vector<std::string> lines;  // after STARTING/ENDING
  long start, end;
  std::vector<int> rejected;
  // The record the walk stepped past after 51 removals in a row is left for
  // the next check, which removes it.
  bool one_left_for_the_next_check = false;
};

std::vector<Rec> orphans_then_two(int orphans) {
  std::vector<Rec> r(std::size_t(orphans), L());
  for (Rec x : {H("900105", 1), L(), H("900110", 1), L(), End()}) r.push_back(x);
  return r;
}

TEST_F(CheckTest, RemovesEveryRecordThatCannotStartALogsheet) {
  std::vector<RemovalCase> cases = {
      {"orphan leg",
       {H("900105", 2), L(), L(), L(), H("900110", 1), L(), End()},
       {1, 2, 3, 5, 6},
       {"ERROR DETECTED AT RECORD: 4 1"},
       1, 5, {4}},
      {"empty header first",
       {H("900105", 0), H("900110", 1), L(), End()},
       {2, 3},
       {"ERROR DETECTED AT RECORD: 1 1"},
       1, 2, {1}},
      {"leg counts 21 and -3 read as 0, then a leg of nothing",
       {H("900105", 21), L(), H("900106", -3), H("900110", 1), L(), End()},
       {4, 5},
       {"ERROR DETECTED AT RECORD: 1 1", "ERROR DETECTED AT RECORD: 1 2", "ERROR DETECTED AT RECORD: 1 3"},
       1, 4, {1, 2, 3}},
      {"header followed at once by the next header",
       {H("900105", 2), H("900110", 1), L(), End()},
       {2, 3},
       {"ERROR DETECTED AT RECORD: 1 1"},
       1, 2, {1}},
      // The walk ends at the end of the data: after the two removals the end
      // record (5) lies past the last record.
      {"removals before the end record",
       {H("900105", 1), L(), L(), L(), H("900110", 1), L(), End()},
       {1, 2, 5, 6},
       {"ERROR DETECTED AT RECORD: 3 1", "ERROR DETECTED AT RECORD: 3 2"},
       1, 5, {3, 4}},
  };
  // From the 51st removal in a row on, the walk steps past one record.
  RemovalCase stepping{"51 removals in a row", orphans_then_two(52), {}, {}, 1, 55, {}};
  for (int k = 1; k <= 51; ++k) {
    stepping.lines.push_back("ERROR DETECTED AT RECORD: 1 " + std::to_string(k));
    stepping.rejected.push_back(k);
  }
  stepping.kept = {52, 53, 54, 55, 56};
  stepping.one_left_for_the_next_check = true;
  cases.push_back(stepping);

  for (const RemovalCase& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.records);
    std::filesystem::remove(h.dir / kRejects);
    outcome = {};
    check();
    EXPECT_EQ(report.lines, with_range(c.start, c.end, c.lines));
    EXPECT_TRUE(report.failures.empty());
    EXPECT_TRUE(outcome.errors_corrected);
    EXPECT_FALSE(outcome.failed);
    expect_records(c.kept);
    std::string rejects;
    for (int i : c.rejected) rejects += old_log(i) + old_companion(i);
    EXPECT_EQ(h.read(kRejects), rejects);
    EXPECT_EQ(folder_names(h.dir.path()), (std::set<std::string>{kLog, kCompanion, kRejects}));
    if (c.one_left_for_the_next_check) {
      outcome = {};
      check();
      EXPECT_EQ(report.lines, with_range(1, 4, {"ERROR DETECTED AT RECORD: 1 1"}));
      EXPECT_TRUE(outcome.errors_corrected);
    }
    expect_settled();
  }
}

TEST_F(CheckTest, RejectsAreAppendedToWhatTheFileHeld) {
  put({H("900105", 1), L(), L(), H("900110", 1), L(), End()});
  const std::string earlier(2 * kRejectLength + 5, 'r');  // even a torn entry stays
  h.write(kRejects, earlier);
  check();
  EXPECT_EQ(h.read(kRejects), earlier + old_log(3) + old_companion(3));
  EXPECT_EQ(h.read(kRejects).size() - earlier.size(), std::size_t(kRejectLength));
  expect_settled();
}

// --- legs -------------------------------------------------------------------------------

TEST_F(CheckTest, InvalidFlightTypesBecomePassengerFlightsWithoutPassengers) {
  put({L(), H("900105", 2), L(9, 3), L(0, 4), H("900110", 1), L(7, 5), End()});
  check();
  EXPECT_EQ(report.lines, with_range(1, 5,
                                     {"ERROR DETECTED AT RECORD: 1 1",
                                      "FLIGHT TYPE ERROR DETECTED AT RECORD: 1 1",
                                      "FLIGHT TYPE ERROR DETECTED AT RECORD: 1 1"}));
  std::map<int, std::string> changed;
  for (int i : {3, 4}) {
    std::string leg = old_log(i);
    put_int(leg, logsheet::kFlightType, 1);
    put_int(leg, logsheet::kPassengerCount, 0);
    changed[i] = leg;
  }
  expect_records({2, 3, 4, 5, 6}, changed);
  EXPECT_TRUE(outcome.errors_corrected);
  expect_settled();
}

TEST_F(CheckTest, AHeaderWithOneSlashKeepsItsLegs) {
  std::vector<Rec> records = {H("900105", 1), L(), H("900107", 1), L(), H("900110", 1), L(), End()};
  // Index 2 is record 3. The walk takes it for a header and record 4 for its leg; the damaged
  // slash is not repaired, so the file must stay the same to the byte.
  records[2].one_slash = true;
  put(records);
  check();
  EXPECT_EQ(report.lines, with_range(1, 5, {}));
  EXPECT_FALSE(outcome.errors_corrected);
  EXPECT_EQ(h.read(kLog), fixture_.logsheet);
  EXPECT_EQ(folder_names(h.dir.path()), (std::set<std::string>{kLog, kCompanion}));
}

// A logsheet ends where the next header or the end of the data stands.
TEST_F(CheckTest, LegCountsAreCutToTheLegsFound) {
  put({H("900105", 3), L(), H("900110", 1), L(), H("900120", 4), L(), End()});
  check();
  EXPECT_EQ(report.lines, with_range(1, 5,
                                     {"LEG COUNT ERROR DETECTED AT RECORD: 1 1",
                                      "LEG COUNT ERROR DETECTED AT RECORD: 5 1"}));
  std::map<int, std::string> changed;
  for (int i : {1, 5}) {
    std::string header = old_log(i);
    put_int(header, logsheet::kLegCount, 1);
    changed[i] = header;
  }
  expect_records({1, 2, 3, 4, 5, 6}, changed);
  EXPECT_TRUE(outcome.errors_corrected);
  EXPECT_FALSE(std::filesystem::exists(h.dir / kRejects));
  expect_settled();
}

// --- a torn last record -------------------------------------------------------------

// The file was cut inside its last record (a stop or a full disk while the
// recordkeeping program appended). What the check says it corrected is what
// the files then hold, and a second check finds nothing.
TEST_F(CheckTest, ATornLastRecordIsSettledByOneCheck) {
  enum Torn { kLogsheet, kCompanionFile };
  // In the expected files: 0 a record of NULs, kTorn the torn record as the
  // walk reads it (NUL-padded), kTornReset the same as a passenger flight
  // without passengers.
  constexpr int kTorn = -1;
  constexpr int kTornReset = -2;
  struct Case {
    std::string name;
    std::vector<Rec> records;
    Torn torn;
    std::size_t kept;  // bytes of the torn record left
    long start, end;
    std::vector<std::string> lines;  // after STARTING/ENDING
    // The new files as old records; empty: the file as it was.
    std::vector<int> log, companion;
    std::vector<int> rejected;
  };
  const Case cases[] = {
      {"a header torn 80 bytes in: removed, the file ends with the legs before it",
       {H("900105", 1), L(), H("900110", 1)}, kLogsheet, 80, 1, 3,
       {"ERROR DETECTED AT RECORD: 3 1"}, {1, 2}, {1, 2, 0}, {3}},
      {"a header torn before its leg count", {H("900105", 1), L(), H("900110", 1)}, kLogsheet, 15, 1, 3,
       {"ERROR DETECTED AT RECORD: 3 1"}, {1, 2}, {1, 2, 0}, {3}},
      {"a leg torn before its flight type: written whole as a passenger flight",
       {H("900105", 2), L(), L()}, kLogsheet, 60, 1, 1,
       {"FLIGHT TYPE ERROR DETECTED AT RECORD: 1 0"}, {1, 2, kTornReset}, {}, {}},
      {"a leg torn after its flight type: nothing to correct", {H("900105", 2), L(), L()}, kLogsheet, 80,
       1, 1, {}, {}, {}, {}},
      {"a torn leg moved up by a removal before it is written whole",
       {H("900105", 1), L(), L(), H("900110", 1), L()}, kLogsheet, 80, 1, 4,
       {"ERROR DETECTED AT RECORD: 3 1"}, {1, 2, 4, kTorn}, {1, 2, 4, 5, 0}, {3}},
      {"a torn header after the period is left to a later check",
       {H("900105", 1), L(), H("270101", 1)}, kLogsheet, 80, 1, 1, {}, {}, {}, {}},
      {"a torn companion with sound logsheets is left alone",
       {H("900105", 1), L(), H("900110", 1), L()}, kCompanionFile, 80, 1, 3, {}, {}, {}, {}},
      {"a torn companion record moved up by a removal is written whole",
       {H("900105", 1), L(), L(), H("900110", 1), L()}, kCompanionFile, 80, 1, 4,
       {"ERROR DETECTED AT RECORD: 3 1"}, {1, 2, 4, 5, 0}, {1, 2, 4, kTorn}, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.records);
    const int length = c.torn == kLogsheet ? logsheet::kLength : companion::kLength;
    std::string& torn_file = c.torn == kLogsheet ? fixture_.logsheet : fixture_.companion;
    torn_file.resize(torn_file.size() - std::size_t(length) + c.kept);
    h.write(kLog, fixture_.logsheet);
    h.write(kCompanion, fixture_.companion);
    std::filesystem::remove(h.dir / kRejects);
    outcome = {};
    check();
    EXPECT_EQ(report.lines, with_range(c.start, c.end, c.lines));
    EXPECT_EQ(outcome.errors_corrected, !c.lines.empty());
    EXPECT_TRUE(report.failures.empty());

    // old_log and old_companion read the torn record NUL-padded.
    const int last = int(c.records.size());
    const auto file_of = [&](const std::vector<int>& kept, const std::string& as_it_was, bool is_log) {
      if (kept.empty()) return as_it_was;
      std::string bytes;
      for (int old : kept) {
        if (old == 0) {
          bytes += std::string(std::size_t(is_log ? logsheet::kLength : companion::kLength), '\0');
          continue;
        }
        const int n = old > 0 ? old : last;
        std::string record = is_log ? old_log(n) : old_companion(n);
        if (old == kTornReset) {
          put_int(record, logsheet::kFlightType, 1);
          put_int(record, logsheet::kPassengerCount, 0);
        }
        bytes += record;
      }
      return bytes;
    };
    EXPECT_EQ(h.read(kLog), file_of(c.log, fixture_.logsheet, true));
    EXPECT_EQ(h.read(kCompanion), file_of(c.companion, fixture_.companion, false));
    std::string rejects;
    for (int i : c.rejected) rejects += old_log(i) + old_companion(i);
    EXPECT_EQ(std::filesystem::exists(h.dir / kRejects), !rejects.empty());
    if (!rejects.empty()) {
      EXPECT_EQ(h.read(kRejects), rejects);
    }
    expect_settled();
  }
}

// Where the torn record cannot be moved to the rejects file, every check
// says so and none claims a correction: the files stay as they were.
TEST_F(CheckTest, ATornRecordThatCannotBeRemovedIsReportedEveryTime) {
  put({H("900105", 1), L(), H("900110", 1)});
  fixture_.logsheet.resize(fixture_.logsheet.size() - logsheet::kLength + 80);
  h.write(kLog, fixture_.logsheet);
  std::filesystem::create_directory(h.dir / "N1.LMR");  // where the new rejects file would go
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("check " + std::to_string(run));
    outcome = {};
    check();
    EXPECT_EQ(report.failures, (std::vector<std::string>{"AIRCRAFT N1 NOT CORRECTED: CANNOT WRITE N1.LMR"}));
    EXPECT_TRUE(outcome.failed);
    EXPECT_FALSE(outcome.errors_corrected);
    EXPECT_EQ(h.read(kLog), fixture_.logsheet);
    EXPECT_EQ(h.read(kCompanion), fixture_.companion);
    EXPECT_FALSE(std::filesystem::exists(h.dir / kRejects));
  }
}

// --- runs ---------------------------------------------------------------------------------

TEST_F(CheckTest, ASecondRunFindsNothing) {
  // Header 1 takes legs 2 and 3, so leg 4 is an orphan and goes out with its bad type. Header 5
  // then moves to place 4 and its leg count is cut from 3 to 1.
  put({H("900105", 2), L(), L(), L(12), H("900110", 3), L(), End()});
  check();
  EXPECT_TRUE(outcome.errors_corrected);
  const std::string log = h.read(kLog);
  const std::string companion = h.read(kCompanion);
  const std::string rejects = h.read(kRejects);
  outcome = {};
  check();
  EXPECT_EQ(report.lines, with_range(1, 4, {}));
  EXPECT_FALSE(outcome.errors_corrected);
  EXPECT_FALSE(outcome.failed);
  EXPECT_EQ(h.read(kLog), log);
  EXPECT_EQ(h.read(kCompanion), companion);
  EXPECT_EQ(h.read(kRejects), rejects);
}

// Every line of the check is a batch line: an interactive run corrects
// without a word on the screen and keeps the lines for its findings window.
TEST_F(CheckTest, ItsLinesAreBatchLines) {
  put({H("900105", 1), L(), L(), H("900110", 1), L(9), End()});
  check();
  EXPECT_EQ(report.lines, with_range(1, 4, {"ERROR DETECTED AT RECORD: 3 1", "FLIGHT TYPE ERROR DETECTED AT RECORD: 3 1"}));
  EXPECT_EQ(report.batch_only, report.lines);
  EXPECT_TRUE(outcome.errors_corrected);
}

TEST_F(CheckTest, RecordsOutsideTheRangeAreLeftAlone) {
  put({H("880105", 1), L(), L(), H("900105", 1), L(), L(), H("950105", 1), L(), End()});
  check("890101", "941231");
  EXPECT_EQ(report.lines, with_range(4, 4, {}));
  EXPECT_FALSE(outcome.errors_corrected);
  EXPECT_EQ(h.read(kLog), fixture_.logsheet);
}

TEST_F(CheckTest, NothingToCheckCreatesNothing) {
  check();
  EXPECT_TRUE(folder_names(h.dir.path()).empty());
  EXPECT_TRUE(report.lines.empty());
  h.write(kLog, "");
  h.write(kCompanion, "");
  check();
  EXPECT_TRUE(report.lines.empty());
  EXPECT_EQ(folder_names(h.dir.path()), (std::set<std::string>{kLog, kCompanion}));
}

TEST_F(CheckTest, NewFilesTakeTheOldPermissions) {
  put({H("900105", 1), L(), L(), H("900110", 1), L(), End()});
  ::chmod((h.dir / kLog).c_str(), 0640);
  ::chmod((h.dir / kCompanion).c_str(), 0600);
  check();
  ASSERT_TRUE(outcome.errors_corrected);
  struct stat st {};
  ::stat((h.dir / kLog).c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ::stat((h.dir / kCompanion).c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CheckTest, AReadOnlyLogsheetIsLeftAndReported) {
  // The companion could be written, but it must stay as well: moved alone, its records would no
  // longer stand beside those of the logsheet. The rejects file is not made either, as nothing was
  // removed.
  put({H("900105", 1), L(), L(), H("900110", 1), L(), End()});
  ::chmod((h.dir / kLog).c_str(), 0444);
  check();
  EXPECT_TRUE(outcome.failed);
  EXPECT_FALSE(outcome.errors_corrected);
  EXPECT_EQ(report.failures, (std::vector<std::string>{"AIRCRAFT N1 NOT CORRECTED: CANNOT REPLACE N1.DAT"}));
  EXPECT_EQ(h.read(kLog), fixture_.logsheet);
  EXPECT_EQ(h.read(kCompanion), fixture_.companion);
  EXPECT_EQ(folder_names(h.dir.path()), (std::set<std::string>{kLog, kCompanion}));
}

TEST_F(CheckTest, BytesAfterTheLastWholeRecordStay) {
  put({H("900105", 1), L(), L(), H("900110", 1), L(), End()});
  fixture_.logsheet += "partial";
  fixture_.companion += "half";
  h.write(kLog, fixture_.logsheet);
  h.write(kCompanion, fixture_.companion);
  check();
  ASSERT_TRUE(outcome.errors_corrected);
  EXPECT_TRUE(h.read(kLog).ends_with(old_log(6) + "partial"));
  EXPECT_TRUE(h.read(kCompanion).ends_with(old_companion(6) + "half"));
  expect_settled();
  fixture_.logsheet.resize(fixture_.logsheet.size() - 7);
  fixture_.companion.resize(fixture_.companion.size() - 4);
  h.write(kLog, h.read(kLog).substr(0, fixture_.logsheet.size()));
  h.write(kCompanion, h.read(kCompanion).substr(0, fixture_.companion.size()));
  expect_records({1, 2, 4, 5});
}

// The rejects file open at another station (a backup reading it, or a
// station holding it): a batch run meets it as a file in use before it
// writes anything, and the aircraft is skipped with the old files as they
// were; once it is free, the check corrects.
TEST_F(CheckTest, ARejectsFileInUseElsewhereIsMetBeforeAnythingIsWritten) {
  for (unsigned char mode : {0x40, 0x02}) {  // read deny-none, plain read/write
    SCOPED_TRACE(int(mode));
    put({H("900105", 1), L(), L(), H("900110", 1), L(), End()});
    h.write(kRejects, "earlier");
    outcome = {};
    h.rt.no_dialogue = true;
    {
      virn::test::OtherStation other(h.dir.path().string(), kRejects, mode);
      ASSERT_TRUE(other.started());
      InUseComesBack in_use(h.rt);
      try {
        check();
        ADD_FAILURE() << "no in-use end";
      } catch (const FileInUseElsewhere& busy) {
        EXPECT_EQ(busy.open_name(), kRejects);
      }
      EXPECT_FALSE(outcome.errors_corrected);
      EXPECT_EQ(h.read(kLog), fixture_.logsheet);
      EXPECT_EQ(h.read(kCompanion), fixture_.companion);
      EXPECT_EQ(h.read(kRejects), "earlier");
      EXPECT_EQ(folder_names(h.dir.path()), (std::set<std::string>{kLog, kCompanion, kRejects}));
    }
    check();
    EXPECT_TRUE(outcome.errors_corrected);
    EXPECT_EQ(h.read(kRejects), "earlier" + old_log(3) + old_companion(3));
    h.rt.no_dialogue = false;
  }
}

TEST_F(CheckTest, ARejectsFileThatCannotBeWrittenStopsTheCorrection) {
  put({H("900105", 1), L(), L(), H("900110", 1), L(), End()});
  // A folder under that name keeps the new rejects file from being made. The message names N1.LMR
  // and not N1.REJ, as the old file is not written directly.
  std::filesystem::create_directory(h.dir / "N1.LMR");  // where its new file would go
  check();
  EXPECT_TRUE(outcome.failed);
  EXPECT_FALSE(outcome.errors_corrected);
  EXPECT_EQ(report.failures, (std::vector<std::string>{"AIRCRAFT N1 NOT CORRECTED: CANNOT WRITE N1.LMR"}));
  EXPECT_EQ(h.read(kLog), fixture_.logsheet);
  EXPECT_EQ(h.read(kCompanion), fixture_.companion);
  EXPECT_EQ(folder_names(h.dir.path()), (std::set<std::string>{kLog, kCompanion, "N1.LMR"}));
}

TEST_F(CheckTest, ACompanionShorterThanTheLogsheetMovesInStep) {
  put({H("900105", 1), L(), L(), H("900110", 1), L(), End()});
  fixture_.companion.resize(4 * companion::kLength);
  h.write(kCompanion, fixture_.companion);
  check();
  const std::string companion = h.read(kCompanion);
  ASSERT_EQ(companion.size(), std::size_t(4 * companion::kLength));
  EXPECT_EQ(test::mark_in(test::record_of(companion, companion::kLength, 3)), test::mark_of(4));
  EXPECT_EQ(test::record_of(companion, companion::kLength, 4), std::string(companion::kLength, '\0'));
  expect_settled();
}

// --- record ranges -----------------------------------------------------------------------

class RangeTest : public CheckTest {
 protected:
  RecordRange range(const std::vector<Rec>& records, const std::string& start, const std::string& end) {
    h.files->close(1);
    h.write("R.DAT", test::make_fixture(records).logsheet);
    h.files->open_record(1, "R.DAT", logsheet::kLength, false);
    NumberedRecords log(h.rt, 1, logsheet::kLength);
    return record_range(log, start, end);
  }
};

TEST_F(RangeTest, KeysCompareByFullYear) {
  // The headers stand at the odd records 1 to 9, in the order of the years 1990, 1995, 2005, 2015
  // and 2025.
  std::vector<Rec> log = {H("900105", 1), L(), H("951231", 1), L(), H(" 50105", 1), L(),
                          H("150601", 1), L(), H("251231", 1), L()};
  struct Case {
    std::string start, end;
    // first is the earliest header not before start and last is the latest header not after end,
    // each found on its own; -1 means that there is none.
    long first, last;
  } cases[] = {
      {"881201", "261223", 1, 9},   // the batch period in 2026: every logsheet
      {"050101", "051231", 5, 5},   // a key stored with a leading blank
      {"960101", "141231", 5, 5},   // across the turn of the century
      {"881201", "991231", 1, 3},
      {"881201", "880101", 1, -1},  // an end key older than every logsheet
      {"270101", "271231", -1, 9},  // after the newest
  };
  // As text 960101 is greater than 141231, so that period would be empty; by full year it runs
  // from 1996 to 2014 and holds header 5 alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start + ".." + c.end);
    const RecordRange r = range(log, c.start, c.end);
    EXPECT_EQ(r.start, c.first);
    EXPECT_EQ(r.end, c.last);
  }
  // Only 1990s logsheets and a clock in the 2020s.
  const RecordRange nineties = range({H("900105", 1), L(), H("951231", 1), L()}, "881201", "261223");
  EXPECT_EQ(nineties.start, 1);
  EXPECT_EQ(nineties.end, 3);
}

TEST_F(RangeTest, TheScansNeedBothSlashes) {
  std::vector<Rec> log = {H("900105", 1), L(), H("950105", 1), L(), H("990105", 1), L()};
  log[4].one_slash = true;
  // The walk accepts a header with one good slash, as the tests above and below show, but these
  // scans pass over it: record 5 lies in the period and is still not found.
  const RecordRange r = range(log, "980101", "991231");
  EXPECT_EQ(r.start, -1);  // the newest full header (950105) is already older
  EXPECT_EQ(r.end, 3);
  EXPECT_EQ(range({}, "881201", "261223").start, -1);
}

// --- the pointer walk ------------------------------------------------------------------------

class Marks : public LegAction {
 public:
  void leg(LegContext& c) override {
    // The text reads header record, leg number, leg record: 1:2@3 is the second leg of header 1,
    // standing at record 3.
    seen.push_back(std::to_string(c.header_record) + ":" + std::to_string(c.leg_number) + "@" +
                   std::to_string(c.leg_record));
    put_int(c.leg, logsheet::kPurposePointer, 7);
    // Marks the leg as changed, so that the walk writes it back to the file.
    c.leg_changed = true;
  }
  std::vector<std::string> seen;
};

TEST_F(CheckTest, ThePointerWalkStepsOverWhatCannotStartALogsheet) {
  std::vector<Rec> records = {H("900105", 2), L(), L(), L(), H("900107", 0), H("900108", 1), L(),
                              H("900110", 1), L(), End()};
  // Index 5 is record 6. Record 4 is an orphan leg, as header 1 claims two legs, and header 5
  // claims none.
  records[5].one_slash = true;
  put(records);
  h.files->open_record(kLogsheetFile, kLog, logsheet::kLength, false);
  h.files->open_record(kCompanionFile, kCompanion, companion::kLength, false);
  Marks marks;
  EXPECT_TRUE(pointer_walk(h.rt, kLogsheetFile, kCompanionFile, "881201", "261223", marks));
  h.files->close_all();
  // The orphan leg and the empty header are stepped over; the header with
  // one slash keeps its leg.
  EXPECT_EQ(marks.seen, (std::vector<std::string>{"1:1@2", "1:2@3", "6:1@7", "8:1@9"}));
  const std::string log = h.read(kLog);
  EXPECT_EQ(field_int(test::record_of(log, logsheet::kLength, 7), logsheet::kPurposePointer), 7);
  EXPECT_EQ(test::record_of(log, logsheet::kLength, 4), old_log(4));
  EXPECT_EQ(field_int(test::record_of(log, logsheet::kLength, 9), logsheet::kPurposePointer), 7);
}

// --- held writes ---------------------------------------------------------------------------

// Two files whose writes are held in their blocks (A, B) and one whose writes
// keep their place (C), of 64-byte records over two blocks and a half.
constexpr int kHeldLength = 64;
constexpr long kHeldBlock = kWalkBlockBytes / kHeldLength;
constexpr long kHeldRecords = 2 * kHeldBlock + kHeldBlock / 2;
const char* const kHeldNames[] = {"A.DAT", "B.DAT", "C.DAT"};

struct HeldStep {
  int file;      // 0 A, 1 B, 2 C
  long record;
  char fill;     // 0: a read, which must see every write made to it before
};

// Writes within a block (one bridging a record left as read), one reaching
// back over a record sent already, reads that move a block on and back, a
// write outside the block, in-order writes between them.
constexpr long kSecond = kHeldBlock + 44;  // a record of the second block
const HeldStep kHeldSteps[] = {
    {0, 3, 'a'}, {0, 5, 'b'}, {1, 2, 'c'}, {2, 1, 'd'}, {0, 4, 'e'},  {0, kSecond, 0}, {0, kSecond + 1, 'f'},
    {0, 5, 'g'}, {1, 3, 'h'}, {0, 5, 0},   {2, 2, 'i'}, {0, 6, 'j'},  {1, 1, 'k'},      {0, kSecond, 0},
};

std::string held_file() {
  std::string bytes;
  for (long n = 1; n <= kHeldRecords; ++n) bytes += std::string(kHeldLength, char('0' + n % 10));
  return bytes;
}

// The steps as single writes in order would leave the files after the
// first `steps` of them.
std::vector<std::string> held_model(std::size_t steps) {
  std::vector<std::string> files(3, held_file());
  for (std::size_t i = 0; i < steps; ++i) {
    const HeldStep& s = kHeldSteps[i];
    if (s.fill != 0)
      files[std::size_t(s.file)].replace(std::size_t((s.record - 1) * kHeldLength), kHeldLength,
                                         std::string(kHeldLength, s.fill));
  }
  return files;
}

void run_held_steps(virn::test::FileHarness& h) {
  for (int f = 0; f < 3; ++f) h.files->open_record(f + 1, kHeldNames[f], kHeldLength, false);
  NumberedRecords a(h.rt, 1, kHeldLength), b(h.rt, 2, kHeldLength), c(h.rt, 3, kHeldLength);
  NumberedRecords* files[] = {&a, &b, &c};
  JoinedWrites joined;
  a.join_writes(joined, WriteOrder::kHeld);
  b.join_writes(joined, WriteOrder::kHeld);
  c.join_writes(joined, WriteOrder::kInOrder);
  std::size_t done = 0;
  for (const HeldStep& s : kHeldSteps) {
    NumberedRecords& file = *files[s.file];
    const std::string expected = held_model(done)[std::size_t(s.file)].substr(
        std::size_t((s.record - 1) * kHeldLength), kHeldLength);
    EXPECT_EQ(file.view(s.record), expected) << "record " << s.record << " before step " << done + 1;
    if (s.fill != 0) file.write(s.record, std::string(kHeldLength, s.fill));
    ++done;
  }
  joined.flush();
}

TEST(HeldWrites, TheFilesEndAsSingleWritesLeaveThemAndAKillLeavesNoInOrderWriteBeforeAHeldOne) {
  const std::vector<std::string> end = held_model(std::size(kHeldSteps));
  {
    virn::test::FileHarness h;
    for (const char* name : kHeldNames) h.write(name, held_file());
    run_held_steps(h);
    h.files->close_all();
    for (int f = 0; f < 3; ++f) EXPECT_EQ(h.read(kHeldNames[f]), end[std::size_t(f)]) << kHeldNames[f];
  }
  // A kill at every change: when C holds the first n of its writes, A and B
  // hold every write made before C's n-th (of each record, that one or a
  // later one), and no record holds bytes it was never given.
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed at change " + std::to_string(k));
    virn::test::FileHarness run;
    for (const char* name : kHeldNames) run.write(name, held_file());
    bool fired = false;
    {
      virn::test::KillAtMutation kill(*run.dos, k);
      try {
        run_held_steps(run);
      } catch (const virn::test::ProgramKilled&) {
      }
      fired = kill.fired();
      run.files->close_all();
    }
    std::vector<std::string> after;
    for (const char* name : kHeldNames) after.push_back(run.read(name));
    // The steps up to C's last write on disk.
    std::size_t before_c = 0;
    for (std::size_t i = 0; i < std::size(kHeldSteps); ++i) {
      const HeldStep& s = kHeldSteps[i];
      if (s.file == 2 && s.fill != 0 && after[2][std::size_t((s.record - 1) * kHeldLength)] == s.fill) before_c = i;
    }
    for (long n = 1; n <= kHeldRecords; ++n) {
      for (int f = 0; f < 2; ++f) {
        // The fills record n of file f was given, in order.
        std::string given(1, char('0' + n % 10));
        std::size_t given_by_c = 0;
        for (std::size_t i = 0; i < std::size(kHeldSteps); ++i) {
          const HeldStep& s = kHeldSteps[i];
          if (s.file != f || s.record != n || s.fill == 0) continue;
          given += s.fill;
          if (i < before_c) given_by_c = given.size() - 1;
        }
        const char held = after[std::size_t(f)][std::size_t((n - 1) * kHeldLength)];
        const std::size_t at = given.find(held);
        ASSERT_NE(at, std::string::npos) << kHeldNames[f] << " record " << n;
        EXPECT_GE(at, given_by_c) << kHeldNames[f] << " record " << n << " lost a write made before C's";
      }
    }
    if (!fired) break;
    ASSERT_LT(k, 100);
  }
}

// --- faults while writing --------------------------------------------------------------------

// The three files of the aircraft as one state.
struct State {
  std::string log, companion, rejects;
  bool operator==(const State&) const = default;
};

State state_of(const std::filesystem::path& dir) {
  auto read = [&](const char* name) {
    // A missing file reads as a dash, which keeps it apart from an empty one.
    return std::filesystem::exists(dir / name) ? virn::test::read_file(dir / name) : std::string("-");
  };
  return {read(kLog), read(kCompanion), read(kRejects)};
}

// Holds three kinds of damage: leg 4 is an orphan, header 5 claims 3 legs and has one, and leg 6
// has the bad type 9.
const std::vector<Rec> kDamaged = {H("900105", 2), L(), L(), L(), H("900110", 3), L(9), End()};

TEST_F(CheckTest, AKillAtAnyFileChangeLeavesTheOldFilesOrTheNew) {
  put(kDamaged);
  h.write(kRejects, "earlier");
  const State old_state = state_of(h.dir.path());
  check();
  const State new_state = state_of(h.dir.path());
  ASSERT_TRUE(outcome.errors_corrected);
  ASSERT_NE(new_state, old_state);

  bool saw_old = false, saw_new = false;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed at change " + std::to_string(k));
    virn::test::FileHarness run;
    run.write(kLog, fixture_.logsheet);
    run.write(kCompanion, fixture_.companion);
    run.write(kRejects, "earlier");
    bool fired = false;
    {
      virn::test::KillAtMutation kill(*run.dos, k);
      test::RecordingReport r;
      RunOutcome o;
      try {
        structure_check(run.rt, aircraft_files("N1"), "881201", "261223", r, o);
      } catch (const virn::test::ProgramKilled&) {
      }
      fired = kill.fired();
      run.files->close_all();
      run.dos->close_all();
    }
    // The next start, on a fresh machine.
    Drives drives;
    drives.mount_fixed('C', run.dir.path().string());
    drives.set_current('C');
    Dos dos(drives, nullptr, [] { return DateTime{2026, 12, 24, 8, 0, 0, 0}; });
    test::RecordingReport r;
    RunOutcome o;
    complete_pending(dos, r, o);
    EXPECT_TRUE(r.failures.empty());
    const State after = state_of(run.dir.path());
    EXPECT_TRUE(after == old_state || after == new_state);
    saw_old = saw_old || after == old_state;
    saw_new = saw_new || after == new_state;
    EXPECT_EQ(folder_names(run.dir.path()), (std::set<std::string>{kLog, kCompanion, kRejects}));
    if (!fired) break;
  }
  EXPECT_TRUE(saw_old);
  EXPECT_TRUE(saw_new);
}

TEST_F(CheckTest, TheNextStartLeavesAnotherStationsRewrite) {
  // N1.LMN stands for a rewrite under way at the other station and N2.LMC for one that nobody
  // holds.
  h.write("N1.LMN", "new");
  h.write("N2.LMC", "half");
  {
    virn::test::OtherStation other(h.dir.path().string(), "N1.LMN", 0x02);
    ASSERT_TRUE(other.started());
    complete_pending(*h.dos, report, outcome);
    EXPECT_TRUE(std::filesystem::exists(h.dir / "N1.LMN"));
    EXPECT_FALSE(std::filesystem::exists(h.dir / "N2.LMC"));
  }
  complete_pending(*h.dos, report, outcome);
  EXPECT_TRUE(folder_names(h.dir.path()).empty());
  EXPECT_FALSE(outcome.failed);
}

// A rewrite at another station between its note and its replaces: its new
// files are closed, its note came after this start looked for notes, and it
// still holds the old logsheet (or accumulation file). Its files are not
// leftovers while it holds that file; once it is gone, they are.
TEST_F(CheckTest, TheNextStartLeavesNewFilesWhileTheirOldFileIsHeldElsewhere) {
  struct Case {
    std::string held;
    std::vector<std::string> new_files;
  };
  const Case cases[] = {{kLog, {"N1.LMN", "N1.LMC", "N1.LMR"}}, {"N1A.DAT", {"N1.LMA"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    h.write(c.held, "old");
    for (const std::string& name : c.new_files) h.write(name, "new");
    {
      virn::test::OtherStation other(h.dir.path().string(), c.held, 0x02);
      ASSERT_TRUE(other.started());
      complete_pending(*h.dos, report, outcome);
      for (const std::string& name : c.new_files) EXPECT_TRUE(std::filesystem::exists(h.dir / name)) << name;
    }
    complete_pending(*h.dos, report, outcome);
    EXPECT_EQ(folder_names(h.dir.path()), (std::set<std::string>{c.held}));
    EXPECT_FALSE(outcome.failed);
    std::filesystem::remove(h.dir / c.held);
  }
}

TEST_F(CheckTest, ATornNoteMeansTheOldFilesStand) {
  put(kDamaged);
  h.write("N1.LMN", "new logsheet");
  h.write("N1.LMC", "new companion");
  // The size 12 is right for N1.LMN, as "new logsheet" has 12 bytes, but the note breaks off
  // inside the second name and has no END line. So it is not carried out, and the new files are
  // removed.
  h.write("N1.LMP", "VIRN LOGMEND PENDING REPLACE\r\nN1.LMN N1.dat 12\r\nN1.LMC N1x.d");
  complete_pending(*h.dos, report, outcome);
  EXPECT_FALSE(outcome.failed);
  EXPECT_EQ(h.read(kLog), fixture_.logsheet);
  EXPECT_EQ(h.read(kCompanion), fixture_.companion);
  EXPECT_EQ(folder_names(h.dir.path()), (std::set<std::string>{kLog, kCompanion}));
}

TEST_F(CheckTest, ANoteThatDoesNotMatchItsFilesIsLeftAndReported) {
  put(kDamaged);
  h.write("N1.LMN", "short");
  // This note is complete, but it gives 1225 bytes, 7 records of 175, and N1.LMN has 5. The old
  // logsheet is kept and the note stays in the folder.
  h.write("N1.LMP", "VIRN LOGMEND PENDING REPLACE\r\nN1.LMN N1.dat 1225\r\nEND\r\n");
  complete_pending(*h.dos, report, outcome);
  EXPECT_EQ(report.failures,
            (std::vector<std::string>{"AIRCRAFT N1 REPAIR LEFT UNFINISHED: N1.LMP DOES NOT MATCH ITS FILES"}));
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(h.read(kLog), fixture_.logsheet);
  EXPECT_TRUE(std::filesystem::exists(h.dir / "N1.LMP"));
}

TEST(CheckOnDiskette, AFullDisketteLeavesTheOldFiles) {
  virn::test::FileHarness h;
  const std::filesystem::path disk = h.dir / "disk";
  // Room for the old pair and a little more, not for a second copy.
  ASSERT_TRUE(format_diskette(disk.string(), DisketteGeometry{0xF0, 512, 1, 7, 16, {}}));
  const std::vector<Rec> records = {H("900105", 1), L(), L(), H("900110", 1), L(), End()};
  const test::Fixture f = test::make_fixture(records);
  virn::test::write_file(disk / kLog, f.logsheet);
  virn::test::write_file(disk / kCompanion, f.companion);
  h.drives.mount_diskette('A', disk.string());
  h.drives.set_current('A');
  test::RecordingReport report;
  RunOutcome outcome;
  structure_check(h.rt, aircraft_files("N1"), "881201", "261223", report, outcome);
  EXPECT_TRUE(outcome.failed);
  EXPECT_FALSE(outcome.errors_corrected);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0].rfind("AIRCRAFT N1 NOT CORRECTED: CANNOT WRITE N1.", 0), 0u) << report.failures[0];
  EXPECT_EQ(virn::test::read_file(disk / kLog), f.logsheet);
  EXPECT_EQ(virn::test::read_file(disk / kCompanion), f.companion);
  std::set<std::string> names = folder_names(disk);
  names.erase(kDisketteMeta);
  EXPECT_EQ(names, (std::set<std::string>{kLog, kCompanion}));
}

}  // namespace
}  // namespace virn::logmend
