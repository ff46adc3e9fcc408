// The command interpreter on real DOS drives in a temporary folder, the
// program registry, and the recording fake.
#include "virn/platform/shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "virn/platform/dos.h"
#include "virn/platform/drives.h"
#include "virn/platform/recording.h"
#include "virn/platform/shelf.h"
#include "temp_dir.h"

namespace virn {
namespace {

using test::slurp;
using test::write_program;

namespace fs = std::filesystem;

// The test binary doubles as the host program the interpreter starts: with
// VIRN_SHELL_TEST_HELPER set it does what the value says and exits before
// any test runs.
constexpr const char* kHelperVar = "VIRN_SHELL_TEST_HELPER";

// Being a namespace-scope constant, this is set before main runs. Returning false lets the tests
// go on; every other path ends the process. A mode that matches no branch prints nothing and exits
// with 0.
[[maybe_unused]] const bool kHelperRan = [] {
  const char* mode = std::getenv(kHelperVar);
  if (!mode) return false;
  std::string m = mode;
  if (m == "args") {
    // argv arrives as /proc/self/cmdline holds it.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> args;
    std::string cur;
    // Each argument in the file ends with a zero byte, so a word is complete when that byte is
    // met, and an empty argument still gives an empty entry. Printing starts at index 1 to leave
    // out the program's own name.
    for (char c : all) {
      if (c == '\0') {
        args.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    for (size_t i = 1; i < args.size(); ++i) std::printf("[%s]\n", args[i].c_str());
  } else if (m == "drive_c") {
    const char* c = std::getenv("VIRN_DRIVE_C");
    const char* signon = std::getenv("VIRN_SIGNON");
    std::printf("%s %s\n", c ? c : "(unset)", signon ? signon : "(unset)");
  } else if (m == "diskette_drives") {
    const char* a = std::getenv("VIRN_DRIVE_A");
    const char* b = std::getenv("VIRN_DRIVE_B");
    std::printf("%s %s\n", a ? a : "(unset)", b ? b : "(unset)");
  } else if (m == "cwd") {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) std::printf("%s\n", buf);
  } else if (m == "stdin") {
    char buf[64];
    // The result of read is printed, not the data: 0 means the input was at its end at once, and
    // -1 would mean that it couldn't be read.
    std::printf("%zd\n", read(0, buf, sizeof buf));
  } else if (m == "fds") {
    int open_fds = 0;
    // Counting starts at 3 because 0 to 2 are the standard streams. F_GETFD fails for a number
    // that isn't open, so the sum is the number of descriptors inherited beyond those three.
    for (int fd = 3; fd < 256; ++fd) open_fds += fcntl(fd, F_GETFD) >= 0 ? 1 : 0;
    std::printf("%d\n", open_fds);
  } else if (m == "sigint") {
    // The signal goes to the parent, that is, to the interpreter under test. The pause of 50 ms
    // keeps this child alive so that the signal arrives while the parent is still waiting for it.
    kill(getppid(), SIGINT);
    struct timespec pause {0, 50 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    std::printf("sent\n");
  } else if (m.rfind("exit", 0) == 0) {
    // The digits after "exit" are the status: "exit42" ends with 42. As _exit doesn't write out
    // stdio buffers, the flush has to come first, here as well as at the common end below.
    std::fflush(stdout);
    _exit(std::atoi(m.c_str() + 4));
  }
  std::fflush(stdout);
  _exit(0);
}();

// Resolving the link gives an absolute path, which the program registry requires; it refuses
// relative ones.
std::string self_path() { return fs::read_symlink("/proc/self/exe").string(); }

// Started children inherit the variable, so the mode holds for every program run while the object
// lives. The destructor removes the variable instead of restoring an earlier value, so two of
// these must not be nested.
class ScopedHelper {
 public:
  explicit ScopedHelper(const char* mode) { setenv(kHelperVar, mode, 1); }
  ~ScopedHelper() { unsetenv(kHelperVar); }
};

// Every file made through the DOS services carries this moment, which DIR shows as 12-23-26
// 10:30a.
const DateTime kNow{2026, 12, 23, 10, 30, 0, 0};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "virn-shell-XXXXXX").string();
    // mkdtemp writes the real folder name over the X characters in place, so root_ may only be
    // taken from tmpl afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "c");
    // A: is formatted as a 360K diskette so that its capacity is limited, which the full-diskette
    // test relies on. B: stays without one to produce the "Not ready" messages.
    ASSERT_TRUE(format_diskette((root_ / "a").string(), DisketteGeometry::dd_360k()));
    drives_.mount_fixed('C', (root_ / "c").string());
    drives_.mount_diskette('A', (root_ / "a").string());
    drives_.mount_diskette('B');  // no diskette in it
    ASSERT_TRUE(drives_.set_current('C'));
    hooks_.console = [this](std::string_view b) { out_.append(b); };
    hooks_.clear_screen = [this] { ++clears_; };
    hooks_.suspend_terminal = [this] { events_ += "suspend;"; };
    hooks_.resume_terminal = [this] { events_ += "resume;"; };
    hooks_.ask_yes_no = [this] { return answer_; };
    // The interpreter is built last, when drives and hooks are complete. A test that sets another
    // hook later builds it again.
    make_shell();
  }
  void TearDown() override { fs::remove_all(root_); }

  // The options are the DOS version's major and minor number and the path of the interactive
  // shell. Drives, current directories and registered programs live in other members, so they
  // survive when a test swaps the interpreter.
  void make_shell(DosCommandInterpreter::Options options = {}) {
    shell_ = std::make_unique<DosCommandInterpreter>(dos_, programs_, hooks_, options);
  }

