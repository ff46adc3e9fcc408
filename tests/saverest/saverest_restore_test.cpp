// The restore of the real saverest binary, headless: sets made by the
// backup in the same test or written as small fixtures onto shelf
// diskettes, key scripts with the DISK token, a fixed clock and TZ=UTC.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "saverest/archiver.h"
#include "saverest/directory_file.h"
#include "support/harness.h"
#include "support/program_run.h"
#include "virn/platform/dos_names.h"
#include "saverest_run_fixture.h"

namespace virn::saverest {
namespace {

namespace fs = std::filesystem;
using test::ProgramRun;

using namespace test_fixture;

// Common ground of the restore tests. Diskettes can be written by hand on the shelf, one
// make_diskette call for each, so that their directory and their files may disagree or hold what
// the backup would not write.
class Restore : public SaverestRun {
 protected:
  // A blank shelf diskette of the type, with the files given in \VVIRN.
  void make_diskette(const std::string& name, const std::map<std::string, std::string>& files,
                     const std::string& type = "1.44M") {
    ProgramRun r = disk({"new", name, type});
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path folder = diskette(name) / "VVIRN";
    fs::create_directories(folder);
    for (const auto& [file, bytes] : files) test::write_file(folder / file, bytes);
  }
  static std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    return s;
  }

