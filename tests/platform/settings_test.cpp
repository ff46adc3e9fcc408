// Platform settings: defaults, overrides and refused values, all read from a
// map, never from the real environment.
#include "virn/platform/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include <functional>

#include "virn/platform/display.h"

namespace virn {
namespace {

using Env = std::map<std::string, std::string>;

// Positional order matters here: stdout_is_tty comes first, then the folder that relative settings
// are joined to, then home, then program_folder. The three paths share no prefix, so an expected
// value shows which fact it was built from.
const HostFacts kHost{false, "/work/data", "/home/pwfallback", "/opt/virn/bin"};

// Takes the environment by value so it can add to it without touching the caller's map. The tests
// hand over just the variables they care about, and nothing leaks from one reading to the next.
PlatformSettings read_with(Env env, HostFacts host = kHost) {
  // Tests for presence, not for content: a case that passes HOME as an empty string keeps it
  // empty. PerUserFolder depends on this to reach HostFacts::home.
  if (!env.count("HOME")) env["HOME"] = "/home/pilot";
  return PlatformSettings::read(env_from_map(env), host);
}

TEST(PlatformSettings, DefaultsWithAnEmptyEnvironment) {
  PlatformSettings s = read_with({});
  const std::string state = "/home/pilot/.local/state/virn";
  EXPECT_EQ(s.state_directory, state);
  // Follows from stdout_is_tty being false in kHost.
  EXPECT_EQ(s.display, DisplayMode::kHeadless);
  EXPECT_EQ(s.keys_file, "");
  EXPECT_EQ(s.screen_dump, "");
  EXPECT_EQ(s.fixed_date, "");
  EXPECT_EQ(s.fixed_time, "");
  EXPECT_EQ(s.signon_file, "");
  // A: and B: are shelf drives.
  std::map<char, std::string> drives{{'C', "/work/data"}, {'Z', "/opt/virn/bin/dos-drive"}};
  // Compares the whole map, so a drive too many fails as well as one missing. C: is the working
  // folder and Z: is program_folder with "/dos-drive" added.
  EXPECT_EQ(s.drives, drives);
  EXPECT_EQ(s.diskettes, state + "/diskettes");
  EXPECT_EQ(s.drive_types, (std::map<char, std::string>{{'A', "1.44M"}, {'B', "1.44M"}}));
  EXPECT_EQ(s.program_folder, "/opt/virn/bin");
  EXPECT_EQ(s.programs_folder, "/opt/virn/bin");
  EXPECT_EQ(s.dos_path, "Z:\\DOS");
  // Where the running program cannot be found out there is no drive Z: and
  // no programs folder.
  HostFacts unknown = kHost;
  // One fact feeds two settings: without it neither the Z: folder nor the default programs folder
  // can be formed, and both must stay unset instead of becoming a path built on an empty string.
  unknown.program_folder.clear();
  PlatformSettings bare = read_with({}, unknown);
  EXPECT_EQ(bare.drives.count('Z'), 0u);
  EXPECT_EQ(bare.programs_folder, "");
  // With exactly eight entries and the eight names below each found, no other device can be
  // present.
  ASSERT_EQ(s.devices.size(), 8u);
  for (const char* dev : {"LPT1", "LPT2", "LPT3", "LPT4", "COM1", "COM2", "COM3", "COM4"}) {
    // DeviceTarget's members are an output file, a command's words and a PDF folder, in that
    // order; by default just the file is set, so LPT1 gives state + "/printers/LPT1.PRN". The
    // parentheses around the braced value keep its commas from splitting the macro's arguments.
    EXPECT_EQ(s.devices.at(dev), (DeviceTarget{state + "/printers/" + dev + ".PRN", {}, {}})) << dev;
  }
  EXPECT_EQ(s.adapter, AdapterKind::kColour);
  EXPECT_EQ(s.equipment_word(), Display::kColourEquipment);
  EXPECT_EQ(s.dos_major, 6);
  EXPECT_EQ(s.dos_minor, 22);
  EXPECT_EQ(s.support_phone, "(555) 010-4477");
}

TEST(PlatformSettings, DisplayDefaultFollowsTheTerminal) {
  HostFacts tty = kHost;
  tty.stdout_is_tty = true;
  EXPECT_EQ(read_with({}, tty).display, DisplayMode::kTerminal);
  // An explicit setting wins over what the terminal suggests.
  EXPECT_EQ(read_with({{"VIRN_DISPLAY", "headless"}}, tty).display, DisplayMode::kHeadless);
}

TEST(PlatformSettings, PerUserFolder) {
  struct Case {
    Env env;
    std::string home;  // HostFacts::home (the password file's answer)
    std::string want;
  };
  const Case cases[] = {
      {{{"XDG_STATE_HOME", "/var/st"}}, "", "/var/st/virn"},
      // A relative XDG_STATE_HOME is ignored, as the base-directory rules say.
      {{{"XDG_STATE_HOME", "rel/st"}}, "", "/home/pilot/.local/state/virn"},
      {{{"XDG_STATE_HOME", ""}}, "", "/home/pilot/.local/state/virn"},
      {{{"HOME", ""}}, "/home/pw", "/home/pw/.local/state/virn"},
      {{{"HOME", "/"}}, "", "/.local/state/virn"},
  };
  // The home fact is replaced for each row, so rows with an empty one show that XDG_STATE_HOME or
  // HOME was enough. The "/" row guards the join: the result starts with one slash, not two.
  for (const Case& c : cases) {
    HostFacts host = kHost;
    host.home = c.home;
    EXPECT_EQ(read_with(c.env, host).state_directory, c.want);
  }
  HostFacts homeless = kHost;
  homeless.home = "";
  // With both HOME and the password file's answer empty there is nothing to build the state folder
  // from, so reading throws instead of falling back to a relative path.
  EXPECT_THROW(read_with({{"HOME", ""}}, homeless), SettingsError);
}

TEST(PlatformSettings, Overrides) {
  struct Case {
    std::string name, value;
    std::function<void(const PlatformSettings&)> check;
  };
  // An array of rows, not a map, because names repeat. Relative paths are joined to /work/data,
  // except TMPDIR: "tmp" gives "/tmp", not "/work/data/tmp".
  const Case cases[] = {
      {"VIRN_KEYS", "run.keys", [](auto& s) { EXPECT_EQ(s.keys_file, "/work/data/run.keys"); }},
      {"VIRN_KEYS", "/k/a.keys", [](auto& s) { EXPECT_EQ(s.keys_file, "/k/a.keys"); }},
      {"VIRN_DISPLAY", "terminal", [](auto& s) { EXPECT_EQ(s.display, DisplayMode::kTerminal); }},
      {"VIRN_DISPLAY", "Headless", [](auto& s) { EXPECT_EQ(s.display, DisplayMode::kHeadless); }},
      {"VIRN_SCREEN_DUMP", "out/screen.txt",
       [](auto& s) { EXPECT_EQ(s.screen_dump, "/work/data/out/screen.txt"); }},
      {"VIRN_TODAY", "2000-02-29", [](auto& s) { EXPECT_EQ(s.fixed_date, "2000-02-29"); }},
      {"VIRN_NOW", "23:59", [](auto& s) { EXPECT_EQ(s.fixed_time, "23:59"); }},
      {"VIRN_DRIVE_A", "/mnt/floppy", [](auto& s) { EXPECT_EQ(s.drives.at('A'), "/mnt/floppy"); }},
      {"VIRN_DISKETTES", "shelf", [](auto& s) { EXPECT_EQ(s.diskettes, "/work/data/shelf"); }},
      {"VIRN_DRIVE_B_TYPE", "360k",
       [](auto& s) {
         EXPECT_EQ(s.drive_types.at('B'), "360K");
         // Setting one drive's type leaves the other at its default.
         EXPECT_EQ(s.drive_types.at('A'), "1.44M");
       }},
      {"VIRN_DRIVE_A_TYPE", "1440K", [](auto& s) { EXPECT_EQ(s.drive_types.at('A'), "1.44M"); }},
      {"VIRN_DRIVE_C", "data2", [](auto& s) { EXPECT_EQ(s.drives.at('C'), "/work/data/data2"); }},
      {"VIRN_DRIVE_H", "/net/h",
       [](auto& s) {
         EXPECT_EQ(s.drives.at('H'), "/net/h");
         // Adding H: does not fill in the letters between C: and H:.
         EXPECT_EQ(s.drives.count('D'), 0u);
       }},
      {"VIRN_LPT2", "print.prn",
       [](auto& s) { EXPECT_EQ(s.devices.at("LPT2"), (DeviceTarget{"/work/data/print.prn", {}, {}})); }},
      {"VIRN_LPT1", "|lp  -d office\t-o raw",
       [](auto& s) {
         // The text after the bar is split at runs of spaces and tabs, so the double space and the
         // tab yield no empty words: five words in all. The file and folder members stay empty.
         EXPECT_EQ(s.devices.at("LPT1"), (DeviceTarget{"", {"lp", "-d", "office", "-o", "raw"}, {}}));
       }},
      {"VIRN_LPT3", "pdf:out/printouts",
       [](auto& s) { EXPECT_EQ(s.devices.at("LPT3"), (DeviceTarget{"", {}, "/work/data/out/printouts"})); }},
      {"VIRN_COM4", "pdf:/srv/pdf",
       [](auto& s) { EXPECT_EQ(s.devices.at("COM4"), (DeviceTarget{"", {}, "/srv/pdf"})); }},
      {"VIRN_COM3", "| tee $HOME;x",
       [](auto& s) { EXPECT_EQ(s.devices.at("COM3").argv, (std::vector<std::string>{"tee", "$HOME;x"})); }},
      {"VIRN_SIGNON", "/run/user/signon", [](auto& s) { EXPECT_EQ(s.signon_file, "/run/user/signon"); }},
      {"VIRN_ADAPTER", "mono",
       [](auto& s) {
         EXPECT_EQ(s.adapter, AdapterKind::kMono);
         EXPECT_EQ(s.equipment_word(), Display::kMonoEquipment);
       }},
      {"VIRN_ADAPTER", "COLOR", [](auto& s) { EXPECT_EQ(s.adapter, AdapterKind::kColour); }},
      {"VIRN_DOSVER", "3.30",
       [](auto& s) {
         EXPECT_EQ(s.dos_major, 3);
         EXPECT_EQ(s.dos_minor, 30);
       }},
      {"VIRN_DOSVER", "3.3",
       [](auto& s) {
         // A single minor digit counts as tens: "3.3" means the same as "3.30", so the minor
         // number is 30, not 3.
         EXPECT_EQ(s.dos_major, 3);
         EXPECT_EQ(s.dos_minor, 30);
       }},
      {"VIRN_DOSVER", "5.0",
       [](auto& s) {
         EXPECT_EQ(s.dos_major, 5);
         EXPECT_EQ(s.dos_minor, 0);
       }},
      {"VIRN_SUPPORT_PHONE", "+1 555 0100", [](auto& s) { EXPECT_EQ(s.support_phone, "+1 555 0100"); }},
      {"TMPDIR", "/var/tmp", [](auto& s) { EXPECT_EQ(s.scratch_folder, "/var/tmp"); }},
      {"TMPDIR", "tmp", [](auto& s) { EXPECT_EQ(s.scratch_folder, "/tmp"); }},
      {"VIRN_TEST_KILL_AT_WRITE", "12", [](auto& s) { EXPECT_EQ(s.test_kill_at_write, 12); }},
      {"VIRN_TEST_KILL_AT_WRITE", "", [](auto& s) { EXPECT_EQ(s.test_kill_at_write, 0); }},
      // Empty counts as not set.
      {"VIRN_DOSVER", "", [](auto& s) { EXPECT_EQ(s.dos_minor, 22); }},
      {"VIRN_PROGRAMS", "bin", [](auto& s) { EXPECT_EQ(s.programs_folder, "/work/data/bin"); }},
      {"VIRN_PROGRAMS", "", [](auto& s) { EXPECT_EQ(s.programs_folder, "/opt/virn/bin"); }},
      {"VIRN_DRIVE_Z", "/usr/share/virn/dos",
       [](auto& s) { EXPECT_EQ(s.drives.at('Z'), "/usr/share/virn/dos"); }},
      {"VIRN_DRIVE_Z", "", [](auto& s) { EXPECT_EQ(s.drives.at('Z'), "/opt/virn/bin/dos-drive"); }},
      // Except for the DOS PATH: set to nothing, it is an empty PATH.
      {"VIRN_DOS_PATH", "", [](auto& s) { EXPECT_EQ(s.dos_path, ""); }},
      {"VIRN_DOS_PATH", ";C:\\DOS;d:\\util\\bin;",
       [](auto& s) { EXPECT_EQ(s.dos_path, ";C:\\DOS;d:\\util\\bin;"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + "=" + c.value);
    // Each row is read in an environment of its own, holding that variable and the default HOME,
    // so rows cannot influence each other.
    c.check(read_with({{c.name, c.value}}));
  }
}

TEST(PlatformSettings, BadValuesAreRefusedNamingTheVariable) {
  // Many rows sit just past a limit: 29 February in a year that is not a leap year, the years 1979
  // and 2108, hour 24, minute 60. Others have the wrong shape, such as a missing leading zero,
  // trailing characters, or a bar with no command after it.
  const std::pair<std::string, std::string> cases[] = {
      {"VIRN_DISPLAY", "tty"},      {"VIRN_TODAY", "2023-02-29"}, {"VIRN_TODAY", "1979-12-31"},
      {"VIRN_TODAY", "2108-01-01"}, {"VIRN_TODAY", "2024-1-01"},  {"VIRN_TODAY", "24-01-01xx"},
      {"VIRN_TODAY", "2024/01/01"}, {"VIRN_NOW", "24:00"},        {"VIRN_NOW", "7:30"},
      {"VIRN_NOW", "12:60"},        {"VIRN_NOW", "12:30:15"},     {"VIRN_ADAPTER", "cga"},
      {"VIRN_DOSVER", "6"},         {"VIRN_DOSVER", "6.222"},     {"VIRN_DOSVER", "x.1"},
      {"VIRN_DOSVER", "0.5"},       {"VIRN_DOSVER", ".22"},       {"VIRN_DOSVER", "6.-2"},
      {"VIRN_LPT1", "|"},           {"VIRN_COM2", "|  \t "},      {"VIRN_SUPPORT_PHONE", "555\n0100"},
      {"VIRN_LPT4", "pdf:"},
      {"VIRN_DOS_PATH", "C:\\*"},   {"VIRN_DOS_PATH", "Z:\\DOS;LPT1"}, {"VIRN_DOS_PATH", "C:\\A\tB"},
      {"VIRN_DOS_PATH", "C:\\A+B"},
      {"VIRN_DRIVE_A_TYPE", "2.88M"}, {"VIRN_DRIVE_B_TYPE", "raw"},
      {"VIRN_TEST_KILL_AT_WRITE", "0"}, {"VIRN_TEST_KILL_AT_WRITE", "-3"},
      {"VIRN_TEST_KILL_AT_WRITE", "2x"}, {"VIRN_TEST_KILL_AT_WRITE", "9999999999"},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name + "=" + value);
    try {
      read_with({{name, value}});
      // Reached when nothing was thrown. The failure is not fatal, so the remaining rows still
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& e) {
      // The message must name the variable, so that a user who set several knows which to correct.
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
}

TEST(PlatformSettings, HelpAndReadmeShowEveryRow) {
  std::string help = settings_help_text();
  std::string md = settings_markdown();
  // An empty table would let the loop below pass without checking anything.
  ASSERT_FALSE(settings_table().empty());
  for (const SettingDoc& row : settings_table()) {
    EXPECT_NE(help.find(row.name), std::string::npos) << row.name;
    EXPECT_NE(help.find(row.default_text), std::string::npos) << row.name;
    // Looks for the name as a complete first cell, backquotes and bars included, so a mention
    // inside another row's description does not count.
    EXPECT_NE(md.find("| `" + std::string(row.name) + "` |"), std::string::npos) << row.name;
  }
  // "|COMMAND" must not break the Markdown table's columns.
  EXPECT_NE(md.find("\\|COMMAND"), std::string::npos);
  // The loop above can check just what the table holds; these names are written out so that a row
  // dropped from the table is noticed.
  for (const char* name : {"VIRN_KEYS", "VIRN_DISPLAY", "VIRN_SCREEN_DUMP", "VIRN_TODAY",
                           "VIRN_NOW", "VIRN_DRIVE_A", "VIRN_DRIVE_C", "VIRN_DRIVE_D",
                           "VIRN_LPT1", "VIRN_COM1", "VIRN_SIGNON", "VIRN_ADAPTER", "VIRN_DOSVER",
                           "VIRN_SUPPORT_PHONE"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

// The README's settings table is the table the programs print.
TEST(PlatformSettings, ReadmeHoldsTheCurrentTable) {
  std::ifstream in(VIRN_SOURCE_DIR "/README.md");
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration. A README that cannot be opened gives an empty string, and the search below then
  // fails.
  std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The table must appear as one unbroken, identical stretch of text, so any change to a setting's
  // row means pasting the new table into the README.
  EXPECT_NE(readme.find(settings_markdown()), std::string::npos)
      << "paste this table into README.md:\n" << settings_markdown();
}

}  // namespace
}  // namespace virn
