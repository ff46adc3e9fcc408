// The platform's settings: environment variables with documented defaults.
// kSettingsTable is the one list of them; --help and the README are made from it.
// The system's own configuration (COMPANY, NETPRINT.SYS, the command tail) is
// not here: it stays where the system keeps it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace virn {

// One row of the settings table. A name such as "VIRN_LPT1..VIRN_LPT4" stands
// for that run of variables, all alike.
struct SettingDoc {
  std::string_view name;
  std::string_view default_text;
  std::string_view description;
};

std::span<const SettingDoc> settings_table();

// The table as plain text for --help: one row per setting, aligned columns;
// with `only`, the rows of those names alone (a tool that reads a few).
std::string settings_help_text(std::span<const std::string_view> only = {});
// The table as a Markdown table for the README.
std::string settings_markdown();

// The neutral telephone number of the fatal report unless VIRN_SUPPORT_PHONE
// names the installation's own.
inline constexpr std::string_view kDefaultSupportPhone = "(555) 010-4477";
inline constexpr std::string_view kDefaultVersionLine = "Version 1.17";

// A bad value of a setting; what() names the variable, the value and what
// was expected.
class SettingsError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

enum class DisplayMode { kHeadless, kTerminal };
enum class AdapterKind { kColour, kMono };

// Where a printer device's bytes go: appended to a file, or to the standard
// input of a command run from its argument vector (never through a shell),
// or made into one PDF file per print job in a folder ("pdf:DIR").
struct DeviceTarget {
  std::string file;               // host path, when argv is empty
  std::vector<std::string> argv;  // the command split on blanks
  std::string printout_folder;    // host folder of the PDFs ("pdf:DIR"); file and argv empty
  bool is_command() const { return !argv.empty(); }
  bool is_printouts() const { return !printout_folder.empty(); }
  bool operator==(const DeviceTarget&) const = default;
};

// The value of a variable, or nullopt when it is not set. Tests pass a map;
// main passes the real environment.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;

// What the defaults depend on besides the environment.
struct HostFacts {
  bool stdout_is_tty = false;
  std::string start_directory;  // absolute; drive C: and relative paths start here
  std::string home;             // used when HOME is not in the environment
  std::string program_folder;   // absolute folder of the running program; empty: unknown
};

struct PlatformSettings {
  std::string keys_file;     // VIRN_KEYS; empty: keys come from the terminal
  DisplayMode display = DisplayMode::kHeadless;
  std::string screen_dump;   // VIRN_SCREEN_DUMP; empty: no dump
  std::string fixed_date;    // VIRN_TODAY "YYYY-MM-DD", validated; empty: live
  std::string fixed_time;    // VIRN_NOW "HH:MM", validated; empty: live
  std::map<char, std::string> drives;  // 'A'..'H', 'Z' -> absolute host folder (set ones only)
  std::string diskettes;               // VIRN_DISKETTES: the shelf's folder, absolute
  std::map<char, std::string> drive_types;  // 'A', 'B' -> canonical type name ("1.44M")
  std::map<std::string, DeviceTarget> devices;  // "LPT1".."LPT4", "COM1".."COM4": all eight
  std::string signon_file;   // VIRN_SIGNON; empty: nobody is signed on
  AdapterKind adapter = AdapterKind::kColour;
  int dos_major = 6;         // VIRN_DOSVER "6.22"
  int dos_minor = 22;
  std::string support_phone{kDefaultSupportPhone};
  std::string version_line{kDefaultVersionLine};  // VIRN_VERSION_LINE: SAVEREST's banner
  std::string state_directory;  // the per-user folder ($XDG_STATE_HOME or ~/.local/state)/virn
  std::string scratch_folder;   // TMPDIR when absolute, else /tmp: Dos::Options::scratch_folder
  // LOGMEND's batch answers, as set: the program that asks checks them.
  std::string accum_month;  // VIRN_ACCUM_MONTH: the period key of a batch ACCUM or DACCUM
  std::string accum_costs;  // VIRN_ACCUM_COSTS: a batch ACCUM's direct-cost answer
  std::string restore_to;   // VIRN_RESTORE_TO: SAVEREST's restore target as set (a DOS path)
  std::string program_folder;   // the running program's folder (HostFacts); empty: unknown
  std::string programs_folder;  // VIRN_PROGRAMS: the suite's programs; empty: none
  // VIRN_DOS_PATH: the DOS PATH, ";"-separated DOS directories. Unset gives
  // "Z:\DOS"; set to nothing it is an empty PATH, as DOS's "PATH=" makes one.
  std::string dos_path;
  // VIRN_TEST_KILL_AT_WRITE: the program ends with status 137 just before
  // the Nth file change (Dos's mutation hook), as a kill there would end it.
  int test_kill_at_write = 0;

  // Reads every setting through env. Throws SettingsError for a bad value.
  static PlatformSettings read(const EnvLookup& env, const HostFacts& host);
  // The process environment, the real terminal and the current directory.
  static PlatformSettings from_environment();

  // The BIOS equipment word of the configured adapter (Display's constants).
  uint16_t equipment_word() const;
};

// A lookup over a fixed map (tests, and tools that build an environment).
EnvLookup env_from_map(std::map<std::string, std::string> values);

}  // namespace virn