  // Runs a line; the console output it produced.
  std::string run(const std::string& line, int* rc = nullptr) {
    out_.clear();
    int r = shell_->run(line);
    if (rc) *rc = r;
    return out_;
  }

  // A file written through the DOS services, so it carries the fixed stamp.
  void put(const std::string& dos_name, const std::string& bytes) {
    int h = -1;
    ASSERT_EQ(dos_.create(dos_name, 0, &h), 0) << dos_name;
    uint32_t n = 0;
    ASSERT_EQ(dos_.write(h, bytes.data(), static_cast<uint32_t>(bytes.size()), &n), 0);
    ASSERT_EQ(dos_.close(h), 0);
  }


  // Sets a host entry's modification time to the fixed clock (local time).
  static void stamp(const fs::path& p) {
    std::tm tm{};
    tm.tm_year = kNow.year - 1900;
    tm.tm_mon = kNow.month - 1;
    tm.tm_mday = kNow.day;
    tm.tm_hour = kNow.hour;
    tm.tm_min = kNow.minute;
    tm.tm_isdst = -1;
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = mktime(&tm);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, p.c_str(), times, 0);
  }

  fs::path root_;
  Drives drives_;
  MemoryPrinters printers_;
  // Declaration order matters here: dos_ is built from drives_ and printers_, and shell_ works
  // with dos_, so each must be declared after what it uses. Destruction runs the other way round.
  Dos dos_{drives_, &printers_, [] { return kNow; }};
  ProgramRegistry programs_;
  InterpreterHooks hooks_;
  std::unique_ptr<DosCommandInterpreter> shell_;
  std::string out_;
  std::string events_;
  int clears_ = 0;
  bool answer_ = false;
};