  // A record as entry_record would refuse to write it: fields put raw.
  static std::string raw_record(const std::string& name, const std::string& path, int64_t size) {
    // entry_record does not accept such names, so a good record for X is built first and its name,
    // 12 characters at 0, and path, 15 at 60, are then overwritten. The other fields stay as
    // entry_record wrote them, which leaves the name or the path as the reason for a refusal.
    std::string r = entry_record(entry("X", 1, ' ', size, 1)).value();
    std::string n = name, p = path;
    n.resize(12, ' ');
    p.resize(15, ' ');
    r.replace(0, 12, n);
    r.replace(60, 15, p);
    return r;
  }
};

// Module 1 (Shared Data) backed up over two blank diskettes.
constexpr const char* kBackupTwo =
    "\"B\" ENTER \"A\"\nDISK A: NEXT ENTER\nDISK A: NEXT ENTER\nENTER\nENTER ESC ESC\n";

// SetUp makes a real set of module 1 over two diskettes: AIRPORTS, PASSEN and the first part of
// CREW on diskette 1, the rest of CREW and MAKMOD on diskette 2. The tests restore from it,
// starting with the keys of kStart.
class RestoreOfABackup : public Restore {
 protected:
  void SetUp() override {
    Restore::SetUp();
    install("SAVEREST.EXE");
    files = {{"AIRPORTS.DAT", bytes_of(1000, 1)}, {"PASSEN.DAT", bytes_of(2000, 2)},
             {"CREW.DAT", bytes_of(1500000, 3)},  {"MAKMOD.DAT", bytes_of(3000, 4)}};
    for (const auto& [name, bytes] : files) put(name, bytes);
    const ProgramRun r = run(kBackupTwo);
    ASSERT_EQ(r.status, 0) << r.err << screen_text();
    // The sources go once they are on the diskettes, so a file found in the data folder later has
    // come from the restore.
    for (const auto& [name, bytes] : files) fs::remove(data() / name);
  }
  std::map<std::string, std::string> files;
};

// "R", drive A, diskette 1 in.
constexpr const char* kStart = "\"R\" \"A\"\nDISK A: 1 ENTER\n";

TEST_F(RestoreOfABackup, F1RestoresEveryFileJoiningTheSplitOne) {
  const ProgramRun r = run(std::string(kStart) +
                           "F1 \"Y\"\n"
                           "DISK A: 2 ENTER   # Insert Disk#2\n"
                           "ENTER             # Files Have Been Restored\n"
                           "ESC ESC\n");
  ASSERT_EQ(r.status, 0) << r.err << screen_text();
  // Compared with == inside EXPECT_TRUE, so a mismatch prints the file's name and not up to 1.5
  // million bytes.
  for (const auto& [name, bytes] : files) EXPECT_TRUE(test::read_file(data() / name) == bytes) << name;
  // The list: the first diskette's whole files and first portions by name,
  // the split file with the size of its first portion.
  const std::string list = test::read_file(data() / "VIRNDIR.TMP");
  // MAKMOD.DAT lies wholly on diskette 2 and is not listed, although F1 restores it too. The three
  // records are sorted by name, while the diskette's own directory has PASSEN before CREW.
  ASSERT_EQ(list.size(), 3 * kRecordLength);
  const DirectoryListing first = [&] {
    std::string bytes = test::read_file(diskette("1") / "VVIRN" / "VIRNDIR.SYS");
    return parse_directory(bytes);
  }();
  EXPECT_EQ(list.substr(0, 12), "AIRPORTS.DAT");
  EXPECT_EQ(list.substr(80, 12), "CREW.DAT    ");
  EXPECT_EQ(list.substr(160, 12), "PASSEN.DAT  ");
  const int64_t portion = int64_t(fs::file_size(diskette("1") / "VVIRN" / "CREW.DAT"));
  // Bytes 47 to 54 of a list record hold the size. For CREW.DAT it is the length of the portion on
  // this diskette, not the 1500000 that its directory entry gives.
  EXPECT_EQ(read_count(list.substr(80 + 47, 8)), portion);
  EXPECT_EQ(list[80 + 21], '>');
  EXPECT_EQ(first.entries.size(), 3u);
}

TEST_F(RestoreOfABackup, F2WithOneSelectedRestoresItAndItsContinuationOnly) {
  // The bar starts on AIRPORTS.DAT, so one DOWN reaches CREW.DAT in the sorted list. ENTER selects
  // it and F2 begins with the selection.
  const ProgramRun r = run(std::string(kStart) +
                           "DOWN ENTER F2 \"Y\"\n"
                           "DISK A: 2 ENTER\nENTER\nESC ESC\n");
  ASSERT_EQ(r.status, 0) << r.err << screen_text();
  EXPECT_TRUE(test::read_file(data() / "CREW.DAT") == files["CREW.DAT"]);
  // MAKMOD.DAT is the telling one: its diskette is in the drive for the end of CREW.DAT, and still
  // it must be passed over.
  for (const char* other : {"AIRPORTS.DAT", "PASSEN.DAT", "MAKMOD.DAT"}) EXPECT_FALSE(fs::exists(data() / other));
}

TEST_F(RestoreOfABackup, TheQuestionAndTheKeysThatRestoreNothing) {
  struct Case {
    std::string keys;
    int row;
    std::string text;
  } cases[] = {
      {"F1 \"N\"", 14, "Select Drive To Restore From (A,B,C,E,F,G,H) or Press ESC to ABORT"},
      {"F1 ESC", 14, "Select Drive To Restore From (A,B,C,E,F,G,H) or Press ESC to ABORT"},
      // The set goes on on diskette 2: no count of files not at hand.
      {"F1", 25, "  All files of the set will be restored... Do you want to continue?"},
      {"ENTER ENTER F2", 25, "   2 Files will be restored... Do you want to continue?"},
      {"F2", 17, "No items have been Selected...Press any Key..."},
      {"F3", 24, " Restore to Drive/Path:"},
  };
  // Two ENTER keys give two files, so ENTER also moves the bar on; otherwise the second would take
  // the first selection back. No script in the table says Y, so after each case the data folder
  // must be without the files of the set.
  for (const Case& c : cases) {
    const ProgramRun r = run(std::string(kStart) + c.keys + "\n");
    EXPECT_EQ(r.status, 3) << c.keys << r.err;
    EXPECT_NE(row_text(c.row).find(c.text), std::string::npos) << c.keys << "\n" << screen_text();
    for (const auto& [name, bytes] : files) EXPECT_FALSE(fs::exists(data() / name)) << c.keys;
  }
  // The question stands right-aligned on row 25.
  run(std::string(kStart) + "ENTER F2\n");
  EXPECT_EQ(row_text(25).substr(80 - 55), "   1 Files will be restored... Do you want to continue?");
  // Answered, it goes: the restore's closing line stands without it.
  run(std::string(kStart) + "F1 \"Y\"\nDISK A: 2 ENTER\n");
  EXPECT_EQ(trimmed(row_text(24)), "Files Have Been Restored") << screen_text();
  EXPECT_EQ(row_text(25).find("Do you want to continue?"), std::string::npos) << screen_text();
}

// A restore of all on a set of one diskette counts the files it will begin
// there; one with nothing that can be restored says so.
TEST_F(Restore, TheQuestionCountsOnlyWhatItKnows) {
  install("SAVEREST.EXE");
  // A directory file starts with three heading records; the file entries follow from record 4.
  std::string unsafe = heading_record(1) + heading_record(2) + heading_record(3);
  for (const char* name : {"..\\A.DAT", "CON", "*.*"}) unsafe += raw_record(name, "", 4);
  make_diskette("UNSAFE", {{"VIRNDIR.SYS", unsafe}, {"CON", "con!"}});
  // GONE.DAT has an entry but no file on the diskette, so the question counts 2 and not 3. CON in
  // the other set is the reverse: its file is there, and its name alone rules it out.
  make_diskette("ONE", {{"VIRNDIR.SYS", directory_bytes({entry("A.DAT", 1, ' ', 1, 1), entry("B.DAT", 1, ' ', 2, 1),
                                                          entry("GONE.DAT", 1, ' ', 3, 1)})},
                        {"A.DAT", "a"}, {"B.DAT", "bb"}});
  struct Case {
    const char* diskette;
    const char* question;
  } cases[] = {
      {"ONE", "   2 Files will be restored... Do you want to continue?"},
      {"UNSAFE", "   No file on this diskette can be restored... Do you want to continue?"},
  };
  for (const Case& c : cases) {
    run("\"R\" \"A\"\nDISK A: " + std::string(c.diskette) + " ENTER F1\n");
    const std::string q = c.question;
    EXPECT_EQ(row_text(25).substr(80 - q.size()), q) << screen_text();
  }
  // Going on after "No file" shows why, file by file.
  run("\"R\" \"A\"\nDISK A: UNSAFE ENTER F1 \"Y\"\n");
  EXPECT_EQ(trimmed(row_text(24)), "Restore INCOMPLETE: 3 File(s) NOT Restored") << screen_text();
  EXPECT_NE(screen_text().find("NOT RESTORED: CON (UNSAFE NAME)"), std::string::npos) << screen_text();
}

// The restore's status window shows the pack switch as the backup's does.
TEST_F(Restore, TheStatusWindowShowsThePackSwitch) {
  install("SAVEREST.EXE");
  put("PKARC.COM", "marker");
  make_diskette("ONE", {{"VIRNDIR.SYS", directory_bytes({entry("A.DAT", 1, ' ', 1, 1)})}, {"A.DAT", "a"}});
  // PKARC.COM is there in both rounds, so the PACK argument alone decides what the window shows.
  for (const bool pack : {false, true}) {
    const std::vector<std::string> args = pack ? std::vector<std::string>{"PACK"} : std::vector<std::string>{};
    run("\"R\" \"A\"\nDISK A: ONE ENTER F1 \"Y\"\n", args);
    EXPECT_NE(row_text(8).find(pack ? "Options On: PACK" : "Options On: None"), std::string::npos) << screen_text();
  }
}

TEST_F(RestoreOfABackup, F10DeletesTheListAndLeaves) {
  const ProgramRun r = run(std::string(kStart) + "F10 ESC ESC\n");
  ASSERT_EQ(r.status, 0) << r.err << screen_text();
  // A finished restore leaves VIRNDIR.TMP behind, and F1RestoresEveryFileJoiningTheSplitOne reads
  // it afterwards; leaving with F10 deletes it.
  EXPECT_FALSE(fs::exists(data() / "VIRNDIR.TMP"));
}

TEST_F(RestoreOfABackup, TheSelectionScreen) {
  run(std::string(kStart) + "DOWN ENTER\n");
  EXPECT_EQ(row_text(25), " [F1]-Restore All  [F2]-Begin Restore  [F3]-Change Target Drive/Path  [F10]-exit");
  EXPECT_NE(row_text(5).find("# FILES  Available to Restore #"), std::string::npos);
  EXPECT_NE(row_text(5).find("# FILES Selected #"), std::string::npos);
  EXPECT_EQ(row_text(6).substr(1, 43), "   FILENAME    Created   Size   Bk.up Date ");
  EXPECT_NE(row_text(18).find("## Use # # and [ENTER] to select/de-select ##"), std::string::npos);
  EXPECT_NE(row_text(22).find(" Type.: - Shared Data -"), std::string::npos) << screen_text();
  // CREW.DAT selected: its mark, its name on the right, the totals.
  EXPECT_NE(row_text(9).find("CREW.DAT     03-05-24"), std::string::npos) << screen_text();
  EXPECT_NE(row_text(9).find(">"), std::string::npos) << screen_text();
  EXPECT_NE(row_text(7).find("CREW.DAT"), std::string::npos);
  EXPECT_NE(row_text(15).find("Total Files:  1"), std::string::npos);
}

TEST_F(RestoreOfABackup, EscAtTheSecondDisketteLeavesTheOldFileAndNoWorkFile) {
  const std::string old = "the old crew file";
  put("CREW.DAT", old);
  // The restore is broken off in two ways: by ESC, and by the keys running out at the prompt for
  // diskette 2. In both, the old CREW.DAT must be intact and no work file left, so the first
  // portion must not be written over the old file before the rest has arrived.
  for (const std::string& end : {std::string("ESC\n"), std::string("")}) {
    const ProgramRun r = run(std::string(kStart) + "DOWN ENTER F2 \"Y\"\n" + end);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(test::read_file(data() / "CREW.DAT"), old);
    const auto all = tree(data());
    for (const auto& [path, bytes] : all) EXPECT_EQ(path.find(".virnwork"), std::string::npos) << path;
    // The closing line is looked for after ESC alone; the other run stops with the prompt still
    // waiting.
    if (!end.empty()) {
      EXPECT_EQ(trimmed(row_text(24)), "Restore INCOMPLETE: 1 File(s) NOT Restored") << screen_text();
    }
  }
}

TEST_F(RestoreOfABackup, TheWrongDisketteForTheContinuation) {
  SKIP_UNLESS_DATA_DRIVE_SHOWS_ITS_CAP(dir.path());  // two whole screens compared
  // Diskette 1 again when 2 is wanted: the window again, and row 24 says why.
  run(std::string(kStart) + "DOWN ENTER F2 \"Y\"\nENTER\n");
  EXPECT_NE(screen_text().find("Insert Disk# 2 of Shared Data"), std::string::npos) << screen_text();
  EXPECT_EQ(trimmed(row_text(24)), "That diskette is Disk# 1 of Shared Data") << screen_text();
  // Another module's diskette.
  make_diskette("OTHER", {{"VIRNDIR.SYS", directory_bytes({entry("SCHED.DAT", 1, ' ', 5, 3)})}, {"SCHED.DAT", "12345"}});
  run(std::string(kStart) + "DOWN ENTER F2 \"Y\"\nDISK A: OTHER ENTER\n");
  // Centred over columns 16-66: the line at 16, the keys at 22.
  EXPECT_EQ(row_text(12).substr(15, 52), "DISK IS NOT Shared Data...PLEASE INSERT ANOTHER DISK") << screen_text();
  EXPECT_EQ(row_text(13).substr(21, 40), "Press ANY KEY when READY or ESC to ABORT") << screen_text();
  // Closed, it leaves nothing of the line beyond the window: the restore
  // then ends on the screen it has without the detour.
  run(std::string(kStart) + "DOWN ENTER F2 \"Y\"\nDISK A: 2 ENTER\n");
  // The screen of a restore without a wrong diskette, kept as the measure for the run with the
  // detour below.
  const std::string direct = screen_text();
  ASSERT_NE(direct.find("Files Have Been Restored"), std::string::npos) << direct;
  // Both runs must start from the same data folder, or the screens could differ for another
  // reason. The removal also makes the check of CREW.DAT below prove the second restore.
  fs::remove(data() / "CREW.DAT");
  run(std::string(kStart) + "DOWN ENTER F2 \"Y\"\nDISK A: OTHER ENTER\nDISK A: 2 ENTER\n");
  EXPECT_EQ(screen_text(), direct);
  EXPECT_EQ(test::read_file(data() / "CREW.DAT"), files["CREW.DAT"]);
  fs::remove(data() / "CREW.DAT");
  // Diskette 2 of another set of the same module: record 4 is no
  // continuation of this file.
  DirectoryEntry c = entry("CREW.DAT", 2, 'E', 1500000, 1);
  // Name, diskette number, flag, size and module are those of the true continuation, so the source
  // time alone shows that the portion belongs to another set.
  c.source_time = "09:15";
  make_diskette("SET2", {{"VIRNDIR.SYS", directory_bytes({c})}, {"CREW.DAT", "other set"}});
  run(std::string(kStart) + "DOWN ENTER F2 \"Y\"\nDISK A: SET2 ENTER\n");
  EXPECT_EQ(trimmed(row_text(24)), "That diskette is of another backup set: it does not continue CREW.DAT")
      << screen_text();
  const ProgramRun r = run(std::string(kStart) + "DOWN ENTER F2 \"Y\"\nDISK A: SET2 ENTER\nESC\n");
  EXPECT_NE(screen_text().find("Restore INCOMPLETE: 1 File(s) NOT Restored"), std::string::npos) << screen_text();
  EXPECT_FALSE(fs::exists(data() / "CREW.DAT"));
  (void)r;
}

TEST_F(RestoreOfABackup, F1InTheErrorWindowFormatsNothingAndEscUnwinds) {
  put("CREW.DAT", "old");
  ASSERT_EQ(disk({"new", "RAW", "raw"}).status, 0);
  // A picture of the unformatted diskette, compared after both runs. In a backup F1 in the error
  // window formats the diskette; in a restore it must leave every byte alone.
  const auto raw_before = tree(diskette("RAW"));
  run(std::string(kStart) + "DOWN ENTER F2 \"Y\"\nDISK A: RAW ENTER F1\n");
  EXPECT_NE(screen_text().find("Press ANY KEY when READY or ESC to ABORT"), std::string::npos) << screen_text();
  // The window offers no F1 where F1 formats nothing; its text stays centred.
  EXPECT_EQ(row_text(13).substr(30, 20), "Disk Not Formatted!!") << screen_text();
  EXPECT_EQ(screen_text().find("Press F1"), std::string::npos) << screen_text();
  // An unformatted diskette at "Insert Disk# 2": the error window, F1, then ESC.
  const ProgramRun r = run(std::string(kStart) + "DOWN ENTER F2 \"Y\"\nDISK A: RAW ENTER\nF1 ESC\n");
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(tree(diskette("RAW")), raw_before);
  EXPECT_EQ(test::read_file(data() / "CREW.DAT"), "old");
  for (const auto& [path, bytes] : tree(data())) EXPECT_EQ(path.find(".virnwork"), std::string::npos) << path;
  // Restarted: the main menu again.
  EXPECT_NE(screen_text().find("Press 'B' to Backup, 'R' to Restore, or ESC to EXIT"), std::string::npos)
      << screen_text();
}

TEST_F(Restore, APackedFileWithoutTheUnpackerIsNotRestored) {
  install("SAVEREST.EXE");
  put("PACKED.DAT", "old");
  // The last argument marks the entry as packed, and no PKXARC.COM is put in the data folder. The
  // packed bytes must then not be copied as they are over the old file.
  make_diskette("P", {{"VIRNDIR.SYS", directory_bytes({entry("PACKED.DAT", 1, ' ', 5000, 1, "", true)})},
                      {"PACKED.DAT", "packed bytes"}});
  run("\"R\" \"A\"\nDISK A: P ENTER F1 \"Y\"\nENTER\n");
  EXPECT_EQ(trimmed(row_text(24)), "Restore INCOMPLETE: 1 File(s) NOT Restored") << screen_text();
  EXPECT_EQ(test::read_file(data() / "PACKED.DAT"), "old");
}

TEST_F(Restore, APackedMaintenanceSetComesBackIntoItsTextFolder) {
  install("MAINTMNU.EXE");
  put("PKARC.COM", "marker");
  put("PKXARC.COM", "marker");
  // Long runs of one letter make files that pack well, which the check on packed_note relies on;
  // the 100 other bytes at the end of ENGINE.MDF would show a lost tail.
  const std::string engine = std::string(20000, 'e') + bytes_of(100, 5), note = std::string(30000, 'n');
  put("ENGINE.MDF", engine);
  put("MTXTFILE/NOTE1.TXT", note);
  // This backup is started with run_piped directly, so the test writes the key script itself. Six
  // DOWN keys reach the maintenance module.
  dir.write("keys.txt", "\"B\" DOWN DOWN DOWN DOWN DOWN DOWN ENTER \"A\"\nDISK A: NEXT ENTER\nENTER ENTER ESC ESC\n");
  const ProgramRun b = test::run_piped(test::program_path("saverest"), env(), {"PACK"}, data());
  ASSERT_EQ(b.status, 0) << b.err;
  const int64_t packed_note = int64_t(fs::file_size(diskette("1") / "VVIRN" / "NOTE1.TXT"));
  ASSERT_LT(packed_note, 30000);
  fs::remove(data() / "ENGINE.MDF");
  fs::remove_all(data() / "MTXTFILE");
  // Listed with its packed size.
  run("\"R\" \"A\"\nDISK A: 1 ENTER\n");
  // The size is right-aligned in eight columns, so 8 less the number of its digits gives the
  // blanks before it. That cannot go below zero here, as the size is under 30000.
  EXPECT_NE(screen_text().find("NOTE1.TXT    03-05-24 " + std::string(8 - std::to_string(packed_note).size(), ' ') +
                               std::to_string(packed_note)),
            std::string::npos)
      << screen_text();
  const ProgramRun r = run("\"R\" \"A\"\nDISK A: 1 ENTER F1 \"Y\"\nENTER ESC ESC\n");
  ASSERT_EQ(r.status, 0) << r.err << screen_text();
  EXPECT_TRUE(test::read_file(data() / "ENGINE.MDF") == engine);
  EXPECT_TRUE(test::read_file(data() / "MTXTFILE" / "NOTE1.TXT") == note);
  // The path field of the entry must be put in front of the name; without it NOTE1.TXT would land
  // here, beside ENGINE.MDF.
  EXPECT_FALSE(fs::exists(data() / "NOTE1.TXT"));
}

TEST_F(Restore, AFileOverThreeDisketteIsJoinedAndDiskTwoAloneAsksForDiskOne) {
  install("SAVEREST.EXE");
  // 700 + 900 + 300 bytes give the 1900 that all three entries carry. The flags B, C and E mark
  // the first, middle and last portion.
  const std::string a = bytes_of(700, 1), b = bytes_of(900, 2), c = bytes_of(300, 3);
  const int64_t size = 1900;
  make_diskette("S1", {{"VIRNDIR.SYS", directory_bytes({entry("BIG.DAT", 1, 'B', size, 1)})}, {"BIG.DAT", a}});
  make_diskette("S2", {{"VIRNDIR.SYS", directory_bytes({entry("BIG.DAT", 2, 'C', size, 1)})}, {"BIG.DAT", b}});
  make_diskette("S3", {{"VIRNDIR.SYS", directory_bytes({entry("BIG.DAT", 3, 'E', size, 1), entry("AFTER.DAT", 3, ' ', 5, 1)})},
                       {"BIG.DAT", c}, {"AFTER.DAT", "after"}});
  // Starting with diskette 2: the intermediate-portion window asks for 1.
  run("\"R\" \"A\"\nDISK A: S2 ENTER\n");
  EXPECT_NE(screen_text().find("Disk contains intermediate portion of file..BIG.DAT"), std::string::npos)
      << screen_text();
  EXPECT_NE(screen_text().find("  Insert previous Backup Disk #  1 and press any key to Continue"), std::string::npos);
  // Right-aligned to column 74.
  EXPECT_EQ(row_text(12).rfind("BIG.DAT") + 7, 74u);
  EXPECT_EQ(row_text(13).rfind("Continue") + 8, 74u);
  // Diskette 2 goes in twice: first as the wrong start, which leads to diskette 1 and its list,
  // then in its turn between 1 and 3.
  const ProgramRun r = run("\"R\" \"A\"\nDISK A: S2 ENTER\nDISK A: S1 ENTER\nF1 \"Y\"\n"
                           "DISK A: S2 ENTER\nDISK A: S3 ENTER\nENTER ESC ESC\n");
  ASSERT_EQ(r.status, 0) << r.err << screen_text();
  EXPECT_TRUE(test::read_file(data() / "BIG.DAT") == a + b + c);
  // The loop went on with record 5 of diskette 3, not record 4 again.
  EXPECT_EQ(test::read_file(data() / "AFTER.DAT"), "after");
}

TEST_F(Restore, AnOldFormatDisketteRestoresEverythingWithoutTheList) {
  install("SAVEREST.EXE");
  std::string dir_bytes = directory_bytes({entry("ONE.DAT", 1, ' ', 3, 1), entry("TWO.DAT", 1, ' ', 4, 1)});
  // Record 3 starts at 2 * 80 = 160. With its first 15 characters blank the directory counts as
  // the old format: there is no list to choose from, and the question to restore all comes
  // straight after the diskette.
  dir_bytes.replace(160, 15, std::string(15, ' '));
  make_diskette("OLD", {{"VIRNDIR.SYS", dir_bytes}, {"ONE.DAT", "one"}, {"TWO.DAT", "twoo"}});
  run("\"R\" \"A\"\nDISK A: OLD ENTER\n");
  EXPECT_EQ(row_text(25).substr(80 - 55), "   2 Files will be restored... Do you want to continue?");
  const ProgramRun r = run("\"R\" \"A\"\nDISK A: OLD ENTER \"Y\" ENTER ESC ESC\n");
  ASSERT_EQ(r.status, 0) << r.err << screen_text();
  EXPECT_EQ(test::read_file(data() / "ONE.DAT"), "one");
  EXPECT_EQ(test::read_file(data() / "TWO.DAT"), "twoo");
  EXPECT_FALSE(fs::exists(data() / "VIRNDIR.TMP"));
}

TEST_F(Restore, ADisketteWithoutABackupSaysSo) {
  install("SAVEREST.EXE");
  make_diskette("BLANK", {});
  // make_diskette creates \VVIRN even with no files, so the folder alone does not count as a
  // backup.
  run("\"R\" \"A\"\nDISK A: BLANK ENTER\n");
  EXPECT_EQ(trimmed(row_text(24)), "NO VIRN Backup FILES FOUND") << screen_text();
}

TEST_F(Restore, PlantedNamesAreNeitherListedNorRestored) {
  install("SAVEREST.EXE");
  const std::string outside_before = "outside";
  test::write_file(dir / "EVIL.DAT", outside_before);
  put("VIRNDIR.TMP", "");
  fs::remove(data() / "VIRNDIR.TMP");
  // Twelve names or paths a restore must refuse: parent folders in the name or the path, a path
  // from the root or with a drive, a slash, device names, wildcards, the program's own files and a
  // control character.
  struct Planted {
    std::string name, path;
  } planted[] = {{"..\\EVIL.DAT", ""}, {"EVIL.DAT", "..\\"}, {"EVIL.DAT", "\\X\\"}, {"EVIL.DAT", "D:\\"},
                 {"X/Y", ""},          {"CON", ""},          {"LPT1", ""},          {"*.*", ""},
                 {"VIRNDIR.TMP", ""},  {"SAVEREST.SYS", ""}, {"EV\x01L.DAT", ""},   {"EVIL.DAT", "A\\..\\"}};
  std::string dir_bytes = heading_record(1) + heading_record(2) + heading_record(3);
  std::map<std::string, std::string> files;
  for (const Planted& p : planted) dir_bytes += raw_record(p.name, p.path, 6);
  dir_bytes += entry_record(entry("GOOD.DAT", 1, ' ', 4, 1)).value();
  // Files where a naive restore would read them.
  files["EVIL.DAT"] = "planted";
  files["VIRNDIR.TMP"] = "planted";
  files["SAVEREST.SYS"] = "planted";
  files["LPT1"] = "planted";
  files["GOOD.DAT"] = "good";
  files["VIRNDIR.SYS"] = dir_bytes;
  make_diskette("PLANT", files);
  const fs::path shelf_root = diskette("PLANT");
  fs::create_directories(shelf_root / "X");
  test::write_file(shelf_root / "X" / "EVIL.DAT", "planted");
  // Taken before the first run, so the comparison at the end covers both runs.
  const auto before = tree(dir.path());

  // None is listed: the list holds GOOD.DAT alone.
  run("\"R\" \"A\"\nDISK A: PLANT ENTER\n");
  EXPECT_EQ(test::read_file(data() / "VIRNDIR.TMP").substr(0, 12), "GOOD.DAT    ");
  EXPECT_EQ(test::read_file(data() / "VIRNDIR.TMP").size(), kRecordLength);

  // Restore-all of the old format reaches every record: each is refused.
  std::string old_bytes = dir_bytes;
  // The blank heading makes the old format, which shows no list that could leave the names out, so
  // they must be refused again when the records themselves are restored.
  old_bytes.replace(160, 15, std::string(15, ' '));
  test::write_file(shelf_root / "VVIRN" / "VIRNDIR.SYS", old_bytes);
  const ProgramRun r = run("\"R\" \"A\"\nDISK A: PLANT ENTER \"Y\"\n");
  EXPECT_EQ(r.status, 3) << r.err;
  // All twelve planted records are counted, and GOOD.DAT, the thirteenth and last, is still
  // restored: a refusal skips its record and does not end the run.
  EXPECT_EQ(trimmed(row_text(24)), "Restore INCOMPLETE: 12 File(s) NOT Restored") << screen_text();
  EXPECT_NE(screen_text().find("NOT RESTORED: CON (UNSAFE NAME)"), std::string::npos) << screen_text();
  EXPECT_EQ(test::read_file(data() / "GOOD.DAT"), "good");
  EXPECT_EQ(test::read_file(dir / "EVIL.DAT"), outside_before);
  EXPECT_FALSE(fs::exists(dir / "lpt1.prn"));
  EXPECT_FALSE(fs::exists(data() / "EVIL.DAT"));
  EXPECT_FALSE(fs::exists(data() / "SAVEREST.SYS"));
  auto after = tree(dir.path());
  // Drops what a run may change: the data folder, the shelf, the state folder, the key script and
  // the screen dump. erase gives the next position, so the iterator is moved on by hand only when
  // nothing was removed. What is left of both trees must be equal, contents included.
  for (auto it = after.begin(); it != after.end();) {
    const std::string& p = it->first;
    const bool ours = p.rfind("data/", 0) == 0 || p.rfind("shelf/", 0) == 0 || p.rfind("state/", 0) == 0 ||
                      p == "keys.txt" || p == "screen.txt";
    it = ours ? after.erase(it) : std::next(it);
  }
  auto outside = before;
  for (auto it = outside.begin(); it != outside.end();) {
    const std::string& p = it->first;
    const bool ours = p.rfind("data/", 0) == 0 || p.rfind("shelf/", 0) == 0 || p.rfind("state/", 0) == 0 ||
                      p == "keys.txt" || p == "screen.txt";
    it = ours ? outside.erase(it) : std::next(it);
  }
  EXPECT_EQ(after, outside);
}


// A packed set of module 1 over two diskettes (the large file split), and
// today's different files in the data folder; D: a folder of its own, E:
// the folder that holds the data folder and the shelf.
class RestoreElsewhere : public Restore {
 protected:
  void SetUp() override {
    Restore::SetUp();
    for (const char* p : {"SAVEREST.EXE", "PKARC.COM", "PKXARC.COM"}) install(p);
    files = {{"AIRPORTS.DAT", std::string(20000, 'a')}, {"PASSEN.DAT", bytes_of(2000, 2)},
             {"CREW.DAT", bytes_of(1500000, 3)}};
    for (const auto& [name, bytes] : files) put(name, bytes);
    const ProgramRun r = run(kBackupTwo, {"PACK"});
    ASSERT_EQ(r.status, 0) << r.err << screen_text();
    // Makes sure of what the tests need: a set with a packed file and a file that runs on to
    // diskette 2. Otherwise they could pass without having tried either.
    const DirectoryListing first = parse_directory(on_diskette("1", "VIRNDIR.SYS"));
    ASSERT_TRUE(std::any_of(first.entries.begin(), first.entries.end(), [](const DirectoryEntry& e) {
      return e.packed && e.file_name == "AIRPORTS.DAT";
    }));
    ASSERT_NE(on_diskette("2", "CREW.DAT"), "(absent)");
    // Other contents under the same names: a restore that strays into the data folder would
    // overwrite them and be noticed.
    for (const auto& [name, bytes] : files) put(name, "today's " + name);
    fs::create_directories(dir / "d");
  }
  std::map<std::string, std::string> drives(std::map<std::string, std::string> more = {}) const {
    // The map is a copy, so a test's own settings are kept while D: and E: are added or replaced.
    // E: is the folder above the shelf, which makes E:\SHELF a path into it.
    more["VIRN_DRIVE_D"] = (dir / "d").string();
    more["VIRN_DRIVE_E"] = dir.path().string();
    return more;
  }
  // The data folder as it stands, without the restore's own list.
  std::map<std::string, std::string> data_files() const {
    auto t = tree(data());
    t.erase("VIRNDIR.TMP");
    return t;
  }
  // The set restored into the host folder, with its sources' time, and
  // nothing else there.
  void expect_set_in(const fs::path& folder) {
    std::map<std::string, std::string> want;
    // The files must also carry the time of their sources, not that of the restore. It is compared
    // in the file clock's own units, so the system time is converted first.
    for (const auto& [name, bytes] : files) {
      want[name] = bytes;
      EXPECT_EQ(fs::last_write_time(folder / name).time_since_epoch(),
                fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(kSourceTime))
                    .time_since_epoch())
          << name;
    }
    // The trees are compared as a whole, so a leftover work file or an extra file in the folder
    // fails too.
    EXPECT_TRUE(tree(folder) == want);
  }
  std::map<std::string, std::string> files;
};

