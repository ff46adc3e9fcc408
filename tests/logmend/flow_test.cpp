// LOGMEND's program flow headless on data folders: the menu and its pages,
// the items not built yet, the aircraft choice and its work list, the period
// entry.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "core/numtext.h"
#include "check_fixture.h"
#include "flow_fixture.h"
#include "logmend/batch_keys.h"
#include "logmend/program.h"
#include "support/other_station.h"
#include "virn/platform/exit.h"

namespace virn::test {
namespace {

// These tests run the whole utility in-process on a temporary data folder with a scripted list of
// keys and no real screen. The Flow fixture hooks each key wait and stores what the user would see
// at that moment, so a test first types its keys, then runs, then reads the stored screens by wait
// number. Because a wait is recorded before its key is taken, wait n shows the result of the keys
// before the nth one. File contents are compared after the run, and work lists also during it. The
// last few tests cover batch keys, configuration flags, clashing file names and a second station.
const Aircraft kAlpha{"N101AB", "KING AIR 350"};
const Aircraft kBravo{"N202CD", "CITATION V"};
const Aircraft kCharlie{"N303EF", "NAVAJO"};

// Tests that need several runs make their own FileHarness for each case, call watch on it and
// clear the vectors they index, since wait numbers count from the start of the vectors and not
// from the start of a run.
class Flow : public ::testing::Test {
 protected:
  void SetUp() override { watch(h); }
  void watch(FileHarness& harness) {
    // The hook lives in the harness's own key source, so the captured harness reference stays
    // valid as long as the hook can be called. It must be set before the run, or no wait is
    // recorded.
    harness.keys.on_wait = [this, &harness](int) {
      std::string rows;
      // Each row is followed by a newline, which makes a stored screen 25 pieces of 81 characters
      // when the rows are 80 wide; line() depends on that stride.
      for (int r = 1; r <= 25; ++r) rows += harness.row(r) + "\n";
      screens.push_back(rows);
      cursors.emplace_back(harness.display.cursor_row(), harness.display.cursor_col());
      // This is the running total of tones, not the tones since the last wait, so a beep shows as
      // a rise between two neighbouring entries.
      tones.push_back(harness.speaker.tones.size());
      // The folder is read during the wait because the run removes its work list at the end, when
      // nothing would be left to compare.
      lists.push_back(work_lists(harness));
    };
  }
  // The work lists in the folder, by name.
  static std::map<std::string, std::string> work_lists(FileHarness& harness) {
    std::map<std::string, std::string> found;
    // Goes through the whole folder and keeps the names that the program's own work_list_name
    // accepts, so the tests and the program agree on what counts as a work list.
    for (const auto& [name, bytes] : folder_files(harness.dir.path())) {
      if (logmend::work_list_name(name)) found[name] = bytes;
    }
    return found;
  }
  int run(FileHarness& harness, const std::string& tail = "") {
    // The tail is set anew on each call, so words given to an earlier run on the same harness do
    // not carry over.
    harness.rt.settings.CommandTail = tail;
    // The program can end by returning or by throwing ProgramExit from deep inside; both become a
    // plain status here, so a test can go on to check the screens and files.
    try {
      return logmend::run_logmend(harness.rt);
    } catch (const ProgramExit& e) {
      return e.status();
    }
  }
  int run(const std::string& tail = "") { return run(h, tail); }
  static std::string line(const std::string& screen, int row) {
    // Row 1 starts at offset 0 and row 25 at 24 * 81 = 1944; the length 80 leaves out the newline.
    return screen.substr(static_cast<size_t>(row - 1) * 81, 80);
  }
  // Text at (row, col) of the screen at key wait n (from 1).
  std::string at(size_t n, int row, int col, size_t width) const {
    // Rows, columns and waits count from 1 and the strings and vectors from 0, hence the three
    // subtractions. A wait that never happened makes screens.at throw, which fails the test
    // instead of reading past the end.
    return line(screens.at(n - 1), row).substr(static_cast<size_t>(col - 1), width);
  }
  // The first key wait whose row shows text at col; 0 when none does.
  size_t first_showing(int row, int col, const std::string& text) const {
    // The result is a wait number for at(); the vectors need it less one. Callers check it against
    // 0 first, because 0 - 1 would wrap round to a huge index.
    for (size_t n = 1; n <= screens.size(); ++n) {
      if (at(n, row, col, text.size()) == text) return n;
    }
    return 0;
  }