TEST_F(ShellTest, CopyCommands) {
  put("X.DAT", "record one\r\n");
  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end. The literal is split since "b" is a hex digit and would otherwise become part of the \x1a
  // escape. Both bytes have to survive COPY, which must not stop at the end-of-file mark.
  put("Y.DAT", std::string("\0\x1a" "binary", 8));
  put("SAVEREST.SYS", "REQUEST");
  struct Case {
    const char* line;
    const char* output;
    int rc;
    const char* made;  // host file (under root) that must now hold the source's bytes
    const char* from;  // source host file
  };
  // The cases run in order on the same drives. Source names are listed when a wildcard source is
  // used, and the count follows. The status is 0 when the copy succeeds and 1 for every failure
  // here, including those found before any file is opened.
  const Case cases[] = {
      // The system's own exit command: output discarded, names in any case.
      {"copy saverest.sys LOGBOOK.SYS>>NUL:", "", 0, "c/LOGBOOK.SYS", "c/SAVEREST.SYS"},
      {"COPY X.DAT A:", "        1 file(s) copied\r\n", 0, "a/X.DAT", "c/X.DAT"},
      {"copy\tx.dat a:\\z.dat /v", "        1 file(s) copied\r\n", 0, "a/Z.DAT", "c/X.DAT"},
      {"COPY Y.DAT *.BAK", "        1 file(s) copied\r\n", 0, "c/Y.BAK", "c/Y.DAT"},
      {"COPY *.DAT A:\\", "X.DAT\r\nY.DAT\r\n        2 file(s) copied\r\n", 0, "a/Y.DAT", "c/Y.DAT"},
      {"COPY X.DAT NUL", "        1 file(s) copied\r\n", 0, nullptr, nullptr},
      {"COPY NONE.DAT A:", "File not found - NONE.DAT\r\n        0 file(s) copied\r\n", 1, nullptr,
       nullptr},
      {"COPY X.DAT x.dat", "File cannot be copied onto itself\r\n        0 file(s) copied\r\n", 1,
       nullptr, nullptr},
      {"COPY X.DAT B:", "Not ready writing drive B\r\n        0 file(s) copied\r\n", 1, nullptr,
       nullptr},
      {"COPY X.DAT NODIR\\X.DAT", "Path not found\r\n        0 file(s) copied\r\n", 1, nullptr,
       nullptr},
      {"COPY", "Required parameter missing\r\n", 1, nullptr, nullptr},
      {"COPY X.DAT A: /Q", "Invalid switch - /Q\r\n", 1, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    int rc = -1;
    EXPECT_EQ(run(c.line, &rc), c.output);
    EXPECT_EQ(rc, c.rc);
    if (c.made) {
      EXPECT_EQ(slurp(root_ / c.made), slurp(root_ / c.from));
    }
  }
  // NUL was the target of both a copy and a redirection. As a device it takes the bytes without
  // leaving a file of that name on the host.
  EXPECT_FALSE(fs::exists(root_ / "c" / "NUL"));
}

TEST_F(ShellTest, CopyKeepsTheStampAndFeedsDevices) {
  put("X.DAT", "page\r\n\x0c");
  fs::path src = root_ / "c" / "X.DAT";
  // An old stamp, unlike the clock's: the copy must carry it, not "now".
  struct timespec old[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
  // This must follow put(), which gives the file the clock's time. With source and clock
  // differing, the comparison after the copy can tell a kept stamp from a new one.
  utimensat(AT_FDCWD, src.c_str(), old, 0);
  EXPECT_EQ(run("COPY X.DAT A:"), "        1 file(s) copied\r\n");
  EXPECT_EQ(fs::last_write_time(root_ / "a" / "X.DAT"), fs::last_write_time(src));

  // A printer name as the target is a device, not a file: the bytes arrive there unchanged, form
  // feed included.
  EXPECT_EQ(run("COPY X.DAT LPT2"), "        1 file(s) copied\r\n");
  EXPECT_EQ(printers_.output("LPT2"), "page\r\n\x0c");
}

TEST_F(ShellTest, CopyOntoAFullDisketteLeavesNoPartialFile) {
  put("BIG.DAT", std::string(400 * 1024, 'b'));  // more than a 360K diskette holds
  int rc = 0;
  // 400 KB is 409,600 bytes, against 362,496 free on an empty 360K diskette. The copy fails
  // part-way or before it starts; in either case the target name must not remain and the file
  // isn't counted.
  EXPECT_EQ(run("COPY BIG.DAT A:", &rc), "Insufficient disk space\r\n        0 file(s) copied\r\n");
  EXPECT_EQ(rc, 1);
  EXPECT_FALSE(fs::exists(root_ / "a" / "BIG.DAT"));
}

TEST_F(ShellTest, SeveralSourcesIntoOneFileAreJoined) {
  put("A.TXT", "one ");
  put("B.TXT", "two");
  // A target without wildcards receives all sources one after another, with nothing put between
  // them, and counts as one file. Its extension differs from the pattern, so the target can't
  // match as one of its own sources.
  EXPECT_EQ(run("COPY *.TXT ALL.OUT"), "A.TXT\r\nB.TXT\r\n        1 file(s) copied\r\n");
  EXPECT_EQ(slurp(root_ / "c" / "ALL.OUT"), "one two");
}

TEST_F(ShellTest, DirListing) {
  put("N123.PUR", std::string(1234, 'p'));
  put("AIRCRAFT.DAT", "0123456789");
  fs::create_directory(root_ / "c" / "DATA");
  stamp(root_ / "c" / "DATA");
  // A host name that doesn't fit DOS naming is neither listed nor counted. The total of 3
  // therefore consists of two files and the folder DATA, while the 1,244 bytes are 10 + 1,234 from
  // the two files.
  std::ofstream(root_ / "c" / "longfilename.txt") << "not a DOS name";
  std::string listing = run("DIR");
  const std::string head =
      " Volume in drive C has no label\r\n"
      " Directory of C:\\\r\n"
      "\r\n"
      "AIRCRAFT DAT            10 12-23-26  10:30a\r\n"
      "DATA         <DIR>         12-23-26  10:30a\r\n"
      "N123     PUR         1,234 12-23-26  10:30a\r\n"
      "        3 file(s)          1,244 bytes\r\n";
  // ASSERT_EQ is needed because the next line cuts the listing at head.size(), which would throw
  // if the listing were shorter than that.
  ASSERT_EQ(listing.substr(0, head.size()), head) << listing;
  std::string free_line = listing.substr(head.size());
  // Free space on C: depends on the host, so only the line's shape is checked: a number
  // right-aligned to 32 columns, then 13 characters for " bytes free" and the line end.
  EXPECT_EQ(free_line.size(), 32u + 13u) << free_line;
  EXPECT_EQ(free_line.substr(free_line.size() - 13), " bytes free\r\n");

  EXPECT_EQ(run("DIR *.PUR /B"), "N123.PUR\r\n");
  // A switch may follow the command without a blank, and a name given without an extension matches
  // files of any extension.
  EXPECT_EQ(run("dir/b aircraft"), "AIRCRAFT.DAT\r\n");
  std::string none = run("DIR *.XYZ");
  EXPECT_NE(none.find(" Directory of C:\\\r\n\r\nFile not found\r\n"), std::string::npos) << none;
  EXPECT_NE(run("DIR DATA").find(" Directory of C:\\DATA\r\n"), std::string::npos);
  EXPECT_EQ(run("DIR B:"), "Not ready reading drive B\r\n");
  EXPECT_EQ(run("DIR /X"), "Invalid switch - /X\r\n");
}

TEST_F(ShellTest, TypeStopsAtTheEndOfFileMark) {
  put("NOTE.TXT", "LINE1\r\nLINE2\r\n\x1aGARBAGE");
  struct Case {
    const char* line;
    const char* output;
  };
  // TYPE shows text up to the 0x1A byte and drops the rest, unlike COPY, which takes the whole
  // file. It accepts a single name, so a wildcard is refused even though NOTE.TXT would match.
  const Case cases[] = {
      {"TYPE NOTE.TXT", "LINE1\r\nLINE2\r\n"},
      {"type note.txt", "LINE1\r\nLINE2\r\n"},
      {"TYPE NONE.TXT", "File not found - NONE.TXT\r\n"},
      {"TYPE *.TXT", "Invalid filename or file not found\r\n"},
      {"TYPE", "Required parameter missing\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.line), c.output) << c.line;
}

TEST_F(ShellTest, DeleteWithWildcards) {
  for (const char* n : {"A.BAK", "B.BAK", "A.DAT"}) put(n, "x");
  // Success prints nothing, so the host folder has to be looked at to see what was removed.
  EXPECT_EQ(run("DEL *.BAK"), "");
  EXPECT_FALSE(fs::exists(root_ / "c" / "A.BAK"));
  EXPECT_FALSE(fs::exists(root_ / "c" / "B.BAK"));
  EXPECT_TRUE(fs::exists(root_ / "c" / "A.DAT"));
  EXPECT_EQ(run("ERASE *.BAK"), "File not found\r\n");

  // A file this program holds open cannot go.
  int h = -1;
  ASSERT_EQ(dos_.open("A.DAT", open_mode::kRead, &h), 0);
  EXPECT_EQ(run("DEL A.DAT"), "Access denied - A.DAT\r\n");
  dos_.close(h);

  // The whole folder is asked for first.
  answer_ = false;
  // The answer given by the hook is echoed as N or Y after the question. With N the command ends
  // without deleting. "DEL ." further down asks the same question, since a directory stands for
  // everything in it.
  EXPECT_EQ(run("DEL *.*"), "All files in directory will be deleted!\r\nAre you sure (Y/N)?N\r\n");
  EXPECT_TRUE(fs::exists(root_ / "c" / "A.DAT"));
  answer_ = true;
  EXPECT_EQ(run("DEL ."), "All files in directory will be deleted!\r\nAre you sure (Y/N)?Y\r\n");
  EXPECT_FALSE(fs::exists(root_ / "c" / "A.DAT"));
}

TEST_F(ShellTest, Rename) {
  put("A.DAT", "a");
  put("B.DAT", "b");
  put("C.TXT", "c");
  struct Case {
    const char* line;
    const char* output;
  };
  // Order matters: the fourth case needs the D.TXT made by the first. A target may not name a
  // drive, because renaming can't move a file. In the last case each file keeps its stem, so A.DAT
  // becomes A.OLD and B.DAT becomes B.OLD.
  const Case cases[] = {
      {"REN C.TXT D.TXT", ""},
      {"ren a.dat b.dat", "Duplicate file name or file not found\r\n"},
      {"REN NONE.DAT E.DAT", "Duplicate file name or file not found\r\n"},
      {"REN D.TXT A:\\D.TXT", "Invalid parameter\r\n"},
      {"RENAME *.DAT *.OLD", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.line), c.output) << c.line;
  for (const char* n : {"A.OLD", "B.OLD", "D.TXT"}) EXPECT_TRUE(fs::exists(root_ / "c" / n)) << n;
  EXPECT_FALSE(fs::exists(root_ / "c" / "C.TXT"));
}

TEST_F(ShellTest, FoldersAndCurrentDirectory) {
  struct Case {
    const char* line;
    const char* output;
  };
  // The cases form one walk through the tree, each starting where the one before stopped. CD
  // accepts ".." or a backslash with no blank in between. RD refuses SUB until INNER is gone. "CD
  // A:" only shows that drive's directory; it doesn't change to it.
  const Case cases[] = {
      {"MD SUB", ""},
      {"MD SUB", "Unable to create directory\r\n"},
      {"CD SUB", ""},
      {"CD", "C:\\SUB\r\n"},
      {"MD INNER", ""},
      {"CD..", ""},
      {"CD", "C:\\\r\n"},
      {"CD NOPE", "Invalid directory\r\n"},
      {"CD\\SUB\\INNER", ""},
      {"CD", "C:\\SUB\\INNER\r\n"},
      {"CHDIR \\", ""},
      {"RD SUB", "Invalid path, not directory,\r\nor directory not empty\r\n"},
      {"RMDIR SUB\\INNER", ""},
      {"RD SUB", ""},
      {"RD SUB", "Invalid path, not directory,\r\nor directory not empty\r\n"},
      {"CD A:", "A:\\\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.line), c.output) << c.line;
  EXPECT_FALSE(fs::exists(root_ / "c" / "SUB"));
}

TEST_F(ShellTest, DriveChangeVersionAndScreen) {
  struct Case {
    const char* line;
    const char* output;
    char drive_after;
  };
  const Case cases[] = {
      {"A:", "", 'A'},
      {"c:", "", 'C'},
      {"Q:", "Invalid drive specification\r\n", 'C'},
      {"B:", "Not ready reading drive B\r\n", 'C'},
      {"VER", "\r\nDOS Version 6.22\r\n\r\n", 'C'},
      {"ECHO Hello", "Hello\r\n", 'C'},
      {"ECHO.", "\r\n", 'C'},
      {"   ", "", 'C'},
      {"REM anything (here)", "", 'C'},
  };
  // The drive is checked after every line, so a failed change must leave the current drive as it
  // was: Q: doesn't exist and B: has no diskette, and both keep C:.
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.line), c.output) << c.line;
    EXPECT_EQ(dos_.current_drive(), c.drive_after) << c.line;
  }
  make_shell({3, 30, ""});
  EXPECT_EQ(run("ver"), "\r\nDOS Version 3.30\r\n\r\n");
  EXPECT_EQ(run("CLS"), "");
  EXPECT_EQ(clears_, 1);
  // With its output redirected, CLS has no screen to act on, so the hook isn't called again and
  // the count stays at 1.
  EXPECT_EQ(run("CLS >NUL"), "");
  EXPECT_EQ(clears_, 1);
}

TEST_F(ShellTest, RefusedCommandsAndNames) {
  put("X.DAT", "x");
  struct Case {
    const char* line;
    const char* output;
  };
  // Characters that mean something to a host shell are just invalid in DOS names here, and no line
  // is ever handed to such a shell. A slash starts a switch that runs to the next slash, in upper
  // case, hence "/ETC" for /etc/passwd.
  const Case cases[] = {
      {"FOO", "Bad command or file name\r\n"},
      {"FOO.EXE /X", "Bad command or file name\r\n"},
      {"/bin/sh -c id", "Bad command or file name\r\n"},
      {"sh;id", "Bad command or file name\r\n"},
      {"$(id)", "Bad command or file name\r\n"},
      {"COPY X.DAT $(id).DAT", "Invalid filename or file not found\r\n"},
      {"COPY X.DAT `id`", "Invalid filename or file not found\r\n"},
      {"TYPE X.DAT;id", "Invalid filename or file not found\r\n"},
      {"DEL X.DAT&id", "Invalid filename or file not found\r\n"},
      {"TYPE X\x1b.DAT", "Invalid filename or file not found\r\n"},
      {"DIR | MORE", "Pipes and input redirection are not supported\r\n"},
      {"TYPE < X.DAT", "Pipes and input redirection are not supported\r\n"},
      {"DIR >", "Syntax error\r\n"},
      {"DIR > $(id)", "File creation error\r\n"},
      {"TYPE /etc/passwd", "Invalid switch - /ETC\r\n"},
      // ".." stops at the drive's root: this is C:\ETC\PASSWD, which is not there.
      {"TYPE ..\\..\\..\\etc\\passwd", "Path not found\r\n"},
  };
  for (const Case& c : cases) {
    int rc = 0;
    EXPECT_EQ(run(c.line, &rc), c.output) << c.line;
    EXPECT_NE(rc, 0) << c.line;
  }
  EXPECT_TRUE(fs::exists(root_ / "c" / "X.DAT"));
  // X.DAT must be the only entry left. That covers the redirections too: neither the one without a
  // name nor the one with an invalid name may leave a file.
  int entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(root_ / "c")) ++entries;
  EXPECT_EQ(entries, 1);  // nothing was created by any of them
}

TEST_F(ShellTest, RedirectionToAFile) {
  put("X.DAT", "x");
  // The lower-case name and the later upper-case one reach the same host file, OUT.TXT. The first
  // redirection creates it and ">>" adds to its end. The text "more" ends right at the ">>", so no
  // blank is written after it.
  EXPECT_EQ(run("VER > out.txt"), "");
  EXPECT_EQ(run("ECHO more>>OUT.TXT"), "");
  EXPECT_EQ(slurp(root_ / "c" / "OUT.TXT"), "\r\nDOS Version 6.22\r\n\r\nmore\r\n");
}

TEST_F(ShellTest, RegisteredProgramsRunFromAnArgumentVector) {
  ASSERT_TRUE(programs_.add("PKARC", self_path()));
  ASSERT_TRUE(programs_.add("FORMAT", self_path(), /*uses_terminal=*/true));
  {
    // The helper ends its lines with a bare newline, and the console receives them with a carriage
    // return added. That is why the expected texts end in "\r\n".
    ScopedHelper helper("args");
    // Words reach the program as they were typed: no globbing, no splitting
    // beyond blanks, and nothing is read by a shell.
    EXPECT_EQ(run("pkarc a X.CMX *.DAT"), "[a]\r\n[X.CMX]\r\n[*.DAT]\r\n");
    EXPECT_EQ(run("PKARC a X.CMX X.DAT>>NUL:"), "");
    // There is no DOS folder on C: here, so the word falls back to the registered FORMAT. Only
    // this program was registered as using the terminal, which is why the two PKARC runs before it
    // left no events.
    EXPECT_EQ(run("C:\\DOS\\FORMAT.COM A:/N:9 >NUL"), "");
    EXPECT_EQ(events_, "suspend;resume;");
    EXPECT_EQ(run("PKARC a $(id)"), "Invalid parameter - $(id)\r\n");
    EXPECT_EQ(run("PKARC a ..\\X"), "Invalid parameter - ..\\X\r\n");
    // Arguments are checked before anything starts: forbidden characters, a ".." path and a
    // leading dash are each refused by naming the word. DOS switches with a slash go through.
    EXPECT_EQ(run("PKARC -rf X"), "Invalid parameter - -rf\r\n");
  }
  {
    ScopedHelper helper("cwd");
    run("MD WORK");
    run("CD WORK");
    // The child starts in the host folder that stands for the current DOS directory, so a program
    // given a bare file name finds the same file as DOS does.
    EXPECT_EQ(run("PKARC"), (root_ / "c" / "WORK").string() + "\r\n");
    EXPECT_EQ(shell_->host_working_folder(), (root_ / "c" / "WORK").string());
  }
  {
    ScopedHelper helper("stdin");  // a program without the terminal reads nothing
    EXPECT_EQ(run("PKARC"), "0\r\n");
  }
  {
    // None of this program's descriptors reach the child.
    int fd = ::open(self_path().c_str(), O_RDONLY);  // no close-on-exec on purpose
    // The descriptor just opened is 3 or higher and lies within the range the helper counts. Had
    // it been inherited, the printed number would be at least 1.
    ScopedHelper helper("fds");
    EXPECT_EQ(run("PKARC"), "0\r\n");
    ::close(fd);
  }
  {
    ScopedHelper helper("exit3");
    int rc = 0;
    run("PKARC", &rc);
    EXPECT_EQ(rc, 3);
  }
}

// A program word with a folder is that file on the DOS drives; only when no
// such file is there does the registered program of that name run.
TEST_F(ShellTest, ProgramWordWithAFolderStartsThatFile) {
  ASSERT_TRUE(programs_.add("FORMAT", self_path()));
  const fs::path dos = root_ / "c" / "DOS";
  // This file prints "exe" before its argument and the registered program prints the brackets
  // alone, so the output of each case tells which of the two was started.
  write_program(dos / "FORMAT.EXE", "echo \"exe [$1]\"");
  ScopedHelper helper("args");  // what the registered FORMAT would do
  struct Case {
    const char* line;
    const char* console;
  };
  const Case cases[] = {
      {"C:\\DOS\\format A:/N:9", "exe [A:/N:9]\r\n"},
      {"\\dos\\FORMAT.EXE A:", "exe [A:]\r\n"},
      {"DOS\\FORMAT A:/4", "exe [A:/4]\r\n"},
      {"C:\\DOS\\FORMAT.COM A:", "[A:]\r\n"},  // no such file: the registered one
      {"C:\\UTIL\\FORMAT A:", "[A:]\r\n"},     // no such folder either
      {"B:\\DOS\\FORMAT A:", "[A:]\r\n"},      // a drive that is not ready
      {"FORMAT A:", "[A:]\r\n"},               // no folder: the registry alone
      {"C:\\DOS\\FORMAT $(id)", "Invalid parameter - $(id)\r\n"},
      {"C:\\DOS\\FORMAT.BAT A:", "[A:]\r\n"},  // not a program file type: never looked for
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.line), c.console) << c.line;

  // Without an extension ".COM" comes first, as DOS looks.
  write_program(dos / "FORMAT.COM", "echo com");
  // Both files exist now. The bare name picks FORMAT.COM, while a written extension is followed
  // exactly and still reaches FORMAT.EXE.
  EXPECT_EQ(run("C:\\DOS\\FORMAT A:"), "com\r\n");
  EXPECT_EQ(run("C:\\DOS\\FORMAT.EXE A:"), "exe [A:]\r\n");
}

TEST_F(ShellTest, UntrustedProgramFilesAreNotStarted) {
  ASSERT_TRUE(programs_.add("FORMAT", self_path()));
  const fs::path dos = root_ / "c" / "DOS";
  const fs::path format = dos / "FORMAT.EXE";
  const std::string refused = "Cannot start Z:\\DOS\\FORMAT: not a trusted program file\r\n";
  // Z: is the same host folder as C: under another letter. FORMAT is registered too, yet a program
  // file that exists but is refused must not fall back to the registered one; that happens only
  // when no such file is found.
  drives_.mount_fixed('Z', (root_ / "c").string());
  ScopedHelper helper("args");
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"group-writable", [&] { write_program(format, "echo ran", fs::perms(0775)); }},
      {"writable by others", [&] { write_program(format, "echo ran", fs::perms(0757)); }},
      {"not executable", [&] { write_program(format, "echo ran", fs::perms(0644)); }},
      {"a link", [&] {
         // The link's target and the folder are both given acceptable permissions, so the link
         // itself is the single reason for the refusal.
         write_program(root_ / "real" / "format", "echo ran");
         fs::create_directories(dos);
         fs::permissions(dos, fs::perms(0755));
         fs::create_symlink(root_ / "real" / "format", format);
       }},
      {"in a group-writable folder", [&] {
         write_program(format, "echo ran");
         fs::permissions(dos, fs::perms(0775));
       }},
  };
  for (const auto& [what, make] : cases) {
    // The folder is made afresh for each case. Otherwise permissions or a link left by one case
    // could cause the refusal in the next, and the test would pass for the wrong reason.
    fs::remove_all(dos);
    make();
    int rc = 0;
    EXPECT_EQ(run("z:\\dos\\format A:", &rc), refused) << what;
    EXPECT_NE(rc, 0) << what;
  }
  if (geteuid() == 0) {  // only root can give a file away
    fs::remove_all(dos);
    write_program(format, "echo ran");
    ASSERT_EQ(chown(format.c_str(), 65534, 65534), 0);
    EXPECT_EQ(run("Z:\\DOS\\FORMAT A:"), refused) << "owned by another user";
  }
  // The same file with ordinary permissions and owner does start. This shows that the refusals
  // above come from the conditions set up there and not from the drive letter or the command line.
  fs::remove_all(dos);
  write_program(format, "echo ran");
  EXPECT_EQ(run("Z:\\DOS\\FORMAT A:"), "ran\r\n");
}

