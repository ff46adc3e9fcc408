// The aircraft codes list, printed from a small table to the printer device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/numtext.h"
#include "makmod/makmod.h"
#include "makmod_fixture.h"
#include "tables/code_tables.h"
#include "virn/platform/drives.h"
#include "virn/platform/keyboard.h"

namespace virn::test {
namespace {

// Runs the aircraft codes list against a small table in a temporary folder and compares the bytes
// that reach the printer, the files left behind and the keys consumed. The fixture fixes the
// printer codes, device and date; `open` stores a table and opens it, `print_codes_list` does the
// run, and `printed` and `folder_files` give the results. Expected text is built from `kPageTop`,
// `heading` and `line`. Keys are typed before the run, because it takes them while it works or
// waits at a message. Failures are set up through the printer, the work limit or the mutation
// hook.
class CodesList : public ::testing::Test {
 protected:
  // Readable printer codes, so the expected bytes show where each one goes.
  void SetUp() override {
    h.rt.printer.PrtFormFeed = "<FF>";
    h.rt.printer.PrtCondensedOff = "<C>";
    h.rt.printer.PrtUnderlineOn = "<U>";
    h.rt.printer.PrtUnderlineOff = "</U>";
    // The helpers and tests ask for output, open counts and failures under this same device name,
    // so the two must agree.
    h.rt.settings.PrinterDevice = "LPT1";
    // A fixed date keeps the "Rev." text of the page top the same on each run.
    h.rt.today.SystemDate8 = "12-23-26";
  }
  // The table has to be on disk before OPENTYPE. No test writes MAKMOD.IDX, yet it is expected in
  // the folder afterwards.
  void open(const std::vector<AircraftType>& types) {
    h.write("MAKMOD.DAT", type_file(types));
    OPENTYPE(h.rt, 0, 1);
  }
  std::string printed() const { return h.printers.output("LPT1"); }
  // Every host file in the data folder, by name.
  std::vector<std::string> folder_files() const {
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(h.dir.path())) names.push_back(f.path().filename().string());
    // A directory iterator gives names in no defined order, so they are sorted before being
    // compared. A leading dot sorts before the letters.
    std::sort(names.begin(), names.end());
    return names;
  }

