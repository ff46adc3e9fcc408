// The real makmod binary, headless: settings from the environment, keys from
// a key script, the last screen in the screen dump, and its exit status.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "makmod_fixture.h"
#include "support/program_run.h"

namespace virn::test {
namespace {

using Outcome = ProgramRun;

// Runs build/bin/makmod with exactly the given environment and arguments.
Outcome run_makmod_binary(const std::map<std::string, std::string>& env, const std::vector<std::string>& args = {}) {
  return run_piped(program_path("makmod"), env, args);
}

class Binary : public ::testing::Test {
 protected:
  std::map<std::string, std::string> env(const std::string& keys) {
    dir.write("keys.txt", keys);
    return {{"VIRN_DISPLAY", "headless"},
            {"VIRN_KEYS", (dir / "keys.txt").string()},
            {"VIRN_DRIVE_C", data.path().string()},
            {"VIRN_SCREEN_DUMP", (dir / "screen.txt").string()},
            {"VIRN_LPT1", (dir / "lpt1.prn").string()},
            {"VIRN_TODAY", "2026-12-23"},
            {"XDG_STATE_HOME", (dir / "state").string()},
            {"HOME", dir.path().string()}};
  }
  TempDir dir;
  TempDir data;
};

TEST_F(Binary, HelpSaysWhatItDoesWithoutATerminal) {
  Outcome r = run_makmod_binary({{"HOME", dir.path().string()}}, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("aircraft-type table"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("aircraft codes list"), std::string::npos);
  EXPECT_NE(r.out.find("VIRN_KEYS"), std::string::npos);
  EXPECT_NE(r.out.find("VIRN_LPT1"), std::string::npos);
}

TEST_F(Binary, AddsATypeAndPrintsTheList) {
  data.write("MAKMOD.HLP", makmod_help_library());
  data.write("MAKMOD.DAT", type_file({{"C560", "CE56", "CESSNA CITATION V", "JT"}}));
  Outcome r = run_makmod_binary(env("F3 \"B350\" ENTER \"BE35\" ENTER \"BEECH KING AIR 350\" ENTER \"PT\" F1\nF6 F10\n"));
  EXPECT_EQ(r.status, 0);
  const std::vector<AircraftType> types = {{"B350", "BE35", "BEECH KING AIR 350", "PT"},
                                           {"C560", "CE56", "CESSNA CITATION V", "JT"}};
  EXPECT_EQ(data.read("MAKMOD.DAT"), type_file(types));
  EXPECT_EQ(data.read("MAKMOD.IDX"), type_index(types));
  const std::string printed = dir.read("lpt1.prn");
  EXPECT_LT(printed.find("CESSNA CITATION V"), printed.find("BEECH KING AIR 350")) << "jets come first";
  EXPECT_EQ(printed.back(), '\x0c');
  // The program clears the screen as it ends.
  const std::string screen = dir.read("screen.txt");
  EXPECT_EQ(screen.substr(0, screen.find("--\n")).find_first_not_of(" \n"), std::string::npos);
}

TEST_F(Binary, RefusedSignOnEndsWithStatusTwo) {
  std::string company(80, ' ');
  company[67] = 'S';
  data.write("COMPANY", company);
  Outcome r = run_makmod_binary(env("ENTER\n"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(dir.read("screen.txt").substr(0, 20), "INVALID VIRN ACCESS!");
}

TEST_F(Binary, ABadSettingEndsWithStatusOne) {
  auto e = env("ENTER\n");
  e["VIRN_DISPLAY"] = "sideways";
  Outcome r = run_makmod_binary(e);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("VIRN_DISPLAY"), std::string::npos);
}

TEST_F(Binary, UsedUpKeyScriptEndsWithStatusThree) {
  data.write("MAKMOD.HLP", makmod_help_library());
  Outcome r = run_makmod_binary(env("DOWN\n"));
  EXPECT_EQ(r.status, 3);
}

}  // namespace
}  // namespace virn::test
