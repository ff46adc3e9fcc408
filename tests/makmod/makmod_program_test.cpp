// MAKMOD as a whole, headless on a data folder: the list of types, the type
// form, the index after every change, the codes list, the help library and
// the sign-on check.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/numtext.h"
#include "makmod/makmod.h"
#include "makmod_fixture.h"
#include "virn/platform/exit.h"

namespace virn::test {
namespace {

// The last text is fields 5 to 9 run together in widths 1, 10, 10, 10 and 3, the numbers
// right-aligned; a shift of one blank would move every field after it.
const AircraftType kCitation{"C560", "CE56", "CESSNA CITATION V", "JT", "2     16300     10000      3800 12"};
const AircraftType kKingAir{"B350", "BE35", "BEECH KING AIR 350", "PT"};
const AircraftType kNavajo{"PA31", "PA31", "PIPER NAVAJO", "PP"};
// Kept in order of description (BEECH, CESSNA, PIPER), as the tests of adding and revising expect
// the program to hold the table.
const std::vector<AircraftType> kThree = {kKingAir, kCitation, kNavajo};

// SetUp supplies only the help library. A test writes its table with data(), queues its keys with
// h.type() and then calls run(), which fills the captures that at_key() and attr_at() read.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    h.write("MAKMOD.HLP", makmod_help_library());
    // Runs at each key wait, before the key takes effect, so capture n shows the result of the
    // first n - 1 keys. The three vectors grow together and share one index.
    h.keys.on_wait = [this](int) {
      std::string rows;
      for (int r = 1; r <= 25; ++r) rows += h.row(r) + "\n";
      screens.push_back(rows);
      rows25.push_back(h.row(25));
      attrs.push_back(h.display.memory());
    };
  }
  void data(const std::vector<AircraftType>& types) { h.write("MAKMOD.DAT", type_file(types)); }
  // Runs the program to its end; the exit status.
  int run() {
    // The program may end by returning or by throwing ProgramExit; both give a status here, so a
    // test need not know which way was taken.
    try {
      return run_makmod(h.rt);
    } catch (const ProgramExit& e) {
      return e.status();
    }
  }
  // The screen (rows of CP437 bytes) as the user saw it when the program
  // waited for key n (from 1).
  const std::string& at_key(size_t n) const { return screens.at(n - 1); }
  // Each captured row is 80 bytes and a newline, hence the step of 81: row 3 starts at byte 162.
  static std::string line(const std::string& screen, int row) {
    return screen.substr(static_cast<size_t>(row - 1) * 81, 80);
  }
  // A list line: FAA type, code and description.
  static std::string list_line(const AircraftType& t) {
    // 8 + 1 + 8 + 1 + 30 = 48 bytes, the width the tests cut from column 32 of a list row.
    return pad_right(t.faa, 8) + " " + pad_right(t.code, 8) + " " + pad_right(t.description, 30);
  }

  FileHarness h;
  std::vector<std::string> screens;
  std::vector<std::string> rows25;
  std::vector<std::array<uint8_t, Display::kBytes>> attrs;  // the cells at each key wait
  uint8_t attr_at(size_t key, int row, int col) const {
    // A cell is two bytes, the attribute second: row 16, column 49 is cell 1248, so its attribute
    // is byte 2497.
    return attrs.at(key - 1)[static_cast<size_t>(((row - 1) * 80 + col - 1) * 2 + 1)];
  }
};

TEST_F(Program, ShowsTheTypesAndTheDetailsOfTheHighlightedOne) {
  data(kThree);
  h.type("DOWN F10");
  EXPECT_EQ(run(), 0);
  const std::string& first = at_key(1);
  EXPECT_EQ(line(first, 2).substr(31, 48), list_line(kKingAir));
  EXPECT_EQ(line(first, 3).substr(31, 48), list_line(kCitation));
  EXPECT_EQ(line(first, 4).substr(31, 48), list_line(kNavajo));
  EXPECT_NE(line(first, 13).find("MAKMOD0"), std::string::npos) << "the background screen";
  // The cut holds the 30-byte description and one blank on either side.
  EXPECT_EQ(line(first, 16).substr(47, 32), " " + pad_right("BEECH KING AIR 350", 30) + " ");
  // Down: the panel shows the Citation, every field where the form edits it.
  const std::string& second = at_key(2);
  const char* panel[] = {" C560     ", " CE56     ", " CESSNA CITATION V              ", " JT ", " 2 ",
                         "      16300 ", "      10000 ", "       3800 ", "  12 "};
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(line(second, 14 + i).substr(47, std::string(panel[i]).size()), panel[i]) << "field " << i + 1;
  // Column 48 is the blank before the description, so column 49 is its first letter.
  EXPECT_EQ(attr_at(2, 16, 49), h.rt.settings.colour(Colour::Bright));
  EXPECT_EQ(left(rows25[1], 15), "TABLE HELP:  F1");
}