  FileHarness h;
};

const std::string kPageTop = "<C>     Page 1  Rev. 12-23-26\r\n\r\n" + spaces(30) + "<U>VIRN AIRCRAFT CODES</U>\r\n";
const std::string kColumns =
    "     <U>VIRN Code</U>  <U>Aircraft Description</U>" + spaces(13) + "<U>FAA Type</U>\r\n";

// The caller passes the indent that centres the title in 80 columns, rounded down: "Jet Aircraft"
// has 12 characters, so (80 - 12) / 2 = 34, and "Turboprop Airplanes" has 19, so 30. The underline
// codes do not count as width.
std::string heading(int indent, const std::string& title) {
  return "\r\n\r\n" + spaces(indent) + "<U>" + title + "</U>\r\n\r\n" + kColumns;
}
// The widths match `kColumns`: the description starts at column offset 5 + 8 + 3 = 16 and the FAA
// type at 16 + 30 + 3 = 49, where the headings stand without their underline codes.
std::string line(const AircraftType& t) {
  return "     " + pad_right(t.code, 8) + "   " + pad_right(t.description, 30) + "   " + pad_right(t.faa, 8) +
         "\r\n";
}

// The match is exact: "jt" in lower case is not a jet. Unknown and blank codes share '9', which
// places them after the five known groups.
TEST(CodesListCategories, OrderDigitsAndTitles) {
  struct Case {
    const char* code;
    char order;
    const char* title;
  } cases[] = {
      {"JT", '1', "Jet Aircraft"},
      {"PT", '2', "Turboprop Airplanes"},
      {"PP", '3', "Piston Powered Airplanes"},
      {"HT", '4', "Turbine Powered Helicopters"},
      {"HP", '5', "Piston Powered Helicopters"},
      {"jt", '9', "Miscellaneous Aircraft"},
      {"  ", '9', "Miscellaneous Aircraft"},
      {"XX", '9', "Miscellaneous Aircraft"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(category_order(c.code), c.order) << c.code;
    EXPECT_EQ(category_title(c.code), c.title) << c.code;
  }
}

// Stored in description order, as the table keeps them.
const std::vector<AircraftType> kSmall = {
    {"GLID", "GLID", "AAA GLIDER", "  "},
    {"BALL", "BALL", "ACME BALLOON", "XX"},
    {"B350", "BE35", "BEECH KING AIR 350", "PT"},
    {"B206", "B206", "BELL JETRANGER", "HT"},
    {"C560", "CE56", "CESSNA CITATION V", "JT"},
    {"PA31", "PA31", "PIPER NAVAJO", "PP"},
    {"R22", "R22", "ROBINSON R22", "HP"},
    {"ZEP", "ZEP", "ZEPPELIN", "LT"},
};

// The order digit decides the groups, not the category text. Sorted by text, "LT" would put
// ZEPPELIN before ACME BALLOON ("XX"); sharing '9', they stay in description order, so indexes 0,
// 1 and 7 follow each other.
std::string small_list() {
  return kPageTop + heading(34, "Jet Aircraft") + line(kSmall[4]) +
                               heading(30, "Turboprop Airplanes") + line(kSmall[2]) +
                               heading(28, "Piston Powered Airplanes") + line(kSmall[5]) +
                               heading(26, "Turbine Powered Helicopters") + line(kSmall[3]) +
                               heading(27, "Piston Powered Helicopters") + line(kSmall[6]) +
                               // every unknown category in one group, by description
                               heading(29, "Miscellaneous Aircraft") + line(kSmall[0]) + line(kSmall[1]) +
                               line(kSmall[7]) + "<FF>";
}

TEST_F(CodesList, SmallTableByteForByte) {
  open(kSmall);
  print_codes_list(h.rt);
  EXPECT_EQ(printed(), small_list());
  // One open and one close mean the whole list goes out as a single print job.
  EXPECT_EQ(h.printers.opens("LPT1"), 1);
  EXPECT_EQ(h.printers.closes("LPT1"), 1);
  // The work file was the run's own: nothing of it is left in the folder.
  EXPECT_EQ(folder_files(), (std::vector<std::string>{"MAKMOD.DAT", "MAKMOD.IDX"}));
}

TEST_F(CodesList, PageBreaksAndContinuedHeadings) {
  std::vector<AircraftType> types;
  // Two digits with a leading zero, for 0 to 99: 7 gives "07". Without the zero, "JET 10" would
  // sort before "JET 2" and the table would not be in description order.
  auto num = [](int i) { return std::string(1, char('0' + i / 10)) + char('0' + i % 10); };
  for (int i = 1; i <= 50; ++i) types.push_back({"J" + num(i), "J" + num(i), "JET " + num(i), "JT"});
  for (int i = 1; i <= 10; ++i) types.push_back({"T" + num(i), "T" + num(i), "TURBO " + num(i), "PT"});
  open(types);
  print_codes_list(h.rt);

  // Page 1: 7 heading lines and 50 jets make 57; the turboprop heading (5
  // lines) and its first type still go on the page, as the page check comes
  // only before a type line; the next type starts page 2.
  std::string expected = kPageTop + heading(34, "Jet Aircraft");
  for (int i = 0; i < 50; ++i) expected += line(types[static_cast<size_t>(i)]);
  expected += heading(30, "Turboprop Airplanes") + line(types[50]);
  // The new page sends the condensed-off code again and repeats the group's title with "(cont'd)".
  // The longer title has 28 characters, so its indent drops from 30 to 26.
  expected += "<FF><C>     Page 2  Rev. 12-23-26\r\n\r\n" + spaces(30) + "<U>VIRN AIRCRAFT CODES</U>\r\n" +
              heading(26, "Turboprop Airplanes (cont'd)");
  // Index 50, TURBO 01, closed page 1, so page 2 holds the other nine, TURBO 02 to TURBO 10.
  for (int i = 51; i < 60; ++i) expected += line(types[static_cast<size_t>(i)]);
  expected += "<FF>";
  EXPECT_EQ(printed(), expected);
}

TEST_F(CodesList, EmptyTablePrintsOnlyTheFormFeed) {
  open({});
  print_codes_list(h.rt);
  // With no type to print there is no page top and no group heading either.
  EXPECT_EQ(printed(), "<FF>");
}

TEST_F(CodesList, ATempRptInTheFolderIsNeitherReadNorTouched) {
  // Left by an earlier version, or another station's: not this run's list.
  h.write("TEMP.RPT", std::string(20 * 49, 'X'));
  open({kSmall[4], kSmall[5]});
  print_codes_list(h.rt);
  EXPECT_EQ(h.read("TEMP.RPT"), std::string(20 * 49, 'X'));
  // Categories without types get no heading: the list goes straight from jets to piston airplanes.
  EXPECT_EQ(printed(), kPageTop + heading(34, "Jet Aircraft") + line(kSmall[4]) +
                           heading(28, "Piston Powered Airplanes") + line(kSmall[5]) + "<FF>");
}

TEST_F(CodesList, TheWorkFileIsPrivateWhilePrintingAndGoneOnEveryWayOut) {
  // While the list is copied, the folder shows no work file by any DOS name.
  std::vector<std::string> seen;
  bool looked = false;
  // Only the first write is looked at, so the names are collected once and not again on each later
  // write.
  h.dos->set_mutation_hook([&](std::string_view what) {
    if (what != "write" || looked) return;
    looked = true;
    FindState found;
    for (int rc = h.dos->find_first("*.*", 0, &found); rc == 0; rc = h.dos->find_next(&found))
      seen.push_back(found.found.name);
  });
  open(kSmall);
  print_codes_list(h.rt);
  EXPECT_TRUE(looked);
  EXPECT_EQ(seen, (std::vector<std::string>{"MAKMOD.DAT", "MAKMOD.IDX"}));
  // The hook refers to locals of this test, while the harness belongs to the fixture and outlives
  // them.
  h.dos->set_mutation_hook({});
  EXPECT_EQ(printed(), small_list());

  // A printer failure and an Esc during the sort leave nothing either.
  h.printers.set_failing("LPT1", 10);
  // This key answers the printer error message, which would otherwise wait for one.
  h.type("\"x\"");
  print_codes_list(h.rt);
  // The printer is still set to fail, but an Esc during the disk sort ends the run before the
  // printer is opened.
  h.rt.tables.default_work_limit = 100;
  h.type("~ESC");
  print_codes_list(h.rt);
  EXPECT_EQ(folder_files(), (std::vector<std::string>{"MAKMOD.DAT", "MAKMOD.IDX"}));
}

TEST_F(CodesList, WorkFilesOfKilledRunsAreSweptAndThoseOfRunningStationsKept) {
  open(kSmall);
  h.write(".virnwork.999999.1", "left by a run killed outright");
  // Another station's work file, locked while it prints.
  int theirs = -1;
  // A second Dos over the same drives plays the other station within this one process.
  Dos other(h.drives, &h.printers, [] { return DateTime{}; });
  ASSERT_EQ(other.create_work_file("TEMP.RPT", &theirs), 0);
  const std::string their_name = std::filesystem::path(other.work_file_host_path(theirs)).filename().string();
  print_codes_list(h.rt);
  EXPECT_EQ(printed(), small_list());
  EXPECT_EQ(folder_files(), (std::vector<std::string>{their_name, "MAKMOD.DAT", "MAKMOD.IDX"}));
  // Discarded only after the folder check, since the file must still be held while the list is
  // printed.
  other.discard_work_file(theirs);
}

TEST_F(CodesList, AFolderWithoutRoomForTheWorkFileSaysSoAndPrintsNothing) {
  open(kSmall);
  // The folder refuses every new file.
  h.type("\"x\"");
  h.dos->set_mutation_hook([](std::string_view what) {
    if (what == "create_work_file") throw RuntimeError(rt_error::kPathFileAccess, "temp.rpt");
  });
  print_codes_list(h.rt);
  h.dos->set_mutation_hook({});
  // The work file is made before the printer is opened, so a refusal here costs no paper.
  EXPECT_EQ(h.printers.opens("LPT1"), 0);
  EXPECT_EQ(h.row(25), pad_right("No list: no work file can be made here (error 75).  Press any key.", 80));
  EXPECT_EQ(h.keys.poll_key(), 0) << "the message waited for the key";
}

TEST_F(CodesList, AFullDiskSaysSoAndLeavesNothing) {
  // The table on a diskette whose last free cluster a filler takes.
  DisketteGeometry tiny = DisketteGeometry::hd_1440k();
  tiny.total_clusters = 8;
  const std::filesystem::path disk = h.dir.path() / "DISK";
  ASSERT_TRUE(format_diskette(disk.string(), tiny));
  h.drives.mount_diskette('A', disk.string());
  // With A: current, OPENTYPE finds the table on the diskette. `open` is not used because it
  // writes to the data folder itself.
  ASSERT_TRUE(h.drives.set_current('A'));
  h.write("DISK/MAKMOD.DAT", type_file(kSmall));
  OPENTYPE(h.rt, 0, 1);
  // The filler comes after OPENTYPE, so that the index is made while there is still room and only
  // the work file meets the full disk.
  h.write("DISK/FILLER.DAT", std::string(6 * 512, 'x'));
  std::string row25;
  // Row 25 is read at the moment the program waits for the key, while the message is up.
  h.keys.on_wait = [&](int) { row25 = h.row(25); };
  h.type("ENTER");
  print_codes_list(h.rt);
  EXPECT_EQ(row25, pad_right("No list: the disk is full.  Press any key.", 80));
  EXPECT_EQ(h.printers.opens("LPT1"), 0);
  std::vector<std::string> left;
  for (const auto& f : std::filesystem::directory_iterator(disk)) left.push_back(f.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".VIRNDISK", "FILLER.DAT", "MAKMOD.DAT", "MAKMOD.IDX"}));
}

