// The command interpreter. The system's own command lines (COPY with its
// ">>NUL:", FORMAT, the archiver's packer and unpacker) and what the user
// types in the DOS command window all come here. Internal commands work in
// this process through the DOS file services, so they see exactly the drives,
// names, sharing locks and diskette capacities the programs see; the suite's
// own tools start from an argument vector. Nothing goes through a host shell,
// and a word carrying a character a shell would act on is refused outright.
#include "virn/platform/shell.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"

namespace virn {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Characters that mean something to a host shell. Some are legal in DOS
// names, but none is part of any name the system uses, and refusing them
// everywhere keeps a command line from a file from ever steering anything.
bool has_shell_metacharacter(std::string_view text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;  // a tab only separates words
    if (std::strchr("$`&()'!{}^;|<>\"[]", c) != nullptr && c != '\0') return true;
  }
  return false;
}

// A word handed to a registered program: DOS names, drive letters and
// switches only ("A:/N:9", "/r", "TEMPFILE.ARC", "*.DAT").
bool is_safe_program_word(std::string_view word) {
  if (word.empty() || word.front() == '-') return false;
  if (word.find("..") != std::string_view::npos) return false;
  for (unsigned char c : word) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              std::strchr(".:\\/-_*?@#~%", c) != nullptr;
    if (!ok || c == '\0') return false;
  }
  return true;
}