TEST_F(ShellTest, InterruptStopsTheChildNotTheProgram) {
  ASSERT_TRUE(programs_.add("PKXARC", self_path()));
  // The handler is noted so that it can be compared afterwards: the interpreter has to withstand
  // SIGINT while the child runs, then put the previous handling back. Under the default action the
  // signal would end this test process.
  struct sigaction before {};
  sigaction(SIGINT, nullptr, &before);
  ScopedHelper helper("sigint");
  EXPECT_EQ(run("PKXARC /r tempfile.arc"), "sent\r\n");  // we are still here
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(ShellTest, InteractiveShellGetsTheTerminal) {
  make_shell({6, 22, self_path()});
  ScopedHelper helper("exit7");
  EXPECT_EQ(shell_->run_interactive_shell(), 7);
  EXPECT_EQ(events_, "suspend;resume;");
  events_.clear();
  // COMMAND leads to the same interactive shell, with the terminal again given up before it and
  // taken back after it.
  EXPECT_EQ(run("command"), "");
  EXPECT_EQ(events_, "suspend;resume;");

  // When the shell can't be started, the terminal has still been suspended and must be resumed, or
  // the screen would stay handed over. out_ was emptied by the run() just before, so it holds only
  // the message of this failed start.
  make_shell({6, 22, "/nonexistent/shell"});
  events_.clear();
  EXPECT_NE(shell_->run_interactive_shell(), 0);
  EXPECT_EQ(events_, "suspend;resume;");
  EXPECT_EQ(out_, "Bad command or file name\r\n");
}

TEST_F(ShellTest, ExecInPlace) {
  ASSERT_TRUE(programs_.add("LOGBOOK", self_path()));
  // Adding a path where nothing exists succeeds, which gives the test a program that is found by
  // name but fails at the moment of starting.
  ASSERT_TRUE(programs_.add("GONE", "/nonexistent/logbook"));
  // Success replaces the process: try it in a child.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv(kHelperVar, "exit42", 1);
    // On success this call doesn't return, so status 99 would reveal that it did. The variable is
    // set in the child only and leaves the parent's environment as it was.
    shell_->exec_in_place({"LOGBOOK.EXE"});
    _exit(99);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42);

  // The screen is kept before the terminal is handed over; a start that
  // fails comes back here.
  hooks_.before_exec = [this] { events_ += "dump;"; };
  make_shell();
  // The order of events is the point: the screen is saved while the terminal is still ours, then
  // the terminal is suspended, and after the failed start it is resumed.
  EXPECT_NE(shell_->exec_in_place({"GONE"}), 0);
  EXPECT_EQ(events_, "dump;suspend;resume;");
  out_.clear();
  events_.clear();

  // Started while standing on A:, the program still finds drive C: where
  // this one has it, not in the diskette folder it starts in.
  ASSERT_EQ(dos_.set_drive('A'), 0);
  const fs::path seen = root_ / "seen.txt";
  pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Any inherited value is removed, so the drive C: seen by the new program can only come from
    // the interpreter.
    unsetenv("VIRN_DRIVE_C");
    setenv("VIRN_SIGNON", "home/signon", 1);  // relative to the start folder
    setenv(kHelperVar, "drive_c", 1);
    // stdout is turned to a file before the program is replaced. The open descriptor passes on to
    // the new program, whose output is then readable by the parent.
    FILE* f = std::freopen(seen.c_str(), "w", stdout);
    if (!f) _exit(98);
    shell_->exec_in_place({"LOGBOOK"});
    _exit(99);
  }
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The new program starts in the diskette's folder, where "home/signon" would point somewhere
  // else. The expected value is therefore the same path made absolute from the folder this process
  // stands in.
  EXPECT_EQ(slurp(seen), (root_ / "c").string() + " " + fs::current_path().string() + "/home/signon\n");
  ASSERT_EQ(dos_.set_drive('C'), 0);
  EXPECT_NE(shell_->exec_in_place({"GONE"}), 0);
  EXPECT_EQ(out_, "Bad command or file name\r\n");
  out_.clear();
  events_.clear();
  EXPECT_NE(shell_->exec_in_place({"NOPROG.EXE"}), 0);
  EXPECT_NE(shell_->exec_in_place({"LOGBOOK", "$(id)"}), 0);
  EXPECT_EQ(events_, "");  // refused before the terminal was touched
}

