// The machine built from the settings: key script, drives and the screen dump.
#include "virn/platform/machine.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "virn/platform/exit.h"
#include "temp_dir.h"

namespace virn {
namespace {

using test::slurp;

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

  PlatformSettings settings(std::map<std::string, std::string> env) {
    env["HOME"] = (root_ / "home").string();
    env["VIRN_DRIVE_C"] = (root_ / "c").string();
    HostFacts host;
    host.start_directory = root_.string();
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

}  // namespace
}  // namespace virn
