// The pointer-mode walk's operations (clearing the purpose and department
// pointers, the block-time report and its printer) and the rebuild of the
// purpose pointers, on small flight logs checked record by record.
#include <gtest/gtest.h>

#include <map>

#include "check_fixture.h"
#include "core/numtext.h"
#include "flow_fixture.h"
#include "logmend/logsheet_walk.h"
#include "logmend/pointer_operations.h"
#include "logmend/program.h"
#include "support/file_harness.h"
#include "support/kill_at_mutation.h"
#include "virn/platform/exit.h"

namespace virn::logmend {
namespace {

// The log and its companion run in parallel: record n of one belongs to record n of the other, so
// one record number serves both in the checks below.
constexpr const char* kLog = "N1.DAT";
constexpr const char* kCompanion = "N1X.DAT";
constexpr const char* kPurpose = "N1.PUR";

// A logsheet record of the test's flight logs.
struct R {
  // A default R is a leg without a pointer and with block time 130, so Leg() can be written
  // wherever the leg's contents don't matter.
  enum Kind { kHeader, kLeg } kind = kLeg;
  std::string key;           // headers
  std::string number;        // headers: 5 characters
  int legs = 0;              // headers
  bool completed = true;     // headers
  int pointer = 0;           // legs: purpose pointer
  int block = 130;           // legs: block time
  std::vector<int> departments;  // legs: department pointers of the companion record
};
// The arguments follow the order of R's fields. The 130 and the empty department list just fill
// the leg fields, which log_record does not read for a header.
R Head(std::string key, std::string number, int legs, bool completed = true) {
  return {R::kHeader, std::move(key), std::move(number), legs, completed, 0, 130, {}};
}
// A pointer of 0 means not linked. kTwoBlanks may be passed for the pointer, the block time or a
// department to store a field that was left blank.
R Leg(int pointer = 0, int block = 130, std::vector<int> departments = {}) {
  R r;
  r.pointer = pointer;
  r.block = block;
  r.departments = std::move(departments);
  return r;
}

// The record is first filled with a mark taken from its position i, counted from 1, and then its
// fields are put over it. Bytes outside the fields keep the mark, so comparing whole records also
// catches a write that strays beyond the field under test.
std::string log_record(const R& r, int i) {
  std::string rec(logsheet::kLength, test::mark_of(i));
  if (r.kind == R::kHeader) {
    put_text(rec, logsheet::kDateKey, r.key);
    // The key is year, month, day and the date field month, day, year: "900105" becomes
    // "01/05/90".
    put_text(rec, logsheet::kDate, r.key.substr(2, 2) + "/" + r.key.substr(4, 2) + "/" + r.key.substr(0, 2));
    put_text(rec, logsheet::kNumber, r.number);
    put_int(rec, logsheet::kLegCount, r.legs);
    rec[logsheet::kCompletionMark.offset] = r.completed ? logsheet::kCompleted : ' ';
    return rec;
  }
  put_int(rec, logsheet::kFlightType, 1);
  put_int(rec, logsheet::kBlockTime, r.block);
  put_int(rec, logsheet::kPurposePointer, r.pointer);
  return rec;
}
// Headers get a companion record too, with department pointers of 0, which keeps the two files in
// step.
std::string companion_record(const R& r, int i) {
  std::string rec(companion::kLength, test::mark_of(i));
  // The pointer positions count from 1 and the vector from 0. Departments that a test does not
  // list are stored as 0, so {3, 5} fills the first two and zeroes the rest.
  for (int k = 1; k <= companion::kDepartmentPointers.count; ++k)
    put_int(rec, companion::kDepartmentPointers.at(k),
            std::size_t(k) <= r.departments.size() ? r.departments[std::size_t(k - 1)] : 0);
  return rec;
}

// Number and leg are taken as text, not as integers, so that tests can store the same value with
// different blanks or a leading zero, such as " 1" and "02".
std::string purpose_record(const std::string& key, const std::string& number, const std::string& leg) {
  std::string rec(purpose::kLength, 'p');
  put_text(rec, purpose::kDateKey, key);
  put_text(rec, purpose::kLogsheetNumber, number);
  put_text(rec, purpose::kLegNumber, leg);
  return rec;
}

// The fixture holds one flight log in its own folder. The bytes written by put() stay in log_,
// companion_ and purposes_, and old_log() and old_comp() read from those copies, while log() and
// comp() read the files as they are now. Call put() before any comparison with the old records.
class Pointers : public ::testing::Test {
 protected:
  void put(const std::vector<R>& records, const std::vector<std::string>& purposes = {}) {
    log_.clear();
    companion_.clear();
    for (std::size_t i = 0; i < records.size(); ++i) {
      log_ += log_record(records[i], int(i + 1));
      companion_ += companion_record(records[i], int(i + 1));
    }
    h.write(kLog, log_);
    h.write(kCompanion, companion_);
    purposes_.clear();
    for (const std::string& p : purposes) purposes_ += p;
    // Without purpose records no purpose file is made at all, which is a different case from an
    // empty one.
    if (!purposes.empty()) h.write(kPurpose, purposes_);
  }
  // The choice holds three flags in this order: clear purpose pointers, clear department pointers,
  // report block times. The default period runs from 1988 to 2026 in two-digit years, so its start
  // is the larger number as text; a key such as 900105 must still fall inside it.
  void walk(PointerChoice choice, std::string start = "881201", std::string end = "261223") {
    pointer_operation(h.rt, aircraft_files("N1      "), start, end, choice, report, outcome);
  }
  std::string log(int n) const { return test::record_of(h.read(kLog), logsheet::kLength, n); }
  std::string comp(int n) const { return test::record_of(h.read(kCompanion), companion::kLength, n); }
  std::string old_log(int n) const { return test::record_of(log_, logsheet::kLength, n); }
  std::string old_comp(int n) const { return test::record_of(companion_, companion::kLength, n); }
  int pointer(int n) const { return field_int(log(n), logsheet::kPurposePointer); }