TEST_F(Program, AddsATypeAtItsPlaceAndRebuildsTheIndex) {
  data(kThree);
  // Every quoted character is a key of its own. F3 is key 1, the first field starts at key 2 and
  // the description takes keys 11 to 29, so key 20 falls within field 3.
  h.type("F3 \"C25A\" ENTER \"CJ2\" ENTER \"CESSNA CITATION CJ2\" ENTER \"JT\" ENTER \"2\" ENTER"
         " \"12500\" ENTER \"8000\" ENTER \"3000\" ENTER \"11\" F1 F10");
  EXPECT_EQ(run(), 0);
  // The numbers were typed without leading blanks but are stored right-aligned: 12500 fills ten
  // bytes as five blanks and five digits.
  const AircraftType cj2{"C25A", "CJ2", "CESSNA CITATION CJ2", "JT", "2     12500      8000      3000 11"};
  // CJ2 sorts before V, so the new record goes between the King Air and the Citation, not at the
  // end.
  EXPECT_EQ(h.read("MAKMOD.DAT"), type_file({kKingAir, cj2, kCitation, kNavajo}));
  EXPECT_EQ(h.read("MAKMOD.IDX"), type_index({kKingAir, cj2, kCitation, kNavajo}));
  // The form: its key help on row 25 and the help screen of the field.
  EXPECT_EQ(rtrim(rows25.at(1)), "F1=Done        F10=Cancel/Quit");
  EXPECT_NE(line(at_key(2), 12).find("HELP 1"), std::string::npos);
  EXPECT_NE(line(at_key(20), 12).find("HELP 3"), std::string::npos);
  // Back in the list the new type is highlighted and in the panel.
  const std::string& last = screens.back();
  // The list starts at row 2, so the second type is at row 3.
  EXPECT_EQ(line(last, 3).substr(31, 48), list_line(cj2));
  EXPECT_EQ(line(last, 16).substr(47, 32), " " + pad_right("CESSNA CITATION CJ2", 30) + " ");
  EXPECT_EQ(attr_at(screens.size(), 3, 32), h.rt.settings.colour(Colour::ListCursor));
  // The help area is blank again.
  for (int row = 12; row <= 22; ++row) EXPECT_EQ(line(last, row).substr(1, 28), spaces(28)) << row;
}

TEST_F(Program, RevisedDescriptionMovesTheType) {
  data(kThree);
  // Two ENTERs pass the first two fields to reach the description. The new text is shorter than
  // the old one, and the expected record keeps nothing of the old.
  h.type("F5 ENTER ENTER ESC \"ZLIN TRAINER\" F1 F10");
  EXPECT_EQ(run(), 0);
  AircraftType moved = kKingAir;
  moved.description = "ZLIN TRAINER";
  // Compares just the three records of 100 bytes. The index below is compared whole, so it must
  // hold exactly three keys and the terminator.
  EXPECT_EQ(h.read("MAKMOD.DAT").substr(0, 300), type_file({kCitation, kNavajo, moved}));
  EXPECT_EQ(h.read("MAKMOD.IDX"), type_index({kCitation, kNavajo, moved}));
  EXPECT_EQ(line(screens.back(), 4).substr(31, 48), list_line(moved));
}

TEST_F(Program, RevisedInPlaceKeepsItsPlace) {
  data(kThree);
  // Field 1 is neither the key nor the sort field, so the record stays second and the index keeps
  // the same keys.
  h.type("DOWN F5 ESC \"C56X\" F1 F10");
  EXPECT_EQ(run(), 0);
  AircraftType revised = kCitation;
  revised.faa = "C56X";
  EXPECT_EQ(h.read("MAKMOD.DAT"), type_file({kKingAir, revised, kNavajo}));
  EXPECT_EQ(h.read("MAKMOD.IDX"), type_index({kKingAir, revised, kNavajo}));
}

TEST_F(Program, DeletesAType) {
  data(kThree);
  // Neither entry matches a type of the table, so the index expected below can only come from
  // rebuilding it out of the data file.
  h.write("MAKMOD.IDX", "STALE   ENTRIES ");  // an index of another day
  h.type("DOWN F4 \"Y\" F10");
  EXPECT_EQ(run(), 0);
  // The file keeps its length of 300 bytes: the later record moves up and the freed one at the end
  // is filled with NULs. The index does shrink, to two keys and the terminator.
  EXPECT_EQ(h.read("MAKMOD.DAT"), type_file({kKingAir, kNavajo}) + std::string(100, '\0'));
  EXPECT_EQ(h.read("MAKMOD.IDX"), type_index({kKingAir, kNavajo}));
  EXPECT_EQ(line(screens.back(), 3).substr(31, 48), list_line(kNavajo));
  EXPECT_EQ(line(screens.back(), 4).substr(31, 48), spaces(48));
}

