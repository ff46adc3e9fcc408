// The diskette shelf under the drives and the file services: slots read at
// every access, write protection, the state file, and virn-disk's logic.
#include "virn/platform/shelf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "temp_dir.h"
#include "virn/platform/diskette_tools.h"
#include "virn/platform/dos.h"

namespace virn {
namespace {

namespace fs = std::filesystem;
using test::slurp;
using test::TempDir;

// Drive C: and the two shelf drives, with the file services over them.
class ShelfTest : public ::testing::Test {
 protected:
  TempDir tmp;
  PlatformSettings settings;
  Drives drives;
  std::unique_ptr<Dos> dos;

  void SetUp() override {
    fs::create_directories(tmp.path / "c");
    settings.diskettes = tmp.sub("shelf");
    settings.drive_types = {{'A', "1.44M"}, {'B', "1.44M"}};
    drives = Drives::from_settings({{'C', tmp.sub("c")}});
    // The services and the tool helper below share no object, only the shelf folder's path. A
    // change made through disk() therefore reaches drives solely through the state kept in that
    // folder, just as it would between two programs.
    drives.use_shelf(std::make_shared<const Shelf>(settings.diskettes));
    // The clock stands still, so stamps don't depend on when the test runs. The null argument is
    // the printer set, which these tests have no use for.
    dos = std::make_unique<Dos>(drives, nullptr, [] { return DateTime{1994, 3, 15, 10, 20, 30, 0}; });
  }

