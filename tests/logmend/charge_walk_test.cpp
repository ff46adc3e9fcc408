// The charge walk on small flight logs: what it stores in the companion
// records (charges, department pointers, the header's payer entries), the
// leg records (payer and mark), the department and purpose files, the lines
// it prints, and that a second run or a run completed after a kill at any
// write leaves the bytes of one run.
#include <gtest/gtest.h>

#include <filesystem>

#include "charge_fixture.h"
#include "check_fixture.h"
#include "core/numtext.h"
#include "logmend/charge_walk.h"
#include "logmend/findings.h"
#include "logmend/packed.h"
#include "logmend/reports.h"
#include "support/file_harness.h"
#include "support/kill_at_mutation.h"
#include "tables/code_tables.h"
#include "virn/platform/numbered_files.h"

namespace virn::logmend {
namespace {

using test::Block;
using test::Header;
using test::Leg;
using test::Purpose;
using test::record_of;

constexpr const char* kLog = "N1.DAT";
constexpr const char* kCompanion = "N1X.DAT";
constexpr const char* kDepartments = "N1D.DAT";
constexpr const char* kPurposes = "N1.PUR";

std::string d14(const std::string& s) { return pad_right(s, 14); }

using test::fresh_companion;

struct Logsheet {
  Header header;
  std::vector<Leg> legs;
};

struct Folder {
  std::vector<Logsheet> logsheets;
  std::vector<Purpose> purposes;
  std::vector<std::string> departments = {d14("SALES")};
  std::vector<test::Passenger> passengers = {
      {"P1", d14("SALES"), 'E'}, {"P2", d14("SALES"), 'C'}, {"P3", d14("OPS"), 'N'},
      {"P4", d14("OPS"), 'E'},   {"AU", d14("BOARD"), 'C'}};
  std::string weights = "N1        9000\r\n";
  std::vector<test::SiflRow> sifl = {{"0.2", "0.15", "0.1", "30", "890101"}};
  // Companion records changed before the run, by logsheet file record.
  std::map<int, std::string> companions;
};

class ChargeWalk : public ::testing::Test {
 protected:
  void put(const Folder& f) {
    folder_ = f;
    std::string log, comp, purposes, departments;
    for (const Logsheet& s : f.logsheets) {
      Header h = s.header;
      h.legs = int(s.legs.size());
      log += test::header_record(h);
      comp += fresh_companion();
      for (const Leg& l : s.legs) {
        log += test::leg_record(l);
        comp += fresh_companion();
      }
    }
    for (const auto& [n, record] : f.companions) comp.replace(std::size_t(n - 1) * companion::kLength, companion::kLength, record);
    for (const Purpose& p : f.purposes) purposes += test::purpose_record(p);
    for (const std::string& d : f.departments) departments += d;
    h.write(kLog, log);
    h.write(kCompanion, comp);
    h.write(kPurposes, purposes);
    h.write(kDepartments, departments);
    h.write("PASSEN.DAT", test::passenger_file(f.passengers));
    h.write("SIFL.DAT", test::sifl_file(f.sifl));
    h.write("chgrates.dat", test::charge_rates_file({{0, 500, "2"}}));
    h.write("stdcharg.dat", test::standard_charges_file({{"ABC", "XYZ", "250"}}));
    if (!f.weights.empty()) h.write("ACWEIGHT.SYS", f.weights);
    else std::filesystem::remove(h.dir.path() / "ACWEIGHT.SYS");
  }
  void walk(virn::test::FileHarness& harness, RunFlags flags = {}, int seats = 18, std::string method = "S",
            std::string rate = "100") {
    flags.batch = true;
    report = {};
    OPENPAX(harness.rt, 3, 10);
    ChargeAircraft a;
    a.files = aircraft_files("N1      ");
    a.registration = "N1      ";
    a.charge_method = method;
    a.charge_rate = rate;
    a.seats = seats;
    a.start_key = "881201";
    a.end_key = "261223";
    charge_walk(harness.rt, a, flags, report);
    harness.files->close_all();
  }
  void walk(RunFlags flags = {}, int seats = 18, std::string method = "S") { walk(h, flags, seats, method); }