TEST_F(Program, RefusedListKeysBeepAndChangeNothing) {
  data(kThree);
  h.type("F2 ENTER F7 F8 F9 F1");  // F1 leaves as F10 does
  EXPECT_EQ(run(), 0);
  // One beep each for F2, ENTER, F7, F8 and F9; the closing F1 makes none.
  EXPECT_EQ(h.speaker.tones.size(), 5u);
  EXPECT_EQ(h.read("MAKMOD.DAT"), type_file(kThree));
  EXPECT_EQ(h.printers.opens("LPT1"), 0);
}

TEST_F(Program, FormRefusesOtherEndingKeysAndF10Cancels) {
  data(kThree);
  // The first F10 leaves the form and drops both entries, the second leaves the program.
  h.type("F3 \"XXXX\" ENTER F5 \"YYYY\" F10 F10");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(h.speaker.tones.size(), 1u) << "F5 in the form";
  // After the beep the same form goes on with the values as edited.
  EXPECT_NE(line(at_key(8), 14).find("XXXX"), std::string::npos);
  EXPECT_EQ(h.read("MAKMOD.DAT"), type_file(kThree));
}

TEST_F(Program, PrintsTheCodesListWithThePrinterCodes) {
  // The King Air comes first in the table but last on paper, which shows that the printout groups
  // by category before it follows the table's order.
  data({kKingAir, kCitation});
  h.type("F6 F10");
  EXPECT_EQ(run(), 0);
  // Without the printer codes, headings and lines agree: the description starts at column 17 and
  // the FAA type at column 50. A change to one spacing needs the same change in the other.
  const std::string columns = "     \x1b-1VIRN Code\x1b-0  \x1b-1Aircraft Description\x1b-0" + spaces(13) +
                              "\x1b-1FAA Type\x1b-0\r\n";
  // Only categories that have types get a heading, so no other group appears between the
  // turboprops and the form feed.
  const std::string expected =
      "\x12     Page 1  Rev. 12-23-26\r\n\r\n" + spaces(30) + "\x1b-1VIRN AIRCRAFT CODES\x1b-0\r\n" +
      "\r\n\r\n" + spaces(34) + "\x1b-1Jet Aircraft\x1b-0\r\n\r\n" + columns +
      "     CE56" + spaces(7) + pad_right("CESSNA CITATION V", 30) + "   C560    \r\n" +
      "\r\n\r\n" + spaces(30) + "\x1b-1Turboprop Airplanes\x1b-0\r\n\r\n" + columns +
      "     BE35" + spaces(7) + pad_right("BEECH KING AIR 350", 30) + "   B350    \r\n" + "\x0c";
  EXPECT_EQ(h.printers.output("LPT1"), expected);
  EXPECT_EQ(h.read("MAKMOD.DAT"), type_file({kKingAir, kCitation}));
  EXPECT_EQ(left(rows25.back(), 15), "TABLE HELP:  F1");
}

TEST_F(Program, ATableThatCannotBeWrittenRefusesChangesBeforeTheFormAndStillPrints) {
  namespace fs = std::filesystem;
  const std::string message =
      pad_right("Types cannot be changed: MAKMOD.DAT or its folder is read-only.  Press any key.", 80);
  // Each pass builds its own harness, so the second starts with full permissions and an untouched
  // table.
  for (const bool folder : {false, true}) {
    SCOPED_TRACE(folder ? "read-only folder" : "read-only file");
    FileHarness h2;
    h2.keys.on_wait = [&](int) { rows25.push_back(h2.row(25)); };
    rows25.clear();
    h2.write("MAKMOD.HLP", makmod_help_library());
    h2.write("MAKMOD.DAT", type_file(kThree));
    h2.write("MAKMOD.IDX", type_index(kThree));
    // In the folder case MAKMOD.DAT itself stays writable, and the changes must still be refused.
    const fs::path target = folder ? h2.dir.path() : h2.dir / "MAKMOD.DAT";
    const fs::perms before = fs::status(target).permissions();
    fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // Add, revise and delete are each refused with a beep; the list prints.
    h2.type("F3 HOME F5 HOME F4 \"Y\" HOME F6 F10");
    int status = -1;
    // Catching ProgramExit here makes sure the permissions below are given back however the
    // program ends; run() would not do, as it works on the fixture's own harness.
    try {
      status = run_makmod(h2.rt);
    } catch (const ProgramExit& e) {
      status = e.status();
    }
    fs::permissions(target, before);
    EXPECT_EQ(status, 0);
    // Whole rows are compared, which is why the message is padded to 80. Three matches mean one
    // wait at the message for each refused change.
    EXPECT_EQ(std::count(rows25.begin(), rows25.end(), message), 3);
    EXPECT_EQ(h2.speaker.tones.size(), 3u);
    EXPECT_EQ(h2.read("MAKMOD.DAT"), type_file(kThree));
    EXPECT_NE(h2.printers.output("LPT1").find("PIPER NAVAJO"), std::string::npos);
  }
}