// A shelf drive is left to the program in place: handing it the diskette
// folder of the moment would pin that diskette for the rest of its run.
TEST_F(ShellTest, ExecInPlaceLeavesShelfDrivesToTheShelf) {
  ASSERT_TRUE(programs_.add("LOGBOOK", self_path()));
  auto shelf = std::make_shared<const Shelf>((root_ / "shelf").string());
  std::string why;
  // The callback changes the state in place and returns true to have the change kept. It puts the
  // new diskette into slot B in the same step, so the shelf is never seen with one but not the
  // other.
  ASSERT_TRUE(shelf->update(
      [](ShelfState& state, std::string*) {
        state.diskettes.push_back({"BACKUP1", "1.44M", false});
        state.slot_b = "BACKUP1";
        return true;
      },
      &why))
      << why;
  drives_.use_shelf(shelf);
  ASSERT_TRUE(drives_.is_shelf_drive('B'));
  // B: must really hold a diskette with a folder here. If the slot were empty, "(unset)" at the
  // end would prove nothing.
  ASSERT_FALSE(drives_.folder('B').empty());

  const fs::path seen = root_ / "seen.txt";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    unsetenv("VIRN_DRIVE_A");
    unsetenv("VIRN_DRIVE_B");
    setenv(kHelperVar, "diskette_drives", 1);
    if (!std::freopen(seen.c_str(), "w", stdout)) _exit(98);
    shell_->exec_in_place({"LOGBOOK"});
    _exit(99);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // A: is mounted on a plain folder, so its path is passed on to the program. B: is left unset
  // because the shelf decides what it holds at each access.
  EXPECT_EQ(slurp(seen), (root_ / "a").string() + " (unset)\n");
}