  std::string log(int n) const { return record_of(h.read(kLog), logsheet::kLength, n); }
  std::string comp(int n) const { return record_of(h.read(kCompanion), companion::kLength, n); }
  float charge(int record, int j) const { return FCVS(field_text(comp(record), companion::kPassengerCharges.at(j))); }
  int pointer(int record, int j) const { return field_int(comp(record), companion::kDepartmentPointers.at(j)); }
  float entry(int header, int i) const { return FCVS(field_text(comp(header), companion::kLegCharges.at(i))); }

  virn::test::FileHarness h;
  test::RecordingReport report;
  Folder folder_;
};

// One logsheet with a leg of each charging method and each charge code,
// one with pointer 0 and one naming another leg's purpose record; then a
// logsheet without the completion mark.
Folder mixed_folder() {
  Folder f;
  const Block n1{'N', "P1", "SALES"}, n2{'N', "P2", "SALES"}, n3{'N', "P3", "OPS"};
  f.logsheets = {
      {{"900105", "00001"},
       {{{"P1", "P2", "P3"}, 100, 100, 100, 0, "", 1},
        {{"P1", "P2", "P3"}, 100, 100, 100, 0, "", 2},
        {{"AU", "P2"}, 100, 100, 100, 0, "AU", 3},
        {{"P1", "P2"}, 100, 100, 100, 0, "ZZ", 4},
        {{"P1", "P2", "P3", "AU", "P4"}, 100, 100, 100, 0, "", 5},
        {{"P1"}, 100, 100, 100, 0, "", 0},
        {{"P1"}, 100, 100, 100, 0, "", 8}}},
      {{"900106", "00002", 1, false}, {{{"P1"}, 100, 100, 100, 0, "", 7}}},
  };
  f.purposes = {
      {.leg = 1, .method = "S", .blocks = {n1, n2, n3}},
      {.leg = 2, .method = "G", .blocks = {n1, n2, n3}},
      {.leg = 3, .method = "A", .blocks = {{'N', "AU", "BOARD"}, {'N', "AU", "BOARD"}}},
      {.leg = 4, .method = "R", .blocks = {n1, {'N', "P1", "SALES"}}},
      {.leg = 5, .basis = "N", .method = "F", .rate = "1",
       .blocks = {{'N', "P1", "OPS"}, {'S', "P2", "SALES"}, {'X', "P3", "OPS"}, {'U', "AU", "BOARD"}, {'C', "P4", "OPS"}}},
      {.leg = 6},
      {.key = "900106", .number = "00002", .leg = 1, .blocks = {n1}},
      {.leg = 1, .blocks = {n1}},  // names leg 1, pointed at by leg 7
  };
  // The typed amount of leg 5's fourth passenger.
  std::string c = fresh_companion();
  put_single(c, companion::kPassengerCharges.at(4), 42.5f);
  f.companions[6] = c;
  f.logsheets[0].legs[4].from = "ABC ";
  f.logsheets[0].legs[4].to = "KXYZ";
  return f;
}

TEST_F(ChargeWalk, ChargesEachMethodAndCode) {
  put(mixed_folder());
  const std::string log_before = h.read(kLog), comp_before = h.read(kCompanion);
  walk();
  // Leg u is record u + 1: its passengers' charges, the header's entry for
  // it, and (where it matters) the leg's authorizer ID and mark.
  struct Leg {
    int leg;
    std::vector<float> charges;
    float entry;
    const char* authorizer;  // nullptr: not checked
    const char* mark;
  };
  const Leg legs[] = {
      {1, {33.34f, 33.33f, 33.33f}, 0, nullptr, nullptr},  // shared by three, the remainder to the first
      {2, {50, 0, 50}, 0, nullptr, nullptr},               // by department
      {3, {100, 0}, 100, "AU   ", "A"},  // the authorizer pays and flies; his row shows the total
      {4, {100, 0}, 100, "     ", "A"},  // the requester pays; the authorizer ID is blanked, the mark set
  };
  for (const Leg& l : legs) {
    SCOPED_TRACE(l.leg);
    const long record = l.leg + 1;
    for (std::size_t j = 0; j < l.charges.size(); ++j) EXPECT_FLOAT_EQ(charge(record, int(j + 1)), l.charges[j]);
    EXPECT_FLOAT_EQ(entry(1, l.leg), l.entry);
    if (l.authorizer == nullptr) continue;
    EXPECT_EQ(field_text(log(record), logsheet::kAuthorizerId), l.authorizer);
    EXPECT_EQ(field_text(log(record), logsheet::kAuthorizerMark), l.mark);
  }
  // The authorizer of BOARD charged for a passenger of SALES (leg 3): a
  // pointer to BOARD, appended to the department file.
  EXPECT_EQ(pointer(4, 2), 2);
  EXPECT_EQ(pointer(4, 1), 0);
  // Leg 5: each pays the whole (100 miles at 1); a SIFL value for a
  // control employee of a 9000-lb aircraft: 115 x 0.2 x 1.25 + 30; nothing;
  // the typed amount kept; the standard charge.
  EXPECT_FLOAT_EQ(charge(6, 1), 100);
  EXPECT_FLOAT_EQ(charge(6, 2), 58.75f);
  EXPECT_FLOAT_EQ(charge(6, 3), 0);
  EXPECT_FLOAT_EQ(charge(6, 4), 42.5f);
  EXPECT_FLOAT_EQ(charge(6, 5), 250);
  EXPECT_EQ(pointer(6, 1), 3) << "P1 of SALES charged to OPS";
  EXPECT_EQ(pointer(6, 3), 0) << "P3 charged to his own OPS";
  EXPECT_EQ(h.read(kDepartments), d14("SALES") + d14("BOARD") + d14("OPS"));
  EXPECT_FLOAT_EQ(entry(1, 5), 0);
  // Leg 6 (pointer 0), leg 7 (another leg's record) and the logsheet
  // without the completion mark are left as they were.
  for (int n : {7, 8, 9, 10}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(log(n), record_of(log_before, logsheet::kLength, n));
    EXPECT_EQ(comp(n), record_of(comp_before, companion::kLength, n));
  }
  EXPECT_EQ(report.lines, (std::vector<std::string>{"PURPOSE RECORD MISMATCH AT LOGSHEET DATE/LOGNUM//LEG: 01/05/90/00001/7"}));
  // The bytes the charges do not interpret survive.
  EXPECT_EQ(comp(2).substr(0, 60), std::string(60, 'c'));
  EXPECT_EQ(log(1), record_of(log_before, logsheet::kLength, 1));
}

TEST_F(ChargeWalk, ASecondRunAndARunAfterAKillGiveTheBytesOfOne) {
  put(mixed_folder());
  const char* names[] = {kLog, kCompanion, kDepartments, kPurposes, "PASSEN.DAT", "SIFL.DAT",
                         "chgrates.dat", "stdcharg.dat", "ACWEIGHT.SYS"};
  std::map<std::string, std::string> fixture;
  for (const char* f : names) fixture[f] = h.read(f);
  walk();
  const char* changed[] = {kLog, kCompanion, kDepartments, kPurposes};
  std::map<std::string, std::string> once;
  for (const char* f : changed) once[f] = h.read(f);
  walk();
  for (const char* f : changed) EXPECT_EQ(h.read(f), once[f]) << f;

  for (int k = 1;; ++k) {
    SCOPED_TRACE("kill at change " + std::to_string(k));
    virn::test::FileHarness run;
    for (const auto& [name, bytes] : fixture) run.write(name, bytes);
    bool fired = false;
    {
      virn::test::KillAtMutation kill(*run.dos, k);
      try {
        walk(run);
      } catch (const virn::test::ProgramKilled&) {
      }
      fired = kill.fired();
    }
    virn::test::FileHarness again;
    for (const char* f : names) again.write(f, run.exists(f) ? run.read(f) : fixture[f]);
    walk(again);
    for (const char* f : changed) EXPECT_EQ(again.read(f), once[f]) << f;
    if (!fired) {
      EXPECT_GT(k, 10) << "the walk's writes were counted";
      break;
    }
    ASSERT_LT(k, 200);
  }
}

TEST_F(ChargeWalk, TheAuthorizerWordTwiceGivesTheBytesOfOnce) {
  // The authorizer's leg, and one of a passenger whose old pointer names a
  // department other than his own.
  Folder f = mixed_folder();
  f.departments = {d14("SALES"), d14("LEGAL")};
  std::string c = fresh_companion();
  put_int(c, companion::kDepartmentPointers.at(2), 2);
  f.companions[4] = c;
  put(f);
  walk({.authorizer = true});
  const char* changed[] = {kLog, kCompanion, kDepartments, kPurposes};
  std::map<std::string, std::string> once;
  for (const char* name : changed) once[name] = h.read(name);
  // The authorizer pays, and every block of his leg names him and BOARD.
  EXPECT_FLOAT_EQ(entry(1, 3), 100);
  const std::string purpose = record_of(h.read(kPurposes), purpose::kLength, 3);
  for (int j = 1; j <= 2; ++j) {
    const std::string block = field_text(purpose, purpose::kPassengerBlocks.at(j));
    EXPECT_EQ(field_text(block, purpose::kChargedTo), "AU   ");
    EXPECT_EQ(field_text(block, purpose::kDepartmentCode), d14("BOARD"));
  }
  walk({.authorizer = true});
  for (const char* name : changed) EXPECT_EQ(h.read(name), once[name]) << name;
}

TEST_F(ChargeWalk, Mends) {
  const Block n1{'N', "P1", "SALES"}, n2{'N', "P2", "SALES"};
  // A seat count of 0 (also a blank one) or above 18 charges all 18 slots.
  for (int seats : {0, 25}) {
    SCOPED_TRACE("seats " + std::to_string(seats));
    Folder f;
    f.logsheets = {{{"900105", "00001"}, {{{"P1", "", "", "", "P2"}}}}};
    f.purposes = {{.blocks = {n1, {}, {}, {}, n2}}};
    put(f);
    walk({}, seats);
    EXPECT_FLOAT_EQ(charge(2, 1), 50);
    EXPECT_FLOAT_EQ(charge(2, 5), 50) << "the last passenger behind empty slots is stored";
  }
  // A purpose pointer past the purpose file and a department pointer past
  // the department file name nothing; no file grows.
  {
    SCOPED_TRACE("pointers past the files");
    Folder f;
    f.logsheets = {{{"900105", "00001"}, {{{"P1"}, 100, 100, 100, 0, "", 5}, {{"P1"}, 100, 100, 100, 0, "", 2}}}};
    f.purposes = {{.blocks = {n1}}, {.leg = 2, .blocks = {n1}}};
    std::string c = fresh_companion();
    put_int(c, companion::kDepartmentPointers.at(1), 99);
    f.companions[3] = c;
    put(f);
    const std::string log_before = h.read(kLog), comp_before = h.read(kCompanion);
    const std::size_t purposes = h.read(kPurposes).size();
    walk({.authorizer = true});
    EXPECT_EQ(log(2), record_of(log_before, logsheet::kLength, 2));
    EXPECT_EQ(comp(2), record_of(comp_before, companion::kLength, 2));
    EXPECT_FLOAT_EQ(charge(3, 1), 100);
    EXPECT_EQ(pointer(3, 1), 0);
    EXPECT_EQ(h.read(kPurposes).size(), purposes);
    EXPECT_EQ(h.read(kDepartments), d14("SALES"));
  }
  // Method "A" without passengers keeps who pays.
  {
    SCOPED_TRACE("A without passengers");
    Folder f;
    f.logsheets = {{{"900105", "00001"}, {{{}, 100, 100, 100, 0, "AU"}}}};
    f.purposes = {{.method = "A"}};
    put(f);
    std::string leg = log(2);
    leg[std::size_t(logsheet::kAuthorizerMark.offset)] = 'A';
    std::string all = h.read(kLog);
    all.replace(logsheet::kLength, logsheet::kLength, leg);
    h.write(kLog, all);
    walk();
    EXPECT_EQ(field_text(log(2), logsheet::kAuthorizerId), "AU   ");
    EXPECT_EQ(field_text(log(2), logsheet::kAuthorizerMark), "A");
    EXPECT_FLOAT_EQ(entry(1, 1), 100);
  }
  // "AUTH" on a leg whose authorizer is not found keeps its blocks and
  // department pointers.
  {
    SCOPED_TRACE("AUTH, no authorizer");
    Folder f;
    f.logsheets = {{{"900105", "00001"}, {{{"P1", "P2"}, 100, 100, 100, 0, "NOONE"}}}};
    f.purposes = {{.method = "A", .blocks = {n1, n2}}};
    std::string c = fresh_companion();
    put_int(c, companion::kDepartmentPointers.at(1), 1);
    f.companions[2] = c;
    put(f);
    const std::string purposes = h.read(kPurposes);
    walk({.authorizer = true});
    EXPECT_EQ(h.read(kPurposes), purposes);
    EXPECT_EQ(h.read(kDepartments), d14("SALES"));
  }
  // An amount of 100,000.00 and more keeps its digits (six in the packed single).
  {
    SCOPED_TRACE("a large amount");
    Folder f;
    f.logsheets = {{{"900105", "00001"}, {{{"P1"}, 100, 100, 100, 0, "", 1}}}};
    f.purposes = {{.rate = "123456.7", .blocks = {n1}}};
    put(f);
    walk();
    EXPECT_FLOAT_EQ(charge(2, 1), 123457);
  }
}

TEST_F(ChargeWalk, LinesOfChargesThatCannotBeTrusted) {
  const Block n1{'N', "P1", "SALES"}, s1{'S', "P1", "SALES"};
  struct Case {
    const char* name;
    Folder folder;
    std::vector<std::string> lines;
  };
  auto folder = [](std::vector<Logsheet> sheets, std::vector<Purpose> purposes, std::string weights = "N1        9000\r\n",
                   std::vector<test::SiflRow> sifl = {{"0.2", "0.15", "0.1", "30", "890101"}}) {
    Folder f;
    f.logsheets = std::move(sheets);
    f.purposes = std::move(purposes);
    f.weights = std::move(weights);
    f.sifl = std::move(sifl);
    return f;
  };
  const std::vector<Case> cases = {
      {"a blank basis with shared rows", folder({{{"900105", "00001"}, {{{"P1"}}}}}, {{.basis = "", .blocks = {n1}}}),
       {"NO LEG CHARGE AT LOGSHEET DATE/LOGNUM//LEG: 01/05/90/00001/1"}},
      {"a blank basis without shared rows: no line", folder({{{"900105", "00001"}, {{{"P1"}}}}}, {{.basis = "", .blocks = {s1}}}),
       {}},
      {"no weight: once for the aircraft, only where a SIFL value is computed",
       folder({{{"900105", "00001"}, {{{"P1"}, 100, 100, 100, 0, "", 1}, {{"P1"}, 100, 100, 100, 0, "", 2}}},
               {{"900106", "00002"}, {{{"P1"}, 100, 100, 100, 0, "", 3}}}},
              {{.blocks = {n1}}, {.leg = 2, .blocks = {s1}}, {.key = "900106", .number = "00002", .blocks = {s1}}}, ""),
       {"NO AIRCRAFT WEIGHT FOR N1 - LOWEST SIFL CLASS USED"}},
      {"no weight and no SIFL value: no line", folder({{{"900105", "00001"}, {{{"P1"}}}}}, {{.blocks = {n1}}}, ""), {}},
      {"no rates: once per logsheet",
       folder({{{"900105", "00001"}, {{{"P1", "P2"}, 100, 100, 100, 0, "", 1}}},
               {{"900106", "00002"}, {{{"P1"}, 100, 100, 100, 0, "", 2}}}},
              {{.blocks = {s1, s1}}, {.key = "900106", .number = "00002", .blocks = {s1}}}, "N1        9000\r\n",
              {{"0.2", "0.15", "0.1", "30", "900107"}}),
       {"NO SIFL RATES FOR LOGSHEET 900105", "NO SIFL RATES FOR LOGSHEET 900106"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(c.folder);
    walk();
    EXPECT_EQ(report.lines, c.lines);
  }
}

TEST_F(ChargeWalk, AnInteractiveRunShowsTheTripAndWarnsOnRow24) {
  Folder f;
  f.logsheets = {{{"900105", "00001"}, {{{"P1"}, 100, 100, 100, 0, "", 1}}}};
  f.purposes = {{.basis = "", .blocks = {{'N', "P1", "SALES"}}}};
  put(f);
  OPENPAX(h.rt, 3, 10);
  ChargeAircraft a;
  a.files = aircraft_files("N1      ");
  a.registration = "N1      ";
  a.seats = 18;
  a.start_key = "881201";
  a.end_key = "261223";
  ConsoleReport console(h.rt);
  RunLog no_log("");
  KeepingReport kept(console, no_log, KeepingReport::Window::kKept);
  charge_walk(h.rt, a, {}, kept);
  h.files->close_all();
  EXPECT_EQ(h.row(18).substr(39, 25), "WORKING ON TRIP: 01/05/90");
  EXPECT_EQ(trim(h.row(24)), "NO LEG CHARGE AT LOGSHEET DATE/LOGNUM//LEG: 01/05/90/00001/1");
  // The pass over, the warning is in the findings window until a key is
  // pressed: the next screen would cover row 24 unread.
  std::string title, first;
  h.keys.on_wait = [&](int) {
    title = trim(h.row(2));
    first = trim(h.row(3));
  };
  h.type("ENTER");
  show_findings(h.rt, kept);
  EXPECT_EQ(h.keys.waits, 1);
  EXPECT_NE(title.find(" FINDINGS: 1 LINE "), std::string::npos) << title;
  EXPECT_NE(first.find("NO LEG CHARGE AT LOGSHEET DATE/LOGNUM//LEG: 01/05/90/00001/1"), std::string::npos) << first;
}

TEST_F(ChargeWalk, DebugLinesAndTheRange) {
  Folder f;
  f.logsheets = {{{"900105", "00001"}, {{{"P1"}, 100, 100, 100, 0, "", 1}}}};
  f.purposes = {{.method = "R", .blocks = {{'N', "P1", "SALES"}}}};
  put(f);
  walk({.trace = true}, 1);
  ASSERT_GE(report.lines.size(), 4u);
  EXPECT_EQ(report.lines.front(), "starting/ending rec: 1 1 881201 261223");
  EXPECT_EQ(report.lines[1], "in paxcodes: 1 P1    N P1    SALES          E   100.00");
  EXPECT_EQ(report.lines[2], "in paxcodes: 0     100.00     100.00");
  EXPECT_EQ(report.lines[3], "AUTHORIZER,date,charge: 900105 100.00");
  EXPECT_EQ(report.lines[4], "date,paxnr,paxcodes$: 900105 1   100.00");
}

}  // namespace
}  // namespace virn::logmend