  ToolOutcome disk(std::vector<std::string> words) { return disk_tool(settings, words); }
  // ASSERT_EQ leaves only this helper, not the test that called it: after a failure here the test
  // is marked failed but runs on, so later failures may be mere consequences of the first one.
  void ok(std::vector<std::string> words) {
    ToolOutcome r = disk(words);
    ASSERT_EQ(r.status, 0) << r.error;
  }
  // The tool prints the folder followed by a newline, and the last character is cut off to get a
  // usable path. On empty output size() - 1 wraps to the largest value and substr still returns an
  // empty string. EXPECT_EQ is used because ASSERT_EQ can't stand in a function that returns a
  // value.
  std::string folder_of(const std::string& name) {
    ToolOutcome r = disk({"where", name});
    EXPECT_EQ(r.status, 0) << r.error;
    return r.out.substr(0, r.out.size() - 1);
  }
  // A set makes comparisons independent of the order in which the host lists the folder. Only the
  // top level is read: files inside a subdirectory don't appear, just the subdirectory's own name.
  std::set<std::string> names_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }
  int write_file(const std::string& name, std::string_view bytes) { return test::create_dos_file(*dos, name, bytes); }
};

// One Drives object is kept throughout while the slot goes from empty to an unformatted diskette,
// to a formatted one and back to empty. Each step is visible at once, without remounting. A raw
// diskette has a folder but no usable root, so root() fails with a different error than for an
// empty slot.
TEST_F(ShelfTest, DriveHoldsWhatTheShelfSaysAtEachAccess) {
  std::string root;
  EXPECT_EQ(drives.root('A', &root), (FileError{21, 71}));  // the slot starts empty
  EXPECT_TRUE(drives.is_shelf_drive('A'));
  EXPECT_FALSE(drives.is_shelf_drive('C'));
  ok({"new", "BLANK", "raw"});
  ok({"a:", "blank"});  // names are matched without regard to case
  EXPECT_EQ(drives.root('A', &root), (FileError{31, 72}));
  EXPECT_EQ(drives.folder('A'), folder_of("BLANK"));
  ok({"new", "SMALL", "360K"});
  // The drive may be named without its colon, and a new diskette goes in without ejecting the one
  // there.
  ok({"A", "SMALL"});
  DiskSpace space;
  ASSERT_EQ(drives.space('A', &space), FileError{});
  EXPECT_EQ(space.media, 0xFD);
  // A 360K diskette has 720 sectors of 512 bytes. The boot sector, two FATs and root directory
  // take 12 of them, or 6 KB, which leaves 354 KB for files: 362,496 bytes.
  EXPECT_EQ(space.free_bytes(), 354u * 1024);
  ok({"a:", "eject"});
  EXPECT_EQ(drives.root('A', &root), (FileError{21, 71}));
  EXPECT_EQ(drives.folder('A'), "");
}

TEST_F(ShelfTest, DisketteFilesLiveInTheirOwnFolderOnly) {
  ok({"new", "ONE"});
  ok({"new", "TWO", "720K"});
  ok({"a:", "ONE"});
  ok({"b:", "TWO"});
  ASSERT_EQ(write_file("A:\\FIRST.TXT", "1"), 0);
  ASSERT_EQ(dos->mkdir("B:\\SUB"), 0);
  ASSERT_EQ(write_file("B:\\SUB\\SECOND.TXT", "22"), 0);
  EXPECT_EQ(names_in(folder_of("ONE")), std::set<std::string>{"FIRST.TXT"});
  EXPECT_EQ(names_in(folder_of("TWO")), std::set<std::string>{"SUB"});
  // Use is counted in whole clusters. The single byte of FIRST.TXT costs 512 bytes, so ONE has
  // 1,457,664 - 512 = 1,457,152 left. TWO has 730,112 - 2,048 = 728,064 left, though SECOND.TXT
  // holds just two bytes.
  ToolOutcome r = disk({"list"});
  // A subdirectory takes one cluster of 1 KB on a 720K diskette, its file another.
  EXPECT_EQ(r.out,
            "A: ONE\nB: TWO\n"
            "ONE 1.44M 512 1457152 in A:\n"
            "TWO 720K 2048 728064 in B:\n");
}

// All files, directories and handles are prepared first, because the lock would refuse to make
// them. What is tested is that protection is looked up at each change, so that handles opened
// earlier give no way around it.
TEST_F(ShelfTest, LockedDisketteRefusesEveryChangeButReads) {
  ok({"a:", "next"});
  ASSERT_EQ(write_file("A:\\OLD.TXT", "abc"), 0);
  ASSERT_EQ(write_file("A:\\GONE.TXT", "x"), 0);
  ASSERT_EQ(dos->mkdir("A:\\SUB"), 0);
  ASSERT_EQ(dos->mkdir("A:\\EMPTY"), 0);
  int early = -1;  // opened before the lock
  ASSERT_EQ(dos->open("A:\\OLD.TXT", open_mode::kReadWrite, &early), 0);
  int work = -1;  // a rewrite of OLD.TXT begun before the lock
  ASSERT_EQ(dos->create_work_file("A:\\OLD.TXT", &work), 0);
  uint32_t put = 0;
  // The work file now holds "new" while OLD.TXT still holds "abc". Should finishing it succeed
  // under the lock, the content check further down would find "new".
  ASSERT_EQ(dos->write(work, "new", 3, &put), 0);
  const std::string folder = folder_of("1");
  const auto stamp_before = fs::last_write_time(folder + "/OLD.TXT");
  ok({"a:", "lock"});

  // The table holds closures, so nothing in it runs until the loop below, after the lock is on.
  // Writing zero bytes counts as a change, since in DOS that cuts the file at the current
  // position.
  const std::pair<const char*, std::function<int()>> changes[] = {
      {"create a new file", [&] { int h; return dos->create("A:\\NEW.TXT", 0, &h); }},
      {"empty a file", [&] { int h; return dos->create("A:\\OLD.TXT", 0, &h); }},
      {"write through an early handle",
       [&] { uint32_t put; return dos->write(early, "zz", 2, &put); }},
      {"cut through an early handle", [&] { uint32_t put; return dos->write(early, "", 0, &put); }},
      {"stamp through an early handle", [&] { return dos->set_stamp(early, 0x2000, 0); }},
      {"remove", [&] { return dos->remove("A:\\GONE.TXT"); }},
      {"remove an open file", [&] { return dos->remove("A:\\OLD.TXT"); }},
      {"rename", [&] { return dos->rename("A:\\OLD.TXT", "A:\\NEWNAME.TXT"); }},
      {"make a directory", [&] { return dos->mkdir("A:\\NEWDIR"); }},
      {"remove a directory", [&] { return dos->rmdir("A:\\EMPTY"); }},
      {"set attributes", [&] { return dos->set_attributes("A:\\OLD.TXT", dos_attr::kReadOnly); }},
      {"commit through an early handle", [&] { return dos->commit(early); }},
      {"replace", [&] { return dos->replace("A:\\GONE.TXT", "A:\\OLD.TXT"); }},
      {"make a work file", [&] { int h; return dos->create_work_file("A:\\OLD.TXT", &h); }},
      {"finish an early work file", [&] { return dos->finish_work_file(work, "A:\\OLD.TXT"); }},
  };
  // The changes run one after another on the same files, so one that slipped through could alter
  // what later ones find. The returned code is the stronger check for each entry, since
  // last_error() would look the same if it were left over from the entry before.
  for (const auto& [what, change] : changes) {
    EXPECT_EQ(change(), 19) << what;
    EXPECT_EQ(dos->last_error(), (FileError{19, 70})) << what;
  }
  EXPECT_EQ(dos->close(early), 0);
  // The directory must look exactly as it did before the lock, with no new names and no remains of
  // the work file. Closing the early handle just above is allowed and must not touch the stamp
  // either.
  EXPECT_EQ(names_in(folder), (std::set<std::string>{"EMPTY", "GONE.TXT", "OLD.TXT", "SUB"}));
  EXPECT_EQ(slurp(folder + "/OLD.TXT"), "abc");
  EXPECT_EQ(fs::last_write_time(folder + "/OLD.TXT"), stamp_before);

  // Reads, searches and openings that change nothing still work.
  int h = -1;
  // Opening for reading and writing is itself no change, so it succeeds on a locked diskette; only
  // an actual write would be refused.
  ASSERT_EQ(dos->open("A:\\OLD.TXT", open_mode::kPlainReadWrite, &h), 0);
  char buf[8];
  uint32_t got = 0;
  EXPECT_EQ(dos->read(h, buf, sizeof buf, &got), 0);
  EXPECT_EQ(std::string(buf, got), "abc");
  dos->close(h);
  FindState found;
  EXPECT_EQ(dos->find_first("A:\\*.TXT", 0, &found), 0);
  EXPECT_EQ(found.found.name, "GONE.TXT");

  ok({"a:", "unlock"});
  EXPECT_EQ(write_file("A:\\NEW.TXT", "ok"), 0);
}

TEST_F(ShelfTest, ProtectionFollowsTheDisketteNotTheDrive) {
  ok({"new", "ONE"});
  ok({"a:", "ONE"});
  int h = -1;
  // This handle outlives every slot change below. The file stays bound to diskette ONE, so the
  // lock set later in the other drive applies to it even while ONE is in no drive at all.
  ASSERT_EQ(dos->create("A:\\KEEP.TXT", 0, &h), 0);
  ok({"a:", "eject"});
  ok({"b:", "ONE"});
  ok({"b:", "lock"});
  ok({"b:", "eject"});
  uint32_t put = 0;
  EXPECT_EQ(dos->write(h, "x", 1, &put), 19);  // on the shelf, still locked
  ok({"a:", "next"});
  EXPECT_EQ(write_file("A:\\OTHER.TXT", "x"), 0);  // the other diskette takes it
  dos->close(h);
}

// A second process (a tool in another terminal) changes the slot; the next
// access here finds the new diskette at its root, while a file opened on the
// old one stays there.
TEST_F(ShelfTest, SlotChangeByAnotherProcessIsSeenAtTheNextAccess) {
  ok({"new", "ONE"});
  ok({"new", "TWO"});
  ok({"a:", "ONE"});
  ASSERT_EQ(dos->mkdir("A:\\SUB"), 0);
  ASSERT_EQ(dos->chdir("A:\\SUB"), 0);
  int h = -1;
  ASSERT_EQ(dos->create("A:\\STAYS.TXT", 0, &h), 0);

  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit so that it runs neither the rest of the test nor the fixture's
  // destructors, which belong to the parent.
  if (pid == 0) _exit(disk_tool(settings, {"A:", "TWO"}).status);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_EQ(WEXITSTATUS(status), 0);

  EXPECT_EQ(drives.cwd('A'), "\\");
  FindState found;
  // The search includes directories, so SUB would be found if the drive still looked at ONE. The
  // current directory also fell back to the root, because the SUB chosen earlier belongs to the
  // old diskette.
  EXPECT_EQ(dos->find_first("A:\\*.*", dos_attr::kDirectory, &found), 18);  // TWO is blank
  uint32_t put = 0;
  EXPECT_EQ(dos->write(h, "one", 3, &put), 0);
  dos->close(h);
  EXPECT_EQ(slurp(folder_of("ONE") + "/STAYS.TXT"), "one");
  EXPECT_TRUE(fs::is_empty(folder_of("TWO")));
}

// Tools started together each make their diskette: the shelf lock lets one
// at a time read and replace the state.
TEST_F(ShelfTest, ToolsAtOnceLoseNoChange) {
  constexpr int kTools = 8;
  std::vector<pid_t> pids;
  for (int i = 0; i < kTools; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(disk_tool(settings, {"new", "D" + std::to_string(i)}).status);
    pids.push_back(pid);
  }
  // Every tool is waited for before the state is read. If two had read the same state and each
  // written back its own addition, one would be lost and the count would fall below eight,
  // although both exited with 0.
  for (pid_t pid : pids) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ShelfState state;
  ASSERT_TRUE(Shelf(settings.diskettes).read(&state));
  EXPECT_EQ(state.diskettes.size(), size_t(kTools));
  EXPECT_FALSE(fs::exists(settings.diskettes + "/" + kShelfState + ".new"));
}

// A tool killed while writing leaves a part of the new state beside the
// old one: readers keep the old state, and the next change writes anew.
TEST_F(ShelfTest, HalfWrittenStateOfAKilledToolChangesNothing) {
  ok({"new", "ONE"});
  ok({"a:", "ONE"});
  const std::string state_file = settings.diskettes + "/" + kShelfState;
  const std::string before = slurp(state_file);
  // The stream is a temporary that is closed at the end of this statement, so the cut-off text is
  // on disk before the drive is read.
  std::ofstream(state_file + ".new") << "diskette ONE 1.4";
  std::string root;
  EXPECT_EQ(drives.root('A', &root), FileError{});
  EXPECT_EQ(slurp(state_file), before);
  ok({"new", "TWO"});
  EXPECT_FALSE(fs::exists(state_file + ".new"));
  ShelfState state;
  ASSERT_TRUE(Shelf(settings.diskettes).read(&state));
  EXPECT_EQ(state.diskettes.size(), 2u);
  EXPECT_EQ(state.slot_a, "ONE");
}

TEST_F(ShelfTest, DamagedStateIsReportedAndNeverOverwritten) {
  ok({"new", "ONE"});
  ok({"a:", "ONE"});
  const std::string state_file = settings.diskettes + "/" + kShelfState;
  // The repeated drive line is what makes this state invalid. Both listing and changing refuse it
  // with status 1, and the drive acts as if its slot were empty instead of guessing from the lines
  // that can be read.
  const std::string damaged = "diskette ONE 1.44M\ndrive A ONE\ndrive A ONE\n";
  std::ofstream(state_file, std::ios::trunc) << damaged;
  ToolOutcome r = disk({"new", "TWO"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.error.find("damaged"), std::string::npos) << r.error;
  EXPECT_EQ(disk({}).status, 1);
  EXPECT_EQ(slurp(state_file), damaged);
  std::string root;
  EXPECT_EQ(drives.root('A', &root), (FileError{21, 71}));
}

TEST_F(ShelfTest, StateTextReadsBackAsWritten) {
  ShelfState s;
  // The three entries cover both values of the lock flag, a mixed name and one made of a digit
  // alone. Comparing the texts also checks that order and letter case survive.
  s.diskettes = {{"ONE", "1.44M", false}, {"b-2_x", "raw", true}, {"9", "160K", true}};
  s.slot_a = "9";
  s.slot_b = "ONE";
  ShelfState back;
  std::string why;
  ASSERT_TRUE(ShelfState::parse(s.text(), &back, &why)) << why;
  EXPECT_EQ(back.text(), s.text());
  // Each text breaks one rule: unknown type, name starting with a dash, name repeated in another
  // case, slot naming an unlisted diskette, extra word, drive other than A or B, and one diskette
  // in both drives.
  const char* bad[] = {
      "diskette ONE 2.88M\n", "diskette -X 1.44M\n",       "diskette ONE 1.44M\ndiskette one raw\n",
      "drive A ONE\n",        "diskette ONE 1.44M locked x\n", "diskette A 1.44M\ndrive C A\n",
      "diskette A 1.44M\ndrive A A\ndrive B A\n",
  };
  for (const char* text : bad) EXPECT_FALSE(ShelfState::parse(text, &back, &why)) << text;
}

// A reader reads each text on from where it differs from the one before:
// what it gives (or the reason it refuses) is what reading the text alone
// gives, whichever line changed, and a refused text leaves the last good one
// to read on from.
TEST(ShelfReaderTest, ReadingOnGivesWhatReadingAloneGives) {
  const std::string head = "# VIRN diskette shelf\ndiskette ONE 1.44M\ndiskette two raw locked\n";
  const std::vector<std::string> texts = {
      head + "drive A ONE\n",
      head + "diskette 1 1.44M\ndrive A 1\n",                      // a diskette added, the drive changed
      head + "diskette 1 1.44M\ndiskette 2 720K\ndrive A 2\ndrive B ONE\n",
      head + "diskette 1 1.44M locked\ndiskette 2 720K\ndrive A 2\n",  // a line in the middle
      "# VIRN diskette shelf\ndiskette ONE 1.44M\ndrive A two\n",       // a diskette gone: refused
      head + "diskette 1 1.44M\ndiskette 2 720K\ndrive A 2\ndrive B ONE\n",
      head + "diskette one 1.44M\n",                                    // twice, by case: refused
      head,                                                              // cut short
      "diskette TWO 1.44M\n" + head.substr(head.find('\n') + 1),       // the first line changed
      "",
      head + "drive A ONE",                                              // no newline at the end
  };
  ShelfReader reader;
  for (const std::string& text : texts) {
    ShelfState alone;
    std::string why_alone, why;
    const bool read_alone = ShelfState::parse(text, &alone, &why_alone);
    const std::shared_ptr<const ShelfState> read = reader.read(text, &why);
    ASSERT_EQ(bool(read), read_alone) << text;
    if (read)
      EXPECT_EQ(read->text(), alone.text()) << text;
    else
      EXPECT_EQ(why, why_alone) << text;
  }
}

TEST(DisketteNames, LettersDigitsDashAndUnderscore) {
  // Names may have 1 to 32 characters. The tool's own words are refused in any case, since "a:
  // next" could otherwise mean either a command or a diskette. Only the whole word counts, so
  // "nexts" is allowed.
  const std::pair<std::string, bool> cases[] = {
      {"A", true},         {"backup-1", true},         {"_x_", true},     {"1995", true},
      {std::string(32, 'N'), true}, {std::string(33, 'N'), false}, {"", false}, {"-A", false},
      {"A.B", false},      {"A B", false},             {"A/B", false},    {"..", false},
      {"next", false},     {"EJECT", false},           {"List", false},   {"where", false},
      {"new", false},      {"lock", false},            {"UNLOCK", false}, {"nexts", true},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(valid_diskette_name(name), valid) << name;
}

TEST_F(ShelfTest, VirnDiskRefusesWhatCannotBeDone) {
  ok({"new", "ONE"});
  ok({"a:", "ONE"});
  settings.drives['B'] = tmp.sub("folder-b");
  // Status 2 is for words that are wrong in themselves, such as an unknown command, a bad name or
  // a wrong number of words. Status 1 is for a well-formed request that the present shelf or
  // drives don't permit.
  struct Case {
    std::vector<std::string> words;
    int status;
  } cases[] = {
      {{"new", "one"}, 1},            // the name is taken, in any case
      {{"new", "-x"}, 2},             {{"new", "next"}, 2},
      {{"new", "X", "2.88M"}, 2},     {{"a:", "MISSING"}, 1},
      {{"b:", "ONE"}, 1},             // a folder drive takes no shelf diskette
      {{"b:", "next"}, 1},            {{"c:", "ONE"}, 1},
      {{"where", "MISSING"}, 1},      {{"frob"}, 2},
      {{"a:"}, 2},                    {{"a:", "bad name"}, 2},
      {{"list", "x"}, 2},
  };
  for (const Case& c : cases) {
    ToolOutcome r = disk(c.words);
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.words);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
  }
  // After all the refusals the listing still shows ONE alone, unused and in A:, so none of them
  // changed anything. Taking the folder away from B: below gives that drive back to the shelf.
  EXPECT_EQ(disk({}).out, "A: ONE\nB: folder " + tmp.sub("folder-b") + "\nONE 1.44M 0 1457664 in A:\n");
  settings.drives.erase('B');
  ok({"b:", "next"});
  ToolOutcome r = disk({"a:", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.error, "diskette 1 is in drive B:");
  ok({"a:", "ONE"});  // already there: nothing changes
  EXPECT_EQ(disk({"a:", "lock"}).out, "A: ONE locked\n");
}

}  // namespace
}  // namespace virn