TEST(ProgramRegistry, NamesAndLookups) {
  ProgramRegistry r;
  EXPECT_TRUE(r.add("FORMAT", "/usr/lib/virn/format"));
  EXPECT_TRUE(r.add("PKARC", "/usr/lib/virn/pkarc"));
  EXPECT_FALSE(r.add("TOOLONGNAME", "/x"));   // not a DOS stem
  EXPECT_FALSE(r.add("A.EXE", "/x"));
  EXPECT_FALSE(r.add("LPT1", "/x"));          // a device
  EXPECT_FALSE(r.add("REL", "relative/path"));
  // A lookup ignores letter case, any folder in front and the extensions .COM and .EXE. Another
  // extension such as .TXT finds nothing, even though FORMAT is registered.
  const std::pair<const char*, const char*> cases[] = {
      {"FORMAT", "/usr/lib/virn/format"}, {"format.com", "/usr/lib/virn/format"},
      {"C:\\DOS\\FORMAT.EXE", "/usr/lib/virn/format"}, {"pkarc", "/usr/lib/virn/pkarc"},
      {"FORMAT.TXT", nullptr}, {"PKXARC", nullptr}, {"", nullptr},
  };
  ProgramRegistry lower;
  EXPECT_TRUE(lower.add("pkxarc", "/y"));
  ASSERT_NE(lower.find("PKXARC.COM"), nullptr);
  EXPECT_EQ(lower.find("PKXARC.COM")->host_path, "/y");
  for (const auto& [name, want] : cases) {
    const ProgramRegistry::Program* p = r.find(name);
    if (want) {
      ASSERT_NE(p, nullptr) << name;
      EXPECT_EQ(p->host_path, want) << name;
    } else {
      EXPECT_EQ(p, nullptr) << name;
    }
  }
}