std::string pad(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

constexpr const char* kRestoreAll = "F1 \"Y\"\nDISK A: 2 ENTER\nENTER ESC ESC\n";

TEST_F(RestoreElsewhere, F3ToANewFolderOrAnExistingOneLeavesTheDataFolderAlone) {
  fs::create_directories(dir / "d" / "KEEP");
  struct Case {
    // A folder that does not exist yet needs a Y to be made; one that exists is taken without a
    // question. The second is typed in lower case and has to find KEEP.
    std::string typed, answer;
    fs::path folder;
  } cases[] = {{"D:\\OLDLOGS\\MARCH", " \"Y\"", dir / "d" / "OLDLOGS" / "MARCH"}, {"d:\\keep", "", dir / "d" / "KEEP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto before = data_files();
    const std::string f3 = "F3 \"" + c.typed + "\" ENTER" + c.answer + "\n";
    run(std::string(kStart) + f3, {}, drives());
    // The label takes 12 of the 32 characters and the path 20, filled up with blanks and shown in
    // upper case.
    EXPECT_EQ(row_text(6).substr(47, 32), "Restore to: " + pad(dos_upper(c.typed), 20)) << screen_text();
    const ProgramRun r = run(std::string(kStart) + f3 + kRestoreAll, {}, drives());
    ASSERT_EQ(r.status, 0) << r.err << screen_text();
    EXPECT_TRUE(data_files() == before);
    expect_set_in(c.folder);
  }
}

TEST_F(RestoreElsewhere, F3RefusesWhatIsNoPlaceForARestore) {
  // C: is the data folder, so CREW.DAT is a file in the middle of a path there. OLD* holds a
  // wildcard, and LONGFOLDERNAME has 14 characters where a DOS name has room for 8.
  struct Case {
    std::string typed, line;
  } cases[] = {
      {"A:\\OLD", " A:\\OLD is on a diskette drive...Press any key..."},
      {"E:\\SHELF\\X", " E:\\SHELF\\X is inside the diskette shelf...Press any key..."},
      {"C:\\CREW.DAT\\OLD", " C:\\CREW.DAT is a file, not a folder...Press any key..."},
      {"Q:\\OLD", " Drive Q: does not exist...Press any key..."},
      {"D:\\OLD*", " Not a valid Drive/Path...Press any key..."},
      {"D:\\LONGFOLDERNAME", " Not a valid Drive/Path...Press any key..."},
  };
  const auto before = tree(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const ProgramRun r = run(std::string(kStart) + "F3 \"" + c.typed + "\" ENTER\n", {}, drives());
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(row_text(24), c.line + std::string(80 - c.line.size(), ' ')) << screen_text();
  }
  // After the line the field again: ESC empties it and Enter keeps the
  // target; "N" to the question makes nothing.
  run(std::string(kStart) + "F3 \"A:\\OLD\" ENTER ENTER ESC ENTER F3 \"D:\\NEW\" ENTER \"N\" ESC ENTER\n", {}, drives());
  EXPECT_NE(row_text(6).find("Restore to: Default Drive"), std::string::npos) << screen_text();
  // Nothing changed but the run's own files and the shelf's slots.
  auto changed = [](std::map<std::string, std::string> t) {
    for (const char* ours : {"keys.txt", "screen.txt", "data/VIRNDIR.TMP", "shelf/shelf.txt"}) t.erase(ours);
    return t;
  };
  EXPECT_TRUE(changed(tree(dir.path())) == changed(before));
  EXPECT_FALSE(fs::exists(dir / "d" / "NEW"));
}

TEST_F(RestoreElsewhere, TheSettingGivesTheTargetOfARun) {
  const auto before = data_files();
  // RESTORE on the command line opens the restore at once, so the first Y answers the question
  // about making D:\SETTING and is not a menu key; the drive question comes after it.
  const ProgramRun r = run(std::string("\"Y\" \"A\"\nDISK A: 1 ENTER ") + kRestoreAll, {"RESTORE"},
                           drives({{"VIRN_RESTORE_TO", "D:\\SETTING"}}));
  ASSERT_EQ(r.status, 0) << r.err << screen_text();
  EXPECT_TRUE(data_files() == before);
  expect_set_in(dir / "d" / "SETTING");
  // A target it cannot take: the line says why, and the restore does not
  // begin (the menu follows its key).
  const ProgramRun refused = run("", {"RESTORE"}, drives({{"VIRN_RESTORE_TO", "A:\\"}}));
  EXPECT_EQ(refused.status, 3);
  EXPECT_EQ(trimmed(row_text(24)), "A:\\ is on a diskette drive...Press any key...") << screen_text();
  run("ENTER\n", {"RESTORE"}, drives({{"VIRN_RESTORE_TO", "A:\\"}}));
  EXPECT_NE(row_text(12).find("Press 'B' to Backup, 'R' to Restore, or ESC to EXIT"), std::string::npos)
      << screen_text();
}

}  // namespace
}  // namespace virn::saverest