  virn::test::FileHarness h;
  test::RecordingReport report;
  RunOutcome outcome;
  std::string log_, companion_, purposes_;
};

// --- clearing ----------------------------------------------------------------------

TEST_F(Pointers, ClearingPurposePointersZeroesThemInThePeriodOnly) {
  // By record: header 1 with legs 2 and 3, header 4 with leg 5, header 6 with leg 7. The period
  // ends on 900228, so the logsheet of 900320 and its leg 7 lie outside it.
  put({Head("900105", "  101", 2), Leg(7), Leg(kTwoBlanks), Head("900210", "  102", 1), Leg(4),
       Head("900320", "  103", 1), Leg(9)});
  walk({true, false, false}, "900101", "900228");
  // The blank pointer of record 3 becomes a stored 0 as well. Building the expected record from
  // the old one and changing one field proves that the rest of the leg is untouched.
  for (int n : {2, 3, 5}) {
    std::string expected = old_log(n);
    put_int(expected, logsheet::kPurposePointer, 0);
    EXPECT_EQ(log(n), expected) << n;
  }
  // Headers 1 and 4 are inside the period but hold no purpose pointer, so they must come through
  // unchanged just like records 6 and 7.
  for (int n : {1, 4, 6, 7}) EXPECT_EQ(log(n), old_log(n)) << n;
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(comp(n), old_comp(n)) << n;
  EXPECT_EQ(h.row(24), pad_right(" 5CLEARING POINTER 4", 80));
  EXPECT_FALSE(outcome.failed);
  EXPECT_TRUE(report.lines.empty());
}

TEST_F(Pointers, ClearingDepartmentPointersLeavesThirtySixZeroBytes) {
  put({Head("900105", "  101", 2), Leg(7, 130, {3, 5}), Leg(2, 130, {0, 0, kTwoBlanks})});
  walk({false, true, false});
  for (int n : {2, 3}) {
    std::string expected = old_comp(n);
    // The whole block of pointers is compared as raw bytes, so a pointer cleared to blanks, or one
    // skipped because it was blank, would show up here.
    expected.replace(companion::kDepartmentPointers.offset, 36, std::string(36, '\0'));
    EXPECT_EQ(comp(n), expected) << n;
    EXPECT_EQ(log(n), old_log(n)) << "the purpose pointers stay";
  }
  EXPECT_EQ(comp(1), old_comp(1));
  EXPECT_EQ(h.row(24), pad_right("CLEARING DEPT POINTER 3", 80));
}

TEST_F(Pointers, ClearingTwiceGivesTheBytesOfClearingOnce) {
  put({Head("900105", "  101", 2), Leg(7, 130, {3}), Leg(1, 130, {4})});
  // The second choice runs on the files the first one left, so clearing departments is also tried
  // on a log whose purpose pointers are already 0.
  for (PointerChoice choice : {PointerChoice{true, false, false}, PointerChoice{false, true, false}}) {
    walk(choice);
    const std::string log_once = h.read(kLog), comp_once = h.read(kCompanion);
    walk(choice);
    EXPECT_EQ(h.read(kLog), log_once);
    EXPECT_EQ(h.read(kCompanion), comp_once);
  }
}

// Opening a file for update could create it. Neither the walk nor the rebuild may leave an empty
// log behind, and finding no log is not a failure.
TEST_F(Pointers, AnAircraftWithoutLogsheetsGetsNoFiles) {
  walk({true, false, false});
  EXPECT_FALSE(h.exists(kLog));
  EXPECT_FALSE(h.exists(kCompanion));
  rebuild_purpose_pointers(h.rt, aircraft_files("N1      "), report, outcome);
  EXPECT_FALSE(h.exists(kLog));
  EXPECT_FALSE(h.exists(kPurpose));
  EXPECT_FALSE(outcome.failed);
}

// --- the block-time report ------------------------------------------------------------

class BlockTime : public Pointers {
 protected:
  void SetUp() override { h.rt.settings.PrinterDevice = "LPT1"; }
  std::string printed() const { return h.printers.output("LPT1"); }
};

// Block time 0 counts as entered, so logsheet 12345 is not listed, while -1, -5 and blanks are.
// The open logsheet 7 is reported like a completed one. Logsheet numbers lose their leading blanks
// in the message, and legs are numbered within their logsheet.
TEST_F(BlockTime, LegsWithoutBlockTimeOnTheScreenAndThePrinter) {
  put({Head("900105", "  101", 3), Leg(1, 130), Leg(2, -1), Leg(3, kTwoBlanks), Head("900210", "12345", 1),
       Leg(4, 0), Head("901231", "    7", 1, false), Leg(5, -5)});
  const std::string log_before = h.read(kLog), comp_before = h.read(kCompanion);
  // The order matters: start_block_report opens the printer and prints the heading, the walk adds
  // a line for each leg it finds, and end_block_report closes the printer. Passing true skips the
  // question whether the printer is ready.
  ASSERT_EQ(start_block_report(h.rt, true, report), ReportStart::kReady);
  walk({false, false, true});
  end_block_report(h.rt);
  const std::vector<std::string> lines = {
      "NO BLOCK TIME ENTERED AT LOGSHEET DATE/LOGNUM//LEG: 01/05/90/101/2",
      "NO BLOCK TIME ENTERED AT LOGSHEET DATE/LOGNUM//LEG: 01/05/90/101/3",
      "NO BLOCK TIME ENTERED AT LOGSHEET DATE/LOGNUM//LEG: 12/31/90/7/1"};
  EXPECT_EQ(report.lines, lines);
  std::string expected = "Checking Block Times\r\n\r\n";
  for (const std::string& l : lines) expected += l + "\r\n";
  EXPECT_EQ(printed(), expected);
  // One opening and one closing show that the printer is held through the walk instead of being
  // opened again for each line.
  EXPECT_EQ(h.printers.opens("LPT1"), 1);
  EXPECT_EQ(h.printers.closes("LPT1"), 1);
  EXPECT_EQ(h.read(kLog), log_before) << "the report changes no record";
  EXPECT_EQ(h.read(kCompanion), comp_before);
}

// Block time -1 would be listed by a reporting walk, so the empty list shows that a clearing walk
// does not report it. The printer is not started here either.
TEST_F(BlockTime, ClearingAPointerTakesThePlaceOfTheReport) {
  put({Head("900105", "  101", 1), Leg(1, -1)});
  walk({true, false, false});
  EXPECT_TRUE(report.lines.empty());
}

TEST_F(BlockTime, OnlyYesAtThePrinterQuestionOpensThePrinter) {
  for (const char* key : {"\"N\"", "\"n\" \"N\""}) {
    // Each answer gets its own harness, so neither keys left over nor the screen of the previous
    // case can affect the next one.
    virn::test::FileHarness folder;
    folder.rt.settings.PrinterDevice = "LPT1";
    folder.type(key);
    EXPECT_EQ(start_block_report(folder.rt, false, report), ReportStart::kNotReady);
    EXPECT_EQ(folder.printers.opens("LPT1"), 0);
    // The first 15 characters are the question itself; the rest of the row is left out of the
    // comparison.
    EXPECT_EQ(folder.row(25).substr(0, 15), "PRINTER READY ?");
    EXPECT_EQ(folder.display.attr_at(25, 1), 0x1E);
  }
  h.type("\"Y\"");
  EXPECT_EQ(start_block_report(h.rt, false, report), ReportStart::kReady);
  end_block_report(h.rt);
  EXPECT_EQ(printed(), "Checking Block Times\r\n\r\n");
}

TEST_F(BlockTime, APrinterThatCannotBeOpenedFailsTheReport) {
  // The device is made unavailable with and without its colon, so it cannot be reached under the
  // other spelling.
  h.printers.set_unavailable("LPT1");
  h.printers.set_unavailable("LPT1:");
  // With no dialogue the failure goes straight to the report. No keys are typed here, so a message
  // that waited for one would have nothing to answer it.
  h.rt.no_dialogue = true;
  EXPECT_EQ(start_block_report(h.rt, true, report), ReportStart::kFailed);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_NE(report.failures[0].find("CANNOT OPEN THE PRINTER"), std::string::npos);
}

// The 24 characters of the heading go out before the limit of 30 is set, so printing breaks off
// inside the first leg's line. Both legs still reach the screen, the failure is reported once and
// not per leg, and the run counts as failed.
TEST_F(BlockTime, APrinterFailingMidwayLeavesTheScreenLines) {
  put({Head("900105", "  101", 2), Leg(1, -1), Leg(2, -1)});
  ASSERT_EQ(start_block_report(h.rt, true, report), ReportStart::kReady);
  h.printers.set_failing("LPT1", 30);
  walk({false, false, true});
  end_block_report(h.rt);
  EXPECT_EQ(report.lines.size(), 2u);
  EXPECT_EQ(report.failures.size(), 1u);
  EXPECT_TRUE(outcome.failed);
}

// The whole program: a batch run prints without asking; "N" in an
// interactive run changes no file.
class BlockTimeProgram : public BlockTime {
 protected:
  int run(const std::string& tail) { return virn::test::run_logmend_in(h, tail); }
};

TEST_F(BlockTimeProgram, ABatchRunPrintsWithoutAsking) {
  h.write("AIRCRAFT.DAT", virn::test::aircraft_file({{"N1", "KING AIR 350"}}));
  put({Head("900105", "  101", 2), Leg(1, 130), Leg(2, -1)});
  EXPECT_EQ(run("ALL CHECK BLOCKID"), status::kDone);
  EXPECT_EQ(h.printers.output(h.rt.settings.PrinterDevice),
            "Checking Block Times\r\n\r\nNO BLOCK TIME ENTERED AT LOGSHEET DATE/LOGNUM//LEG: 01/05/90/101/2\r\n");
  // An unattended run has nobody to answer, so even a single wait for a key would hang it.
  EXPECT_EQ(h.keys.waits, 0);
}

// The failure has to reach the exit status, since a batch run has no other way to tell its caller
// that the list was not printed.
TEST_F(BlockTimeProgram, ABatchRunWithoutItsPrinterFails) {
  h.write("AIRCRAFT.DAT", virn::test::aircraft_file({{"N1", "KING AIR 350"}}));
  put({Head("900105", "  101", 1), Leg(1, -1)});
  h.printers.set_unavailable("LPT1");
  h.printers.set_unavailable("LPT1:");
  EXPECT_EQ(run("ALL CHECK BLOCKID"), status::kFailed);
}

TEST_F(BlockTimeProgram, NoAtThePrinterQuestionChangesNoFile) {
  h.write("AIRCRAFT.DAT", virn::test::aircraft_file({{"N1", "KING AIR 350"}}));
  put({Head("900105", "  101", 1), Leg(1, -1)});
  h.type("F10");
  // Start-up may itself change files. Running it once before the snapshot keeps those changes out
  // of the comparison below.
  run("");  // the start-up's own refresh, once
  const auto before = virn::test::folder_files(h.dir.path());
  h.type("F6 \"01/01/90\" ENTER \"12/31/90\" ENTER \"N\" F10");
  EXPECT_EQ(run(""), status::kDone);
  EXPECT_EQ(virn::test::folder_files(h.dir.path()), before);
  EXPECT_EQ(h.printers.opens(h.rt.settings.PrinterDevice), 0);
}

// --- the rebuild ------------------------------------------------------------------

// The search as the records are: from record 1 for every purpose record.
std::vector<long> searched_targets(RecordSource& log, RecordSource& purposes) {
  std::vector<long> targets;
  const long count = log.count();
  for (long k = 1; k <= purposes.count(); ++k) {
    const std::string p = purposes.read(k);
    long found = 0;
    for (long r = 1; r <= count;) {
      const std::string rec = log.read(r);
      if (!is_header(rec)) {
        ++r;
        continue;
      }
      const int legs = field_int(rec, logsheet::kLegCount);
      // A header has to pass every test to be found: completed, named by the purpose record, and a
      // leg count from 1 to 20. One that fails is stepped over, and a later header with the same
      // date and number may still match.
      if (rec[logsheet::kCompletionMark.offset] == logsheet::kCompleted && names_logsheet(p, rec) && legs >= 1 &&
          legs <= 20) {
        found = r;
        break;
      }
      // The step is the leg count, not one more, so it lands on the last leg: a header at 4 with 2
      // legs leads to 6, and the leg there moves on to 7. If a leg is missing, the step can land
      // on the next header, which is then still seen. A count out of range moves one record only.
      r += (legs >= 1 && legs <= 20) ? legs : 1;
    }
    const int leg = purpose_leg_number(p);
    // The leg must exist as well as be within the count: legs_present stops the result from
    // pointing at the next header or past the end. Leg 2 of header 4 gives 6.
    targets.push_back(found != 0 && leg >= 1 && leg <= legs_present(log, found, count) ? found + leg : 0);
  }
  return targets;
}

class MemoryRecords : public RecordSource {
 public:
  MemoryRecords(std::string bytes, int length) : bytes_(std::move(bytes)), length_(length) {}
  // Counting stops at the first end marker or at a record that is not complete, so a cut tail is
  // not counted. The size is tested before the read, which keeps read() inside the bytes.
  long count() override {
    long n = 0;
    while (std::size_t((n + 1) * length_) <= bytes_.size() && !is_end_marker(read(n + 1))) ++n;
    return n;
  }
  std::string read(long n) override { return test::record_of(bytes_, length_, int(n)); }