TEST(ProgramRegistry, AddFolderTakesExecutablesWithDosNames) {
  std::string tmpl = (fs::temp_directory_path() / "virn-reg-XXXXXX").string();
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  fs::path dir = tmpl;
  // Permissions are set explicitly after the file is written, because those it gets at creation
  // depend on the process's umask.
  auto make = [&](const char* name, fs::perms perms) {
    std::ofstream(dir / name) << "x";
    fs::permissions(dir / name, perms);
  };
  make("saverest", fs::perms::owner_all);
  make("logmend", fs::perms::owner_read);        // not executable
  make("term_probe", fs::perms::owner_all);      // not an 8.3 name
  make("tool.sh", fs::perms::owner_all);         // has an extension
  fs::create_directory(dir / "makmod");          // a folder
  // Files someone else could have put there or changed are not trusted.
  make("grpw", fs::perms::owner_all | fs::perms::group_write);
  make("othw", fs::perms::owner_all | fs::perms::others_write);
  fs::create_symlink(dir / "saverest", dir / "linked");
  if (geteuid() == 0) {
    make("given", fs::perms::owner_all);
    ASSERT_EQ(chown((dir / "given").c_str(), 65534, 65534), 0);
  }
  ProgramRegistry r;
  // Only saverest meets every condition: a regular executable file with a DOS stem, no extension,
  // the right owner and no write permission for others. Each other entry fails on one of these.
  EXPECT_EQ(r.add_folder(dir.string()), 1);
  ASSERT_NE(r.find("SAVEREST.EXE"), nullptr);
  EXPECT_EQ(r.find("SAVEREST")->host_path, (dir / "saverest").string());
  EXPECT_EQ(r.programs().size(), 1u);

  // Nor is anything in a folder others may change.
  fs::permissions(dir, fs::perms(0775));
  ProgramRegistry open_folder;
  EXPECT_EQ(open_folder.add_folder(dir.string()), 0);
  fs::permissions(dir, fs::perms(01777));  // unless it is sticky
  EXPECT_EQ(open_folder.add_folder(dir.string()), 1);
  fs::remove_all(dir);
}

