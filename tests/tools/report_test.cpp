// virn-report as a user runs it, on hand-made flight logs whose figures are
// worked out by hand, and on the demo folder after LOGMEND charged it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "core/numtext.h"
#include "logmend/formats.h"
#include "logmend/packed.h"
#include "print/pdf_text.h"
#include "report/figures.h"
#include "support/harness.h"
#include "support/other_station.h"
#include "support/program_run.h"
#include "tools/report_folder.h"

namespace virn::test {
namespace {

namespace fs = std::filesystem;

// Runs the report program as a separate process in a folder of data files and checks what a user
// would get: exit status, both output streams, CSV bytes and PDF text. The fixture tests start
// from the folder that SetUp fills, and the later tests build their own. The small helpers pick
// figures out of the output and read files back, so a test can compare the folder before and after
// a run. The expected statuses are 0 for a complete report, 1 when a figure is missing, 2 for bad
// usage and 3 for a file that cannot be read or written. The demo test adds up the stored records
// itself and compares its sums with the printed grand totals.
ProgramRun report(const fs::path& folder, const std::vector<std::string>& args) {
  return run_piped(program_path("virn-report"), {{"PATH", "/usr/bin:/bin"}, {"HOME", folder.string()}}, args, folder);
}

// The last word of the first line that holds the label.
std::string figure_after(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  // A missing label gives a text no figure can equal, so the caller's comparison fails and names
  // the label.
  if (at == std::string::npos) return "(no " + label + ")";
  // On a last line without a newline, end is npos; the length passed to substr is then too large
  // and is cut at the end of the text.
  const std::size_t end = text.find('\n', at);
  const std::string line = text.substr(at, end - at);
  // For "GRAND TOTAL          4150.50" this gives "4150.50". A line without a space gives npos +
  // 1, which is 0, so the whole line comes back.
  return line.substr(line.find_last_of(' ') + 1);
}

// The file of the folder whose name is the DOS name in any case.
std::string read_dos_name(const fs::path& folder, const std::string& name) {
  auto upper = [](std::string s) {
    // toupper is undefined for negative values, and a plain char above 7Fh can be negative, so it
    // goes through unsigned char first.
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  for (const auto& e : fs::directory_iterator(folder))
    if (upper(e.path().filename().string()) == upper(name)) return read_file(e.path());
  // An absent file reads the same as an empty one.
  return "";
}

// Every file of the folder with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  // The map is ordered by name, so two snapshots compare equal whatever order the directory was
  // listed in. Names and bytes count, file times do not, and subfolders are left out.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) files[e.path().filename().string()] = read_file(e.path());
  return files;
}

// Two aircraft and three passengers: a control employee and an employee
// on one leg, a multi-leg trip, a logsheet dated on New Year's Eve, a
// passenger on both aircraft, a SIFL value never computed, departments
// charged in two months, a leg its authorizer pays without riding it, and
// a logsheet not completed (never reported).
class ReportTest : public ::testing::Test {
 protected:
  // Runs before each test of the fixture, in that test's own folder, so a test may delete or add
  // files without disturbing the others.
  void SetUp() override {
    write_tables(dir.path(), {"N1", "N2"},
                 {{"10001", "ASHWORTH, MARGARET", "EXECUTIVE", 'C'},
                  {"10002", "BRANDT, OLIVER", "FINANCE", 'E'},
                  {"10003", "CARVALHO, INES", "", 'N'}},
                 "TEST FLIGHT DEPARTMENT");
    FlightLogFiles n1, n2;
    // The distance is given in nautical miles and reported in statute miles, rounded: 400 becomes
    // 460, 550 becomes 633 and 97 becomes 112.
    n1.add({"251231", "00100",
            {{"KCMH", "KTEB", 400, {{"10001", 'S', "", Stored::of(612.30f)}}},
             {"KTEB", "KCMH", 400, {{"10001", 'S', "", Stored::of(612.30f)}}}}});
    n1.add({"260105", "00101",
            {{"KCMH", "KBOS", 550, {{"10001", 'S', "", Stored::of(700.15f)}, {"10002", 'S', "", Stored::of(98.40f)}}}}});
    n1.add({"260210", "00102",
            {{"KCMH", "KATL", 390, {{"10002", 'S', "", Stored::of(80.05f)}}},
             {"KATL", "KMIA", 515, {{"10002", 'S', "", Stored::of(91.20f)}}},
             {"KMIA", "KCMH", 860, {{"10002", 'S', "", Stored::of(120.75f)}}}}});
    // The false marks the logsheet as not completed. Counting its 55.55 would raise passenger
    // 10001's total for 2026 from 833.04 to 888.59.
    n1.add({"260220", "00103", {{"KCMH", "KCLE", 97, {{"10001", 'S', "", Stored::of(55.55f)}}}}, false});
    n1.add({"261120", "00110",
            {{"KCMH", "KDAL", 800, {{"10003", 'N', "SALES", Stored::of(1200.00f)}, {"10002", 'N', "FINANCE", Stored::of(1200.00f)}}}}});
    n1.add({"261205", "00111", {{"KCMH", "KDAL", 800, {{"10003", 'N', "SALES", Stored::of(800.50f)}}}}});
    // Puts 10001 on the second aircraft, so the passenger total must join both logs: 700.15 +
    // 132.89 = 833.04. The row of 10003 has code N and belongs to the charges report only.
    n2.add({"260301", "00007",
            {{"KCMH", "KCLE", 97, {{"10001", 'S', "", Stored::of(132.89f)}, {"10003", 'N', "SALES", Stored::of(250.00f)}}}}});
    // A blank stored value must print as MISSING and stay out of the sum; a plain zero would look
    // like a real figure. The other four rows of 10002 still add up to 390.40.
    n2.add({"260315", "00008", {{"KCMH", "KPWK", 260, {{"10002", 'S', "", Stored::blank()}}}}});
    // The values after the passenger list make 10001 pay 950.00 for a leg flown by 10003, whose
    // own row holds a stored 0.00. That zero is a real figure, not a missing one, so the charges
    // report still ends with status 0.
    n2.add({"261210", "00020",
            {{"KCMH", "KTEB", 400, {{"10003", 'N', "EXECUTIVE", Stored::of(0.0f)}}, 'A', "10001", 950.00f}}});
    n1.write(dir.path(), "N1");
    n2.write(dir.path(), "N2");
  }
  // GoogleTest builds a new fixture object for each test, so this folder is never shared between
  // tests.
  TempDir dir;
};

// Serves for both the text output and the text taken from the PDF, so a layout change must be made
// here once and hold for both. Rows are grouped by passenger and run by date across the aircraft;
// the grand total is 833.04 + 390.40 = 1223.44.
const char* const kSifl2026 =
    "                             TEST FLIGHT DEPARTMENT\n"
    "                      SIFL VALUES OF PERSONAL FLIGHTS 2026\n"
    "PERIOD 01/26 - 12/26                                                      PAGE 1\n"
    "\n"
    "Passengers with a row of charge code S, the values LOGMEND stored. The\n"
    "employee codes (C control employee, E employee, N non-employee) are today's,\n"
    "from PASSEN.DAT; statute miles are those of the stored distance.\n"
    "\n"
    "10001  ASHWORTH, MARGARET           EMPLOYEE CODE C\n"
    "  DATE      AIRCRAFT  LOGSHEET  LEG  FROM  TO    STATUTE MI    SIFL VALUE\n"
    "  01/05/26  N1        00101       1  KCMH  KBOS         633        700.15\n"
    "  03/01/26  N2        00007       1  KCMH  KCLE         112        132.89\n"
    "                                            PASSENGER TOTAL        833.04\n"
    "\n"
    "10002  BRANDT, OLIVER               EMPLOYEE CODE E\n"
    "  DATE      AIRCRAFT  LOGSHEET  LEG  FROM  TO    STATUTE MI    SIFL VALUE\n"
    "  01/05/26  N1        00101       1  KCMH  KBOS         633         98.40\n"
    "  02/10/26  N1        00102       1  KCMH  KATL         449         80.05\n"
    "  02/10/26  N1        00102       2  KATL  KMIA         593         91.20\n"
    "  02/10/26  N1        00102       3  KMIA  KCMH         990        120.75\n"
    "  03/15/26  N2        00008       1  KCMH  KPWK         299       MISSING\n"
    "                                PASSENGER TOTAL (1 MISSING)        390.40\n"
    "\n"
    "                      GRAND TOTAL, 2 PASSENGERS (1 MISSING)       1223.44\n"
    "1 MISSING FIGURE(S), IN NO TOTAL: LOGMEND STORED NO VALUE FOR THEM.\n";

TEST_F(ReportTest, SiflTextCsvAndPdfCarryTheStoredValuesAndTheirTotals) {
  const auto before = snapshot(dir.path());
  ProgramRun text = report(dir.path(), {"sifl", "2026"});
  EXPECT_EQ(text.status, 1) << text.err;  // one figure is missing
  EXPECT_EQ(text.out, kSifl2026);

  // The two-digit year must mean the same as 2026. With output files named, nothing goes to
  // standard output, but the missing figure still gives status 1.
  ProgramRun files = report(dir.path(), {"sifl", "26", "--csv", (dir / "sifl.csv").string(), "--pdf", (dir / "sifl.pdf").string()});
  EXPECT_EQ(files.status, 1) << files.err;
  EXPECT_EQ(files.out, "");
  // Unlike the text, the rows run by aircraft and then date. Names are quoted because they contain
  // a comma, lines end in CR LF, and the missing value is an empty field explained by the status
  // column.
  EXPECT_EQ(read_file(dir / "sifl.csv"),
            "aircraft,date,logsheet,leg,from,to,statute_miles,passenger_id,name,employee_code,sifl_value,status\r\n"
            "N1,2026-01-05,00101,1,KCMH,KBOS,633,10001,\"ASHWORTH, MARGARET\",C,700.15,stored\r\n"
            "N1,2026-01-05,00101,1,KCMH,KBOS,633,10002,\"BRANDT, OLIVER\",E,98.40,stored\r\n"
            "N1,2026-02-10,00102,1,KCMH,KATL,449,10002,\"BRANDT, OLIVER\",E,80.05,stored\r\n"
            "N1,2026-02-10,00102,2,KATL,KMIA,593,10002,\"BRANDT, OLIVER\",E,91.20,stored\r\n"
            "N1,2026-02-10,00102,3,KMIA,KCMH,990,10002,\"BRANDT, OLIVER\",E,120.75,stored\r\n"
            "N2,2026-03-01,00007,1,KCMH,KCLE,112,10001,\"ASHWORTH, MARGARET\",C,132.89,stored\r\n"
            "N2,2026-03-15,00008,1,KCMH,KPWK,299,10002,\"BRANDT, OLIVER\",E,,never computed\r\n");
  EXPECT_EQ(pdf_text((dir / "sifl.pdf").string()), kSifl2026);

  // Nothing of the data folder changed; only the two outputs were added.
  auto after = snapshot(dir.path());
  // Both outputs were written into the data folder itself, so they must leave the snapshot before
  // it can equal the earlier one.
  after.erase("sifl.csv");
  after.erase("sifl.pdf");
  EXPECT_EQ(after, before);
}

TEST_F(ReportTest, TheLogsheetDateDecidesTheYear) {
  // The New Year's Eve logsheet is 2025's, its legs landing after midnight
  // or not; 2025 has nothing missing.
  ProgramRun r = report(dir.path(), {"sifl", "2025"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  12/31/25  N1        00100       1  KCMH  KTEB         460        612.30\n"
                       "  12/31/25  N1        00100       2  KTEB  KCMH         460        612.30\n"
                       "                                            PASSENGER TOTAL       1224.60\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("GRAND TOTAL, 1 PASSENGERS       1224.60"), std::string::npos) << r.out;
  // A year without flights is a valid report with a zero total, not an error.
  ProgramRun none = report(dir.path(), {"sifl", "2024"});
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.out.find("GRAND TOTAL, 0 PASSENGERS          0.00"), std::string::npos) << none.out;
}

// Every amount is shown twice, once by department and once by passenger, but enters the grand
// total once: 950.00 + 1200.00 + 2000.50 = 4150.50. A month without charges keeps its line with
// 0.00.
const char* const kCharges =
    "                             TEST FLIGHT DEPARTMENT\n"
    "                      CHARGES BY DEPARTMENT AND PASSENGER\n"
    "PERIOD 11/26 - 12/26                                                      PAGE 1\n"
    "\n"
    "The amounts LOGMEND stored for the passengers' rows (charge codes other\n"
    "than S) of the completed logsheets dated in the period, by the department\n"
    "of the row's purpose block (where it is blank: the department file record\n"
    "the row points at, else the passenger's own in today's PASSEN.DAT); names\n"
    "from today's PASSEN.DAT.\n"
    "\n"
    "CHARGES BY DEPARTMENT\n"
    "\n"
    "DEPARTMENT EXECUTIVE\n"
    "  11/26                 0.00\n"
    "  12/26               950.00\n"
    "  PERIOD TOTAL        950.00\n"
    "\n"
    "DEPARTMENT FINANCE\n"
    "  11/26              1200.00\n"
    "  12/26                 0.00\n"
    "  PERIOD TOTAL       1200.00\n"
    "\n"
    "DEPARTMENT SALES\n"
    "  11/26              1200.00\n"
    "  12/26               800.50\n"
    "  PERIOD TOTAL       2000.50\n"
    "\n"
    "CHARGES BY PASSENGER\n"
    "\n"
    "PASSENGER 10001  ASHWORTH, MARGARET\n"
    "  11/26                 0.00\n"
    "  12/26               950.00\n"
    "  PERIOD TOTAL        950.00\n"
    "\n"
    "PASSENGER 10002  BRANDT, OLIVER\n"
    "  11/26              1200.00\n"
    "  12/26                 0.00\n"
    "  PERIOD TOTAL       1200.00\n"
    "\n"
    "PASSENGER 10003  CARVALHO, INES\n"
    "  11/26              1200.00\n"
    "  12/26               800.50\n"
    "  PERIOD TOTAL       2000.50\n"
    "\n"
    "GRAND TOTAL          4150.50\n";

TEST_F(ReportTest, ChargesByDepartmentAndPassengerPerMonth) {
  ProgramRun text = report(dir.path(), {"charges", "11/26", "12/26"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(text.out, kCharges);

  ProgramRun files =
      report(dir.path(), {"charges", "11/26", "12/26", "--csv", (dir / "c.csv").string(), "--pdf", (dir / "c.pdf").string()});
  EXPECT_EQ(files.status, 0) << files.err;
  // The authorizer pays the leg he does not ride: his row carries the
  // header's entry, in the department the leg was charged to.
  EXPECT_EQ(read_file(dir / "c.csv"),
            "aircraft,date,month,logsheet,leg,from,to,slot,passenger_id,name,charge_code,charged_to,department,"
            "department_from,amount,status\r\n"
            "N1,2026-11-20,11/26,00110,1,KCMH,KDAL,1,10003,\"CARVALHO, INES\",N,10003,SALES,purpose block,1200.00,stored\r\n"
            "N1,2026-11-20,11/26,00110,1,KCMH,KDAL,2,10002,\"BRANDT, OLIVER\",N,10002,FINANCE,purpose block,1200.00,stored\r\n"
            "N1,2026-12-05,12/26,00111,1,KCMH,KDAL,1,10003,\"CARVALHO, INES\",N,10003,SALES,purpose block,800.50,stored\r\n"
            "N2,2026-12-10,12/26,00020,1,KCMH,KTEB,1,10003,\"CARVALHO, INES\",N,10003,EXECUTIVE,purpose block,0.00,stored\r\n"
            "N2,2026-12-10,12/26,00020,1,KCMH,KTEB,payer,10001,\"ASHWORTH, MARGARET\",N,10001,EXECUTIVE,purpose block,"
            "950.00,stored\r\n");
  EXPECT_EQ(pdf_text((dir / "c.pdf").string()), kCharges);
}

TEST_F(ReportTest, BadUsageAndUnreadableFilesHaveTheirOwnStatus) {
  // The message need only occur somewhere in the error output, so the wording around it can change
  // without breaking a case.
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {{}, 2, "say which report"},
      {{"sifl"}, 2, "sifl takes one YEAR"},
      {{"sifl", "1979"}, 2, "not a year"},
      {{"sifl", "20x6"}, 2, "not a year"},
      {{"charges", "13/26", "12/26"}, 2, "not a month MM/YY: 13/26"},
      {{"charges", "12/26", "11/26"}, 2, "ends before it begins"},
      {{"charges", "11/26"}, 2, "two months"},
      {{"sifl", "2026", "--csv", "PASSEN.DAT"}, 2, "*.csv"},
      {{"sifl", "2026", "--pdf"}, 2, "needs the name"},
      {{"sifl", "2026", "--text"}, 2, "unknown option"},
      {{"payroll", "2026"}, 2, "unknown report"},
  };
  // Taken before the loop and compared after it, this shows that no rejected command line touched
  // a data file, including the case that names PASSEN.DAT as its CSV output.
  const auto before = snapshot(dir.path());
  for (const Case& c : cases) {
    ProgramRun r = report(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(snapshot(dir.path()), before);

  {
    // Another station holds a companion file for itself.
    OtherStation holder(dir.path().string(), "N2X.DAT", 0x12);
    // Without the other station's hold on the file the report would run normally, and the checks
    // below would say nothing about a file in use.
    ASSERT_TRUE(holder.started());
    ProgramRun r = report(dir.path(), {"sifl", "2026"});
    // A companion file in use stops the whole report with status 3. Its values are not counted as
    // missing, which would be status 1, and no partial text is printed.
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("cannot read N2x.dat: in use elsewhere"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // Comes last because every later run in this folder would lack the passenger table.
  fs::remove(dir / "PASSEN.DAT");
  ProgramRun r = report(dir.path(), {"charges", "01/26", "12/26", "--csv", (dir / "x.csv").string()});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("cannot read PASSEN.DAT: no such file"), std::string::npos) << r.err;
  // A failed read must not leave an output file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(dir / "x.csv"));
}

TEST(ReportMissing, FiguresLogmendDidNotStoreAreListedAndInNoTotal) {
  TempDir dir;
  write_tables(dir.path(), {"N1"}, {{"10001", "ASHWORTH, MARGARET", "EXECUTIVE", 'C'}}, "CO");
  FlightLogFiles n1;
  LegSpec elsewhere{"KCMH", "KTEB", 400, {{"10001", 'S', "", Stored::of(612.30f)}}};
  // The leg has a good stored value of 612.30, yet it must be listed as not charged and its figure
  // left out of the totals.
  elsewhere.purpose_leg = 2;  // the purpose record names another leg
  n1.add({"260105", "00101", {elsewhere}});
  // A negative stored value is an error code, not an amount. It prints as ERROR -2 and counts as
  // the one missing figure beside the total of 132.89; subtracting it would give 130.89.
  n1.add({"260106", "00102", {{"KTEB", "KCMH", 400, {{"10001", 'S', "", Stored::of(-2.0f)}}}}});
  n1.add({"260107", "00103", {{"KCMH", "KCLE", 97, {{"10001", 'S', "", Stored::of(132.89f)}}}}});
  n1.write(dir.path(), "N1");
  ProgramRun r = report(dir.path(), {"sifl", "2026", "--csv", (dir / "s.csv").string()});
  EXPECT_EQ(r.status, 1) << r.err;
  // A run with an output file prints no text, so the text needs a second run.
  ProgramRun text = report(dir.path(), {"sifl", "2026"});
  EXPECT_EQ(text.status, 1) << text.err;
  for (const char* want : {
           "  01/06/26  N1        00102       1  KTEB  KCMH         460      ERROR -2\n",
           "  01/07/26  N1        00103       1  KCMH  KCLE         112        132.89\n"
           "                                PASSENGER TOTAL (1 MISSING)        132.89\n",
           "LEGS LOGMEND DOES NOT CHARGE (THEIR FIGURES ARE MISSING)\n"
           "  01/05/26  N1        00101   1  its purpose record 1 names another leg\n",
       })
    EXPECT_NE(text.out.find(want), std::string::npos) << want << "\n" << text.out;
  EXPECT_NE(read_file(dir / "s.csv").find(",10001,\"ASHWORTH, MARGARET\",C,,error value -2\r\n"), std::string::npos);

  // The companion file ends before the last leg: no record, no figure.
  const std::string companion = read_dos_name(dir.path(), "N1x.dat");
  // Drops exactly one record from the end, the one for logsheet 00103. Its 132.89 can no longer be
  // read, which is a missing figure with status 1 and not an unreadable file with status 3.
  write_file(dir / "N1x.dat", companion.substr(0, companion.size() - logmend::companion::kLength));
  ProgramRun cut = report(dir.path(), {"sifl", "2026"});
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(cut.out.find("  01/07/26  N1        00103       1  KCMH  KCLE         112     NO RECORD\n"), std::string::npos)
      << cut.out;

  // An output that cannot be written is status 3 and leaves nothing.
  ProgramRun nowhere = report(dir.path(), {"sifl", "2026", "--pdf", (dir / "no-folder" / "s.pdf").string()});
  EXPECT_EQ(nowhere.status, 3);
  EXPECT_NE(nowhere.err.find("cannot write"), std::string::npos) << nowhere.err;
  // The report must not create the folder that the output path names.
  EXPECT_FALSE(fs::exists(dir / "no-folder"));
}

// The demo folder after LOGMEND charged it: the report's totals are the
// sums of the stored values, added up here from the records themselves.
TEST(ReportDemo, TotalsAreTheSumsOfTheStoredValues) {
  TempDir work;
  // The folder does not exist yet; the demo program makes it, since it writes only into a new or
  // empty one.
  const fs::path demo = work / "demo";
  // The fixed date sets the end date of the demo data, so the flights in 2026 do not depend on the
  // day the test runs.
  const std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}, {"HOME", work.path().string()},
                                               {"VIRN_TODAY", "2026-12-23"}, {"VIRN_NOW", "10:30"}};
  // The order matters: the demo data must exist before LOGMEND can charge it, and the sums below
  // read what LOGMEND stored. A failure in either step ends the test.
  ASSERT_EQ(run_piped(program_path("virn-demo-data"), env, {demo.string()}).status, 0);
  ASSERT_EQ(run_piped(program_path("logmend"), env, {"ALL"}, demo).status, 0);

  // SIFL rows and other rows of 2026, in cents, from the records.
  long sifl = 0, others = 0;
  int sifl_rows = 0;
  using namespace logmend;
  // These are the registrations of the demo aircraft table. An aircraft added there must be added
  // here too, or its flights would be in the report's totals but not in these sums.
  for (const std::string registration : {"N81BH", "N230BH", "N650BH", "N940BH"}) {
    const AircraftFiles names = aircraft_files(registration);
    const std::string log = read_dos_name(demo, names.logsheet), comp = read_dos_name(demo, names.companion),
                      pur = read_dos_name(demo, names.purpose);
    // Record numbers start at 1, so record 1 lies at offset 0. The result is a view into the
    // file's string, which must stay alive while the record is used.
    auto record = [](const std::string& file, long n, int length) {
      return std::string_view(file).substr(std::size_t(n - 1) * std::size_t(length), std::size_t(length));
    };
    const long count = long(log.size() / logsheet::kLength);
    // The loop has no step of its own: the body moves on by one record, or by a header and all its
    // legs.
    for (long r = 1; r <= count;) {
      const std::string_view header = record(log, r, logsheet::kLength);
      const int legs = leg_count(header);
      if (!is_header(header) || legs == 0) {
        ++r;
        continue;
      }
      const bool in_2026 = header.substr(0, 2) == "26";
      // A plain char may be signed, and the byte FFh would then be -1 and never equal 255, so it
      // is cast first.
      if (in_2026 && uint8_t(header[174]) == 255) {
        for (int i = 1; i <= legs; ++i) {
          const std::string_view leg = record(log, r + i, logsheet::kLength);
          const int pointer = field_int(leg, logsheet::kPurposePointer);
          // A leg without a purpose record has no charge codes to sort its values by, so it is
          // passed over. Two blanks are tested as text because the number read from them need not
          // be below 1.
          if (pointer < 1 || field_text(leg, logsheet::kPurposePointer) == "  ") continue;
          const std::string_view purpose = record(pur, pointer, purpose::kLength);
          for (int j = 1; j <= 18; ++j) {
            if (trim(field_text(leg, logsheet::kPassengerIds.at(j))).empty()) continue;
            // The offset counts from 0 and moves 28 bytes per passenger: 40 for the first, 68 for
            // the second, 516 for the eighteenth.
            const char code = purpose[std::size_t(39 + 28 * (j - 1) + 1)];
            // The companion record has the same number as the leg's log record, with four bytes
            // per passenger from offset 96. Rounding is needed because a single-precision 612.30
            // is really about 612.29999, and cutting off would give 61229 cents. Whole cents also
            // keep the sums exact.
            const long cents = std::lround(FCVS_exact(record(comp, r + i, companion::kLength).substr(std::size_t(96 + 4 * (j - 1)), 4)) * 100);
            if (code == 'S') {
              sifl += cents;
              ++sifl_rows;
            } else {
              others += cents;
            }
          }
        }
      }
      // Steps over the header and its legs, so a leg record is never tested as a header.
      r += legs + 1;
    }
  }
  // Guards against an empty comparison: with no rows read, both sides could be 0.00 and the test
  // would pass without checking anything.
  ASSERT_GT(sifl_rows, 10);

  // The CSV goes beside the demo folder, not into it, so the data folder stays as LOGMEND left it.
  ProgramRun s = report(demo, {"sifl", "2026", "--csv", (work / "s.csv").string()});
  EXPECT_EQ(s.status, 0) << s.err;
  ProgramRun text = report(demo, {"sifl", "2026"});
  EXPECT_EQ(figure_after(text.out, "GRAND TOTAL"), report::decimal(sifl));
  // One CSV row per SIFL row.
  const std::string csv = read_file(work / "s.csv");
  // The extra line is the CSV heading.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), sifl_rows + 1);

  ProgramRun c = report(demo, {"charges", "01/26", "12/26"});
  EXPECT_EQ(c.status, 0) << c.err;
  // The whole year is asked for because the sum of the other rows covers all of 2026.
  EXPECT_EQ(figure_after(c.out, "GRAND TOTAL"), report::decimal(others));
}

}  // namespace
}  // namespace virn::test
