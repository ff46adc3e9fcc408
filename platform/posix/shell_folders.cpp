// The interpreter's directory and drive commands: DIR, VOL, MD/MKDIR,
// RD/RMDIR, CD/CHDIR and a drive change ("A:").
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shell_parts.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"

namespace virn {
namespace {

// Carries out the interpreter's folder and drive commands on the DOS drives behind dos_. Each
// command checks its words or drive letter first, then calls dos_, and turns a failing DOS code
// into a message on the Output. The result is 0 on success and 1 once a command has been refused
// or has failed. DIR and VOL share volume_line for the label, and the small helpers at the top
// format sizes, dates and times for DIR's columns.
std::string with_commas(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  int count = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    // Digits arrive lowest first, so 1234567 builds "765,432,1" and the reversal gives
    // "1,234,567". Testing count > 0 keeps a comma from ending up behind the last digit.
    if (count > 0 && count % 3 == 0) out += ',';
    out += *it;
    ++count;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

// "12-23-26" and "10:30a" from DOS date and time words, as DIR shows them.
std::string dir_date(uint16_t date) {
  char buf[16];
  // Month is bits 5-8, day bits 0-4, and the top seven bits count years from 1980. The remainder
  // keeps two digits after 1999: 0x2821 holds year 20, so 100 % 100 prints "01-01-00".
  std::snprintf(buf, sizeof buf, "%02u-%02u-%02u", (date >> 5) & 0x0F, date & 0x1F,
                ((date >> 9) + 80) % 100);
  return buf;
}

std::string dir_time(uint16_t time) {
  unsigned hour = time >> 11, minute = (time >> 5) & 0x3F;
  char buf[16];
  // Hours 0 and 12 both show as 12: 0x53C0 gives "10:30a", hour 0 gives "12:..a" and hour 13 gives
  // "1:..p". The low five bits, the seconds, are not shown.
  unsigned h12 = hour % 12 == 0 ? 12 : hour % 12;
  std::snprintf(buf, sizeof buf, "%u:%02u%c", h12, minute, hour < 12 ? 'a' : 'p');
  return buf;
}


}  // namespace

using namespace shell_words;

std::string DosCommandInterpreter::volume_line(char drive) {
  FindState find;
  std::string pattern = std::string(1, drive) + ":\\*.*";
  std::string label;
  // A failed search for whatever reason leaves the label empty and reads as "has no label", so
  // callers that must tell an unready drive apart check it beforehand.
  if (dos_.find_first(pattern, dos_attr::kVolume, &find) == 0) {
    for (char c : find.found.name) {
      // A label comes back split like a file name, so dropping the dot joins it again:
      // "DATADISK.001" becomes "DATADISK001".
      if (c != '.') label += c;
    }
  }
  std::string head = std::string(" Volume in drive ") + drive;
  return label.empty() ? head + " has no label" : head + " is " + label;
}

int DosCommandInterpreter::cmd_dir(const Command& cmd, Output& out) {
  bool wide = false, bare = false;
  for (const auto& s : cmd.switches) {
    if (s == "W") wide = true;
    else if (s == "B") bare = true;
    else if (s == "P") continue;  // the window waits after the listing anyway
    else {
      out.line("Invalid switch - /" + s);
      return 1;
    }
  }
  if (!parameters_fit(cmd, out, 0, 1)) return 1;
  std::string name_arg = cmd.args.empty() ? std::string() : cmd.args[0];
  if (!name_arg.empty() && !valid_name(name_arg, true)) {
    out.line("Invalid filename or file not found");
    return 1;
  }
  if (!name_arg.empty() && !device_name(name_arg).empty()) {
    out.line("File not found");
    return 1;
  }
  std::string pattern;
  uint8_t attr = 0;
  // The order decides the meaning: a folder lists its contents, and only a name that is no folder
  // gets ".*" for a missing extension. Names with wildcards skip the attribute lookup, which takes
  // a single name, so "*" becomes "*.*".
  if (name_arg.empty()) {
    pattern = "*.*";
  } else if (names_folder_by_form(name_arg) ||
             (!has_wildcards(name_arg) && dos_.get_attributes(name_arg, &attr) == 0 &&
              (attr & dos_attr::kDirectory))) {
    pattern = folder_pattern(name_arg);
  } else if (dos_leaf(name_arg).find('.') == std::string_view::npos) {
    pattern = name_arg + ".*";  // "DIR AIRCRAFT" lists AIRCRAFT.*
  } else {
    pattern = name_arg;
  }
  const char drive = drive_of(pattern);

  int rc = 0;
  const std::vector<DirEntry> entries = dos_.find_all(pattern, dos_attr::kDirectory, &rc);
  // Finding nothing is no drive error; it goes on to the heading and "File not found" below.
  if (rc != 0 && rc != dos_error::kNoMoreFiles && rc != dos_error::kFileNotFound) {
    out.line(error_text(rc, drive, false));
    return 1;
  }

  if (!bare) {
    DosName parsed;
    parse_dos_name(pattern, &parsed, true);
    std::string cwd;
    dos_.getcwd(drive, &cwd);
    std::vector<std::string> parts = absolute_parts(cwd, parsed);
    // The last part is the file pattern; without it the folder remains, as DATA does from
    // "DATA\*.*".
    if (!parts.empty()) parts.pop_back();
    out.line(volume_line(drive));
    out.line(std::string(" Directory of ") + drive + ":" + dos_path_text(parts));
    out.write(kCrLf);
  }
  if (entries.empty()) {
    out.line("File not found");
    return 1;
  }

  uint64_t bytes = 0;
  std::string wide_line;
  int wide_count = 0;
  for (const DirEntry& e : entries) {
    const bool is_dir = (e.attr & dos_attr::kDirectory) != 0;
    // Folders count towards the file(s) total but add no bytes.
    if (!is_dir) bytes += e.size;
    if (bare) {
      if (e.name != "." && e.name != "..") out.line(e.name);
      continue;
    }
    if (wide) {
      // Five cells of 16 fill an 80-column row; trailing blanks are cut before it is written.
      wide_line += pad_right(is_dir ? "[" + e.name + "]" : e.name, 16);
      if (++wide_count % 5 == 0) {
        while (!wide_line.empty() && wide_line.back() == ' ') wide_line.pop_back();
        out.line(wide_line);
        wide_line.clear();
      }
      continue;
    }
    std::string stem = e.name, ext;
    // "." and ".." stay whole, as splitting at the first dot would leave an empty stem.
    if (e.name != "." && e.name != "..") {
      size_t dot = e.name.find('.');
      if (dot != std::string::npos) {
        stem = e.name.substr(0, dot);
        ext = e.name.substr(dot + 1);
      }
    }
    std::string line = pad_right(stem, 8) + " " + pad_right(ext, 3);
    // Both forms are 14 characters wide, which keeps the date column aligned.
    line += is_dir ? std::string(" <DIR>        ") : pad_left(with_commas(e.size), 14);
    line += " " + dir_date(e.date) + pad_left(dir_time(e.time), 8);
    out.line(line);
  }
  if (bare) return 0;
  // Writes the last row when it has fewer than five names. Anything left here includes a name, so
  // the trimming loop stops before the string is empty.
  if (!wide_line.empty()) {
    while (wide_line.back() == ' ') wide_line.pop_back();
    out.line(wide_line);
  }
  if (wide) out.write(kCrLf);
  out.line(pad_left(std::to_string(entries.size()), 9) + " file(s)" +
           pad_left(with_commas(bytes), 15) + " bytes");
  DiskSpace space;
  // The listing is already out, so a failed query only drops this line and DIR still succeeds.
  if (dos_.disk_space(drive, &space) == 0) {
    out.line(pad_left(with_commas(space.free_bytes()), 32) + " bytes free");
  }
  return 0;
}

int DosCommandInterpreter::cmd_md(const Command& cmd, Output& out) {
  if (!parameters_fit(cmd, out, 1, 1, true)) return 1;
  const std::string& name = cmd.args[0];
  if (!valid_name(name, false) || !device_name(name).empty()) {
    out.line("Unable to create directory");
    return 1;
  }
  int e = dos_.mkdir(name);
  // Drive troubles get their own text; other failures, such as a name already in use, share the
  // general message below.
  if (e == dos_error::kNotReady || e == dos_error::kInvalidDrive || e == dos_error::kWriteProtected) {
    out.line(error_text(e, drive_of(name), true));
    return 1;
  }
  if (e) {
    out.line("Unable to create directory");
    return 1;
  }
  return 0;
}

int DosCommandInterpreter::cmd_rd(const Command& cmd, Output& out) {
  if (!parameters_fit(cmd, out, 1, 1, true)) return 1;
  const std::string& name = cmd.args[0];
  // A malformed name never reaches rmdir; it is reported like a missing path.
  int e = valid_name(name, false) ? dos_.rmdir(name) : dos_error::kPathNotFound;
  if (e == dos_error::kNotReady || e == dos_error::kInvalidDrive) {
    out.line(error_text(e, drive_of(name), false));
    return 1;
  }
  // Must come before the general test, which would otherwise hide this case.
  if (e == dos_error::kRemoveCurrentDirectory) {
    out.line("Attempt to remove current directory - " + dos_upper(name));
    return 1;
  }
  if (e) {
    out.line("Invalid path, not directory,");
    out.line("or directory not empty");
    return 1;
  }
  return 0;
}

int DosCommandInterpreter::cmd_cd(const Command& cmd, Output& out) {
  if (!cmd.switches.empty()) {
    out.line("Invalid switch - /" + cmd.switches[0]);
    return 1;
  }
  if (!parameters_fit(cmd, out, 0, 1)) return 1;
  // No argument or a bare "B:" shows the current directory; "B:\" has three characters and goes on
  // to chdir.
  if (cmd.args.empty() || (cmd.args[0].size() == 2 && cmd.args[0][1] == ':')) {
    char drive = cmd.args.empty() ? dos_.current_drive() : drive_of(cmd.args[0]);
    std::string dir;
    if (int e = dos_.getcwd(drive, &dir)) {
      out.line(error_text(e, drive, false));
      return 1;
    }
    out.line(std::string(1, drive) + ":" + dir);
    return 0;
  }
  const std::string& name = cmd.args[0];
  int e = valid_name(name, false) ? dos_.chdir(name) : dos_error::kPathNotFound;
  if (e == dos_error::kNotReady || e == dos_error::kInvalidDrive) {
    out.line(error_text(e, drive_of(name), false));
    return 1;
  }
  if (e) {
    out.line("Invalid directory");
    return 1;
  }
  return 0;
}

int DosCommandInterpreter::cmd_vol(const Command& cmd, Output& out) {
  if (!parameters_fit(cmd, out, 0, 1)) return 1;
  char drive = cmd.args.empty() ? dos_.current_drive() : drive_of(cmd.args[0]);
  std::string root;
  // Only success matters here, not the root's value: it stops an unreachable drive from being
  // reported as one without a label.
  if (FileError e = dos_.drives().root(drive, &root)) {
    out.line(error_text(e.dos, drive, false));
    return 1;
  }
  out.write(kCrLf);
  out.line(volume_line(drive));
  return 0;
}

int DosCommandInterpreter::cmd_drive(char letter, Output& out) {
  if (!dos_.drives().exists(letter)) {
    out.line("Invalid drive specification");
    return 1;
  }
  std::string root;
  // Checked before set_drive, so a drive that exists but has no reachable root leaves the current
  // drive unchanged.
  if (FileError e = dos_.drives().root(letter, &root)) {
    out.line(error_text(e.dos, letter, false));
    return 1;
  }
  if (int e = dos_.set_drive(letter)) {
    out.line(error_text(e, letter, false));
    return 1;
  }
  return 0;
}

}  // namespace virn
