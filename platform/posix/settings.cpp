// Reading the platform settings from an environment. Every default and every
// check lives here, next to the one table that documents them.
#include "virn/platform/settings.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <vector>

#include "virn/platform/clock.h"
#include "virn/platform/display.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/shelf.h"

namespace virn {
namespace {

// The help text and the markdown table are made from these rows, but read() below doesn't consult
// them: it repeats each name and default in its own code. A setting added or a default changed
// must therefore be changed in both places. A row may stand for several variables, such as
// "VIRN_DRIVE_A, VIRN_DRIVE_B", and its name is then that whole text.
constexpr SettingDoc kSettingsTable[] = {
    {"VIRN_KEYS", "(none: keys from the terminal)",
     "key script FILE; used up, it ends the program (3)"},
    {"VIRN_DISPLAY", "terminal on a tty, else headless",
     "headless or terminal: where the screen is shown"},
    {"VIRN_SCREEN_DUMP", "(none)", "FILE that gets the last screen as text at the end"},
    {"VIRN_TODAY", "(the system date)", "YYYY-MM-DD: fixes the date"},
    {"VIRN_NOW", "(the system time)", "HH:MM: fixes the time of day"},
    {"VIRN_DRIVE_A, VIRN_DRIVE_B", "(none: a drive of the diskette shelf)",
     "folder of the one virtual diskette of drive A: (B:), instead of the shelf"},
    {"VIRN_DRIVE_A_TYPE, VIRN_DRIVE_B_TYPE", "1.44M",
     "type of drive A: (B:): 1.44M 1.2M 720K 360K 320K 180K 160K"},
    {"VIRN_DISKETTES", "$XDG_STATE_HOME/virn/diskettes",
     "folder of the diskette shelf (named diskettes, see virn-disk)"},
    {"VIRN_DRIVE_C", "the start directory", "folder of drive C:"},
    {"VIRN_DRIVE_D..VIRN_DRIVE_H", "(no such drive)", "folder of drive D: .. H:"},
    {"VIRN_LPT1..VIRN_LPT4", "$XDG_STATE_HOME/virn/printers/LPTn.PRN",
     "printer: FILE (appended), |COMMAND (no shell) or pdf:DIR (a PDF a job)"},
    {"VIRN_COM1..VIRN_COM4", "$XDG_STATE_HOME/virn/printers/COMn.PRN",
     "serial port: FILE, |COMMAND or pdf:DIR, as for LPTn"},
    {"VIRN_SIGNON", "(none: nobody is signed on)",
     "sign-on FILE: yours, not writable by others"},
    {"VIRN_ADAPTER", "color", "color or mono: the display adapter"},
    {"VIRN_DOSVER", "6.22", "the DOS version the programs see (major.minor)"},
    {"VIRN_PROGRAMS", "the running program's folder",
     "FOLDER of the suite's programs the DOS commands may start"},
    {"VIRN_DOS_PATH", "Z:\\DOS", "the DOS PATH: DOS folders split by \";\"; set empty: no PATH"},
    {"VIRN_DRIVE_Z", "dos-drive beside the running program",
     "folder of drive Z:, the DOS programs (DOS\\FORMAT.EXE)"},
    {"VIRN_SUPPORT_PHONE", "(555) 010-4477", "support telephone number shown by the programs"},
    {"VIRN_ACCUM_MONTH", "(none)",
     "logmend ALL ACCUM/DACCUM: the month YYMM (or FISCAL key) to rebuild or delete"},
    {"VIRN_ACCUM_COSTS", "N", "logmend ALL ACCUM: Y recalculates the direct costs, N keeps them"},
    {"VIRN_VERSION_LINE", "Version 1.17", "the version line of SAVEREST's banner"},
    {"TMPDIR", "/tmp",
     "folder of the nameless work files (a list's sort) a read-only data folder cannot take"},
    {"VIRN_RESTORE_TO", "(none: the data folder)",
     "saverest: the folder a restore writes its files to, the DOS way (D:\\OLDLOGS)"},
    {"VIRN_TEST_KILL_AT_WRITE", "(none)",
     "tests only: N ends the program (status 137) just before its Nth file change"},
};

// An empty path stays empty, so "not set" survives the call and callers can still test for it.
// With base "/home/u", "keys.txt" becomes "/home/u/keys.txt"; a base of "/" adds no second slash.
// Parts such as ".." are kept as written.
std::string absolute(const std::string& path, const std::string& base) {
  if (path.empty() || path[0] == '/') return path;
  if (base.empty() || base == "/") return "/" + path;
  return base + "/" + path;
}

// Throws in every case, so code after a call may rely on the value having passed its check.
[[noreturn]] void bad(const std::string& name, const std::string& value, const std::string& want) {
  throw SettingsError(name + "='" + value + "': expected " + want);
}

// "6.22" -> 6, 22; "3.3" is 3.30, as DOS numbers its minor versions.
bool parse_dos_version(const std::string& text, int* major, int* minor) {
  size_t dot = text.find('.');
  // The dot is required and the major part has one or two digits: "6" and ".22" are refused.
  if (dot == std::string::npos || dot == 0 || dot > 2) return false;
  std::string maj = text.substr(0, dot), min = text.substr(dot + 1);
  if (min.empty() || min.size() > 2) return false;
  auto all_digits = [](const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // Must come before std::stoi, which throws on text without a leading number and would quietly
  // take "2x" as 2. With two digits at most, neither number can overflow.
  if (!all_digits(maj) || !all_digits(min)) return false;
  *major = std::stoi(maj);
  *minor = std::stoi(min) * (min.size() == 1 ? 10 : 1);
  // Major version 0 is refused only here, after both results have been written, so a caller must
  // not use them when the answer is false.
  return *major >= 1;
}

// Every entry of a DOS PATH is empty (the current drive's root, as the
// programs read it) or a folder name by the DOS rules: no wildcard, no
// device, nothing a DOS name cannot hold.
bool is_dos_path_text(std::string_view text) {
  // Takes one entry off the front per round. "Z:\DOS;;C:\UTIL" gives three entries, of which the
  // empty middle one is accepted; an empty text has none and is accepted too.
  while (!text.empty()) {
    const size_t cut = text.find(';');
    std::string_view entry = text.substr(0, cut);
    // The last entry has no ";" behind it: cut is then npos, and cut + 1 would wrap to 0 and never
    // shorten the text.
    text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
    if (entry.empty()) continue;
    DosName name;
    // A true result from parse_dos_name counts as a refusal here, so the name is looked at only
    // after a false one.
    if (parse_dos_name(entry, &name) || !name.device.empty() ||
        entry.find('\0') != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::span<const SettingDoc> settings_table() { return kSettingsTable; }

// An empty `only` means all rows. Otherwise a row is shown when its whole name is listed, so
// "VIRN_DRIVE_A" alone doesn't find the row it shares with VIRN_DRIVE_B, and a name without a row
// is passed over silently. Rows keep the table's order, not that of `only`.
std::string settings_help_text(std::span<const std::string_view> only) {
  std::vector<SettingDoc> rows;
  for (const auto& s : kSettingsTable) {
    if (only.empty() || std::find(only.begin(), only.end(), s.name) != only.end()) rows.push_back(s);
  }
  // Measured over the chosen rows alone, so a short selection isn't indented for a long name it
  // doesn't show.
  size_t name_w = 0;
  for (const auto& s : rows) name_w = std::max(name_w, s.name.size());
  std::string out = "Settings (environment variables):\n";
  for (const auto& s : rows) {
    std::string line = "  " + std::string(s.name);
    // Pads to the description column: indent 2, widest name, gap 2. A widest name of 12 puts it
    // after 16 characters. No name is longer than name_w, so resize never cuts one.
    line.resize(2 + name_w + 2, ' ');
    line += s.description;
    out += line + "\n";
    out += std::string(2 + name_w + 2, ' ') + "default: " + std::string(s.default_text) + "\n";
  }
  out += "$XDG_STATE_HOME defaults to ~/.local/state.\n";
  return out;
}

std::string settings_markdown() {
  std::string out = "| Variable | Default | Meaning |\n|---|---|---|\n";
  auto cell = [](std::string_view text) {
    std::string c;
    for (char ch : text) {
      // A bare "|" would end the table cell; the printer row's "|COMMAND" has one.
      if (ch == '|') c += "\\|";
      else c += ch;
    }
    return c;
  };
  for (const auto& s : kSettingsTable) {
    out += "| `" + cell(s.name) + "` | " + cell(s.default_text) + " | " + cell(s.description) +
           " |\n";
  }
  return out;
}

// The lookup owns its copy of the map. A name that is missing gives nullopt, while one mapped to
// "" gives an empty string, a difference VIRN_DOS_PATH depends on.
EnvLookup env_from_map(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

// Variables and host facts come in through the two parameters, so a caller can supply both, as
// with env_from_map. The first bad value throws and nothing is returned. Order matters:
// state_directory must be set before the diskette and printer defaults, and program_folder before
// those of drive Z: and the programs folder.
PlatformSettings PlatformSettings::read(const EnvLookup& env, const HostFacts& host) {
  PlatformSettings s;
  // An empty value counts as not set, as a shell's "VAR=" usually means.
  auto get = [&](const std::string& name) -> std::string {
    auto v = env(name);
    return v ? *v : std::string();
  };
  const std::string& start = host.start_directory;

  s.program_folder = host.program_folder;
  std::string state_home = get("XDG_STATE_HOME");
  // An absolute XDG_STATE_HOME makes HOME unnecessary. Otherwise host.home steps in only for an
  // empty HOME; a relative HOME is an error, not a reason to fall back.
  if (state_home.empty() || state_home[0] != '/') {  // relative values are to be ignored
    std::string home = get("HOME");
    if (home.empty()) home = host.home;
    if (home.empty() || home[0] != '/') {
      throw SettingsError("HOME is not set: the per-user folder for diskettes and printers needs it");
    }
    // A home of "/" gives "/.local/state", without a doubled slash.
    state_home = (home == "/" ? "" : home) + "/.local/state";
  }
  s.state_directory = state_home + "/virn";

  // Relative values are ignored, as for XDG_STATE_HOME.
  s.scratch_folder = get("TMPDIR");
  if (s.scratch_folder.empty() || s.scratch_folder[0] != '/') s.scratch_folder = "/tmp";

  s.keys_file = absolute(get("VIRN_KEYS"), start);
  s.screen_dump = absolute(get("VIRN_SCREEN_DUMP"), start);
  s.signon_file = absolute(get("VIRN_SIGNON"), start);

  std::string display = get("VIRN_DISPLAY");
  if (display.empty()) {
    s.display = host.stdout_is_tty ? DisplayMode::kTerminal : DisplayMode::kHeadless;
  } else if (dos_upper(display) == "HEADLESS") {
    s.display = DisplayMode::kHeadless;
  } else if (dos_upper(display) == "TERMINAL") {
    s.display = DisplayMode::kTerminal;
  } else {
    bad("VIRN_DISPLAY", display, "headless or terminal");
  }

  s.fixed_date = get("VIRN_TODAY");
  if (!s.fixed_date.empty() && !parse_fixed_date(s.fixed_date)) {
    bad("VIRN_TODAY", s.fixed_date, "a date YYYY-MM-DD from 1980-01-01 to 2107-12-31");
  }
  s.fixed_time = get("VIRN_NOW");
  if (!s.fixed_time.empty() && !parse_fixed_time(s.fixed_time)) {
    bad("VIRN_NOW", s.fixed_time, "a time HH:MM from 00:00 to 23:59");
  }

  // Only C: has a default here. Any other letter without a folder gets no entry in drives.
  for (char letter = 'A'; letter <= 'H'; ++letter) {
    std::string name = std::string("VIRN_DRIVE_") + letter;
    std::string folder = get(name);
    if (folder.empty()) {
      if (letter == 'C') {
        folder = start;
      } else {
        continue;  // A: and B: then take their diskettes from the shelf
      }
    }
    s.drives[letter] = absolute(folder, start);
  }
  s.diskettes = get("VIRN_DISKETTES");
  s.diskettes = s.diskettes.empty() ? s.state_directory + "/diskettes" : absolute(s.diskettes, start);
  for (char letter : {'A', 'B'}) {
    const std::string name = std::string("VIRN_DRIVE_") + letter + "_TYPE";
    std::string type = get(name);
    if (type.empty()) type = "1.44M";
    // An unknown type comes back empty, which is what the next check looks for; a known one is
    // stored in its table spelling.
    s.drive_types[letter] = canonical_diskette_type(type);
    if (s.drive_types[letter].empty()) bad(name, type, "1.44M, 1.2M, 720K, 360K, 320K, 180K or 160K");
  }
  // Drive Z: holds the DOS programs the system finds on its PATH.
  std::string dos_drive = get("VIRN_DRIVE_Z");
  // With neither the setting nor a known program folder, drives gets no Z: entry.
  if (dos_drive.empty() && !s.program_folder.empty()) dos_drive = s.program_folder + "/dos-drive";
  if (!dos_drive.empty()) s.drives['Z'] = absolute(dos_drive, start);

  s.programs_folder = get("VIRN_PROGRAMS");
  s.programs_folder = s.programs_folder.empty() ? s.program_folder : absolute(s.programs_folder, start);

  // The one setting where set-but-empty differs from unset.
  std::optional<std::string> dos_path = env("VIRN_DOS_PATH");
  // Asks env directly because get() would merge the two cases: unset gives Z:\DOS, set empty gives
  // an empty path, which passes the check below.
  s.dos_path = dos_path ? *dos_path : std::string("Z:\\DOS");
  if (!is_dos_path_text(s.dos_path)) {
    bad("VIRN_DOS_PATH", s.dos_path, "DOS folders such as Z:\\DOS;C:\\UTIL split by \";\"");
  }

  for (const char* kind : {"LPT", "COM"}) {
    // Each of the eight devices gets an entry with one of three fields filled: file,
    // printout_folder or argv. For LPT1, "|lp -s" fills argv, "pdf:out" the folder and "out.prn"
    // the file.
    for (int n = 1; n <= 4; ++n) {
      std::string device = kind + std::to_string(n);
      std::string value = get("VIRN_" + device);
      DeviceTarget target;
      if (value.empty()) {
        target.file = s.state_directory + "/printers/" + device + ".PRN";
      } else if (value.compare(0, 4, "pdf:") == 0) {
        // A bare "pdf:" would otherwise leave printout_folder empty, since absolute() passes an
        // empty path through.
        if (value.size() == 4) bad("VIRN_" + device, value, "pdf:DIR with a folder");
        target.printout_folder = absolute(value.substr(4), start);
      } else if (value[0] == '|') {
        target.argv = split_blanks(std::string_view(value).substr(1));
        if (target.argv.empty()) bad("VIRN_" + device, value, "FILE or |COMMAND with a command");
      } else {
        target.file = absolute(value, start);
      }
      s.devices[device] = std::move(target);
    }
  }

  std::string adapter = get("VIRN_ADAPTER");
  if (adapter.empty() || dos_upper(adapter) == "COLOR" || dos_upper(adapter) == "COLOUR") {
    s.adapter = AdapterKind::kColour;
  } else if (dos_upper(adapter) == "MONO") {
    s.adapter = AdapterKind::kMono;
  } else {
    bad("VIRN_ADAPTER", adapter, "color or mono");
  }

  std::string dosver = get("VIRN_DOSVER");
  // When unset, the version that PlatformSettings starts with stays in place.
  if (!dosver.empty() && !parse_dos_version(dosver, &s.dos_major, &s.dos_minor)) {
    bad("VIRN_DOSVER", dosver, "a version major.minor such as 6.22 or 3.30");
  }

  std::string phone = get("VIRN_SUPPORT_PHONE");
  if (!phone.empty()) {
    // The number is written on the screen; control bytes would upset the line.
    for (char c : phone) {
      // Without the cast, bytes from 0x80 up would be negative where char is signed and be refused
      // as control characters.
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        bad("VIRN_SUPPORT_PHONE", phone, "printable text");
      }
    }
    s.support_phone = phone;
  }
  s.accum_month = get("VIRN_ACCUM_MONTH");
  s.accum_costs = get("VIRN_ACCUM_COSTS");
  // SAVEREST checks the folder when a restore begins.
  s.restore_to = get("VIRN_RESTORE_TO");

  std::string version_line = get("VIRN_VERSION_LINE");
  if (!version_line.empty()) {
    // Centred on the banner's row 3: printable and within the frame.
    bool printable = version_line.size() <= 78;
    for (char c : version_line)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) printable = false;
    if (!printable) bad("VIRN_VERSION_LINE", version_line, "printable text of at most 78 characters");
    s.version_line = version_line;
  }

  std::string kill_at = get("VIRN_TEST_KILL_AT_WRITE");
  if (!kill_at.empty()) {
    // Nine digits at most keep std::stoi within an int: 999999999 fits. "0" passes this test and
    // is refused by the next one.
    const bool digits = kill_at.size() <= 9 &&
                        std::all_of(kill_at.begin(), kill_at.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || std::stoi(kill_at) < 1) bad("VIRN_TEST_KILL_AT_WRITE", kill_at, "a count from 1");
    s.test_kill_at_write = std::stoi(kill_at);
  }
  return s;
}

PlatformSettings PlatformSettings::from_environment() {
  HostFacts host;
  host.stdout_is_tty = isatty(STDOUT_FILENO) == 1;
  // Given a null buffer, getcwd allocates the result itself, so it has to be freed here after the
  // copy.
  if (char* cwd = getcwd(nullptr, 0)) {
    host.start_directory = cwd;
    free(cwd);
  }
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) host.home = pw->pw_dir;
  std::error_code error;
  // The error_code form doesn't throw: if the link can't be read, program_folder is simply not set
  // and the defaults built on it fall away.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && self.is_absolute()) host.program_folder = self.parent_path().string();
  return read(
      [](const std::string& name) -> std::optional<std::string> {
        // Null means unset and must stay distinct from an empty value. The text is copied, as a
        // later change of the environment may invalidate the pointer.
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
      },
      host);
}

uint16_t PlatformSettings::equipment_word() const {
  return adapter == AdapterKind::kMono ? Display::kMonoEquipment : Display::kColourEquipment;
}

}  // namespace virn
