// Drive information, locating FORMAT over the DOS PATH, and the formatting
// dialogue on the headless screen with a recording interpreter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "saverest/drive_checks.h"
#include "screen/screen.h"
#include "support/file_harness.h"
#include "virn/platform/diskette_tools.h"
#include "virn/platform/recording.h"
#include "virn/platform/shelf.h"
#include "virn/platform/shell.h"

namespace virn::saverest {
namespace {

namespace fs = std::filesystem;

TEST(DriveChecks, TypeTextByMediaDescriptor) {
  // Descriptor 0xF9 is shared by two formats, so the total decides: up to 737,280 bytes is 720 K,
  // one byte more is 1.2 MEG. A descriptor that is not recognised is shown in decimal, 0xFA as
  // 250.
  struct Case {
    int media;
    uint64_t total;
    std::string text;
  } cases[] = {
      {0xF0, 1'474'560, "1.44 MEG"}, {0xF8, 40'000'000, "FIXED DISK"}, {0xF9, 737'280, "720 K"},
      {0xF9, 737'281, "1.2 MEG"},    {0xF9, 1'228'800, "1.2 MEG"},     {0xFC, 184'320, "180 K"},
      {0xFD, 368'640, "360 K"},      {0xFE, 163'840, "160 K"},         {0xFF, 327'680, "320 K"},
      {0xFA, 1000, "UNKNOWN  250"},  {0, 0, "UNKNOWN  0"},
  };
  for (const Case& c : cases) EXPECT_EQ(media_type_text(c.media, c.total), c.text) << c.media;
  EXPECT_TRUE(is_formattable_type("720 K"));
  EXPECT_FALSE(is_formattable_type("FIXED DISK"));
  EXPECT_FALSE(is_formattable_type("UNKNOWN  250"));
}

TEST(DriveChecks, PercentageUsed) {
  // A total of zero counts as full, which also avoids a division by zero.
  EXPECT_EQ(percent_used(0, 0), 100);
  EXPECT_EQ(percent_used(1000, 1000), 0);
  EXPECT_EQ(percent_used(0, 1000), 100);
  // 666 of 1000 bytes used is 66.6 percent, cut to 66. One free of 3 gives 66 as well, where
  // rounding would give 67.
  EXPECT_EQ(percent_used(334, 1000), 66);
  EXPECT_EQ(percent_used(1, 3), 66);
  EXPECT_EQ(percent_used(5'000'000'000ull, 10'000'000'001ull), 50);  // no 32-bit overflow
}

class Drives_ : public ::testing::Test {
 protected:
  // Formats a folder named after the drive letter, then mounts it. Inserting again under the same
  // letter formats the same folder anew, which lets one test go through many geometries. A failed
  // ASSERT leaves this helper but not the calling test.
  void insert(char letter, const DisketteGeometry& g) {
    const std::string folder = (shelf / std::string(1, letter)).string();
    ASSERT_TRUE(format_diskette(folder, g));
    h.drives.mount_diskette(letter, folder);
  }
  test::FileHarness h;
  test::TempDir shelf;
};

TEST_F(Drives_, InformationOfADiskette) {
  insert('A', DisketteGeometry::dd_720k());
  // Mounted without a folder, the drive exists but holds no diskette, so its query below ends with
  // status 21, drive not ready.
  h.drives.mount_diskette('B');
  DriveReport r = drive_information(h.rt, "A:");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.type_text, "720 K");
  EXPECT_EQ(r.total_bytes, DisketteGeometry::dd_720k().total_bytes());
  EXPECT_EQ(r.free_bytes, int64_t(r.total_bytes));
  EXPECT_EQ(r.percent_used, 0);
  // Without a letter the current drive is meant, which is the fixed disk C: of the harness.
  EXPECT_EQ(drive_information(h.rt, ":").type_text, "FIXED DISK");
  EXPECT_EQ(drive_information(h.rt, "").type_text, "FIXED DISK");
  EXPECT_EQ(drive_information(h.rt, "B:").status, 21);

  const std::pair<const char*, const char*> types[] = {
      {"1.44M", "1.44 MEG"}, {"1.2M", "1.2 MEG"}, {"720K", "720 K"}, {"360K", "360 K"},
      {"320K", "320 K"},     {"180K", "180 K"},   {"160K", "160 K"},
  };
  for (const auto& [name, text] : types) {
    insert('A', *DisketteGeometry::by_name(name));
    EXPECT_EQ(drive_information(h.rt, "A:").type_text, text) << name;
  }

  // The layout is that of a 360K diskette and just the descriptor is unknown. The type text then
  // shows the number, and the free space is given as -1 instead of a byte count.
  DisketteGeometry odd = DisketteGeometry::dd_360k();
  odd.media = 0xFA;
  insert('A', odd);
  r = drive_information(h.rt, "a:");
  EXPECT_EQ(r.type_text, "UNKNOWN  250");
  EXPECT_EQ(r.free_bytes, -1);
}

// --- locating FORMAT ------------------------------------------------------------------

class LocateFormat : public ::testing::Test {
 protected:
  LocateFormat() {
    h.drives.mount_fixed('D', d.path().string());
    h.drives.mount_fixed('Z', z.path().string());
  }
  // Creates the directories on the way and a file with dummy text. The content does not matter,
  // because the search is judged by the name and place of the file.
  static void place(const test::TempDir& drive, const std::string& path) {
    const fs::path p = drive / path;
    fs::create_directories(p.parent_path());
    test::write_file(p, "stands for FORMAT");
  }
  test::FileHarness h;  // C:, the current drive
  test::TempDir d, z;
};

TEST_F(LocateFormat, OverTheDosPath) {
  // Each case lists files by drive, the PATH to search and the directory expected, without a
  // trailing backslash, so a root is just "C:". PATH entries are tried from left to right, then
  // the directories in the current drive's root. With an empty PATH, C:\AAA holds just a
  // FORMAT.BAT and is passed over, and C:\UTIL is found before C:\ZZZ.
  struct Case {
    std::string name;
    std::vector<std::pair<char, std::string>> files;
    std::string path;
    std::string found;
  } cases[] = {
      {"default PATH", {{'Z', "DOS/FORMAT.EXE"}}, "Z:\\DOS", "Z:\\DOS"},
      {"the first entry wins", {{'D', "BIN/format.com"}, {'Z', "DOS/FORMAT.EXE"}}, "D:\\BIN;Z:\\DOS", "D:\\BIN"},
      {"an empty first entry is the current drive's root",
       {{'C', "FORMAT.EXE"}, {'D', "DOS/FORMAT.EXE"}}, ";D:\\DOS", "C:"},
      {"only FORMAT.BAT is passed over", {{'D', "BAT/FORMAT.BAT"}, {'Z', "DOS/FORMAT.COM"}}, "D:\\BAT;Z:\\DOS", "Z:\\DOS"},
      {"a trailing backslash", {{'Z', "DOS/FORMAT.EXE"}}, "Z:\\DOS\\", "Z:\\DOS"},
      {"the canonical form", {{'Z', "DOS/FORMAT.EXE"}}, "z:\\dos\\.\\..\\DOS", "Z:\\DOS"},
      {"a directory of the current drive", {{'C', "UTIL/FORMAT.EXE"}}, "\\UTIL", "C:\\UTIL"},
      {"missing entries are skipped", {{'Z', "DOS/FORMAT.EXE"}}, "Q:\\X;D:\\NONE;C:\\*;Z:\\DOS", "Z:\\DOS"},
      {"an empty PATH searches the root's directories",
       {{'C', "AAA/FORMAT.BAT"}, {'C', "UTIL/FORMAT.COM"}, {'C', "ZZZ/FORMAT.EXE"}}, "", "C:\\UTIL"},
      {"then the root's directories", {{'C', "TOOLS/FORMAT.EXE"}, {'D', "DOS/README"}}, "D:\\DOS", "C:\\TOOLS"},
      {"nothing found", {{'C', "AAA/FORMAT.BAT"}, {'C', "FORMAT"}}, "D:\\DOS", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new harness and new drives for each case, so that a FORMAT placed by one case cannot be
    // found by the next.
    test::FileHarness fresh;
    test::TempDir dd, zz;
    fresh.drives.mount_fixed('D', dd.path().string());
    fresh.drives.mount_fixed('Z', zz.path().string());
    // Letters other than C and D go to the Z: folder, so a case that uses a further drive needs a
    // change here.
    for (const auto& [drive, file] : c.files) place(drive == 'C' ? fresh.dir : drive == 'D' ? dd : zz, file);
    EXPECT_EQ(locate_format(*fresh.dos, c.path), c.found);
  }
}

// --- the formatting dialogue ------------------------------------------------------------

class FormatDialogue : public ::testing::Test {
 protected:
  FormatDialogue() {
    h.rt.shell = &shell;
    // Fills every row with known text, so that a dialogue which fails to restore some part of the
    // screen shows up when the memory is compared with the copy taken next.
    for (int r = 1; r <= 25; ++r) PRINTAT(h.rt, r, 1, 0x1E, "the screen before, row " + std::to_string(r));
    before = h.display.memory();
    // Each wait for a key stores the screen as the user would see it then. The dialogue restores
    // the screen before it returns, so its messages can be checked just through these copies.
    h.keys.on_wait = [this](int) { at_wait.push_back(h.screen()); };
    // Takes row 1 and the cursor row at the moment the command starts, before later output can
    // change them.
    shell.on_run = [this](const std::string&) {
      row1_at_run = h.row(1);
      cursor_row_at_run = h.display.cursor_row();
    };
  }
  void insert(const DisketteGeometry& g) {
    ASSERT_TRUE(format_diskette((shelf / "A").string(), g));
    h.drives.mount_diskette('A', (shelf / "A").string());
  }
  // The keys are queued first because the dialogue reads them while it runs. Leaving out
  // drive_type stands for a drive whose type is not known.
  FormatResult format(const std::string& keys, std::optional<DisketteGeometry> drive_type = std::nullopt) {
    h.type(keys);
    return format_diskette(h.rt, {"Z:\\DOS", 'A', drive_type});
  }
  bool screen_given_back() const { return h.display.memory() == before; }
  // Searches the screens of all waits since at_wait was last cleared. A test that runs the
  // dialogue twice must clear it in between, or the first run's text satisfies the second check.
  bool shown(const std::string& text) const {
    for (const std::string& s : at_wait)
      if (s.find(text) != std::string::npos) return true;
    return false;
  }

  test::FileHarness h;
  test::TempDir shelf;
  RecordingInterpreter shell;
  std::array<uint8_t, Display::kBytes> before{};
  std::vector<std::string> at_wait;
  std::string row1_at_run;
  int cursor_row_at_run = 0;
};

TEST_F(FormatDialogue, CommandsByTypeAndAnswer) {
  // An empty command list means the dialogue was cancelled. The answer picks the switch: 720 K in
  // a 1.44M drive gets /N:9, 360 K in a 1.2M drive gets /4 after a warning, and a drive matching
  // its diskette gets none. The closing ENTER answers the prompt after FORMAT has run, so the
  // declined and cancelled cases have none.
  struct Case {
    std::string name;
    DisketteGeometry diskette;
    std::string keys;
    std::vector<std::string> commands;
    bool warned;
  } cases[] = {
      {"720 K in a 1.44M drive", DisketteGeometry::dd_720k(), "\"1\" ENTER", {"Z:\\DOS\\format A:/N:9"}, false},
      {"720 K in a 720K drive", DisketteGeometry::dd_720k(), "\"2\" ENTER", {"Z:\\DOS\\format A:"}, false},
      {"360 K in a 1.2M drive, declined", DisketteGeometry::dd_360k(), "\"1\" \"N\"", {}, true},
      {"360 K in a 1.2M drive, anyway", DisketteGeometry::dd_360k(), "\"1\" \"Y\" ENTER", {"Z:\\DOS\\format A:/4"}, true},
      {"360 K in a 360K drive", DisketteGeometry::dd_360k(), "\"2\" ENTER", {"Z:\\DOS\\format A:"}, false},
      {"1.44 MEG, nothing asked", DisketteGeometry::hd_1440k(), "ENTER", {"Z:\\DOS\\format A:"}, false},
      {"1.2 MEG, nothing asked", DisketteGeometry::hd_1200k(), "ENTER", {"Z:\\DOS\\format A:"}, false},
      {"720 K, F10 at the question", DisketteGeometry::dd_720k(), "F10", {}, false},
      {"720 K, other keys beep", DisketteGeometry::dd_720k(), "ESC \"3\" \"2\" ENTER", {"Z:\\DOS\\format A:"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture is shared by all cases, so commands and screens of the previous one must go
    // first.
    shell.commands.clear();
    at_wait.clear();
    insert(c.diskette);
    const FormatResult r = format(c.keys);
    EXPECT_EQ(shell.commands, c.commands);
    EXPECT_EQ(shown("Format anyway?  [Y/N]"), c.warned);
    EXPECT_EQ(shown("A 360K disk formatted on a 1.2M HC drive"), c.warned);
    EXPECT_EQ(r.outcome, c.commands.empty() ? FormatOutcome::kCancelled : FormatOutcome::kRan);
    EXPECT_TRUE(screen_given_back());
    // A key left in the queue would answer the first question of the next case.
    EXPECT_EQ(h.keys.poll_key(), 0) << "every key was read";
  }
}

TEST_F(FormatDialogue, TheDriveTypeQuestion) {
  insert(DisketteGeometry::dd_720k());
  format("\"1\" ENTER");
  // Two waits: the drive type question, then the key after FORMAT. The check also guards the index
  // below.
  ASSERT_GE(at_wait.size(), 2u);
  EXPECT_NE(at_wait[0].find("Select floppy disk drive type for drive:  A:"), std::string::npos);
  EXPECT_NE(at_wait[0].find("1) = 1.44M HC (High Capacity) DRIVE      2) = 720K DRIVE"), std::string::npos);
  at_wait.clear();
  insert(DisketteGeometry::dd_360k());
  format("\"2\" ENTER");
  EXPECT_NE(at_wait.at(0).find("1) = 1.2M HC (High Capacity) DRIVE       2) = 360K DRIVE"), std::string::npos);
}

TEST_F(FormatDialogue, FormatRunsOnAClearedScreenAndStaysUntilAKey) {
  insert(DisketteGeometry::hd_1440k());
  shell.default_result.output = "Formatting 1.44M\r\n";
  const FormatResult r = format("ENTER");
  EXPECT_EQ(r.command, "Z:\\DOS\\format A:");
  // The message has 67 characters; 13 blanks fill the row to 80.
  EXPECT_EQ(row1_at_run, std::string("To Abort DOS Format, Press the CONTROL and BREAK KEY simultaneously") +
                             std::string(13, ' '));
  EXPECT_EQ(cursor_row_at_run, 3);
  // A 1.44 MEG diskette raises no question, so the single wait is the one after FORMAT. The old
  // text must be missing from it, which shows that the screen was cleared before the command ran.
  ASSERT_EQ(at_wait.size(), 1u);
  EXPECT_NE(at_wait[0].find("Press any key to continue..."), std::string::npos);
  EXPECT_EQ(at_wait[0].find("the screen before"), std::string::npos);
  EXPECT_TRUE(screen_given_back());
}

TEST_F(FormatDialogue, FixedDisksAndUnknownMediaAreNotFormatted) {
  h.drives.mount_fixed('A', shelf.path().string());
  FormatResult r = format("ENTER");
  EXPECT_EQ(r.outcome, FormatOutcome::kNotSupported);
  EXPECT_TRUE(shown("Requested format not supported by this utility"));
  EXPECT_TRUE(shell.commands.empty());
  EXPECT_TRUE(screen_given_back());

  DisketteGeometry odd = DisketteGeometry::dd_360k();
  odd.media = 0xFA;
  insert(odd);
  // Without this the message from the fixed disk would still be found and the check for the odd
  // diskette would prove nothing.
  at_wait.clear();
  r = format("ENTER");
  EXPECT_EQ(r.outcome, FormatOutcome::kNotSupported);
  EXPECT_TRUE(shown("Requested format not supported by this utility"));
  EXPECT_TRUE(shell.commands.empty());
}

TEST_F(FormatDialogue, AnUnformattedDisketteTakesItsDrivesType) {
  // A folder that was not formatted stands for a blank diskette. Its type cannot be read, so the
  // drive's type passed in decides which question is asked.
  fs::create_directories(shelf / "A");
  h.drives.mount_diskette('A', (shelf / "A").string());
  FormatResult r = format("\"1\" ENTER", DisketteGeometry::dd_720k());
  EXPECT_EQ(r.outcome, FormatOutcome::kRan);
  EXPECT_TRUE(shown("1) = 1.44M HC (High Capacity) DRIVE      2) = 720K DRIVE"));
  EXPECT_EQ(shell.commands, std::vector<std::string>{"Z:\\DOS\\format A:/N:9"});

  shell.commands.clear();
  // With neither a readable diskette nor a drive type there is nothing to choose from, and the DOS
  // error 31 is returned. No keys are queued for this call or the next.
  r = format("", std::nullopt);
  EXPECT_EQ(r.outcome, FormatOutcome::kDriveError);
  EXPECT_EQ(r.status, 31);
  // Now the drive is empty. A known drive type does not help here: the result is 21, not ready.
  h.drives.mount_diskette('A');
  EXPECT_EQ(format("", DisketteGeometry::dd_720k()).status, 21);
  EXPECT_TRUE(shell.commands.empty());
}

TEST_F(FormatDialogue, TheDrivesTypeComesFromItsSetting) {
  fs::create_directories(shelf / "A");
  h.drives.mount_diskette('A', (shelf / "A").string());
  h.platform.drive_types = {{'A', "720K"}, {'B', "1.2M"}};
  const FormatRequest a = format_request(h.rt, "Z:\\DOS", 'A');
  // Stops the test before the empty optional would be dereferenced.
  ASSERT_TRUE(a.drive_type);
  EXPECT_EQ(a.drive_type->media, 0xF9);
  EXPECT_EQ(a.drive_type->total_bytes(), DisketteGeometry::dd_720k().total_bytes());
  // Drive C: has no setting, so its request carries no type.
  EXPECT_FALSE(format_request(h.rt, "Z:\\DOS", 'C').drive_type);
  h.type("\"2\" ENTER");
  // Answer 2 names a 720K drive, which matches the type taken from the setting, so no switch is
  // added.
  EXPECT_EQ(format_diskette(h.rt, a).command, "Z:\\DOS\\format A:");
  EXPECT_TRUE(shown("1) = 1.44M HC (High Capacity) DRIVE      2) = 720K DRIVE"));
}

TEST_F(FormatDialogue, NoFormatProgramOnRow25) {
  insert(DisketteGeometry::hd_1440k());
  h.type("ENTER");
  std::string row25_at_wait;
  // Replaces the fixture's hook, so at_wait stays empty in this test. Row 25 has to be taken
  // during the wait because it is restored afterwards.
  h.keys.on_wait = [&](int) { row25_at_wait = h.row(25); };
  // Calls the dialogue directly, since the format helper passes Z:\DOS. An empty directory is what
  // locate_format returns when it finds nothing.
  const FormatResult r = format_diskette(h.rt, {"", 'A', std::nullopt});
  EXPECT_EQ(r.outcome, FormatOutcome::kNoFormatProgram);
  EXPECT_EQ(row25_at_wait, std::string("DOS FORMAT PROGRAM CANNOT BE FOUND...PRESS ANY KEY TO CONTINUE") +
                               std::string(18, ' '));
  EXPECT_TRUE(shell.commands.empty());
  EXPECT_TRUE(screen_given_back());
  EXPECT_EQ(h.speaker.tones.size(), 1u);
}

// The whole way: FORMAT found on drive Z: as the build lays it out, run by
// the real interpreter, formats the shelf diskette in A:.
TEST(FormatThroughTheInterpreter, AFormatRunsThePlatformsFormatProgram) {
  const char* bin = std::getenv("VIRN_TEST_BIN");
  ASSERT_NE(bin, nullptr);
  const fs::path dos_drive = fs::path(bin) / "dos-drive";
  // Without the laid-out DOS drive the test is skipped, not failed; a missing VIRN_TEST_BIN,
  // however, fails it.
  if (!fs::exists(dos_drive / "DOS" / "FORMAT.EXE")) GTEST_SKIP() << "no " << dos_drive;
  test::TempDir shelf_dir;
  // The shelf folder and the type of drive A: are given both in the environment and in the
  // settings, and the two must agree. The environment changes stay in force for the rest of the
  // process.
  setenv("VIRN_DISKETTES", shelf_dir.path().c_str(), 1);
  setenv("VIRN_DRIVE_A_TYPE", "1.44M", 1);
  unsetenv("VIRN_DRIVE_A");
  PlatformSettings settings;
  settings.diskettes = shelf_dir.path().string();
  settings.drive_types = {{'A', "1.44M"}, {'B', "1.44M"}};
  // Makes a 720K diskette D1 on the shelf and then puts it into drive A:. The order matters, as
  // the second command names the diskette made by the first.
  ASSERT_EQ(disk_tool(settings, {"new", "D1", "720K"}).status, 0);
  ASSERT_EQ(disk_tool(settings, {"a:", "D1"}).status, 0);
  const Shelf shelf(shelf_dir.path().string());
  // This file's disappearance later shows that FORMAT reached the diskette's folder and did not
  // merely report success.
  test::write_file(fs::path(shelf.diskette_folder("D1")) / "OLD.DAT", "erased by FORMAT");

  test::FileHarness h;
  h.platform.drive_types = settings.drive_types;
  h.drives.mount_diskette('A');
  h.drives.use_shelf(std::make_shared<Shelf>(shelf_dir.path().string()));
  h.drives.mount_fixed('Z', dos_drive.string());
  ProgramRegistry programs;
  InterpreterHooks hooks;
  // Sends what the program prints to the harness display, so that it appears in the screen copy
  // used as the failure message below.
  hooks.console = [&](std::string_view bytes) { h.display.tty_write(bytes); };
  DosCommandInterpreter shell(*h.dos, programs, hooks);
  h.rt.shell = &shell;
  std::string at_key;
  // The first wait is the drive type question; the second comes after FORMAT has finished and
  // shows its output.
  h.keys.on_wait = [&](int n) {
    if (n == 2) at_key = h.screen();
  };
  h.type("\"1\" ENTER");

  // Search, request and dialogue are chained as in real use. The request finds 1.44M for A: and
  // the diskette is 720 K, so answer 1 leads to /N:9.
  const FormatResult r = format_diskette(h.rt, format_request(h.rt, locate_format(*h.dos, "Z:\\DOS"), 'A'));
  EXPECT_EQ(r.command, "Z:\\DOS\\format A:/N:9");
  EXPECT_EQ(r.status, 0) << at_key;
  EXPECT_NE(at_key.find("To Abort DOS Format"), std::string::npos);
  EXPECT_NE(at_key.find("Press any key to continue..."), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::path(shelf.diskette_folder("D1")) / "OLD.DAT"));
  ShelfState state;
  // Reads the shelf state again from its folder, so the checks see what FORMAT left there.
  ASSERT_TRUE(shelf.read(&state));
  ASSERT_NE(state.find("D1"), nullptr);
  // The type must still be 720K although the drive is a 1.44M one, which shows that the switch
  // took effect.
  EXPECT_EQ(state.find("D1")->type, "720K");
  EXPECT_EQ(drive_information(h.rt, "A:").type_text, "720 K");
}

}  // namespace
}  // namespace virn::saverest