  FileHarness h;
  // This vector and the three after it run in parallel: entry n - 1 of each belongs to key wait n.
  std::vector<std::string> screens;
  std::vector<std::pair<int, int>> cursors;
  std::vector<size_t> tones;
  std::vector<std::map<std::string, std::string>> lists;
};

TEST_F(Flow, MenuShowsBothPagesAndExitEndsTheProgram) {
  // Three keys give three waits: page 1, page 2 after the first F9, and page 1 again after the
  // second. F10 then chooses item 0, EXIT.
  h.type("F9 F9 F10");
  EXPECT_EQ(run(), logmend::status::kDone);
  ASSERT_EQ(screens.size(), 3u);
  // (80 - 49) / 2 = 15.5 rounds to 16; the frame's bracket stands before it.
  EXPECT_EQ(at(1, 1, 16, 49), std::string(logmend::kMenuTitle));
  EXPECT_EQ(at(1, 7, 26, 28), "Please Select Utility Option");  // (80 - 28) / 2 = 26
  EXPECT_EQ(logmend::centred_column("Please Select Utility Option"), 26);
  EXPECT_EQ(logmend::centred_column("ABC"), 38);  // 38.5 to even
  EXPECT_EQ(logmend::centred_column("ABCDE"), 38);  // 37.5 to even
  const char* page1[] = {"(1) Calculate Passenger Charges", "(2) Rebuild Accumulations for 1 month",
                         "(3) Delete Accumulations for 1 month", "(4) Check Records for Errors",
                         "(5) Check Crew Duty Times", "(6) Check Records for Valid Block Time",
                         "(7) Check Flight Type Indicator", "(8) Check Hobbs Time Indicator",
                         "(9) Other Utilities", "(0) EXIT"};
  const char* page2[] = {"(1) Check Charge Rates", "(2) Clear Purpose File Pointers",
                         "(3) Rebuild Purpose File Pointers",
                         "(4) Charge All PAX to PAX Departments - Clear ACD Pointers",
                         "(5) UNUSED", "(6) UNUSED", "(7) UNUSED", "(8) UNUSED", "(9) Other Utilities",
                         "(0) EXIT"};
  // The ten items stand on rows 9 to 18, so item (4) is on row 12, the row other tests read to see
  // that the menu is back.
  for (int i = 0; i < 10; ++i) {
    EXPECT_NE(line(screens[0], 9 + i).find(page1[i]), std::string::npos) << page1[i];
    EXPECT_NE(line(screens[1], 9 + i).find(page2[i]), std::string::npos) << page2[i];
    EXPECT_NE(line(screens[2], 9 + i).find(page1[i]), std::string::npos) << "back: " << page1[i];
  }
  // Byte C0 is the lower left corner of a single-line frame in the PC character set.
  EXPECT_EQ(line(screens[0], 23).substr(0, 1), "\xC0") << "single frame to row 23";
  EXPECT_EQ(h.screen().find_first_not_of("\n "), std::string::npos) << "EXIT clears the screen";
}

TEST_F(Flow, UnusedItemsBeepAndShowThePageAgain) {
  // F9 turns to page 2, where items 5 and 8 are unused. Waits 3 and 4 come after F5 and F8, so
  // each must show exactly one tone more than the wait before it.
  h.type("F9 F5 F8 F10");
  EXPECT_EQ(run(), logmend::status::kDone);
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_EQ(tones[2], tones[1] + 1);
  EXPECT_EQ(tones[3], tones[2] + 1);
  EXPECT_NE(line(screens[3], 13).find("(5) UNUSED"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(h.dir / "DIR.ACX")) << "the start-up ran";
}

TEST_F(Flow, TheCheckWordTurnsAMenuChoiceIntoTheStructureCheck) {
  h.write("AIRCRAFT.DAT", aircraft_file({kAlpha}));
  // F1 is the passenger charges item on the menu; with CHECK in the command tail it must lead to
  // the period entry instead. The two F10 keys then leave the entry and the menu.
  h.type("F1 F10 F10");
  run("CHECK");
  EXPECT_NE(first_showing(5, 40, "Select the  period below:"), 0u);
}

TEST_F(Flow, OneAircraftOpensNoWindow) {
  h.write("AIRCRAFT.DAT", aircraft_file({kAlpha}));
  h.type("F4 F10 F10");
  EXPECT_EQ(run(), logmend::status::kDone);
  // Three waits for three keys prove that no window waited for a choice: the menu, the period
  // entry, then the menu again.
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(at(2, 5, 5, 26), "AIRCRAFT REG. NO.:  N101AB");
  // The label takes 18 columns and two blanks follow, so the registration starts at 5 + 20 = 25
  // and is padded to its eight columns.
  EXPECT_EQ(at(2, 5, 25, 8), "N101AB  ");
  EXPECT_EQ(at(2, 1, 3, 6), " VIRN ");
  EXPECT_EQ(at(2, 1, 54, 25), " VIRN FLIGHT LOG UTILITY ");
  EXPECT_EQ(at(2, 17, 7, 20), spaces(20)) << "no legend";
  EXPECT_EQ(at(2, 5, 40, 25), "Select the  period below:");
  EXPECT_EQ(at(2, 7, 44, 15), "Beginning Date:");
  EXPECT_EQ(at(2, 8, 47, 12), "Ending Date:");
  EXPECT_EQ(rtrim(at(2, 25, 1, 80)), rtrim(" ENTER DATE OF TRIP AND PRESS ENTER.   F3=PREVIOUS ENTRY  F10=QUIT"));
  // F10 in the period entry: the menu again.
  EXPECT_NE(at(3, 12, 1, 80).find("(4) Check Records for Errors"), std::string::npos);
}

TEST_F(Flow, NoAircraftGoesBackToTheMenu) {
  // The folder has no AIRCRAFT.DAT, so F4 comes straight back to the menu, and the second wait is
  // already the one that takes F10.
  h.type("F4 F10");
  EXPECT_EQ(run(), logmend::status::kDone);
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_NE(at(2, 12, 1, 80).find("(4) Check Records for Errors"), std::string::npos);
}

TEST_F(Flow, OtherKeysKeepTheAircraftWindowOpen) {
  h.write("AIRCRAFT.DAT", aircraft_file({kAlpha, kBravo, kCharlie}));
  h.type("F4 F2 F4 F5 F6 F7 F8 F9 DOWN F10 F10");
  EXPECT_EQ(run(), logmend::status::kDone);
  ASSERT_EQ(screens.size(), 11u);
  // Waits 2 to 10 are the window: the first shows it fresh, the next eight follow F2, F4 to F9 and
  // DOWN. The F10 taken at wait 10 closes it, which makes wait 11 the menu.
  for (size_t n = 2; n <= 10; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(at(n, 5, 5, 28), " Acft.    Description       ");
    EXPECT_EQ(at(n, 7, 6, 24), "N101AB   KING AIR 350   ");
    EXPECT_EQ(at(n, 9, 6, 24), "N303EF   NAVAJO         ");
    EXPECT_EQ(at(n, 10, 5, 1), "\xC0") << "three rows at least, framed below";
    EXPECT_EQ(at(n, 17, 7, 42), "Press  F1 to Select All Aircraft in Window");
    EXPECT_EQ(at(n, 18, 7, 53), "Press  F3 to Select Aircraft and Check File Integrity");
    EXPECT_EQ(at(n, 19, 7, 42), "ENTER  to Select Highlighted Aircraft Only");
    EXPECT_EQ(at(n, 20, 7, 33), "F10    to Quit and return to menu");
    EXPECT_EQ(at(n, 25, 1, 52), " F1=All Aircraft  ENTER=Select Single A/C  F10=QUIT ");
    ASSERT_EQ(lists.at(n - 1).size(), 1u) << "the run's own work list";
    // As long as nothing is chosen the list holds the whole table, whatever other keys were
    // pressed.
    EXPECT_EQ(lists.at(n - 1).begin()->second, aircraft_file({kAlpha, kBravo, kCharlie}));
  }
  EXPECT_NE(at(11, 12, 1, 80).find("(4) Check Records for Errors"), std::string::npos) << "F10: the menu";
  EXPECT_TRUE(work_lists(h).empty()) << "removed at the end";
  EXPECT_FALSE(h.exists("AIRCRAFT.RPT")) << "the shared work list is never written";
}

TEST_F(Flow, EnterAndF3KeepTheHighlightedAircraftAndF1KeepsAll) {
  struct Case {
    const char* key;
    std::string list;
  };
  const std::string filler = pad_right(std::string(23, '\x1A') + aircraft_record(kAlpha).substr(23), 200);
  // The list keeps its length of three 200-byte records after a single choice. The chosen record
  // is copied to the front, and in the second and third the first 23 bytes, registration 8 and
  // description 15, are overwritten with 1A while the rest stays. Bravo therefore appears twice:
  // whole in slot 1 and blanked in its own slot 2.
  const Case cases[] = {
      {"ENTER", aircraft_record(kBravo) + std::string(23, '\x1A') + aircraft_record(kBravo).substr(23) +
                    std::string(23, '\x1A') + aircraft_record(kCharlie).substr(23)},
      {"F3", aircraft_record(kBravo) + std::string(23, '\x1A') + aircraft_record(kBravo).substr(23) +
                 std::string(23, '\x1A') + aircraft_record(kCharlie).substr(23)},
      {"F1", aircraft_file({kAlpha, kBravo, kCharlie})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    FileHarness folder;
    // Without clearing, the second case would read the screens of the first, as at() and the lists
    // count from the front of the vectors.
    screens.clear();
    lists.clear();
    watch(folder);
    folder.write("AIRCRAFT.DAT", aircraft_file({kAlpha, kBravo, kCharlie}));
    // Waits: 1 menu, 2 window, 3 window with Bravo highlighted, 4 period entry, 5 menu. The choice
    // is therefore checked at wait 4, which is lists.at(3).
    folder.type(std::string("F4 DOWN ") + c.key + " F10 F10");
    EXPECT_EQ(run(folder), logmend::status::kDone);
    ASSERT_EQ(screens.size(), 5u);
    // The period entry follows on the same screen.
    EXPECT_EQ(at(4, 5, 40, 25), "Select the  period below:");
    ASSERT_EQ(lists.at(3).size(), 1u);
    EXPECT_EQ(lists.at(3).begin()->second, c.list);
    // The key legend belonged to the window, so its rows must be blank once the period entry takes
    // over the screen.
    for (int row = 16; row <= 21; ++row) EXPECT_EQ(at(4, row, 5, 56), spaces(56)) << row;
    // F1 keeps all aircraft, so only the two single choices leave one aircraft on row 6 with blank
    // rows under it.
    if (std::string(c.key) != "F1") {
      EXPECT_EQ(at(4, 6, 6, 24), "N202CD   CITATION V     ");
      EXPECT_EQ(at(4, 7, 6, 24), spaces(24)) << "the window rows are blanked";
    }
  }
}

TEST_F(Flow, PeriodEntryRefusesEmptyAndReversedPeriods) {
  h.write("AIRCRAFT.DAT", aircraft_file({kAlpha}));
  // Enter on the empty first field; then 2005 before 1999 (text order would
  // take it); then F3 back to the aircraft choice, F10 to the menu.
  h.type("F4 ENTER \"01/05/05\" ENTER \"12/31/99\" ENTER F3 F10 F10");
  EXPECT_EQ(run(), logmend::status::kDone);
  // One wait a key: 1 the menu, 2 the empty first field, 3-10 the first
  // date, 11 Enter, 12-19 the second date, 20 Enter, 21 F3, 22 F10, 23 F10.
  ASSERT_EQ(screens.size(), 23u);
  // Index 2 is wait 3, right after Enter on the empty field: the cursor has not left row 7 and a
  // tone has sounded.
  EXPECT_EQ(cursors.at(2).first, 7) << "still on the first field";
  EXPECT_GT(tones.at(2), tones.at(1));
  // Index 11 is wait 12, after the first date was accepted, so the cursor stands on row 8 for the
  // ending date.
  EXPECT_EQ(cursors.at(11).first, 8);
  // The reversed period is refused, the cursor on the first field.
  EXPECT_EQ(rtrim(at(21, 25, 1, 80)), "BEGINNING DATE IS AFTER ENDING DATE");
  EXPECT_EQ(cursors.at(20).first, 7);
  EXPECT_GT(tones.at(20), tones.at(19));
  // F3: the aircraft choice again, with the period entry after it.
  EXPECT_EQ(at(22, 5, 5, 18), "AIRCRAFT REG. NO.:");
  // With one aircraft no window opens, so F3 lands directly in a new period entry whose first
  // field must be empty again.
  EXPECT_EQ(at(22, 7, 60, 8), spaces(8)) << "a fresh period";
  EXPECT_NE(at(23, 12, 1, 80).find("(4) Check Records for Errors"), std::string::npos);
}

TEST_F(Flow, AStartupRefreshesTheFilesItShares) {
  // Leg type 2 holds its own name and letter; type 3 is empty. The direct
  // account 6 keeps its stored name, account 7 takes the built-in one,
  // account 9 is empty.
  std::string legs = pad_right("PAX FLIGHT  PAXPNN", 20) + pad_right("FERRY FLT   FRYZYY", 20) +
                     std::string(20, ' ');
  // Offset 40 is the first byte of the third 20-byte record; a zero there marks the type as empty,
  // and it gets the built-in name and letter.
  legs[40] = '\0';
  h.write("LEGTYPES.DAT", legs);
  std::string dir;
  // Each record is 25 bytes: a 21-byte name and four more bytes, filled with abcd to show that a
  // refresh replaces the name alone.
  for (int k = 1; k <= 12; ++k) dir += pad_right("OWN NAME " + std::to_string(k), 21) + "abcd";
  // Record 9 starts at 8 * 25 = 200; 1A in its first byte marks it as empty, like the zero in the
  // leg types.
  dir[8 * 25] = '\x1A';
  h.write("DIR.ACX", dir);
  h.type("F10");
  EXPECT_EQ(run(), logmend::status::kDone);
  // The configuration's defaults: charged 1110000, passengers 1010000.
  const std::string want_legs = "PAX FLIGHT  PAXPYY  " "FERRY FLT   FRYZYN  " "PERSONAL    PEREYY  "
                                "MAINT FERRY MNTMNN  " "CARGO       CARCNN  " "TRAINING    TRGTNN  "
                                "OTHER       OTHONN  ";
  // Names and letters of types 1 and 2 survive, but the flags at bytes 16 and 17 are rewritten for
  // all seven types. Type 2 had YY and ends as YN, because the second digit of 1110000 is 1 and
  // that of 1010000 is 0.
  EXPECT_EQ(h.read("LEGTYPES.DAT"), want_legs);
  const std::string d = h.read("DIR.ACX");
  ASSERT_EQ(d.size(), 300u);
  auto name = [&](const std::string& bytes, int k) { return bytes.substr(static_cast<size_t>(k - 1) * 25, 25); };
  EXPECT_EQ(name(d, 1), pad_right("FUEL/OIL", 21) + "abcd");
  EXPECT_EQ(name(d, 6), pad_right("OWN NAME 6", 21) + "abcd");
  EXPECT_EQ(name(d, 7), pad_right("CREW EXPENSE", 21) + "abcd");
  // Account 8 keeps its stored name as account 6 does.
  EXPECT_EQ(name(d, 8), pad_right("OWN NAME 8", 21) + "abcd");
  EXPECT_EQ(name(d, 9), pad_right("AIRCRAFT MAINTENANCE", 21) + "abcd");
  EXPECT_EQ(name(d, 12), pad_right("MISCELLANEOUS", 21) + "abcd");
  const std::string f = h.read("FIX.ACX");
  // FIX.ACX did not exist before the run; the start-up creates it with ten records of 25 bytes.
  ASSERT_EQ(f.size(), 250u);
  EXPECT_EQ(name(f, 1).substr(0, 21), pad_right("DEPRECIATION", 21));
  EXPECT_EQ(name(f, 10).substr(0, 21), pad_right("MISCELLANEOUS", 21));
}

TEST_F(Flow, ALeftoverWorkListGoesAtTheStart) {
  // A work list name is LM, six hex digits and .RPT. LM00ABCD.RPT fits and is removed;
  // LMNOTOURS.RPT does not fit, so it must stay although it starts and ends alike.
  h.write("LM00ABCD.RPT", aircraft_file({kAlpha}));
  h.write("LMNOTOURS.RPT", "kept");
  h.type("F10");
  EXPECT_EQ(run(), logmend::status::kDone);
  EXPECT_FALSE(h.exists("LM00ABCD.RPT"));
  EXPECT_TRUE(h.exists("LMNOTOURS.RPT"));
}


// --- the operations from the menu -----------------------------------------------

using logmend::test::End;
using logmend::test::H;
using logmend::test::L;
using logmend::test::make_fixture;
using logmend::test::mark_in;
using logmend::test::record_of;

TEST_F(Flow, TheDaccumWordRunsTheDeletionAndAsksForNoPeriod) {
  h.write("AIRCRAFT.DAT", aircraft_file({kAlpha}));
  // F4 alone would start the record check; the DACCUM word makes it the deletion, whose month
  // prompt is already the second wait.
  h.type("F4 F10 F10");
  EXPECT_EQ(run("DACCUM"), logmend::status::kDone);
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(rtrim(at(2, 25, 1, 80)).substr(0, 43), "Enter accumulation month (YYMM) to Delete -");
  EXPECT_NE(at(3, 12, 1, 80).find("(4) Check Records for Errors"), std::string::npos) << "F10: the menu";
}

TEST_F(Flow, TheRebuildAsksForItsMonthAfterThePeriod) {
  h.write("AIRCRAFT.DAT", aircraft_file({kAlpha}));
  h.type("F2 \"01/01/05\" ENTER \"12/31/05\" ENTER F10 F10");
  EXPECT_EQ(run(), logmend::status::kDone);
  const size_t asked = first_showing(25, 1, "Enter accumulation month (YYMM) to Rebuild");
  // The prompt must have been seen before its wait number is used, since at() cannot take 0.
  ASSERT_NE(asked, 0u);
  EXPECT_EQ(at(asked, 16, 40, 29), "WORKING ON AIRCRAFT: N101AB  ");
}

TEST_F(Flow, APeriodAfter1999FindsItsLogsheets) {
  // An orphan leg between two logsheets of 2005, after one of 1998.
  const auto fixture = make_fixture({H("981230", 1), L(), H("050105", 1), L(), L(), H("050110", 1), L()});
  struct Case {
    const char* from;
    const char* to;
    bool corrected;
  };
  // As text, 050105 sorts before 981230, so each period tests the century differently: wholly in
  // 2005, from 1998 into 2005, and wholly before 2000. The last leaves the orphan outside the
  // period, and the file must stay byte for byte the same.
  const Case cases[] = {{"01/01/05", "12/31/05", true},
                        {"12/01/98", "01/31/05", true},
                        {"01/01/98", "12/31/99", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "-" + c.to);
    FileHarness folder;
    screens.clear();
    watch(folder);
    folder.write("AIRCRAFT.DAT", aircraft_file({kAlpha}));
    folder.write("N101AB.dat", fixture.logsheet);
    folder.write("N101ABx.dat", fixture.companion);
    // The check, its findings, then the aircraft choice again: F10 there, EXIT.
    folder.type(std::string("F4 \"") + c.from + "\" ENTER \"" + c.to + "\" ENTER ESC F10 F10");
    EXPECT_EQ(run(folder), c.corrected ? logmend::status::kCorrected : logmend::status::kDone);
    const std::string log = folder.read("N101AB.dat");
    if (!c.corrected) {
      EXPECT_EQ(log, fixture.logsheet);
      continue;
    }
    // The expected order leaves out record 5: old records 6 and 7 become new records 5 and 6. The
    // marks tell the otherwise similar records apart.
    const char want[] = {mark_in(record_of(fixture.logsheet, 175, 1)), mark_in(record_of(fixture.logsheet, 175, 2)),
                         mark_in(record_of(fixture.logsheet, 175, 3)), mark_in(record_of(fixture.logsheet, 175, 4)),
                         mark_in(record_of(fixture.logsheet, 175, 6)), mark_in(record_of(fixture.logsheet, 175, 7))};
    for (int n = 1; n <= 6; ++n) EXPECT_EQ(mark_in(record_of(log, 175, n)), want[n - 1]) << n;
    // Logsheet records are 175 bytes and companion records 168, and record n of one goes with
    // record n of the other. A removal in one file alone would pair each later leg with the wrong
    // companion.
    EXPECT_EQ(mark_in(record_of(folder.read("N101ABx.dat"), 168, 5)), mark_in(record_of(fixture.companion, 168, 6)))
        << "the companion moved too";
  }
}

// The findings window after a check: every line the check printed, the
// last ones in view first, the movement keys through them, any other key on.
TEST_F(Flow, TheFindingsWindowShowsEveryLineOfTheCheck) {
  std::vector<logmend::test::Rec> records = {H("050105", 1), L()};
  // Together with the two logsheets this makes 29 records: header 1, leg 2, orphans 3 to 27,
  // header 28, leg 29. The ending record in the report is 28, the last header.
  for (int k = 0; k < 25; ++k) records.push_back(L());  // orphan legs: 25 removals
  for (auto r : {H("050110", 1), L()}) records.push_back(r);
  const auto fixture = make_fixture(records);
  h.write("AIRCRAFT.DAT", aircraft_file({kAlpha}));
  h.write("N101AB.dat", fixture.logsheet);
  h.write("N101ABx.dat", fixture.companion);
  h.type("F4 \"01/01/05\" ENTER \"12/31/05\" ENTER UP HOME PGDN UP END DOWN PGUP ESC F10 F10");
  EXPECT_EQ(run(), logmend::status::kCorrected);
  // The lines: 30 in all.
  std::vector<std::string> lines = {"LOGSHEET CHECKING IN PROGRESS", "AIRCRAFT N101AB  01/01/05 - 12/31/05",
                                    "STARTING/ENDING RECORD: 1 28"};
  // The record number stays 3 because each removal moves the next orphan up into its place; only
  // the running count goes from 1 to 25.
  for (int k = 1; k <= 25; ++k) lines.push_back("ERROR DETECTED AT RECORD: 3 " + std::to_string(k));
  lines.push_back("LOGSHEET CHECKING COMPLETE");
  lines.push_back("LOGSHEET ERRORS ENCOUNTER...FILES HAVE BEEN CORRECTED!");
  const size_t first = first_showing(2, 31, " FINDINGS: 30 LINES ");
  ASSERT_NE(first, 0u);
  EXPECT_NE(at(first, 25, 1, 80).find("any other key: go on"), std::string::npos);
  // The view at each key wait: the first line shown on row 3.
  const int tops[] = {10, 9, 0, 10, 9, 10, 10, 0};
  for (size_t k = 0; k < std::size(tops); ++k) {
    SCOPED_TRACE("key wait " + std::to_string(first + k));
    for (int row = 3; row <= 22; ++row) {
      EXPECT_EQ(rtrim(at(first + k, row, 2, 78)), lines.at(std::size_t(tops[k] + row - 3))) << "row " << row;
    }
    // The frame counts lines from 1: with top 10 it reads 11-30 OF 30.
    EXPECT_NE(at(first + k, 23, 1, 80).find(" " + std::to_string(tops[k] + 1) + "-" + std::to_string(tops[k] + 20) +
                                            " OF 30 "),
              std::string::npos)
        << at(first + k, 23, 1, 80);
  }
  // ESC: the window gone, the period entry of the (one) aircraft again.
  const size_t after = first + std::size(tops);
  EXPECT_EQ(at(after, 5, 40, 25), "Select the  period below:");
  EXPECT_EQ(at(after, 2, 31, 20).find("FINDINGS"), std::string::npos);
}

TEST_F(Flow, ACheckThatFindsNothingSaysSoInOneLine) {
  const auto fixture = make_fixture({H("050105", 1), L(), H("050110", 1), L()});
  h.write("AIRCRAFT.DAT", aircraft_file({kAlpha}));
  h.write("N101AB.dat", fixture.logsheet);
  h.write("N101ABx.dat", fixture.companion);
  // The third ENTER is the key that dismisses the one-line message; the check left nothing to
  // scroll through.
  h.type("F4 \"01/01/05\" ENTER \"12/31/05\" ENTER ENTER F10 F10");
  EXPECT_EQ(run(), logmend::status::kDone);
  const size_t shown = first_showing(12, 33, "NO ERRORS FOUND");
  ASSERT_NE(shown, 0u);
  EXPECT_EQ(first_showing(2, 31, " FINDINGS: "), 0u) << "no window of lines";
  EXPECT_EQ(at(shown + 1, 5, 40, 25), "Select the  period below:") << "any key goes on";
  EXPECT_EQ(h.read("N101AB.dat"), fixture.logsheet);
}

TEST_F(Flow, AnAircraftWithUnsafeFileNamesIsSkipped) {
  // LPT1 is a DOS device name, so a file called LPT1.dat could mean the printer port there. The
  // aircraft is refused before any file is made, and the run ends with the failed status.
  h.write("AIRCRAFT.DAT", aircraft_file({{"LPT1", "PRINTER PORT"}}));
  h.type("F4 \"01/01/05\" ENTER \"12/31/05\" ENTER ENTER ESC F10 F10");
  EXPECT_EQ(run(), logmend::status::kFailed);
  const size_t shown = first_showing(25, 1, "AIRCRAFT LPT1 SKIPPED: ITS FILE NAMES ARE NOT SAFE");
  ASSERT_NE(shown, 0u);
  // The message must come with a tone, seen as a rise over the wait just before it.
  EXPECT_GT(tones.at(shown - 1), tones.at(shown - 2));
  EXPECT_FALSE(h.exists("LPT1.dat"));
  EXPECT_FALSE(h.exists("LPT1.DAT"));
}


TEST(BatchKeys, SeeNoKeyAndEndTheRunWithFourWhenOneIsAwaited) {
  Display display;
  const std::string asked = "RE-TRY (Y/N)?";
  // The question is put on the message row as the program would leave it, in columns 65 to 77.
  // BatchKeys is given only the display, so the text in its error line must come from there,
  // without the blanks in front.
  for (size_t i = 0; i < asked.size(); ++i)
    display.set_cell(25, static_cast<int>(i) + 65, static_cast<uint8_t>(asked[i]), 0x0E);
  logmend::BatchKeys keys(display);
  // Polling is harmless in a batch run and reports no key; only a wait, which nobody could answer,
  // ends it.
  EXPECT_EQ(keys.poll_key(), 0);
  ::testing::internal::CaptureStderr();
  try {
    // A normal return is a failure too, so the test cannot pass when nothing is thrown.
    keys.wait_key();
    ADD_FAILURE() << "the wait returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status(), logmend::status::kFailed);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "logmend: a batch run was asked for a key: RE-TRY (Y/N)?\n");
}


TEST_F(Flow, TheLegTypeFlagsComeFromTheConfiguration) {
  struct Case {
    const char* charged;
    const char* passengers;
    const char* flags;  // the two flags of types 1..7
  };
  // Digit k of each string sets one flag of type k. In the first case type 1 has 1 and 0, giving
  // YN, and type 7 has 1 and 1, giving YY. In the second the X spoils the charged string, and its
  // default 1110000 is used.
  const Case cases[] = {
      {"1010101", "0000001", "YNNNYNNNYNNNYY"},
      {"1X10000", "10100001", "YYYNYYNNNNNNNN"},  // a bad string: the defaults 1110000, 1010000
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charged);
    FileHarness folder;
    std::string record2 = std::string(80, ' ');
    // The settings are in the second 80-byte record of COMPANY, charged at offset 19 and
    // passengers right behind it at 26, seven digits each. A longer string is cut to seven so that
    // the record keeps its length.
    record2.replace(19, 7, c.charged);
    record2.replace(26, 7, std::string(c.passengers).substr(0, 7));
    folder.write("COMPANY", std::string(80, ' ') + record2);
    folder.type("F10");
    EXPECT_EQ(run(folder), logmend::status::kDone);
    const std::string legs = folder.read("LEGTYPES.DAT");
    ASSERT_EQ(legs.size(), 140u);
    std::string flags;
    // The flags are bytes 16 and 17 of each 20-byte record, after the name, the abbreviation and
    // the letter.
    for (int k = 0; k < 7; ++k) flags += legs.substr(static_cast<size_t>(k) * 20 + 16, 2);
    EXPECT_EQ(flags, c.flags);
  }
}

TEST_F(Flow, AnAircraftWhoseFilesAreAnotherAircraftsIsSkippedEvenWhenChosenAlone) {
  // N123's accumulation file N123a.dat is N123A's logsheet file.
  h.write("AIRCRAFT.DAT", aircraft_file({{"N123", "FIRST"}, {"N123A", "SECOND"}}));
  h.write("N123A.dat", make_fixture({H("050105", 1), L()}).logsheet);
  // ENTER keeps only N123, the highlighted first row, yet the clash with N123A must still be
  // found. File names are compared without regard to case, so N123a.dat and N123A.dat are one
  // file.
  h.type("F4 ENTER \"01/01/05\" ENTER \"12/31/05\" ENTER ENTER ESC F10 F10");
  EXPECT_EQ(run(), logmend::status::kFailed);
  EXPECT_NE(first_showing(25, 1, "AIRCRAFT N123 SKIPPED: ITS FILES CLASH WITH N123A"), 0u);
  // The other aircraft's logsheet must come through untouched, as writing accumulations for N123
  // would have overwritten it.
  EXPECT_EQ(h.read("N123A.dat"), make_fixture({H("050105", 1), L()}).logsheet);
}

TEST_F(Flow, AWorkListAnotherStationHoldsIsLeftToIt) {
  char own[16];
  // The name is made from the low 24 bits of this process's id, so id 4660 gives LM001234.RPT. The
  // program runs in the same process and so meets a list of that name already in the folder.
  std::snprintf(own, sizeof own, "LM%06X.RPT", static_cast<unsigned>(::getpid()) & 0xFFFFFFu);
  h.write(own, "THE OTHER STATION'S LIST");
  OtherStation other(h.dir.path().string(), own, 0x12);
  // The other station must really hold the file before the run; otherwise the start-up could
  // remove it as a leftover, as in the test above.
  ASSERT_TRUE(other.started());
  h.write("AIRCRAFT.DAT", aircraft_file({kAlpha, kBravo, kCharlie}));
  h.type("F4 F10 F10");
  EXPECT_EQ(run(), logmend::status::kDone);
  // At wait 2 the window is open and two lists exist: the held one unchanged, and the run's own
  // under a different name.
  ASSERT_EQ(lists.at(1).size(), 2u);
  for (const auto& [name, bytes] : lists.at(1)) {
    if (name == own) {
      EXPECT_EQ(bytes, "THE OTHER STATION'S LIST");
    } else {
      EXPECT_EQ(bytes, aircraft_file({kAlpha, kBravo, kCharlie})) << name;
    }
  }
  EXPECT_EQ(h.read(own), "THE OTHER STATION'S LIST");
  EXPECT_EQ(work_lists(h).size(), 1u) << "only the other station's list stays";
}


TEST_F(Flow, TheNextAircraftChoiceStartsFromTheWholeTableAgain) {
  h.write("AIRCRAFT.DAT", aircraft_file({kAlpha, kBravo, kCharlie}));
  // ENTER keeps one aircraft; F3 in the period entry goes back to the choice.
  h.type("F4 DOWN ENTER F3 F10 F10");
  EXPECT_EQ(run(), logmend::status::kDone);
  ASSERT_EQ(screens.size(), 6u);
  ASSERT_EQ(lists.at(4).size(), 1u);
  EXPECT_EQ(lists.at(4).begin()->second, aircraft_file({kAlpha, kBravo, kCharlie}));
  EXPECT_EQ(at(5, 7, 6, 24), "N101AB   KING AIR 350   ");
  EXPECT_EQ(at(5, 9, 6, 24), "N303EF   NAVAJO         ");
}

}  // namespace
}  // namespace virn::test
