// The machine built from the settings: key script, drives and the screen dump.
#include "virn/platform/machine.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "virn/platform/exit.h"
#include "temp_dir.h"

namespace virn {
namespace {

using test::slurp;
using test::write_program;

namespace fs = std::filesystem;

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "virn-machine-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    fs::create_directories(root_ / "c");
    fs::create_directories(root_ / "home");
  }
  void TearDown() override { fs::remove_all(root_); }

  PlatformSettings settings(std::map<std::string, std::string> env,
                            const std::string& program_folder = {}) {
    env["HOME"] = (root_ / "home").string();
    env["VIRN_DRIVE_C"] = (root_ / "c").string();
    HostFacts host;
    host.start_directory = root_.string();
    host.program_folder = program_folder;
    return PlatformSettings::read(env_from_map(env), host);
  }


  fs::path root_;
};

TEST_F(MachineTest, ScriptedKeysThenStatusThreeOnTheRootOfC) {
  std::ofstream(root_ / "keys.txt") << "\"a\" ENTER # done\n";
  Machine m(settings({{"VIRN_KEYS", "keys.txt"}}));
  EXPECT_EQ(m.dos().current_drive(), 'C');
  std::string dir;
  ASSERT_EQ(m.dos().getcwd(0, &dir), 0);
  EXPECT_EQ(dir, "\\");
  EXPECT_EQ(m.keys().wait_key(), 0x1E61);
  EXPECT_EQ(m.keys().wait_key(), 0x1C0D);
  try {
    m.keys().wait_key();
    ADD_FAILURE() << "a used-up script gave a key";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status(), exit_status::kScriptUsedUp);
  }
}

TEST_F(MachineTest, ScreenDumpIsTextThenAttributes) {
  const fs::path dump = root_ / "screen.txt";
  Machine m(settings({{"VIRN_SCREEN_DUMP", dump.string()}}));
  m.display().set_cell(1, 1, 0xC9, 0x1E);  // double-line corner
  m.display().set_cell(25, 80, 'Z', 0x70);
  ASSERT_TRUE(m.write_screen_dump());

  std::istringstream in(slurp(dump));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], "\xE2\x95\x94" + std::string(79, ' '));
  EXPECT_EQ(lines[24], std::string(79, ' ') + "Z");
  EXPECT_EQ(lines[25], "--");
  EXPECT_EQ(lines[26].size(), 160u);
  EXPECT_EQ(lines[26].substr(0, 4), "1E07");
  EXPECT_EQ(lines[50].substr(156), "0770");
}

TEST_F(MachineTest, ScreenDumpThatCannotBeWrittenSaysSo) {
  Machine m(settings({{"VIRN_SCREEN_DUMP", (root_ / "missing" / "screen.txt").string()}}));
  EXPECT_FALSE(m.write_screen_dump());
  Machine none(settings({}));
  EXPECT_TRUE(none.write_screen_dump());  // no dump asked for
}

// The platform's FORMAT and DISK come from beside the running program and
// win over files of those names in the programs folder; only trusted files
// are taken from either.
TEST_F(MachineTest, ProgramsAreRegisteredAtStartUp) {
  const fs::path bin = root_ / "bin", progs = root_ / "progs";
  write_program(bin / "virn-format", "echo format");
  write_program(bin / "virn-disk", "echo disk", fs::perms(0775));  // group-writable
  write_program(progs / "saverest", "echo saverest");
  write_program(progs / "format", "echo other format");
  write_program(progs / "logmend", "echo logmend", fs::perms(0644));
  Machine m(settings({{"VIRN_PROGRAMS", progs.string()}}, bin.string()));
  const ProgramRegistry& r = m.programs();
  ASSERT_NE(r.find("FORMAT"), nullptr);
  EXPECT_EQ(r.find("FORMAT")->host_path, (bin / "virn-format").string());
  EXPECT_EQ(r.find("DISK"), nullptr);
  ASSERT_NE(r.find("SAVEREST"), nullptr);
  EXPECT_EQ(r.find("SAVEREST")->host_path, (progs / "saverest").string());
  EXPECT_EQ(r.find("LOGMEND"), nullptr);
  EXPECT_EQ(r.programs().size(), 2u);

  // By default the programs folder is the running program's own.
  Machine beside(settings({}, progs.string()));
  EXPECT_NE(beside.programs().find("SAVEREST"), nullptr);
  EXPECT_EQ(beside.programs().find("FORMAT")->host_path, (progs / "format").string());
}

// As built: FORMAT and DISK are the platform's tools beside the program, and
// Z:\DOS\FORMAT, where the DOS PATH points, is a trusted copy of the first.
TEST_F(MachineTest, TheBuildsFormatIsOnDriveZ) {
  const std::string bin = VIRN_BIN_DIR;
  Machine m(settings({}, bin));
  ASSERT_NE(m.programs().find("FORMAT"), nullptr);
  EXPECT_EQ(m.programs().find("FORMAT")->host_path, bin + "/virn-format");
  ASSERT_NE(m.programs().find("DISK"), nullptr);
  EXPECT_EQ(m.programs().find("DISK")->host_path, bin + "/virn-disk");
  EXPECT_EQ(m.settings().dos_path, "Z:\\DOS");
  EXPECT_TRUE(is_trusted_program_file(bin + "/dos-drive/DOS/FORMAT.EXE"));
  // Without a drive it only says how it is used: its words come back as
  // console output.
  EXPECT_EQ(m.shell().run("Z:\\DOS\\FORMAT"), 2);
  EXPECT_NE(m.display().text().find("usage: virn-format"), std::string::npos) << m.display().text();
}

// The program started in place reads the screen this one left, the line
// that announced it included.
TEST_F(MachineTest, ProgramInPlaceFindsTheLastScreenDumped) {
  const fs::path dump = root_ / "screen.txt";
  write_program(root_ / "progs" / "logbook", "cp \"$VIRN_SCREEN_DUMP\" \"$VIRN_SCREEN_DUMP.seen\"");
  Machine m(settings({{"VIRN_SCREEN_DUMP", dump.string()},
                      {"VIRN_PROGRAMS", (root_ / "progs").string()}}));
  const std::string line = "RETURNING TO LOGBOOK.EXE";
  for (size_t i = 0; i < line.size(); ++i) {
    m.display().set_cell(25, int(80 - line.size() + i + 1), uint8_t(line[i]), 0x0F);
  }
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("VIRN_SCREEN_DUMP", dump.c_str(), 1);  // the settings above came from a map
    m.shell().exec_in_place({"LOGBOOK.EXE"});
    _exit(99);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::istringstream in(slurp(dump.string() + ".seen"));
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_GE(lines.size(), 25u);
  EXPECT_EQ(lines[24], std::string(80 - line.size(), ' ') + line);

  // A program that cannot start leaves this one running.
  ASSERT_TRUE(m.programs().add("GONE", (root_ / "gone").string()));
  EXPECT_NE(m.shell().exec_in_place({"GONE"}), 0);
}

}  // namespace
}  // namespace virn