TEST_F(CodesList, EscStopsAfterAFormFeed) {
  open(kSmall);
  h.type("~ESC");
  print_codes_list(h.rt);
  // In this run the Esc is met after the printer is opened but before the first type, so the form
  // feed goes out without a page top.
  EXPECT_EQ(printed(), "<FF>");
  EXPECT_EQ(h.keys.poll_key(), 0) << "the Esc was the answer and is taken";
}

TEST_F(CodesList, EscDuringTheDiskSortPrintsNothing) {
  h.rt.tables.default_work_limit = 100;  // too small for the file: the disk sort
  open(kSmall);
  h.type("~ESC");
  print_codes_list(h.rt);
  EXPECT_EQ(h.printers.opens("LPT1"), 0);
  EXPECT_EQ(printed(), "");
}

// The work limit may change how the list is sorted but not one byte of it, including the order
// within a group.
TEST_F(CodesList, DiskSortGivesTheSameList) {
  h.rt.tables.default_work_limit = 100;
  open(kSmall);
  print_codes_list(h.rt);
  EXPECT_EQ(printed(), small_list());
}

TEST_F(CodesList, OtherKeyTypedAheadIsKeptForLater) {
  open(kSmall);
  h.type("~DOWN");
  print_codes_list(h.rt);
  EXPECT_EQ(printed(), small_list());
  EXPECT_EQ(h.rt.wait_key(), key::kDown);
}

