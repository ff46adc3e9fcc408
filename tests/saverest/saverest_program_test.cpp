// The real saverest binary, headless, on small data folders: key scripts
// with the DISK token change the diskettes of a shelf in a temporary folder,
// the clock is fixed and TZ is UTC; the last screen comes from the screen
// dump, the diskettes' files from the shelf.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "saverest/catalogue.h"
#include "saverest/directory_file.h"
#include "support/harness.h"
#include "support/other_station.h"
#include "support/program_run.h"
#include "saverest_run_fixture.h"

namespace virn::saverest {
namespace {

namespace fs = std::filesystem;
using test::ProgramRun;
using test::TempDir;

using namespace test_fixture;

// Fills with blanks up to n and cuts what is longer, so the result has n characters in either
// case. Screen rows are compared at 80 this way, and the fields of the archive requests below keep
// their offsets whatever the length of a name.
std::string pad(std::string s, std::size_t n) {
  s.resize(n, ' ');
  return s;
}

class SaverestProgram : public SaverestRun {};

// The first entry (Shared Data) to drive A:, the first diskette inserted at
// the first prompt.
constexpr const char* kBackupModule1 = "\"B\" ENTER \"A\"\nDISK A: NEXT ENTER\n";

TEST_F(SaverestProgram, SharedDataOverTwoBlankDiskettesSplitsTheLargeFileExactly) {
  install("SAVEREST.EXE");
  const std::string airports = bytes_of(1000, 1), passen = bytes_of(2000, 2), crew = bytes_of(1500000, 3),
                    makmod = bytes_of(3000, 4);
  put("AIRPORTS.DAT", airports);
  put("PASSEN.DAT", passen);
  put("CREW.DAT", crew);
  put("MAKMOD.DAT", makmod);
  const ProgramRun r = run(std::string(kBackupModule1) +
                           "DISK A: NEXT ENTER  # after DISK FULL!\n"
                           "ENTER               # the complete prompt\n"
                           "ENTER ESC ESC       # the closing line, the pick list, the menu\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(row_text(1).substr(64), "VIRN Backup Exit");

  // Diskette 1: 2847 free clusters of 512 bytes when blank; \VVIRN, the
  // directory file (five records), AIRPORTS and PASSEN take 1 + 1 + 2 + 4.
  const int64_t free_at_crew = (2847 - 8) * 512;
  // The program stops the portion 1024 bytes short of the free space: 2839 clusters of 512 bytes
  // are 1453568, less 1024 leaves 1452544 bytes of CREW.DAT here and 47456 for the second
  // diskette.
  const int64_t first = free_at_crew - 1024;
  const std::string one = on_diskette("1", "CREW.DAT"), two = on_diskette("2", "CREW.DAT");
  ASSERT_EQ(static_cast<int64_t>(one.size()), first);
  EXPECT_EQ(one + two, crew);
  EXPECT_EQ(on_diskette("1", "AIRPORTS.DAT"), airports);
  EXPECT_EQ(on_diskette("1", "PASSEN.DAT"), passen);
  EXPECT_EQ(on_diskette("2", "MAKMOD.DAT"), makmod);
  EXPECT_EQ(on_diskette("1", "MAKMOD.DAT"), "(absent)");

  // The flag tells the portion: blank for a whole file, B for the first part, E for the last. Both
  // CREW.DAT entries carry the size of the whole file, 1500000, and the number before the flag is
  // that of the diskette.
  EXPECT_EQ(on_diskette("1", "VIRNDIR.SYS"),
            directory_bytes({entry("AIRPORTS.DAT", 1, ' ', 1000, 1), entry("PASSEN.DAT", 1, ' ', 2000, 1),
                             entry("CREW.DAT", 1, 'B', 1500000, 1)}));
  EXPECT_EQ(on_diskette("2", "VIRNDIR.SYS"),
            directory_bytes({entry("CREW.DAT", 2, 'E', 1500000, 1), entry("MAKMOD.DAT", 2, ' ', 3000, 1)}));
}

// The full diskette put back after DISK FULL! is refused with a line saying
// why; the complete prompt shows the last diskette as the backup left it.
TEST_F(SaverestProgram, TheDiskFullAndCompletePromptsTellTheDiskettesAsTheyAre) {
  install("SAVEREST.EXE");
  put("PASSEN.DAT", bytes_of(2000, 2));
  put("CREW.DAT", bytes_of(1500000, 3));
  run(std::string(kBackupModule1) + "ENTER  # the full diskette stays in\n");
  EXPECT_NE(screen_text().find("DISK FULL!"), std::string::npos) << screen_text();
  EXPECT_EQ(row_text(24), pad("This diskette already holds part of this backup...insert another one", 80))
      << screen_text();
  // Another diskette: the line goes with the key that took it.
  run(std::string(kBackupModule1) + "ENTER\nDISK A: NEXT ENTER\n");
  EXPECT_NE(screen_text().find("....Backup COMPLETE...."), std::string::npos) << screen_text();
  EXPECT_EQ(row_text(24), std::string(80, ' ')) << screen_text();
  // "Available Bytes:" of the last diskette with CREW.DAT's rest on it (the window
  // covers "% Disk Used:").
  const std::string list = disk({"list"}).out;
  // The diskette in A: (the shelf keeps the first run's diskette too).
  const std::size_t end = list.find(" in A:");
  ASSERT_NE(end, std::string::npos) << list;
  // Takes the one line that holds the mark. Were it the first line, rfind would give npos, and
  // npos + 1 wraps to 0, the start of the text.
  const std::size_t line = list.rfind('\n', end);
  std::istringstream fields(list.substr(line + 1, end - line - 1));
  std::string name, type;
  int64_t used = 0, free = -1;
  fields >> name >> type >> used >> free;
  EXPECT_EQ(row_text(9).substr(26, 12), pad(" " + std::to_string(free), 12)) << list << screen_text();
}

// --- the catalogue ----------------------------------------------------------------

std::string aircraft_record(const std::string& registration) {
  // The registration stands at the front of a 200-byte record and the rest is blank. Records
  // follow each other without separators, so an aircraft file is just these strings joined.
  std::string r = registration;
  r.resize(200, ' ');
  return r;
}

TEST(FlightLogPatterns, RegistrationsMakeTheirPatterns) {
  // A registration of eight characters fills the name part of a DOS file name, so N12345AB gives
  // N12345AB.* with no star in the name; N55 leaves room and gives N55*.*. Blanks around a
  // registration are dropped, as N7 shows.
  struct Case {
    std::vector<std::string> registrations;
    std::vector<std::string> patterns;
  } cases[] = {
      {{"N12345AB", "N55", "  N7  "}, {"N12345AB.*", "N55*.*", "N7*.*"}},
      // Blank or wild registrations would match far more than one aircraft.
      {{"        ", "N*", "A.B", "C:X", "N\\1", "N 2", "N9"}, {"N9*.*"}},
      {{"\x1A" "N1", "N2"}, {}},
      {{"N1", std::string(1, '\0') + "N2"}, {"N1*.*"}},
  };
  // In the third case the 0x1A in front, the DOS end-of-file character, ends the whole list, so
  // even N2 in the next record gives nothing. In the fourth, N1 stands although the record after
  // it starts with a zero byte and gives no pattern.
  for (const Case& c : cases) {
    std::string bytes;
    for (const auto& reg : c.registrations) bytes += aircraft_record(reg);
    std::vector<std::string> got;
    for (const BackupPattern& p : flight_log_patterns(bytes)) {
      EXPECT_EQ(p.prefix, "");
      got.push_back(p.pattern);
    }
    EXPECT_EQ(got, c.patterns) << c.registrations.front();
  }
  // Of 20 aircraft only the first 19 count; a short tail is no record.
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += aircraft_record("N" + std::to_string(i));
  const auto patterns = flight_log_patterns(twenty + "N99");
  ASSERT_EQ(patterns.size(), 19u);
  EXPECT_EQ(patterns.back().pattern, "N19*.*");
}

TEST(Catalogue, RowsLabelsAndFolderPrefixes) {
  // These twelve entries put the one for all modules in thirteenth place of the pick list, which
  // TheAllEntrySkipsUninstalledModulesSilently reaches with twelve DOWN keys.
  EXPECT_EQ(built_in_catalogue().size(), 12u);
  // The text up to and including the backslash becomes the prefix, the rest the pattern; without a
  // backslash the prefix is empty. Lower case comes back in upper case.
  const BackupPattern text = split_pattern("MTXTFILE\\*.*");
  EXPECT_EQ(text.prefix, "MTXTFILE\\");
  EXPECT_EQ(text.pattern, "*.*");
  EXPECT_EQ(split_pattern("svclass?.dat").pattern, "SVCLASS?.DAT");
  EXPECT_EQ(split_pattern("svclass?.dat").prefix, "");
}

TEST_F(SaverestProgram, FlightLogBacksUpTheFilesOfTheFirstNineteenRegistrations) {
  install("VIRNFLOG.EXE");
  // The blank third record gives no pattern but still takes one of the nineteen places: X4 to X19
  // are records 4 to 19, and X20 is the one left out. Were blanks not counted, X20.LOG would be
  // backed up too.
  std::string aircraft = aircraft_record("N12345AB") + aircraft_record("N55") + aircraft_record("");
  for (int i = 4; i <= 20; ++i) aircraft += aircraft_record("X" + std::to_string(i));
  put("AIRCRAFT.DAT", aircraft);
  put("N12345AB.LOG", "eight\r\n");
  put("N55.LOG", "short\r\n");
  put("N55X.DAT", "short too\r\n");
  put("X19.LOG", "the nineteenth\r\n");
  put("X20.LOG", "the twentieth\r\n");
  put("OTHER.LOG", "no registration\r\n");
  const ProgramRun r = run("\"B\" DOWN ENTER \"A\"\nDISK A: NEXT ENTER\nENTER ENTER ESC ESC\n");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(diskette("1") / "VVIRN")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"N12345AB.LOG", "N55.LOG", "N55X.DAT", "VIRNDIR.SYS", "X19.LOG"}));
  // AIRCRAFT.DAT was only read.
  EXPECT_EQ(test::read_file(data() / "AIRCRAFT.DAT"), aircraft);
}

