// The command interpreter's parser and dispatch. The system's own command
// lines (COPY with its ">>NUL:", FORMAT, the archiver's packer and unpacker)
// and what the user types in the DOS command window all come here. Internal
// commands work in this process through the DOS file services, so they see
// exactly the drives, names, sharing locks and diskette capacities the
// programs see; the suite's own tools start from an argument vector
// (shell_programs.cpp). Nothing goes through a host shell, and a word
// carrying a character a shell would act on is refused outright.
#include "virn/platform/shell.h"

#include <cstdio>
#include <cstring>

#include "shell_parts.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"

namespace virn {
namespace shell_words {

// The bytes are read as unsigned so that letters above 0x7F are not taken for control characters.
// Wildcards, the tilde and the backslash pass, as DOS command lines use them.
bool has_shell_metacharacter(std::string_view text) {
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return true;  // a tab only separates words
    if (std::strchr("$`&()'!{}^;|<>\"[]", c) != nullptr && c != '\0') return true;
  }
  return false;
}

bool is_safe_program_word(std::string_view word) {
  if (word.empty() || word.front() == '-') return false;
  if (word.find("..") != std::string_view::npos) return false;
  for (unsigned char c : word) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              std::strchr(".:\\/-_*?@#~%", c) != nullptr;
    // strchr also finds the closing zero of its list, so a zero byte needs its own refusal.
    if (!ok || c == '\0') return false;
  }
  return true;
}

// Text already as wide as the column is kept whole; "3" in width 9 gets eight blanks before it.
std::string pad_left(std::string_view s, size_t width) {
  return s.size() >= width ? std::string(s) : std::string(width - s.size(), ' ') + std::string(s);
}

std::string pad_right(std::string_view s, size_t width) {
  std::string out(s);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

// Cuts after the last backslash or colon: "A:\DATA\X.TXT" gives "A:\DATA\", "A:X.TXT" gives "A:",
// and a bare name gives nothing. dos_leaf returns the other part, so the two joined give the name
// again.
std::string dos_prefix(std::string_view name) {
  size_t cut = name.find_last_of("\\:");
  return cut == std::string_view::npos ? std::string() : std::string(name.substr(0, cut + 1));
}

// The result points into name's characters and lives no longer than they do.
std::string_view dos_leaf(std::string_view name) {
  size_t cut = name.find_last_of("\\:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// The name names a drive's current directory or a folder's inside ("A:", "\", "DATA\").
bool names_folder_by_form(std::string_view name) {
  return !name.empty() && (name.back() == '\\' || name.back() == ':');
}


bool valid_name(std::string_view name, bool wildcards) {
  DosName parsed;
  return !parse_dos_name(name, &parsed, wildcards);
}

// Looks at the last part alone, so a star in a folder's name does not count.
bool has_wildcards(std::string_view name) {
  return dos_leaf(name).find_first_of("*?") != std::string_view::npos;
}

// "A:" gives "A:*.*" and "DATA" gives "DATA\*.*".
std::string folder_pattern(const std::string& folder) {
  return folder + (names_folder_by_form(folder) ? "*.*" : "\\*.*");
}

}  // namespace shell_words

using namespace shell_words;

namespace {

const char* const kInternal[] = {"MKDIR", "RMDIR", "CHDIR", "ERASE", "RENAME", "COPY", "TYPE",
                                 "ECHO",  "EXIT",  "DIR",   "DEL",   "REN",    "CLS",  "VER",
                                 "VOL",   "REM",   "MD",    "RD",    "CD"};

}  // namespace

DosCommandInterpreter::DosCommandInterpreter(Dos& dos, const ProgramRegistry& programs,
                                             InterpreterHooks hooks, Options options)
    : dos_(dos), programs_(programs), hooks_(std::move(hooks)), options_(std::move(options)) {}

// The drive letter shows only in the messages that end in on_drive: kNotReady with drive A and
// writing false gives "Not ready reading drive A".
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

// Takes the letter before the colon as it stands, without asking whether such a drive exists;
// "b:x" gives B.
char DosCommandInterpreter::drive_of(std::string_view name) const {
  if (name.size() >= 2 && name[1] == ':') {
    char c = name[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return c;
  }
  return dos_.current_drive();
}

// Falls back to the drive's root when the current folder does not parse or is no longer a folder
// on the host. An empty result means no root was found for the drive.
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

// Works in stages: redirections are cut out, the first word is matched against the internal
// commands, and what is left is a drive change, COMMAND or a program. Internal commands then get
// their arguments and switches split and go to dispatch. A refused line returns 1 and a blank one
// 0.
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
    // With several redirections the last one counts, as append and target are set anew each time.
    // Text after the target still belongs to the command: "COPY A B>NUL /V" leaves "COPY A B /V".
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
    // A failure ends the line here, before any command has run.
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
    // The name must fill the word or be followed by a dot, slash or backslash, so "DELX" is not
    // DEL, and the order of the table does not matter. "CD.." gives CD with the rest "..".
    size_t n = std::strlen(name);
    if (first_upper.compare(0, n, name) == 0 &&
        (first_upper.size() == n || std::strchr("./\\", first_upper[n]) != nullptr)) {
      cmd.name = name;
      // Cut from text, not from first_upper, so the rest keeps its case and its leading blank,
      // which ECHO counts on.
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
    // Only the program's own word is checked here; the parameters go to start_program as typed.
    if (has_shell_metacharacter(first)) {
      out.line("Bad command or file name");
      return 1;
    }
    DosName parsed;
    // A name can parse well and still be a device, which cannot be started as a program.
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
    return start_program(cmd, parsed, out);
  }

  // These skip the character check and the switch splitting below, so ECHO can print brackets,
  // quotes and slashes.
  if (cmd.name == "ECHO" || cmd.name == "REM" || cmd.name == "EXIT") return dispatch(cmd, out);

  if (has_shell_metacharacter(cmd.rest)) {
    out.line("Invalid filename or file not found");
    return 1;
  }
  // Words, then switches split off them ("A:/V" is A: and /V).
  for (const auto& word : split_blanks(cmd.rest)) {
    size_t pos = 0;
    while (pos < word.size()) {
      // Standing on a slash, the search starts one further on, or it would find the same slash
      // again and never move on. "A:/V/P" gives the argument A: and then the switches V and P.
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
    // The hook may be unset. With output redirected the screen is left alone.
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
      // At this point rest holds at least one character that is not blank, so there is a first one
      // to drop; further leading blanks are printed.
      out.line(rest.substr(1));
    }
    return 0;
  }
  return 0;  // REM, EXIT: nothing to do in a single command line
}

// The first argument too many is args[most], and it is the one named. Setting switches_count
// refuses any switch, for commands that take none.
bool DosCommandInterpreter::parameters_fit(const Command& cmd, Output& out, size_t least, size_t most,
                                           bool switches_count) {
  if (cmd.args.size() < least) {
    out.line("Required parameter missing");
    return false;
  }
  if (cmd.args.size() > most) {
    out.line("Too many parameters - " + cmd.args[most]);
    return false;
  }
  if (switches_count && !cmd.switches.empty()) {
    out.line("Too many parameters - /" + cmd.switches[0]);
    return false;
  }
  return true;
}

}  // namespace virn