TEST_F(Program, EscTypedWhilePrintingStopsTheList) {
  data(kThree);
  // The tilde marks a key that arrives during printing instead of at a key wait.
  h.type("F6 ~ESC F10");
  EXPECT_EQ(run(), 0);
  // The stop comes before the first line is printed, but the page is still ejected.
  EXPECT_EQ(h.printers.output("LPT1"), "\x0c");
}

TEST_F(Program, KeyTypedWhilePrintingMovesTheListAfterwards) {
  data(kThree);
  // The key must neither stop the list nor get lost: the whole list prints, then DOWN moves the
  // highlight from the first type to the second.
  h.type("F6 ~DOWN F10");
  EXPECT_EQ(run(), 0);
  EXPECT_NE(h.printers.output("LPT1").find("PIPER NAVAJO"), std::string::npos);
  EXPECT_EQ(line(screens.back(), 16).substr(47, 32), " " + pad_right("CESSNA CITATION V", 30) + " ");
}

TEST_F(Program, ListAfterADeletionHoldsOnlyTheRest) {
  data(kThree);
  // The deletion leaves a record of NULs at the end of the table, which the printout must pass
  // over.
  h.type("F4 \"Y\" F6 F10");
  EXPECT_EQ(run(), 0);
  const std::string out = h.printers.output("LPT1");
  EXPECT_EQ(out.find("BEECH"), std::string::npos);
  EXPECT_NE(out.find("CESSNA CITATION V"), std::string::npos);
  EXPECT_NE(out.find("PIPER NAVAJO"), std::string::npos);
}

TEST_F(Program, EmptyTableAddsTheFirstType) {
  // No data file is written first, so the program starts without a table. F1 in field 4 ends the
  // form early, and the fields not reached are stored as blanks.
  h.type("F3 \"C172\" ENTER \"C172\" ENTER \"CESSNA SKYHAWK\" ENTER \"PP\" F1 F10");
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(h.read("MAKMOD.DAT"), type_file({{"C172", "C172", "CESSNA SKYHAWK", "PP"}}));
  EXPECT_EQ(h.read("MAKMOD.IDX"), type_index({{"C172", "C172", "CESSNA SKYHAWK", "PP"}}));
}

// Does without the Program fixture, whose SetUp would supply the very library that has to be
// absent.
TEST(ProgramHelp, MissingLibraryWarnsOnceAndLeavesNoEmptyFile) {
  FileHarness h;
  h.write("MAKMOD.DAT", type_file(kThree));
  int warnings = 0;
  // Counts key waits with the warning on the screen, so a second warning on opening the form would
  // make the count 2.
  h.keys.on_wait = [&](int) {
    if (h.screen().find("WARNING -- The Help file") != std::string::npos) ++warnings;
  };
  h.type("ENTER F3 F10 F10");  // the warning, then the form and back
  EXPECT_EQ(run_makmod(h.rt), 0);
  EXPECT_EQ(warnings, 1);
  for (const auto& entry : std::filesystem::directory_iterator(h.dir.path())) {
    // Names are compared in capitals, so a leftover file is found in whatever case it was created.
    const std::string name = upper(entry.path().filename().string());
    EXPECT_NE(name, "MAKMOD.HLP");
    EXPECT_EQ(name.find(".OUT"), std::string::npos) << name;
  }
}

TEST(ProgramSignOn, SecurityWithoutASignedOnUserEnds) {
  FileHarness h;
  std::string company(80, ' ');
  company[67] = 'S';  // byte 68: the security flag
  h.write("COMPANY", company);
  h.write("MAKMOD.DAT", type_file(kThree));
  h.type("ENTER");
  // Stays -1 if the program returns normally, so the check below passes only when it ends through
  // ProgramExit.
  int status = -1;
  try {
    run_makmod(h.rt);
  } catch (const ProgramExit& e) {
    status = e.status();
  }
  EXPECT_EQ(status, exit_status::kRefusedSignOn);
  EXPECT_EQ(rtrim(h.row(1)), "INVALID VIRN ACCESS!");
  EXPECT_EQ(h.read("MAKMOD.DAT"), type_file(kThree));
}

}  // namespace
}  // namespace virn::test