 private:
  std::string bytes_;
  int length_;
};

// Purpose records are taken in order and a leg that already has a pointer is left alone, so the
// first one to name a leg wins: record 3 gets 1 from the first purpose record, and the third
// changes nothing.
TEST_F(Pointers, TheRebuildLinksWhatThePurposeRecordsName) {
  put({Head("900105", "  101", 2), Leg(), Leg(), Head("900106", "  102", 1), Leg(5), Head("900107", "  103", 1, false),
       Leg(), Head("900108", "  104", 2), Leg(kTwoBlanks), Leg()},
      {purpose_record("900105", "  101", "2"),   // 1: leg 2 of the first logsheet
       purpose_record("900105", "  101", " 1"),  // 2: leg 1
       purpose_record("900105", "  101", "02"),  // 3: leg 2 again: record 1 keeps it
       purpose_record("900106", "  102", "1"),   // 4: a leg pointing already keeps its pointer
       purpose_record("900107", "  103", "1"),   // 5: not completed: never linked
       purpose_record("900105", "  101", "3"),   // 6: beyond the leg count
       purpose_record("900105", "  101", "0"),   // 7: leg 0
       purpose_record("900999", "  101", "1"),   // 8: no such logsheet
       purpose_record("900105", "101  ", "1"),   // 9: leg 1 again, its number with other blanks
       purpose_record("900108", "104", "1"),     // 10: a blank pointer counts as none; the number trimmed
       purpose_record("900108", "  104", "2")});
  rebuild_purpose_pointers(h.rt, aircraft_files("N1      "), report, outcome);
  const std::map<int, int> expected = {{2, 2}, {3, 1}, {5, 5}, {7, 0}, {9, 10}, {10, 11}};
  for (const auto& [n, p] : expected) {
    std::string rec = old_log(n);
    put_int(rec, logsheet::kPurposePointer, p);
    EXPECT_EQ(log(n), rec) << "record " << n;
  }
  for (int n : {1, 4, 6, 8}) EXPECT_EQ(log(n), old_log(n));
  EXPECT_EQ(h.read(kCompanion), companion_);
  EXPECT_EQ(h.read(kPurpose), purposes_) << "the purpose file is only read";
  // The 11 counts the purpose records gone through, including those that linked nothing.
  EXPECT_EQ(h.row(24), pad_right("Recreating Purpose File Pointers 11", 80));
  EXPECT_FALSE(outcome.failed);
  // Twice gives the bytes of once.
  const std::string once = h.read(kLog);
  rebuild_purpose_pointers(h.rt, aircraft_files("N1      "), report, outcome);
  EXPECT_EQ(h.read(kLog), once);
}

// Leg 2 of logsheet 201 would be record 3, which is the header of 202, and leg 2 of logsheet 202
// would be record 5 in a file of four. Both must be refused, while the third purpose record still
// links leg 1 of 202, record 4.
TEST_F(Pointers, TheRebuildNeverWritesPastTheLegsALogsheetHas) {
  // The leg count says 3, the file ends after one leg; and a logsheet whose
  // second leg position holds the next header.
  put({Head("900110", "  201", 2), Leg(), Head("900111", "  202", 3), Leg()},
      {purpose_record("900110", "  201", "2"), purpose_record("900111", "  202", "2"),
       purpose_record("900111", "  202", "1")});
  const std::string before = h.read(kLog);
  rebuild_purpose_pointers(h.rt, aircraft_files("N1      "), report, outcome);
  const std::string after = h.read(kLog);
  // An equal size shows that no record was added at the end for the missing leg.
  ASSERT_EQ(after.size(), before.size());
  EXPECT_EQ(log(1), old_log(1));
  EXPECT_EQ(log(3), old_log(3));
  EXPECT_EQ(field_int(log(4), logsheet::kPurposePointer), 3);
}

TEST_F(Pointers, TheRebuildLinksNoCutShortPurposeRecord) {
  put({Head("900105", "  101", 2), Leg(), Leg()},
      {purpose_record("900105", "  101", "1"), purpose_record("900105", "  101", "2")});
  // The file ends 50 bytes into its second record, as a cut copy leaves it.
  const std::string cut = purposes_.substr(0, purpose::kLength + 50);
  // This replaces the complete purpose file that put() wrote, while the log keeps both legs.
  h.write(kPurpose, cut);
  rebuild_purpose_pointers(h.rt, aircraft_files("N1      "), report, outcome);
  EXPECT_EQ(pointer(2), 1);
  EXPECT_EQ(pointer(3), 0) << "the charge walk would never read record 2";
  EXPECT_EQ(h.read(kPurpose), cut);
  EXPECT_FALSE(outcome.failed);
}

// The log starts out correctly linked: legs 2, 3 and 5 hold 2, 1 and 3. Checking for zeros in
// between makes sure that the rebuild sets the pointers again and does not merely keep them.
TEST_F(Pointers, AfterClearingTheRebuildLinksEveryNamedLegAgain) {
  put({Head("900105", "  101", 2), Leg(2), Leg(1), Head("900106", "  102", 1), Leg(3)},
      {purpose_record("900105", "  101", "2"), purpose_record("900105", "  101", "1"),
       purpose_record("900106", "  102", "1")});
  const std::string linked = h.read(kLog);
  walk({true, false, false});
  for (int n : {2, 3, 5}) EXPECT_EQ(pointer(n), 0);
  rebuild_purpose_pointers(h.rt, aircraft_files("N1      "), report, outcome);
  EXPECT_EQ(h.read(kLog), linked);
}

// "Rebuild Purpose File Pointers" stopped at any write and run again gives
// the bytes of one run.
TEST_F(Pointers, ARebuildStoppedAtAnyWriteIsFinishedByTheNextRun) {
  // The pointers start out wrong or blank. Since the rebuild keeps a pointer that is not 0,
  // clearing has to come first; one full run then gives legs 2, 3 and 5 the pointers 1, 2 and 3.
  put({Head("900105", "  101", 2), Leg(2), Leg(kTwoBlanks), Head("900106", "  102", 1), Leg(7)},
      {purpose_record("900105", "  101", "1"), purpose_record("900105", "  101", "2"),
       purpose_record("900106", "  102", "1")});
  auto rebuild = [](virn::test::FileHarness& harness) {
    test::RecordingReport quiet;
    RunOutcome result;
    pointer_operation(harness.rt, aircraft_files("N1      "), "881201", "261223", {true, false, false}, quiet, result);
    rebuild_purpose_pointers(harness.rt, aircraft_files("N1      "), quiet, result);
    // The files are closed inside the lambda, so writes made on closing also count among those at
    // which the run can be stopped.
    harness.files->close_all();
  };
  rebuild(h);
  const std::string once = h.read(kLog);
  EXPECT_NE(once, log_);
  // Each round starts from the original bytes and stops one write later than the round before.
  for (int k = 1;; ++k) {
    SCOPED_TRACE("stopped at write " + std::to_string(k));
    virn::test::FileHarness run;
    run.write(kLog, log_);
    run.write(kCompanion, companion_);
    run.write(kPurpose, purposes_);
    bool fired = false;
    {
      virn::test::KillAtMutation kill(*run.dos, k);
      try {
        rebuild(run);
      } catch (const virn::test::ProgramKilled&) {
      }
      fired = kill.fired();
    }
    // The files left by the stopped run are copied to a fresh harness, so the next run knows
    // nothing but what is on disk, as after a restart.
    virn::test::FileHarness again;
    for (const char* f : {kLog, kCompanion, kPurpose}) again.write(f, run.read(f));
    rebuild(again);
    EXPECT_EQ(again.read(kLog), once);
    EXPECT_EQ(again.read(kPurpose), purposes_);
    // When nothing was stopped, k is past the last write, so every stopping point has been tried.
    // The limit of 50 ends the test if that never happens.
    if (!fired) break;
    ASSERT_LT(k, 50);
  }
}

TEST(PurposeTargets, OnePassFindsWhatTheSearchFromRecordOneFinds) {
  // Unsorted dates, logsheets without the completion mark, a repeated date
  // key and number (the first on the path wins), headers with leg counts
  // out of range, stray legs, a header whose count skips the next header.
  const std::vector<R> records = {
      Leg(),                       Head("900301", "  301", 1), Leg(),
      Head("900105", "  101", 2),  Leg(),                      Leg(),
      Head("900301", "  301", 2, false),                       Leg(), Leg(),
      Head("900210", "  210", 25), Leg(),                      Head("900105", "  101", 1), Leg(),
      Head("900210", "  210", 1),  Leg(),                      Head("900402", "  402", 3), Leg(),
      Head("900403", "  403", 1),  Leg(),                      Head("900301", "  301", 3), Leg(), Leg(), Leg(),
      Head("900777", "  777", 0),  Leg(),                      Head("900105", "  101", 2, false), Leg(), Leg()};
  std::string log, purposes;
  for (std::size_t i = 0; i < records.size(); ++i) log += log_record(records[i], int(i + 1));
  const char* keys[][2] = {{"900105", "  101"}, {"900301", "  301"}, {"900210", "  210"}, {"900402", "  402"},
                           {"900403", "  403"}, {"900777", "  777"}, {"900999", "  999"}};
  // The seven logsheets with six leg numbers each give 42 purpose records, covering leg 0, legs
  // beyond the count and a leg above the limit of 20.
  for (const auto& key : keys)
    for (const char* leg : {"0", "1", "2", "3", "4", "21"}) purposes += purpose_record(key[0], key[1], leg);
  MemoryRecords a(log, logsheet::kLength), b(purposes, purpose::kLength);
  const std::vector<long> expected = searched_targets(a, b);
  EXPECT_EQ(purpose_targets(a, b), expected);
  long linked = 0;
  for (long t : expected) linked += t != 0;
  // Two equal lists of zeros would pass the comparison too. The five links are records 5 and 6 for
  // logsheet 101, 3 for 301, 15 for 210 and 17 for 402. Logsheet 403 gets none: the count of 3 at
  // record 16 steps to 19, over its header at 18.
  EXPECT_EQ(linked, 5) << "the fixture links legs at all";
}

}  // namespace
}  // namespace virn::logmend
