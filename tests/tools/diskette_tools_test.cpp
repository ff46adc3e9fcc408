// virn-disk, virn-format and the key scripts' DISK token as a user runs
// them: the real programs on a private shelf, with a small program that
// waits for keys in between.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "virn/platform/drives.h"
#include "virn/platform/shelf.h"

namespace virn {
namespace {

namespace fs = std::filesystem;

// What one program run left behind. The status stays -1 when fork failed or the program was ended
// by a signal.
struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gives each test a private folder holding the shelf, drive C: and the captured output, and runs
// the real programs against it. State passes from one run to the next through the shelf on disk,
// so the order of calls within a test matters.
class DisketteTools : public ::testing::Test {
 protected:
  fs::path dir;
  std::map<std::string, std::string> env;

  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so it needs a string of its own that can be
    // changed.
    std::string tmpl = (fs::temp_directory_path() / "virn-disktools-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    fs::create_directories(dir / "c");
    env = {{"HOME", dir.string()},
           {"XDG_STATE_HOME", (dir / "state").string()},
           {"VIRN_DISPLAY", "headless"},
           {"VIRN_DRIVE_C", (dir / "c").string()},
           {"PATH", "/usr/bin:/bin"}};
  }
  void TearDown() override { fs::remove_all(dir); }

  // Where the programs keep the shelf under the XDG_STATE_HOME set above; the tests read it
  // directly.
  fs::path shelf() const { return dir / "state" / "virn" / "diskettes"; }