std::string with_commas(uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  int count = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (count > 0 && count % 3 == 0) out += ',';
    out += *it;
    ++count;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::string pad_left(std::string_view s, size_t width) {
  return s.size() >= width ? std::string(s) : std::string(width - s.size(), ' ') + std::string(s);
}

std::string pad_right(std::string_view s, size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

// "12-23-26" and "10:30a" from DOS date and time words, as DIR shows them.
std::string dir_date(uint16_t date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u-%02u-%02u", (date >> 5) & 0x0F, date & 0x1F,
                ((date >> 9) + 80) % 100);
  return buf;
}

std::string dir_time(uint16_t time) {
  unsigned hour = time >> 11, minute = (time >> 5) & 0x3F;
  char buf[16];
  unsigned h12 = hour % 12 == 0 ? 12 : hour % 12;
  std::snprintf(buf, sizeof buf, "%u:%02u%c", h12, minute, hour < 12 ? 'a' : 'p');
  return buf;
}

// The text before the last component of a DOS name ("A:\VVIRN\" of
// "A:\VVIRN\*.DAT", "B:" of "B:X.DAT"), to put found names behind.
std::string dos_prefix(std::string_view name) {
  size_t cut = name.find_last_of("\\:");
  return cut == std::string_view::npos ? std::string() : std::string(name.substr(0, cut + 1));
}

std::string_view dos_leaf(std::string_view name) {
  size_t cut = name.find_last_of("\\:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// The name names a drive's current directory or a folder's inside ("A:", "\", "DATA\").
bool names_folder_by_form(std::string_view name) {
  return !name.empty() && (name.back() == '\\' || name.back() == ':');
}

// Lone LF bytes of a host program's output become CR LF, as DOS console
// output expects.
class LineEnds {
 public:
  std::string convert(std::string_view in) {
    std::string out;
    out.reserve(in.size() + 16);
    for (char c : in) {
      if (c == '\n' && last_ != '\r') out += '\r';
      out += c;
      last_ = c;
    }
    return out;
  }

 private:
  char last_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// Registry, command tail, shell path

bool ProgramRegistry::add(const std::string& name, const std::string& host_path,
                          bool uses_terminal) {
  auto clean = clean_component(name);
  if (!clean || clean->find('.') != std::string::npos || *clean != dos_upper(name) ||
      !device_name(*clean).empty() || host_path.empty() || host_path[0] != '/') {
    return false;
  }
  programs_[*clean] = Program{host_path, uses_terminal};
  return true;
}

int ProgramRegistry::add_folder(const std::string& folder, bool uses_terminal) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int added = 0;
  while (dirent* e = readdir(dir)) {
    std::string upper;
    if (!is_dos_visible(e->d_name, &upper) || upper.find('.') != std::string::npos) continue;
    if (programs_.count(upper)) continue;
    std::string path = folder + "/" + e->d_name;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0) {
      continue;
    }
    if (add(upper, path, uses_terminal)) ++added;
  }
  closedir(dir);
  return added;
}

const ProgramRegistry::Program* ProgramRegistry::find(std::string_view dos_name) const {
  std::string_view leaf = dos_name;
  size_t cut = leaf.find_last_of("\\/:");
  if (cut != std::string_view::npos) leaf = leaf.substr(cut + 1);
  auto clean = clean_component(leaf);
  if (!clean) return nullptr;
  std::string stem = *clean;
  size_t dot = stem.find('.');
  if (dot != std::string::npos) {
    std::string ext = stem.substr(dot + 1);
    if (ext != "COM" && ext != "EXE" && ext != "BAT") return nullptr;
    stem.resize(dot);
  }
  auto it = programs_.find(stem);
  return it == programs_.end() ? nullptr : &it->second;
}

std::string command_tail(const std::vector<std::string>& words) {
  std::string tail;
  for (const auto& w : words) {
    if (!tail.empty()) tail += ' ';
    tail += w;
  }
  return dos_upper(tail);
}

std::string interactive_shell_path(const char* shell_env) {
  if (shell_env && shell_env[0] == '/') return shell_env;
  return "/bin/sh";
}

// ---------------------------------------------------------------------------
// Output of one command: the console, or the target of its redirection.

class DosCommandInterpreter::Output {
 public:
  Output(Dos& dos, const ConsoleSink& console) : dos_(dos), console_(console) {}
  ~Output() {
    if (handle_ >= 0) dos_.close(handle_);
  }

  // 0, or the DOS code of the failed opening.
  int redirect(const std::string& target, bool append) {
    redirected_ = true;
    if (device_name(target) == "NUL") {
      discard_ = true;
      return 0;
    }
    int action = open_action::kIfMissingCreate |
                 (append ? open_action::kIfExistsOpen : open_action::kIfExistsTruncate);
    int rc = dos_.extended_open(target, open_mode::kWrite, 0, action, &handle_);
    if (rc != 0) {
      handle_ = -1;
      return rc;
    }
    if (append && !dos_.is_device(handle_)) {
      uint32_t pos = 0;
      dos_.seek(handle_, 0, 2, &pos);
    }
    return 0;
  }

  void write(std::string_view bytes) {
    if (discard_ || bytes.empty()) return;
    if (handle_ >= 0) {
      uint32_t put = 0;
      dos_.write(handle_, bytes.data(), static_cast<uint32_t>(bytes.size()), &put);
      return;
    }
    if (console_) console_(bytes);
  }
  void line(std::string_view text) {
    write(text);
    write(kCrLf);
  }

  bool redirected() const { return redirected_; }
  bool discarded() const { return discard_; }

 private:
  Dos& dos_;
  const ConsoleSink& console_;
  int handle_ = -1;
  bool redirected_ = false;
  bool discard_ = false;
};

// One parsed command line.
struct DosCommandInterpreter::Command {
  std::string name;                   // internal command or program word, upper case
  std::string program_word;           // the program word as typed
  std::string rest;                   // the text after the command word
  std::vector<std::string> args;      // words of rest with switches split off
  std::vector<std::string> switches;  // upper case, without the '/'
  std::vector<std::string> words;     // words of rest as typed (for programs)
};

namespace {

const char* const kInternal[] = {"MKDIR", "RMDIR", "CHDIR", "ERASE", "RENAME", "COPY", "TYPE",
                                 "ECHO",  "EXIT",  "DIR",   "DEL",   "REN",    "CLS",  "VER",
                                 "VOL",   "REM",   "MD",    "RD",    "CD"};

}  // namespace

DosCommandInterpreter::DosCommandInterpreter(Dos& dos, const ProgramRegistry& programs,
                                             InterpreterHooks hooks, Options options)
    : dos_(dos), programs_(programs), hooks_(std::move(hooks)), options_(std::move(options)) {}

std::string DosCommandInterpreter::error_text(int dos_code, char drive, bool writing) {
  std::string on_drive = std::string(writing ? " writing drive " : " reading drive ") + drive;
  switch (dos_code) {
    case dos_error::kFileNotFound: return "File not found";
    case dos_error::kPathNotFound: return "Path not found";
    case dos_error::kTooManyOpenFiles: return "Too many files open";
    case dos_error::kAccessDenied: return "Access denied";
    case dos_error::kInvalidDrive: return "Invalid drive specification";
    case dos_error::kWriteProtected: return "Write protect error" + on_drive;
    case dos_error::kNotReady: return "Not ready" + on_drive;
    case dos_error::kSharingViolation: return "Sharing violation" + on_drive;
    case dos_error::kLockViolation: return "Lock violation" + on_drive;
    case dos_error::kDiskFull: return "Insufficient disk space";
    case dos_error::kFileExists: return "File exists";
    default: return "General failure" + on_drive;
  }
}

char DosCommandInterpreter::drive_of(std::string_view name) const {
  if (name.size() >= 2 && name[1] == ':') {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return c;
  }
  return dos_.current_drive();
}

std::string DosCommandInterpreter::host_working_folder() const {
  char drive = dos_.current_drive();
  std::string root;
  if (dos_.drives().root(drive, &root)) return {};
  DosName name;
  std::string cwd = dos_.drives().cwd(drive);
  if (parse_dos_name(cwd, &name)) return root;
  HostPath host;
  if (resolve_host_path(root, absolute_parts("\\", name), &host) || !host.exists ||
      !host.is_directory) {
    return root;
  }
  return host.path();
}

int DosCommandInterpreter::run(const std::string& dos_command_line) {
  Output out(dos_, hooks_.console);

  // Redirections come off first: ">>NUL:" may be glued to the last name.
  std::string text;
  std::string target;
  bool append = false;
  for (size_t i = 0; i < dos_command_line.size();) {
    char c = dos_command_line[i];
    if (c == '\r' || c == '\n' || c == '\0') break;
    if (c == '|' || c == '<') {
      out.line("Pipes and input redirection are not supported");
      return 1;
    }
    if (c != '>') {
      text += c;
      ++i;
      continue;
    }
    append = i + 1 < dos_command_line.size() && dos_command_line[i + 1] == '>';
    i += append ? 2 : 1;
    while (i < dos_command_line.size() && dos_command_line[i] == ' ') ++i;
    target.clear();
    while (i < dos_command_line.size() && std::strchr(" \t<>|\r\n", dos_command_line[i]) == nullptr &&
           dos_command_line[i] != '\0') {
      target += dos_command_line[i++];
    }
    if (target.empty()) {
      out.line("Syntax error");
      return 1;
    }
  }
  if (!target.empty()) {
    DosName parsed;
    if (has_shell_metacharacter(target) || parse_dos_name(target, &parsed)) {
      out.line("File creation error");
      return 1;
    }
    if (int rc = out.redirect(target, append)) {
      out.line(rc == dos_error::kAccessDenied ? "Access denied"
                                              : error_text(rc, drive_of(target), true));
      return 1;
    }
  }

  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return 0;
  text = text.substr(start);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();

  size_t word_end = text.find_first_of(" \t");
  std::string first = text.substr(0, word_end);
  std::string first_upper = dos_upper(first);

  Command cmd;
  // An internal command may be glued to what follows: "CD..", "DIR/W", "CD\DATA".
  for (const char* name : kInternal) {
    size_t n = std::strlen(name);
    if (first_upper.compare(0, n, name) == 0 &&
        (first_upper.size() == n || std::strchr("./\\", first_upper[n]) != nullptr)) {
      cmd.name = name;
      cmd.rest = text.substr(n);
      break;
    }
  }

  if (cmd.name.empty()) {
    cmd.program_word = first;
    cmd.rest = word_end == std::string::npos ? std::string() : text.substr(word_end);
    cmd.words = split_blanks(cmd.rest);
    // A drive change: "A:".
    if (first.size() == 2 && first[1] == ':' && cmd.words.empty()) {
      char letter = first_upper[0];
      if (letter < 'A' || letter > 'Z') {
        out.line("Invalid drive specification");
        return 1;
      }
      return cmd_drive(letter, out);
    }
    if (has_shell_metacharacter(first)) {
      out.line("Bad command or file name");
      return 1;
    }
    DosName parsed;
    if (parse_dos_name(first, &parsed) || !parsed.device.empty()) {
      out.line("Bad command or file name");
      return 1;
    }
    std::string leaf = dos_upper(dos_leaf(first));
    if (leaf == "COMMAND" || leaf == "COMMAND.COM") {
      if (!cmd.words.empty()) {
        out.line("Parameters are not taken here: type COMMAND alone");
        return 1;
      }
      return run_interactive_shell();
    }
    const ProgramRegistry::Program* program = programs_.find(first);
    if (!program) {
      out.line("Bad command or file name");
      return 1;
    }
    for (const auto& w : cmd.words) {
      if (!is_safe_program_word(w)) {
        out.line("Invalid parameter - " + w);
        return 1;
      }
    }
    return run_program(*program, cmd, out);
  }

  if (cmd.name == "ECHO" || cmd.name == "REM" || cmd.name == "EXIT") return dispatch(cmd, out);

  if (has_shell_metacharacter(cmd.rest)) {
    out.line("Invalid filename or file not found");
    return 1;
  }
  // Words, then switches split off them ("A:/V" is A: and /V).
  for (const auto& word : split_blanks(cmd.rest)) {
    size_t pos = 0;
    while (pos < word.size()) {
      size_t slash = word.find('/', pos + (word[pos] == '/' ? 1 : 0));
      std::string piece = word.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
      if (piece[0] == '/') {
        cmd.switches.push_back(dos_upper(piece.substr(1)));
      } else {
        cmd.args.push_back(piece);
      }
      if (slash == std::string::npos) break;
      pos = slash;
    }
  }
  return dispatch(cmd, out);
}

int DosCommandInterpreter::dispatch(const Command& cmd, Output& out) {
  const std::string& n = cmd.name;
  if (n == "COPY") return cmd_copy(cmd, out);
  if (n == "DIR") return cmd_dir(cmd, out);
  if (n == "TYPE") return cmd_type(cmd, out);
  if (n == "DEL" || n == "ERASE") return cmd_del(cmd, out);
  if (n == "REN" || n == "RENAME") return cmd_ren(cmd, out);
  if (n == "MD" || n == "MKDIR") return cmd_md(cmd, out);
  if (n == "RD" || n == "RMDIR") return cmd_rd(cmd, out);
  if (n == "CD" || n == "CHDIR") return cmd_cd(cmd, out);
  if (n == "VOL") return cmd_vol(cmd, out);
  if (n == "CLS") {
    if (hooks_.clear_screen && !out.redirected()) hooks_.clear_screen();
    return 0;
  }
  if (n == "VER") {
    char buf[64];
    std::snprintf(buf, sizeof buf, "DOS Version %d.%02d", options_.dos_major, options_.dos_minor);
    out.write(kCrLf);
    out.line(buf);
    out.write(kCrLf);
    return 0;
  }
  if (n == "ECHO") {
    // "ECHO." prints an empty line; "ECHO text" the text after one delimiter.
    std::string_view rest = cmd.rest;
    if (rest.empty() || rest.find_first_not_of(" \t") == std::string_view::npos) {
      out.line("ECHO is on");
    } else {
      out.line(rest.substr(1));
    }
    return 0;
  }
  return 0;  // REM, EXIT: nothing to do in a single command line
}

// ---------------------------------------------------------------------------
// Checks shared by the internal commands

namespace {

// A name argument as the DOS rules take it; false when it breaks them.
bool valid_name(std::string_view name, bool wildcards) {
  DosName parsed;
  return !parse_dos_name(name, &parsed, wildcards);
}

bool has_wildcards(std::string_view name) {
  return dos_leaf(name).find_first_of("*?") != std::string_view::npos;
}

std::string folder_pattern(const std::string& folder) {
  return folder + (names_folder_by_form(folder) ? "*.*" : "\\*.*");
}

}  // namespace

// ---------------------------------------------------------------------------
// COPY

bool DosCommandInterpreter::parameters_fit(const Command& cmd, Output& out, size_t least, size_t most) {
  if (cmd.args.size() < least) {
    out.line("Required parameter missing");
    return false;
  }
  if (cmd.args.size() > most) {
    out.line("Too many parameters - " + cmd.args[most]);
    return false;
  }
  return true;
}

int DosCommandInterpreter::cmd_copy(const Command& cmd, Output& out) {
  for (const auto& s : cmd.switches) {
    if (s != "V" && s != "Y" && s != "-Y" && s != "B" && s != "A") {
      out.line("Invalid switch - /" + s);
      return 1;
    }
  }
  auto copied = [&](int n) {
    out.line(pad_left(std::to_string(n), 9) + " file(s) copied");
  };
  if (!parameters_fit(cmd, out, 1, 2)) return 1;
  const std::string& src = cmd.args[0];
  const std::string dst = cmd.args.size() > 1 ? cmd.args[1] : std::string();
  if (!valid_name(src, true) || (!dst.empty() && !valid_name(dst, true))) {
    out.line("Invalid filename or file not found");
    copied(0);
    return 1;
  }
  if (!device_name(src).empty()) {
    out.line("Cannot do binary reads from a device");
    copied(0);
    return 1;
  }

  std::string pattern = src;
  uint8_t attr = 0;
  if (names_folder_by_form(src) ||
      (!has_wildcards(src) && dos_.get_attributes(src, &attr) == 0 && (attr & dos_attr::kDirectory))) {
    pattern = folder_pattern(src);
  }
  const std::string prefix = dos_prefix(pattern);
  FindState find;
  int rc = dos_.find_first(pattern, 0, &find);
  if (rc == dos_error::kNoMoreFiles || rc == dos_error::kFileNotFound) {
    out.line("File not found - " + dos_upper(src));
    copied(0);
    return 1;
  }
  if (rc != 0) {
    out.line(error_text(rc, drive_of(pattern), false));
    copied(0);
    return 1;
  }
  std::vector<std::string> sources;
  do {
    sources.push_back(find.found.name);
  } while (dos_.find_next(&find) == 0);
  const bool several = sources.size() > 1 || has_wildcards(src);

  // Where each source goes.
  enum class To { kFolder, kTemplate, kFile, kDevice } to;
  std::string dst_prefix = dos_prefix(dst);
  if (dst.empty()) {
    to = To::kFolder;
  } else if (!device_name(dst).empty()) {
    to = To::kDevice;
  } else if (names_folder_by_form(dst) ||
             (!has_wildcards(dst) && dos_.get_attributes(dst, &attr) == 0 &&
              (attr & dos_attr::kDirectory))) {
    to = To::kFolder;
  } else if (has_wildcards(dst)) {
    to = To::kTemplate;
  } else {
    to = To::kFile;
  }
  auto target_of = [&](const std::string& name) -> std::string {
    switch (to) {
      case To::kFolder:
        if (dst.empty()) return name;
        return dst + (names_folder_by_form(dst) ? "" : "\\") + name;
      case To::kTemplate: return dst_prefix + apply_name_template(dos_leaf(dst), name);
      default: return dst;
    }
  };
  // Several sources into one file: DOS joins them.
  const bool join = to == To::kFile && sources.size() > 1;

  int count = 0;
  bool first_into_target = true;
  for (const auto& name : sources) {
    std::string from = prefix + name;
    std::string into = target_of(name);
    std::string from_true, into_true;
    if (to != To::kDevice && dos_.truename(from, &from_true) == 0 &&
        dos_.truename(into, &into_true) == 0 && from_true == into_true) {
      if (join) {
        out.line("Content of destination lost before copy");
        continue;
      }
      out.line("File cannot be copied onto itself");
      copied(count);
      return 1;
    }
    if (several) out.line(dos_upper(from));

    const bool appending = to == To::kDevice || (join && !first_into_target);
    int in = -1;
    if (int e = dos_.open(from, open_mode::kRead | open_mode::kDenyNone, &in)) {
      out.line(error_text(e, drive_of(from), false));
      copied(count);
      return 1;
    }
    uint16_t date = 0, time = 0;
    dos_.get_stamp(in, &date, &time);
    int o = -1;
    int e = 0;
    if (to == To::kDevice) {
      e = dos_.open(into, open_mode::kWrite, &o);
    } else if (appending) {
      e = dos_.extended_open(into, open_mode::kReadWrite, 0,
                             open_action::kIfExistsOpen | open_action::kIfMissingCreate, &o);
      uint32_t pos = 0;
      if (e == 0) dos_.seek(o, 0, 2, &pos);
    } else {
      e = dos_.create(into, 0, &o);
    }
    if (e) {
      dos_.close(in);
      out.line(error_text(e, drive_of(into), true));
      copied(count);
      return 1;
    }
    std::vector<char> buf(32768);
    int fail = 0;
    bool fail_writing = false;
    for (;;) {
      uint32_t got = 0;
      if (int r = dos_.read(in, buf.data(), static_cast<uint32_t>(buf.size()), &got)) {
        fail = r;
        break;
      }
      if (got == 0) break;
      uint32_t put = 0;
      int w = dos_.write(o, buf.data(), got, &put);
      if (w != 0 || put < got) {
        fail = w != 0 ? w : dos_error::kDiskFull;
        fail_writing = true;
        break;
      }
    }
    dos_.close(in);
    // A copy keeps the source's stamp, as DOS COPY does.
    if (!fail && to != To::kDevice && !appending) dos_.set_stamp(o, date, time);
    dos_.close(o);
    if (fail) {
      // A partial copy is not left behind as if it were the file.
      if (to != To::kDevice) dos_.remove(into);
      out.line(error_text(fail, drive_of(fail_writing ? into : from), fail_writing));
      copied(count);
      return 1;
    }
    first_into_target = false;
    if (!join) ++count;
  }
  if (join && !first_into_target) count = 1;
  copied(count);
  return count > 0 ? 0 : 1;
}

// ---------------------------------------------------------------------------
// DIR

std::string DosCommandInterpreter::volume_line(char drive) {
  FindState find;
  std::string pattern = std::string(1, drive) + ":\\*.*";
  std::string label;
  if (dos_.find_first(pattern, dos_attr::kVolume, &find) == 0) {
    for (char c : find.found.name) {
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

  FindState find;
  int rc = dos_.find_first(pattern, dos_attr::kDirectory, &find);
  if (rc != 0 && rc != dos_error::kNoMoreFiles && rc != dos_error::kFileNotFound) {
    out.line(error_text(rc, drive, false));
    return 1;
  }
  std::vector<DirEntry> entries;
  if (rc == 0) {
    do {
      entries.push_back(find.found);
    } while (dos_.find_next(&find) == 0);
  }

  if (!bare) {
    DosName parsed;
    parse_dos_name(pattern, &parsed, true);
    std::string cwd;
    dos_.getcwd(drive, &cwd);
    std::vector<std::string> parts = absolute_parts(cwd, parsed);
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
    if (!is_dir) bytes += e.size;
    if (bare) {
      if (e.name != "." && e.name != "..") out.line(e.name);
      continue;
    }
    if (wide) {
      wide_line += pad_right(is_dir ? "[" + e.name + "]" : e.name, 16);
      if (++wide_count % 5 == 0) {
        while (!wide_line.empty() && wide_line.back() == ' ') wide_line.pop_back();
        out.line(wide_line);
        wide_line.clear();
      }
      continue;
    }
    std::string stem = e.name, ext;
    if (e.name != "." && e.name != "..") {
      size_t dot = e.name.find('.');
      if (dot != std::string::npos) {
        stem = e.name.substr(0, dot);
        ext = e.name.substr(dot + 1);
      }
    }
    std::string line = pad_right(stem, 8) + " " + pad_right(ext, 3);
    line += is_dir ? std::string(" <DIR>        ") : pad_left(with_commas(e.size), 14);
    line += " " + dir_date(e.date) + pad_left(dir_time(e.time), 8);
    out.line(line);
  }
  if (bare) return 0;
  if (!wide_line.empty()) {
    while (wide_line.back() == ' ') wide_line.pop_back();
    out.line(wide_line);
  }
  if (wide) out.write(kCrLf);
  out.line(pad_left(std::to_string(entries.size()), 9) + " file(s)" +
           pad_left(with_commas(bytes), 15) + " bytes");
  DiskSpace space;
  if (dos_.disk_space(drive, &space) == 0) {
    out.line(pad_left(with_commas(space.free_bytes()), 32) + " bytes free");
  }
  return 0;
}

// ---------------------------------------------------------------------------
// TYPE, DEL, REN, MD, RD, CD, VOL, drive change

int DosCommandInterpreter::cmd_type(const Command& cmd, Output& out) {
  if (!cmd.switches.empty()) {
    out.line("Invalid switch - /" + cmd.switches[0]);
    return 1;
  }
  if (!parameters_fit(cmd, out, 1, 1)) return 1;
  const std::string& name = cmd.args[0];
  if (has_wildcards(name) || !valid_name(name, false)) {
    out.line("Invalid filename or file not found");
    return 1;
  }
  int h = -1;
  if (int rc = dos_.open(name, open_mode::kRead | open_mode::kDenyNone, &h)) {
    if (rc == dos_error::kFileNotFound) out.line("File not found - " + dos_upper(name));
    else out.line(error_text(rc, drive_of(name), false));
    return 1;
  }
  std::vector<char> buf(32768);
  int result = 0;
  for (;;) {
    uint32_t got = 0;
    if (int rc = dos_.read(h, buf.data(), static_cast<uint32_t>(buf.size()), &got)) {
      out.line(error_text(rc, drive_of(name), false));
      result = 1;
      break;
    }
    if (got == 0) break;
    std::string_view chunk(buf.data(), got);
    // A text file ends at its end-of-file mark.
    size_t eof = chunk.find('\x1a');
    out.write(chunk.substr(0, eof));
    if (eof != std::string_view::npos) break;
  }
  dos_.close(h);
  return result;
}

int DosCommandInterpreter::cmd_del(const Command& cmd, Output& out) {
  bool prompt_each = false;
  for (const auto& s : cmd.switches) {
    if (s == "P") prompt_each = true;
    else {
      out.line("Invalid switch - /" + s);
      return 1;
    }
  }
  if (!parameters_fit(cmd, out, 1, 1)) return 1;
  const std::string& name_arg = cmd.args[0];
  if (!valid_name(name_arg, true) || !device_name(name_arg).empty()) {
    out.line("Invalid filename or file not found");
    return 1;
  }
  std::string pattern = name_arg;
  uint8_t attr = 0;
  if (names_folder_by_form(name_arg) ||
      (!has_wildcards(name_arg) && dos_.get_attributes(name_arg, &attr) == 0 &&
       (attr & dos_attr::kDirectory))) {
    pattern = folder_pattern(name_arg);
  }
  auto ask = [&](const std::string& question) {
    out.write(question);
    bool yes = hooks_.ask_yes_no ? hooks_.ask_yes_no() : false;
    out.line(yes ? "Y" : "N");
    return yes;
  };
  auto fcb = fcb_form(dos_leaf(pattern));
  if (!prompt_each && std::all_of(fcb.begin(), fcb.end(), [](char c) { return c == '?'; })) {
    if (!ask("All files in directory will be deleted!\r\nAre you sure (Y/N)?")) return 0;
  }
  const std::string prefix = dos_prefix(pattern);
  FindState find;
  int rc = dos_.find_first(pattern, 0, &find);
  if (rc == dos_error::kNoMoreFiles || rc == dos_error::kFileNotFound) {
    out.line("File not found");
    return 1;
  }
  if (rc != 0) {
    out.line(error_text(rc, drive_of(pattern), false));
    return 1;
  }
  std::vector<std::string> names;
  do {
    names.push_back(find.found.name);
  } while (dos_.find_next(&find) == 0);
  int result = 0;
  for (const auto& name : names) {
    std::string full = prefix + name;
    if (prompt_each && !ask(dos_upper(full) + ",    Delete (Y/N)?")) continue;
    if (int e = dos_.remove(full)) {
      out.line(e == dos_error::kAccessDenied ? "Access denied - " + dos_upper(full)
                                             : error_text(e, drive_of(full), true));
      result = 1;
    }
  }
  return result;
}

int DosCommandInterpreter::cmd_ren(const Command& cmd, Output& out) {
  if (!cmd.switches.empty()) {
    out.line("Invalid switch - /" + cmd.switches[0]);
    return 1;
  }
  if (!parameters_fit(cmd, out, 2, 2)) return 1;
  const std::string& from = cmd.args[0];
  const std::string& to = cmd.args[1];
  // The new name is only a name: it stays in the old name's folder.
  if (to.find_first_of(":\\/") != std::string::npos) {
    out.line("Invalid parameter");
    return 1;
  }
  if (!valid_name(from, true) || !valid_name(to, true) || !device_name(from).empty() ||
      !device_name(to).empty()) {
    out.line("Duplicate file name or file not found");
    return 1;
  }
  const std::string prefix = dos_prefix(from);
  FindState find;
  int rc = dos_.find_first(from, 0, &find);
  if (rc != 0 && rc != dos_error::kNoMoreFiles && rc != dos_error::kFileNotFound &&
      rc != dos_error::kPathNotFound) {
    out.line(error_text(rc, drive_of(from), false));
    return 1;
  }
  if (rc != 0) {
    out.line("Duplicate file name or file not found");
    return 1;
  }
  std::vector<std::string> names;
  do {
    names.push_back(find.found.name);
  } while (dos_.find_next(&find) == 0);
  int result = 0;
  for (const auto& name : names) {
    std::string new_name = apply_name_template(to, name);
    int e = dos_.rename(prefix + name, prefix + new_name);
    if (e) {
      out.line(e == dos_error::kAccessDenied || e == dos_error::kFileExists ||
                       e == dos_error::kFileNotFound
                   ? "Duplicate file name or file not found"
                   : error_text(e, drive_of(from), true));
      result = 1;
    }
  }
  return result;
}

int DosCommandInterpreter::cmd_md(const Command& cmd, Output& out) {
  if (cmd.args.empty()) {
    out.line("Required parameter missing");
    return 1;
  }
  if (cmd.args.size() > 1 || !cmd.switches.empty()) {
    out.line("Too many parameters - " + (cmd.args.size() > 1 ? cmd.args[1] : "/" + cmd.switches[0]));
    return 1;
  }
  const std::string& name = cmd.args[0];
  if (!valid_name(name, false) || !device_name(name).empty()) {
    out.line("Unable to create directory");
    return 1;
  }
  int e = dos_.mkdir(name);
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
  if (cmd.args.empty()) {
    out.line("Required parameter missing");
    return 1;
  }
  if (cmd.args.size() > 1 || !cmd.switches.empty()) {
    out.line("Too many parameters - " + (cmd.args.size() > 1 ? cmd.args[1] : "/" + cmd.switches[0]));
    return 1;
  }
  const std::string& name = cmd.args[0];
  int e = valid_name(name, false) ? dos_.rmdir(name) : dos_error::kPathNotFound;
  if (e == dos_error::kNotReady || e == dos_error::kInvalidDrive) {
    out.line(error_text(e, drive_of(name), false));
    return 1;
  }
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

// ---------------------------------------------------------------------------
// Host programs

int DosCommandInterpreter::run_program(const ProgramRegistry::Program& program,
                                       const Command& cmd, Output& out) {
  std::vector<std::string> argv{program.host_path};
  argv.insert(argv.end(), cmd.words.begin(), cmd.words.end());

  process::SpawnOptions options;
  options.cwd = host_working_folder();
  if (options.cwd.empty()) {
    out.line(error_text(dos_error::kNotReady, dos_.current_drive(), false));
    return 1;
  }
  int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int null_out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  int pipe_fds[2] = {-1, -1};
  // Without the terminal, or with its output redirected to a file, the
  // program's output comes back here as DOS console output.
  const bool capture = !out.discarded() && (!program.uses_terminal || out.redirected());
  if (capture && pipe2(pipe_fds, O_CLOEXEC) != 0) pipe_fds[0] = pipe_fds[1] = -1;
  if (!program.uses_terminal) options.stdin_fd = null_in;
  if (out.discarded()) {
    options.stdout_fd = options.stderr_fd = null_out;
  } else if (capture) {
    options.stdout_fd = options.stderr_fd = pipe_fds[1];
  }
  const bool hand_over = program.uses_terminal;

  process::SigintIgnored no_interrupt;
  if (hand_over && hooks_.suspend_terminal) hooks_.suspend_terminal();
  int error = 0;
  pid_t pid = (capture && pipe_fds[1] < 0) ? -1 : process::spawn(argv, options, &error);
  if (pipe_fds[1] >= 0) ::close(pipe_fds[1]);
  if (null_in >= 0) ::close(null_in);
  if (null_out >= 0) ::close(null_out);
  int status = 1;
  if (pid > 0) {
    if (pipe_fds[0] >= 0) {
      LineEnds ends;
      char buf[4096];
      for (;;) {
        ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        out.write(ends.convert(std::string_view(buf, static_cast<size_t>(n))));
      }
    }
    status = process::wait_for(pid);
  }
  if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
  if (hand_over && hooks_.resume_terminal) hooks_.resume_terminal();
  if (pid <= 0) {
    out.line("Bad command or file name");
    return 1;
  }
  return status;
}

int DosCommandInterpreter::run_interactive_shell() {
  std::string shell = options_.shell.empty() ? interactive_shell_path(std::getenv("SHELL"))
                                             : options_.shell;
  process::SpawnOptions options;
  options.cwd = host_working_folder();
  process::SigintIgnored no_interrupt;
  if (hooks_.suspend_terminal) hooks_.suspend_terminal();
  int error = 0;
  pid_t pid = process::spawn({shell}, options, &error);
  int status = pid > 0 ? process::wait_for(pid) : 1;
  if (hooks_.resume_terminal) hooks_.resume_terminal();
  if (pid <= 0 && hooks_.console) hooks_.console("Bad command or file name\r\n");
  return status;
}

int DosCommandInterpreter::exec_in_place(const std::vector<std::string>& argv) {
  auto say = [&](const std::string& text) {
    if (hooks_.console) hooks_.console(text + "\r\n");
  };
  if (argv.empty() || has_shell_metacharacter(argv[0]) || !valid_name(argv[0], false)) {
    say("Bad command or file name");
    return 1;
  }
  const ProgramRegistry::Program* program = programs_.find(argv[0]);
  if (!program) {
    say("Bad command or file name");
    return 1;
  }
  for (size_t i = 1; i < argv.size(); ++i) {
    if (!is_safe_program_word(argv[i])) {
      say("Invalid parameter - " + argv[i]);
      return 1;
    }
  }
  std::vector<std::string> args{program->host_path};
  args.insert(args.end(), argv.begin() + 1, argv.end());
  std::vector<char*> c_args;
  for (auto& a : args) c_args.push_back(a.data());
  c_args.push_back(nullptr);

  // Settings that name files relative to the start folder keep naming the
  // same files from the folder the program starts in.
  if (char* start = ::getcwd(nullptr, 0)) {
    static constexpr const char* kPathSettings[] = {
        "VIRN_KEYS", "VIRN_SCREEN_DUMP", "VIRN_SIGNON", "VIRN_LPT1", "VIRN_LPT2", "VIRN_LPT3",
        "VIRN_LPT4", "VIRN_COM1", "VIRN_COM2", "VIRN_COM3", "VIRN_COM4"};
    for (const char* var : kPathSettings) {
      const char* value = std::getenv(var);
      if (!value || value[0] == '\0' || value[0] == '/' || value[0] == '|') continue;
      ::setenv(var, (std::string(start) + "/" + value).c_str(), 1);
    }
    std::free(start);
  }

  // The program starts where this one stands on the DOS drives.
  int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string folder = host_working_folder();
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) folder.clear();

  // The program in place works on this program's drives: left to its
  // defaults it would take drive C: from the folder it starts in, which is
  // the current DOS directory (a diskette, say) and not the data drive.
  for (char letter = 'A'; letter <= 'H'; ++letter) {
    const std::string drive_folder = dos_.drives().folder(letter);
    if (drive_folder.empty() || drive_folder[0] != '/') continue;
    const std::string var = std::string("VIRN_DRIVE_") + letter;
    ::setenv(var.c_str(), drive_folder.c_str(), 1);
  }

  if (hooks_.suspend_terminal) hooks_.suspend_terminal();
  process::mark_descriptors_close_on_exec();
  ::execv(program->host_path.c_str(), c_args.data());
  int err = errno;

  if (here >= 0) {
    if (fchdir(here) != 0) {
      // Nothing more can be done: the folder we came from is gone.
    }
    ::close(here);
  }
  if (hooks_.resume_terminal) hooks_.resume_terminal();
  say("Bad command or file name");
  return err != 0 ? err : 1;
}

}  // namespace virn