TEST_F(CodesList, EscBehindAKeyTypedAheadStillStops) {
  open(kSmall);
  h.type("~DOWN ~ESC");
  print_codes_list(h.rt);
  // The search for Esc looks past the waiting DOWN, removes the Esc and leaves DOWN in the queue.
  EXPECT_EQ(printed(), "<FF>");
  EXPECT_EQ(h.rt.wait_key(), key::kDown) << "the key typed for later is kept";
}

TEST_F(CodesList, CategoryStartingWithAControlByteIsListedWithTheRest) {
  // Such a category reads as the end of the data when records are counted
  // from the work file; every type must still be listed.
  const std::vector<AircraftType> types = {
      {"A1", "A1", "ALPHA", "JT"},
      {"B1", "B1", "BRAVO", std::string(2, '\0')},
      {"C1", "C1", "CHARLIE", "JT"},
      {"D1", "D1", "DELTA", std::string("\x1A ", 2)},
  };
  open(types);
  print_codes_list(h.rt);
  // All four types appear: ALPHA and CHARLIE as jets, then BRAVO and DELTA under the unknown
  // categories, by description and not by control byte.
  EXPECT_EQ(printed(), kPageTop + heading(34, "Jet Aircraft") + line(types[0]) + line(types[2]) +
                           heading(29, "Miscellaneous Aircraft") + line(types[1]) + line(types[3]) + "<FF>");
}

TEST_F(CodesList, PrinterFailureStopsWithAMessage) {
  open(kSmall);
  h.printers.set_failing("LPT1", 10);
  std::string row25;
  h.keys.on_wait = [&](int) { row25 = h.row(25); };
  h.type("ENTER");
  print_codes_list(h.rt);
  EXPECT_EQ(rtrim(row25), "Printing stopped: printer error 57.  Press any key.");
  // The printer fails after ten bytes: "<C>", five spaces and "Pa". No form feed follows the
  // failure.
  EXPECT_EQ(printed(), kPageTop.substr(0, 10));
  EXPECT_FALSE(h.speaker.tones.empty());
}

TEST_F(CodesList, RowTwentyFiveTellsWhatIsGoingOn) {
  open(kSmall);
  print_codes_list(h.rt);
  // The text is exactly 40 characters long, and it is still on the row after a normal end.
  EXPECT_EQ(left(h.row(25), 40), "Printing Records ...  <ESC> to terminate");
}

}  // namespace
}  // namespace virn::test