  // Runs a program with exactly the test's environment (plus extra).
  Outcome run(const std::string& program, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> e = env;
    // An extra entry replaces the test's own value of the same name, for this run alone.
    for (const auto& [k, v] : extra) e[k] = v;
    std::vector<std::string> env_s, argv_s{program};
    for (const auto& [k, v] : e) env_s.push_back(k + "=" + v);
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> envp, argv;
    for (auto& s : env_s) envp.push_back(s.data());
    for (auto& s : argv_s) argv.push_back(s.data());
    envp.push_back(nullptr);
    argv.push_back(nullptr);
    const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
    pid_t pid = ::fork();
    if (pid == 0) {
      // Status 126 means the child could not set up its files or folder, 127 that the program
      // could not be executed.
      if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
      if (::chdir((dir / "c").c_str()) != 0) _exit(126);
      ::execve(program.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    Outcome r;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }
  Outcome disk(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra = {}) {
    return run(VIRN_DISK_BIN, args, extra);
  }
  Outcome format(const std::vector<std::string>& args, const std::map<std::string, std::string>& extra = {}) {
    return run(VIRN_FORMAT_BIN, args, extra);
  }
  // A failed ASSERT leaves this helper but not the test that called it, so the test goes on with
  // its next line.
  void ok(const std::vector<std::string>& args) {
    Outcome r = disk(args);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  // Writes the key script anew for each call and runs the probe with it; the probe takes its keys
  // from there.
  Outcome probe(const std::string& keys) {
    std::ofstream(dir / "run.keys") << keys;
    return run(DISK_PROBE_BIN, {}, {{"VIRN_KEYS", (dir / "run.keys").string()}});
  }
  fs::path where(const std::string& name) {
    Outcome r = disk({"where", name});
    EXPECT_EQ(r.status, 0) << r.err;
    // The program prints the path and a newline; the last character is cut off.
    return r.out.substr(0, r.out.size() - 1);
  }
  std::set<std::string> files_of(const std::string& name) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(where(name)))
      names.insert(fs::relative(e.path(), where(name)).string());
    return names;
  }
};

TEST_F(DisketteTools, KeyScriptInsertsDiskettesByNameAndNext) {
  ok({"new", "ONE"});
  // Each quoted key makes the probe write one file, so a DISK line shows its effect in the next
  // key's output. NEXT makes diskettes 1 and 2, LOCK protects the one in the drive, and going back
  // to ONE shows KEY1.TXT still there.
  Outcome r = probe(
      "DISK A: ONE \"1\"\n"
      "disk a next \"2\"\n"
      "DISK A: NEXT \"3\"\n"
      "DISK A: LOCK \"4\"  # the write is refused: write-protected\n"
      "DISK a: one \"5\"\n");
  EXPECT_EQ(r.status, 3) << r.err;  // the script is used up
  EXPECT_EQ(r.out,
            "key 1: wrote; A: KEY1.TXT\n"
            "key 2: wrote; A: KEY2.TXT\n"
            "key 3: wrote; A: KEY3.TXT\n"
            "key 4: error 19; A: KEY3.TXT\n"
            "key 5: wrote; A: KEY1.TXT KEY5.TXT\n");
  // KEY4.TXT appears on none of the three diskettes, since its write was refused.
  EXPECT_EQ(files_of("ONE"), (std::set<std::string>{"KEY1.TXT", "KEY5.TXT"}));
  EXPECT_EQ(files_of("1"), std::set<std::string>{"KEY2.TXT"});
  EXPECT_EQ(files_of("2"), std::set<std::string>{"KEY3.TXT"});
  // Only the diskettes' folders and the state lie on the shelf.
  std::set<std::string> shelf_entries;
  for (const auto& e : fs::directory_iterator(shelf())) shelf_entries.insert(e.path().filename());
  EXPECT_EQ(shelf_entries, (std::set<std::string>{"1", "2", "ONE", kShelfState, kShelfLock}));

  Outcome list = disk({});
  EXPECT_EQ(list.status, 0);
  // Each one-byte file takes 512 bytes. A blank 1.44M diskette has 1,457,664 free, so ONE with two
  // files shows 1024 used and 1,456,640 free.
  EXPECT_EQ(list.out,
            "A: ONE\n"
            "B: empty\n"
            "ONE 1.44M 1024 1456640 in A:\n"
            "1 1.44M 512 1457152\n"
            "2 1.44M 512 1457152 locked\n");
}

TEST_F(DisketteTools, ChangeThatCannotBeMadeEndsTheProgramNamingTheLine) {
  // The first key's work must stand although the second change fails. Status 1 sets this apart
  // from a script that is merely used up, which ends with 3.
  Outcome r = probe("DISK A: NEXT \"1\"\nDISK A: NOSUCH \"2\"\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "key 1: wrote; A: KEY1.TXT\n");
  EXPECT_EQ(r.err, "disk-probe: key script line 2: DISK A: NOSUCH: no diskette NOSUCH on the shelf\n");
}

TEST_F(DisketteTools, VirnDiskStatusAndOneLineOnError) {
  ok({"new", "X"});
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"a:", "X"}, 0}, {{"B:", "X"}, 1}, {{"new", "X"}, 1}, {{"bogus"}, 2}, {{"new", "a.b"}, 2},
  };
  // The cases build on each other: the first puts X into A:, and the second then asks for the same
  // diskette in B:. Status 1 is a refused request, 2 a wrong command line.
  for (const Case& c : cases) {
    Outcome r = disk(c.args);
    EXPECT_EQ(r.status, c.status) << testing::PrintToString(c.args);
    if (c.status == 0) continue;
    // rfind from position 0 finds the text at the very start or not at all.
    EXPECT_EQ(r.err.rfind("virn-disk: ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // A drive given a folder by VIRN_DRIVE_A takes no shelf diskette.
  Outcome r = disk({"a:", "eject"}, {{"VIRN_DRIVE_A", (dir / "floppy").string()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("VIRN_DRIVE_A"), std::string::npos) << r.err;
}

// Drive type, switch and what virn-format makes of the diskette in A:.
TEST_F(DisketteTools, FormatTypeBySwitchAndDrive) {
  struct Case {
    const char* drive_type;
    std::vector<std::string> args;
    int status;
    // A refused format must leave the type at the 1.44M that the diskette was made with.
    const char* made;  // the diskette's type after
  } cases[] = {
      {"1.44M", {"A:"}, 0, "1.44M"},
      {"1.44M", {"A:/N:9"}, 0, "720K"},
      {"1.44M", {"a:", "/n:9"}, 0, "720K"},
      {"1.2M", {"A:/4"}, 0, "360K"},
      {"1.2M", {"A:"}, 0, "1.2M"},
      {"720K", {"A:"}, 0, "720K"},
      {"360K", {"A:"}, 0, "360K"},
      {"320K", {"A:"}, 0, "320K"},
      {"720K", {"A:/4"}, 1, "1.44M"},
      {"360K", {"A:", "/4"}, 1, "1.44M"},
      {"1.44M", {"A:/4"}, 1, "1.44M"},
      {"1.2M", {"A:/N:9"}, 1, "1.44M"},
      {"1.44M", {"A:/N:9/4"}, 1, "1.44M"},
      {"1.44M", {"A:", "/V"}, 2, "1.44M"},
      {"1.44M", {}, 2, "1.44M"},
      {"1.44M", {"C:"}, 1, "1.44M"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.drive_type) + " " + testing::PrintToString(c.args));
    const std::string name = "D" + std::to_string(++n);
    ok({"new", name});
    ok({"a:", name});
    // OLD.DAT shows what happened to the contents: a format removes it, a refusal leaves it.
    std::ofstream(where(name) / "OLD.DAT") << "old";
    Outcome r = format(c.args, {{"VIRN_DRIVE_A_TYPE", c.drive_type}});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.empty(), c.status == 0) << r.err;
    EXPECT_EQ(fs::exists(where(name) / "OLD.DAT"), c.status != 0);
    ShelfState state;
    ASSERT_TRUE(Shelf(shelf().string()).read(&state));
    EXPECT_EQ(state.find(name)->type, c.made);
  }
  // D16, the diskette of the last case, is still in A:. No drive type is set this time, and /N:9
  // still gives 720K.
  Outcome r = format({"A:/N:9"});
  EXPECT_EQ(r.out,
            "Formatting diskette D16 in drive A: as 720K\n"
            "Format complete.\n\n"
            "730,112 bytes total disk space\n"
            "730,112 bytes available on disk\n");
}

TEST_F(DisketteTools, FormatRefusesLockedEmptyAndPlainFolderDrives) {
  // The shelf is empty, so "next" makes diskette 1 and puts it into A:.
  ok({"a:", "next"});
  std::ofstream(where("1") / "KEEP.DAT") << "keep";
  ok({"a:", "lock"});
  Outcome r = format({"A:"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "virn-format: diskette 1 in drive A: is write-protected; not formatted\n");
  EXPECT_TRUE(fs::exists(where("1") / "KEEP.DAT"));
  EXPECT_EQ(format({"B:"}).status, 1);  // no diskette

  fs::create_directories(dir / "plain");
  std::ofstream(dir / "plain" / "REPORT.TXT") << "mine";
  // A folder that holds the user's own files is not taken for a diskette, and REPORT.TXT must
  // outlive the attempt.
  r = format({"A:"}, {{"VIRN_DRIVE_A", (dir / "plain").string()}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("plain folder"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir / "plain" / "REPORT.TXT"));

  // A folder diskette of VIRN_DRIVE_A (or an empty folder) is formatted in place.
  r = format({"A:/N:9"}, {{"VIRN_DRIVE_A", (dir / "floppy").string()}});
  EXPECT_EQ(r.status, 0) << r.err;
  // The geometry is read from the folder itself, as this diskette is not on the shelf.
  auto g = read_diskette_geometry((dir / "floppy").string());
  ASSERT_TRUE(g);
  EXPECT_EQ(diskette_type_name(*g), "720K");
}

TEST_F(DisketteTools, UnformattedDisketteBecomesABlankHighDensityOne) {
  ok({"new", "RAW", "raw"});
  ok({"a:", "RAW"});
  auto shelf_ptr = std::make_shared<const Shelf>(shelf().string());
  // One Drives object is asked before and after the format, which runs in another process, so its
  // second answer has to reflect the changed shelf.
  Drives drives = Drives::from_settings({{'C', (dir / "c").string()}});
  drives.use_shelf(shelf_ptr);
  DiskSpace space;
  EXPECT_EQ(drives.space('A', &space), (FileError{31, 72}));
  Outcome r = format({"a:"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(drives.space('A', &space), FileError{});
  EXPECT_EQ(space.media, 0xF0);
  // 2847 clusters of 512 bytes are 1,457,664 bytes, the free space that virn-disk lists below.
  EXPECT_EQ(space.total_clusters, 2847);
  EXPECT_EQ(space.free_clusters, 2847);
  EXPECT_EQ(disk({}).out, "A: RAW\nB: empty\nRAW 1.44M 0 1457664 in A:\n");
}

}  // namespace
}  // namespace virn