TEST_F(SaverestProgram, MaintenanceBacksUpItsTextFolderWithThePathName) {
  install("MAINTMNU.EXE");
  put("ENGINE.MDF", "maintenance record\r\n");
  fs::create_directories(data() / "MTXTFILE");
  put("MTXTFILE/NOTE1.TXT", "a note\r\n");
  const ProgramRun r = run("\"B\" DOWN DOWN DOWN DOWN DOWN DOWN ENTER \"A\"\nDISK A: NEXT ENTER\nENTER ENTER ESC ESC\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(on_diskette("1", "NOTE1.TXT"), "a note\r\n");
  // NOTE1.TXT lies directly in \VVIRN on the diskette; the path field of its entry remembers
  // MTXTFILE\, which a restore needs to put it back. The sizes count the line ends: 18 + 2 and 6 +
  // 2 bytes.
  EXPECT_EQ(on_diskette("1", "VIRNDIR.SYS"),
            directory_bytes({entry("ENGINE.MDF", 1, ' ', 20, 7), entry("NOTE1.TXT", 1, ' ', 8, 7, "MTXTFILE\\")}));
}

// --- menus and modules -----------------------------------------------------------------

TEST_F(SaverestProgram, TheDriveQuestionAndItsColours) {
  install("SAVEREST.EXE");
  // The script ends at the drive question; Enter before any letter beeps.
  const ProgramRun r = run("\"B\" ENTER ENTER");
  // Status 3 means that the keys ran out while the program still waited for one. Tests that look
  // at a screen in mid-course stop their script there and expect it.
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(row_text(25), pad("   Select Drive A,B,C,D,E,F,G,H or Press Enter to continue, or ESC to ABORT", 80));
  EXPECT_EQ(column_of(7, "Backup DRIVE: "), 45);
  // The label starts at column 45 and is 14 characters long, so the answer field begins at 59. The
  // label's 0x8E is blinking yellow on black, the field's 0x0F bright white on black.
  EXPECT_EQ(attr(7, 45), 0x8E);
  EXPECT_EQ(attr(7, 59), 0x0F);
  EXPECT_EQ(column_of(7, "SELECT DATABASE TO Backup"), 7);
}

TEST_F(SaverestProgram, WithoutProgramsItSaysSoAndEnds) {
  put("AIRCRAFT.DAT", aircraft_record("N1"));
  // An empty script with status 0 shows that the program ends without waiting for a key. The data
  // file is there to show that data alone does not make a module installed.
  const ProgramRun r = run("");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(row_text(1).substr(0, 26), "No VIRN Programs Available");
}

TEST_F(SaverestProgram, AnUninstalledModuleIsRefusedAndThePickListComesBack) {
  install("SAVEREST.EXE");
  // The script ends at the pick list shown again.
  const ProgramRun r = run("\"B\" DOWN ENTER ENTER");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(row_text(24), "PROGRAM NOT AVAILABLE, CONTACT TARNWICK SOFTWARE AT (555) 010-4477" + std::string(14, ' '));
  EXPECT_EQ(row_text(25).substr(0, 22), "    Move Cursor with (");
  EXPECT_NE(row_text(25).find("Press F10 or ESC key to EXIT"), std::string::npos);
  EXPECT_EQ(row_text(7).substr(6, 25), "SELECT DATABASE TO Backup");
}

TEST_F(SaverestProgram, TheAllEntrySkipsUninstalledModulesSilently) {
  install("SAVEREST.EXE");
  put("AIRCRAFT.DAT", aircraft_record("N1"));
  // N1.LOG fits the pattern N1*.* that this aircraft gives, so it is the missing VIRNFLOG.EXE that
  // keeps it off the diskettes.
  put("N1.LOG", "not installed: never backed up\r\n");
  put("CHART.APD", "performance\r\n");
  std::string down;
  for (int i = 0; i < 12; ++i) down += "DOWN ";
  const ProgramRun r = run("\"B\" " + down + "ENTER \"A\"\nDISK A: NEXT ENTER\nENTER  # Shared Data done\n"
                           "DISK A: NEXT ENTER  # A/C Performance Data\nENTER ENTER ESC ESC\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(on_diskette("1", "AIRCRAFT.DAT"), aircraft_record("N1"));
  EXPECT_EQ(on_diskette("1", "N1.LOG"), "(absent)");
  EXPECT_EQ(on_diskette("2", "CHART.APD"), "performance\r\n");
}

TEST_F(SaverestProgram, BackupOnTheCommandLineGoesToBackupOnceThenTheMenu) {
  install("SAVEREST.EXE");
  // The single ESC leaves the pick list that the argument opened. Landing at the main menu and
  // waiting there shows that the argument is used up after one round; it is also taken in lower
  // case.
  const ProgramRun r = run("ESC", {"backup"});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(row_text(12).find("Press 'B' to Backup, 'R' to Restore, or ESC to EXIT"), std::string::npos);
  EXPECT_EQ(column_of(2, "VIRN Backup/Restore Utility"), 26);
}

// "R" at the main menu and "RESTORE" on the command line lead to the restore's
// drive question; ESC there comes back to the menu, which "RESTORE" does
// not leave again.
TEST_F(SaverestProgram, RAndRestoreOnTheCommandLineGoToTheRestore) {
  install("SAVEREST.EXE");
  const std::string question = "Select Drive To Restore From (A,B,C,E,F,G,H) or Press ESC to ABORT";
  struct Case {
    const char* keys;
    std::vector<std::string> args;
    int row;
    std::string text;
  };
  const Case cases[] = {{"\"R\"", {}, 14, question},
                        {"\"r\" ESC", {}, 12, "Press 'B' to Backup, 'R' to Restore, or ESC to EXIT"},
                        {"", {"restore"}, 14, question},
                        {"ESC", {"restore"}, 12, "Press 'B' to Backup, 'R' to Restore, or ESC to EXIT"},
                        {"ESC ESC", {"restore"}, 1, "VIRN Backup Exit"}};
  for (const Case& c : cases) {
    const ProgramRun r = run(c.keys, c.args);
    EXPECT_EQ(r.status, c.row == 1 ? 0 : 3) << c.keys << r.err;
    EXPECT_NE(row_text(c.row).find(c.text), std::string::npos) << c.keys << "\n" << screen_text();
  }
}

TEST_F(SaverestProgram, RefusingToEraseAFixedDiskAsksForAnotherDrive) {
  install("SAVEREST.EXE");
  put("PASSEN.DAT", "passenger\r\n");
  test::write_file(dir / "d" / "KEEP.TXT", "a file of drive D:");
  // Drive D: is the host folder named by VIRN_DRIVE_D. N answers the warning and brings back the
  // drive question, so A follows without a new pass through the menu.
  const ProgramRun r = run("\"B\" ENTER \"D\" ENTER \"N\"  # the WARNING question\n"
                           "\"A\"\nDISK A: NEXT ENTER\nENTER ENTER ESC ESC\n",
                           {}, {{"VIRN_DRIVE_D", (dir / "d").string()}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(on_diskette("1", "PASSEN.DAT"), "passenger\r\n");
  EXPECT_EQ(test::read_file(dir / "d" / "KEEP.TXT"), "a file of drive D:");
  EXPECT_FALSE(fs::exists(dir / "d" / "VVIRN" / "PASSEN.DAT"));
}

TEST_F(SaverestProgram, AStaleWorkFileOfAKilledRunGoesAtStart) {
  install("SAVEREST.EXE");
  // The platform's work files are hidden host files of this prefix.
  test::write_file(data() / ".virnwork.stale1", "left by a killed run");
  const ProgramRun r = run("ESC");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(data() / ".virnwork.stale1"));
}

TEST_F(SaverestProgram, PackOnTheCommandLineAndThePackerDecideTheF3Text) {
  install("SAVEREST.EXE");
  put("PASSEN.DAT", "passenger\r\n");
  // The line names what F3 would switch to, so with PACK given it offers not to pack. Without the
  // packer's file in the data folder the key is missing from the line, and the PACK argument does
  // not bring it back.
  struct Case {
    bool packer;
    std::vector<std::string> args;
    std::string key_line;
  } cases[] = {
      {true, {"PACK"}, "F1=FORMAT DISK   F3=DO NOT PACK DATA   ESC=ABORT  -  Any other key to Backup"},
      {true, {}, "F1=FORMAT DISK   F3=PACK DATA   ESC=ABORT  -  Any other key to Backup"},
      {false, {"PACK"}, "F1=FORMAT DISK      ESC=ABORT  -  Any other key to Backup"},
  };
  for (const Case& c : cases) {
    if (c.packer) put("PKARC.COM", "the packer's marker\r\n");
    else fs::remove(data() / "PKARC.COM");
    // The script ends at the first diskette prompt.
    const ProgramRun r = run("\"B\" ENTER \"A\"", c.args);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(row_text(25), pad(c.key_line, 80)) << c.key_line;
  }
}

// --- the error window --------------------------------------------------------------

TEST_F(SaverestProgram, ErrorWindowTexts) {
  install("SAVEREST.EXE");
  put("PASSEN.DAT", "passenger\r\n");
  struct Case {
    std::string disk;
    std::string key;  // at the first prompt
    std::string text;
    int column;
  } cases[] = {
      {"DISK A: NEXT\nDISK A: LOCK", "ENTER", "Disk is Write Protected!!", 28},
      {"DISK A: EJECT", "ENTER", "Disk Drive Not Ready !!", 30},
      // F1 with no diskette: the format's drive query fails before it asks anything.
      {"DISK A: EJECT", "F1", "Disk Drive Not Ready !!", 30},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run(std::string("\"B\" ENTER \"A\"\n") + c.disk + "\n" + c.key + "\n");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(column_of(13, c.text), c.column) << screen_text();
    EXPECT_EQ(column_of(14, "Press ANY KEY when READY or ESC to ABORT"), 21);
  }
}

TEST_F(SaverestProgram, UnlockingFromTheDosWindowLetsTheBackupGoOn) {
  install("SAVEREST.EXE");
  put("PASSEN.DAT", "passenger\r\n");
  // ALT-S opens the DOS window over the error window, the command typed there lifts the write
  // protection, and SPACE returns. The next ENTER retries with the module and drive already
  // chosen.
  const ProgramRun r = run(
      "\"B\" ENTER \"A\"\nDISK A: NEXT\nDISK A: LOCK\nENTER\n"
      "ALT-S \"disk a: unlock\" ENTER SPACE  # in the error window\n"
      "ENTER  # retry\nENTER ENTER ESC ESC\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(on_diskette("1", "PASSEN.DAT"), "passenger\r\n");
}

TEST_F(SaverestProgram, AnUnformattedDisketteIsFormattedWithF1) {
  install("SAVEREST.EXE");
  put("PASSEN.DAT", "passenger\r\n");
  // The diskette is made raw and put into A: before the run. Neither script below has a DISK line,
  // so both runs find RAW already in the drive.
  ASSERT_EQ(disk({"new", "RAW", "raw"}).status, 0);
  ASSERT_EQ(disk({"a:", "RAW"}).status, 0);
  ProgramRun r = run("\"B\" ENTER \"A\" ENTER\n");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(column_of(13, "Disk Not Formatted!!  Press F1 to FORMAT"), 21) << screen_text();
  r = run("\"B\" ENTER \"A\" ENTER\nF1 ENTER  # FORMAT's output, then the retry\nENTER ENTER ESC ESC\n");
  ASSERT_EQ(r.status, 0) << r.err << screen_text();
  EXPECT_EQ(on_diskette("RAW", "PASSEN.DAT"), "passenger\r\n");
}

TEST_F(SaverestProgram, EscInTheErrorWindowRestartsAtTheMainMenu) {
  install("SAVEREST.EXE");
  put("PASSEN.DAT", "passenger\r\n");
  const ProgramRun r = run("\"B\" ENTER \"A\" ENTER ESC");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(row_text(12).find("Press 'B' to Backup"), std::string::npos) << screen_text();
}

// --- archive requests ---------------------------------------------------------------------

std::string le32(int32_t v) {
  // Lowest byte first, built by shifts so that the host's byte order plays no part; 500, which is
  // 0x1F4, gives F4 01 00 00. The cast to unsigned turns a negative value into its two's
  // complement bits before the shift.
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
  return s;
}
// Lays out the 80-byte first record of SAVEREST.SYS: program at 0 to 11, kind at 12, count at 13
// and 14, a title at 15 to 34, drive at 35, the text 1996 at 36 to 57, module at 58 and 59, then
// blanks. Count and module are right-aligned in two characters, and the buffers have no room for a
// third digit.
std::string request_header(const std::string& program, int count, char drive = 'A', int module = 2) {
  char n[3], m[3];
  std::snprintf(n, sizeof n, "%2d", count);
  std::snprintf(m, sizeof m, "%2d", module);
  return pad(pad(program, 12) + "A" + n + pad("FLIGHT LOG", 20) + drive + pad("1996", 22) + m, 80);
}
// One 80-byte record per file: data name at 0, diskette name at 12, an answer mark at 24 that
// starts blank, then offset and count as binary numbers at 25 and 29. Entry n starts at 80 * n, so
// the tests look for the mark of the first at 80 + 24.
std::string request_entry(const std::string& data_name, const std::string& disk_name, int32_t offset, int32_t count) {
  return pad(pad(pad(data_name, 12) + pad(disk_name, 12) + " " + le32(offset) + le32(count), 34), 80);
}

// Sets up the flight log module with one aircraft, N55, a 5000-byte log to cut ranges from, and a
// program for the answer to go back to. The tests then differ mainly in the SAVEREST.SYS they put
// into the data folder before the start.
class ArchiveRequest : public SaverestProgram {
 protected:
  void SetUp() override {
    SaverestProgram::SetUp();
    install("VIRNFLOG.EXE");
    put("AIRCRAFT.DAT", aircraft_record("N55"));
    log = bytes_of(5000, 9);
    put("N55.LOG", log);
    // The requesting program: records where and as which process it ran.
    test::write_file(progs() / "logbook", "#!/bin/sh\necho \"$$ $(pwd)\" > \"" + (dir / "ran.txt").string() + "\"\nexit 7\n");
    fs::permissions(progs() / "logbook", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
  }
  std::string ran() const { return fs::exists(dir / "ran.txt") ? dir.read("ran.txt") : "(not run)"; }
  std::string log;
};

TEST_F(ArchiveRequest, TheRangeGoesToTheDisketteAndTheRequesterGetsItsAnswer) {
  // The first entry alone names a file that may be read: ..\X leads out of the data folder and
  // LPT1 is a DOS device name. A real file X is placed outside, so that a wrong read would have
  // something to copy.
  const std::string request = request_header("LOGBOOK.EXE", 3) + request_entry("N55.LOG", "N55A.ARC", 100, 500) +
                              request_entry("..\\X", "X.ARC", 0, 10) + request_entry("LPT1", "P.ARC", 0, 10);
  put("SAVEREST.SYS", request);
  test::write_file(dir / "X", "outside the data folder");
  const ProgramRun r = run("ENTER  # keeps drive A\nDISK A: NEXT ENTER\nENTER\n");
  EXPECT_EQ(r.status, 7) << r.err << screen_text();
  // Nothing beside the data folder, the shelf and the test's own files.
  std::vector<std::string> top;
  for (const auto& e : fs::directory_iterator(dir.path())) top.push_back(e.path().filename().string());
  std::sort(top.begin(), top.end());
  EXPECT_EQ(top, (std::vector<std::string>{"X", "data", "keys.txt", "progs", "ran.txt", "screen.txt", "shelf", "state"}));
  // The id written by the requester equals that of the saverest process, so the requester takes
  // over the process and is not started as a child. Its working folder is the data folder.
  EXPECT_EQ(ran(), std::to_string(r.pid) + " " + fs::canonical(data()).string() + "\n");
  EXPECT_EQ(on_diskette("1", "N55A.ARC"), log.substr(100, 500));
  EXPECT_EQ(on_diskette("1", "X.ARC"), "(absent)");
  EXPECT_EQ(on_diskette("1", "P.ARC"), "(absent)");
  const DirectoryListing listing = parse_directory(on_diskette("1", "VIRNDIR.SYS"));
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].file_name, "N55A.ARC");
  EXPECT_EQ(listing.entries[0].size, 500);
  EXPECT_FALSE(fs::exists(data() / "SAVEREST.SYS"));
  const std::string answer = test::read_file(data() / "LOGBOOK.SYS");
  // The answer is the request with the marks filled in: same length, header untouched, and at
  // offset 24 of an entry a Y for what was written or the old blank for what was refused.
  ASSERT_EQ(answer.size(), request.size());
  EXPECT_EQ(answer.substr(0, 80), request.substr(0, 80));
  EXPECT_EQ(answer[80 + 24], 'Y');
  EXPECT_EQ(answer[160 + 24], ' ');
  EXPECT_EQ(answer[240 + 24], ' ');
  EXPECT_EQ(test::read_file(dir / "X"), "outside the data folder");
  const std::string bottom = row_text(25);
  EXPECT_EQ(bottom.substr(bottom.size() - 24), "RETURNING TO LOGBOOK.EXE");
}

TEST_F(ArchiveRequest, ADriveOutsideAToHIsNoneChosen) {
  put("SAVEREST.SYS", request_header("LOGBOOK.EXE", 1, 'Z') + request_entry("N55.LOG", "N55A.ARC", 0, 10));
  // Enter with no drive chosen beeps and waits for a letter.
  const ProgramRun r = run("ENTER \"A\"\nDISK A: NEXT ENTER\nENTER\n");
  EXPECT_EQ(r.status, 7) << r.err << screen_text();
  EXPECT_EQ(on_diskette("1", "N55A.ARC"), log.substr(0, 10));
}

TEST_F(ArchiveRequest, ARangeAbandonedAtTheSecondDisketteStaysUnmarked) {
  const std::string big = bytes_of(1500000, 5);
  put("N55BIG.LOG", big);
  // Offset 10 and count 1499990 reach exactly to the end of the 1500000-byte file, more than one
  // diskette holds, so the copy has to stop at DISK FULL!.
  put("SAVEREST.SYS", request_header("LOGBOOK.EXE", 1) + request_entry("N55BIG.LOG", "N55B.ARC", 10, 1499990));
  const ProgramRun r = run("ENTER\nDISK A: NEXT ENTER\nESC  # at DISK FULL!\n");
  EXPECT_EQ(r.status, 7) << r.err << screen_text();
  // A mark stands for the whole range: the first portion is on the diskette and correct, as the
  // check below shows, yet the entry stays blank.
  EXPECT_EQ(test::read_file(data() / "LOGBOOK.SYS")[80 + 24], ' ');
  const std::string first = on_diskette("1", "N55B.ARC");
  EXPECT_EQ(first, big.substr(10, first.size()));
}

TEST_F(ArchiveRequest, ARestoreRequestRestoresTheNamedFilesAndMarksThem) {
  std::string request = request_header("LOGBOOK.EXE", 3) + request_entry("N55.LOG", "N55A.ARC", 0, 0) +
                        request_entry("GONE.LOG", "GONE.ARC", 0, 0) + request_entry("OLD.LOG", "OLD.ARC", 0, 0);
  request[12] = 'R';
  put("SAVEREST.SYS", request);
  ASSERT_EQ(disk({"new", "R1"}).status, 0);
  const fs::path folder = diskette("R1") / "VVIRN";
  fs::create_directories(folder);
  test::write_file(folder / "VIRNDIR.SYS", directory_bytes({entry("N55A.ARC", 1, ' ', 9, 2),
                                                             entry("OLD.ARC", 1, ' ', 3, 2)}));
  test::write_file(folder / "N55A.ARC", "restored!");
  test::write_file(folder / "OLD.ARC", "old");
  // The drive of the request, the diskette window, and nothing more: no
  // list and no question.
  const ProgramRun r = run("ENTER\nDISK A: R1 ENTER\n");
  EXPECT_EQ(r.status, 7) << r.err << screen_text();
  // The file comes back under its diskette name, N55A.ARC, not under the data name N55.LOG of the
  // entry.
  EXPECT_EQ(test::read_file(data() / "N55A.ARC"), "restored!");
  EXPECT_EQ(test::read_file(data() / "OLD.ARC"), "old");
  const std::string answer = test::read_file(data() / "LOGBOOK.SYS");
  ASSERT_EQ(answer.size(), request.size());
  EXPECT_EQ(answer[80 + 24], 'Y');
  EXPECT_EQ(answer[160 + 24], ' ');  // not on the diskette
  EXPECT_EQ(answer[240 + 24], 'Y');
  EXPECT_FALSE(fs::exists(data() / "SAVEREST.SYS"));
  EXPECT_EQ(ran(), std::to_string(r.pid) + " " + fs::canonical(data()).string() + "\n");

  // A request restores into the data folder whatever target the run has.
  fs::remove(data() / "N55A.ARC");
  put("SAVEREST.SYS", request);
  fs::create_directories(dir / "d");
  const ProgramRun again = run("ENTER\nDISK A: R1 ENTER\n", {},
                               {{"VIRN_DRIVE_D", (dir / "d").string()}, {"VIRN_RESTORE_TO", "D:\\"}});
  EXPECT_EQ(again.status, 7) << again.err << screen_text();
  EXPECT_EQ(test::read_file(data() / "N55A.ARC"), "restored!");
  EXPECT_TRUE(fs::is_empty(dir / "d"));
}

TEST_F(ArchiveRequest, AnAnswerThatCannotBeCopiedStaysInSaverestSys) {
  const std::string request = request_header("LOGBOOK.EXE", 1) + request_entry("N55.LOG", "N55A.ARC", 0, 10);
  put("SAVEREST.SYS", request);
  put("LOGBOOK.SYS", "the requester's own");
  // Another station holds the requester's file: the copy cannot replace it.
  test::OtherStation other(data().string(), "LOGBOOK.SYS", 0x02);
  ASSERT_TRUE(other.started());
  const ProgramRun r = run("ENTER\nDISK A: NEXT ENTER\nENTER\nESC  # the error window of the copy\n");
  EXPECT_EQ(r.status, 7) << r.err << screen_text();
  EXPECT_EQ(test::read_file(data() / "LOGBOOK.SYS"), "the requester's own");
  // The mark was set in SAVEREST.SYS itself and not just in the copy for the requester. With the
  // copy given up, the request file is kept, since it holds the answer.
  ASSERT_TRUE(fs::exists(data() / "SAVEREST.SYS"));
  EXPECT_EQ(test::read_file(data() / "SAVEREST.SYS")[80 + 24], 'Y');
}

TEST_F(ArchiveRequest, EscInTheErrorWindowAnswersError) {
  put("SAVEREST.SYS", request_header("LOGBOOK.EXE", 1) + request_entry("N55.LOG", "N55A.ARC", 0, 10));
  // No diskette in A:: the error window, then ESC.
  const ProgramRun r = run("ENTER ENTER ESC\n");
  EXPECT_EQ(r.status, 7) << r.err << screen_text();
  const std::string answer = test::read_file(data() / "LOGBOOK.SYS");
  EXPECT_EQ(answer.substr(0, 80), "ERROR" + std::string(75, ' '));
  EXPECT_FALSE(fs::exists(data() / "SAVEREST.SYS"));
}

TEST_F(ArchiveRequest, AnInvalidRequestIsKeptAsSaverestBad) {
  // The first name would return to this very program; the second holds a wildcard and names no
  // single file.
  for (const std::string program : {"SAVEREST.EXE", "LOG?BOOK.EXE"}) {
    const std::string request = request_header(program, 1) + request_entry("N55.LOG", "N55A.ARC", 0, 10);
    put("SAVEREST.SYS", request);
    // The rejection line waits for a key; then the main menu as a normal start.
    const ProgramRun r = run("ENTER ESC\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test::read_file(data() / "SAVEREST.BAD"), request);
    EXPECT_FALSE(fs::exists(data() / "SAVEREST.SYS"));
    EXPECT_EQ(ran(), "(not run)");
    EXPECT_EQ(row_text(1).substr(64), "VIRN Backup Exit");
  }
  put("SAVEREST.SYS", request_header("SAVEREST", 1));
  const ProgramRun r = run("");
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(row_text(25), pad("SAVEREST.SYS REJECTED - KEPT AS SAVEREST.BAD", 80));
}

TEST_F(ArchiveRequest, AReturnProgramThatCannotStartEndsWithStatusFour) {
  put("SAVEREST.SYS", request_header("NOPROG.EXE", 1) + request_entry("N55.LOG", "N55A.ARC", 0, 10));
  const ProgramRun r = run("ENTER\nDISK A: NEXT ENTER\nENTER\n");
  // The answer is delivered although the start fails, so NOPROG.SYS is there with its mark set.
  // Status 4 keeps this end apart from 3, a script run out, and 7, the requester's own.
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(row_text(25), pad("CANNOT START NOPROG.EXE", 80));
  ASSERT_TRUE(fs::exists(data() / "NOPROG.SYS"));
  EXPECT_EQ(test::read_file(data() / "NOPROG.SYS")[80 + 24], 'Y');
  EXPECT_FALSE(fs::exists(data() / "SAVEREST.SYS"));
}

TEST_F(ArchiveRequest, ARequestWithoutReturnProgramIsServedAndRemoved) {
  // A blank program field is accepted, unlike the names rejected above: the range is copied, and
  // with no program to return to the run ends as from the menu, with the closing line and status
  // 0.
  put("SAVEREST.SYS", request_header("", 1) + request_entry("N55.LOG", "N55A.ARC", 0, 10));
  const ProgramRun r = run("ENTER\nDISK A: NEXT ENTER\nENTER\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(on_diskette("1", "N55A.ARC"), log.substr(0, 10));
  EXPECT_FALSE(fs::exists(data() / "SAVEREST.SYS"));
  EXPECT_EQ(row_text(1).substr(64), "VIRN Backup Exit");
}

}  // namespace
}  // namespace virn::saverest