TEST(CommandTail, WordsJoinedAndUpperCased) {
  // Words are joined by one blank and turned to upper case, punctuation is kept, and no words give
  // an empty string.
  EXPECT_EQ(command_tail({"backup", "Pack"}), "BACKUP PACK");
  EXPECT_EQ(command_tail({}), "");
  EXPECT_EQ(command_tail({"/dev=:"}), "/DEV=:");
}

TEST(InteractiveShellPath, FromShellVariable) {
  // Only an absolute path is taken over. A missing, empty or relative value gives /bin/sh, so the
  // result can always be started without a search.
  EXPECT_EQ(interactive_shell_path("/bin/bash"), "/bin/bash");
  EXPECT_EQ(interactive_shell_path(nullptr), "/bin/sh");
  EXPECT_EQ(interactive_shell_path(""), "/bin/sh");
  EXPECT_EQ(interactive_shell_path("bash"), "/bin/sh");
}

TEST(RecordingInterpreter, RecordsLinesAndGivesScriptedResults) {
  RecordingInterpreter rec;
  std::string console;
  rec.console = [&](std::string_view b) { console.append(b); };
  std::vector<std::string> seen;
  rec.on_run = [&](const std::string& line) { seen.push_back(line); };
  // Scripted results are used up in the order given, one for each run. The third run finds none
  // left and gets default_result, hence 0, 1 and then 5. A result's text goes to the console hook.
  rec.script({0, "        1 file(s) copied\r\n"});
  rec.script({1, ""});
  rec.default_result = {5, ""};
  EXPECT_EQ(rec.run("copy saverest.sys LOGBOOK.SYS>>NUL:"), 0);
  EXPECT_EQ(rec.run("pkarc a N123.cmx N123.PUR>>NUL:"), 1);
  EXPECT_EQ(rec.run("C:\\DOS\\format A:/N:9"), 5);
  EXPECT_EQ(rec.commands, (std::vector<std::string>{"copy saverest.sys LOGBOOK.SYS>>NUL:",
                                                    "pkarc a N123.cmx N123.PUR>>NUL:",
                                                    "C:\\DOS\\format A:/N:9"}));
  EXPECT_EQ(seen, rec.commands);
  EXPECT_EQ(console, "        1 file(s) copied\r\n");
  rec.shell_status = 4;
  EXPECT_EQ(rec.run_interactive_shell(), 4);
  EXPECT_EQ(rec.shells, 1);
  // The recording version comes back from exec_in_place with 1, as a failed start would, and notes
  // the words. Callers can thus be tested without the process being replaced.
  EXPECT_EQ(rec.exec_in_place({"LOGBOOK.EXE"}), 1);
  EXPECT_EQ(rec.execs, (std::vector<std::vector<std::string>>{{"LOGBOOK.EXE"}}));
}

}  // namespace
}  // namespace virn
