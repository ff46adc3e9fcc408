// The interpreter's host program starts: the registry of the suite's own
// programs, a registered program run from an argument vector with its output
// captured as DOS console output, the user's interactive shell, and a
// program started in place of this one.
#include "virn/platform/shell.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "process.h"
#include "shell_parts.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"

namespace virn {
namespace {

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

// A drive the program in place is handed as its folder setting: one that
// stands for a folder of its own. A shelf drive is not: its folder is the
// diskette of the moment, and the program reads the shelf itself, so it
// sees the diskettes changed later.
bool hands_over_folder(const Drives& drives, char letter) {
  if (drives.is_shelf_drive(letter)) return false;
  const std::string folder = drives.folder(letter);
  return !folder.empty() && folder[0] == '/';
}

}  // namespace

using namespace shell_words;

// ---------------------------------------------------------------------------
// Registry, command tail, shell path

namespace {

// Owned by this user or root, and changeable by no one else.
bool owned_and_closed(const struct stat& st) {
  if (st.st_uid != geteuid() && st.st_uid != 0) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool is_trusted_program_file(const std::string& host_path) {
  struct stat file {};
  if (host_path.empty() || host_path[0] != '/') return false;
  if (::lstat(host_path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return false;
  if ((file.st_mode & 0111) == 0 || ::access(host_path.c_str(), X_OK) != 0) return false;
  if (!owned_and_closed(file)) return false;
  // Whoever may change the folder may swap the file between this check and
  // the start; a sticky folder lets nobody but the owner replace it.
  const std::string folder = host_path.substr(0, std::max<size_t>(host_path.rfind('/'), 1));
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) return false;
  if (dir.st_uid != geteuid() && dir.st_uid != 0) return false;
  return (dir.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (dir.st_mode & S_ISVTX) != 0;
}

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
    if (!is_trusted_program_file(path)) continue;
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
// Host programs

int DosCommandInterpreter::start_program(const Command& cmd, const DosName& word, Output& out) {
  const std::string& typed = cmd.program_word;
  ProgramRegistry::Program by_path;
  const ProgramRegistry::Program* program = nullptr;
  // A word with a folder names that file: the FORMAT a PATH search found is
  // the FORMAT that runs. Only a missing file leaves it to the registry.
  const bool has_folder = word.drive != 0 || word.absolute || word.parts.size() > 1;
  if (has_folder && find_program_file(typed, &by_path.host_path)) {
    if (!is_trusted_program_file(by_path.host_path)) {
      out.line("Cannot start " + dos_upper(typed) + ": not a trusted program file");
      return 1;
    }
    program = &by_path;
  } else {
    program = programs_.find(typed);
  }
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

bool DosCommandInterpreter::find_program_file(const std::string& word, std::string* host_path) {
  std::vector<std::string> candidates;
  const std::string leaf = dos_upper(dos_leaf(word));
  const size_t dot = leaf.find('.');
  if (dot == std::string::npos) {
    candidates = {word + ".COM", word + ".EXE"};
  } else if (leaf.substr(dot) == ".COM" || leaf.substr(dot) == ".EXE") {
    candidates = {word};
  }
  for (const std::string& name : candidates) {
    DosName parsed;
    if (parse_dos_name(name, &parsed) || !parsed.device.empty()) continue;
    const char drive = parsed.drive ? parsed.drive : dos_.current_drive();
    std::string root;
    if (dos_.drives().root(drive, &root)) continue;
    HostPath host;
    if (resolve_host_path(root, absolute_parts(dos_.drives().cwd(drive), parsed), &host) ||
        !host.exists || host.is_directory) {
      continue;
    }
    *host_path = host.path();
    return true;
  }
  return false;
}

// Settings that name files or folders relative to the start folder keep
// naming the same ones in a program started from another folder (the host
// folder of the current DOS directory): a DISK or FORMAT started from the DOS
// command window must work on this program's shelf and drives.
static void pin_relative_path_settings() {
  char* start = ::getcwd(nullptr, 0);
  if (!start) return;
  static constexpr const char* kPathSettings[] = {
      "VIRN_KEYS",     "VIRN_SCREEN_DUMP", "VIRN_SIGNON",    "VIRN_LPT1",     "VIRN_LPT2",
      "VIRN_LPT3",     "VIRN_LPT4",        "VIRN_COM1",      "VIRN_COM2",     "VIRN_COM3",
      "VIRN_COM4",     "VIRN_PROGRAMS",    "VIRN_DISKETTES", "VIRN_DRIVE_A",  "VIRN_DRIVE_B",
      "VIRN_DRIVE_C",  "VIRN_DRIVE_D",     "VIRN_DRIVE_E",   "VIRN_DRIVE_F",  "VIRN_DRIVE_G",
      "VIRN_DRIVE_H",  "VIRN_DRIVE_Z"};
  for (const char* var : kPathSettings) {
    const char* value = std::getenv(var);
    if (!value || value[0] == '\0' || value[0] == '/' || value[0] == '|') continue;
    std::string_view v(value);
    // A printer that makes PDF files names its folder after "pdf:".
    const std::string_view prefix = v.substr(0, 4) == "pdf:" ? "pdf:" : "";
    v.remove_prefix(prefix.size());
    if (v.empty() || v[0] == '/') continue;
    ::setenv(var, (std::string(prefix) + start + "/" + std::string(v)).c_str(), 1);
  }
  std::free(start);
}

int DosCommandInterpreter::run_program(const ProgramRegistry::Program& program,
                                       const Command& cmd, Output& out) {
  std::vector<std::string> argv{program.host_path};
  argv.insert(argv.end(), cmd.words.begin(), cmd.words.end());

  pin_relative_path_settings();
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

  pin_relative_path_settings();

  // The program starts where this one stands on the DOS drives.
  int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::string folder = host_working_folder();
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) folder.clear();

  // The program in place works on this program's drives: left to its
  // defaults it would take drive C: from the folder it starts in, which is
  // the current DOS directory (a diskette, say) and not the data drive.
  for (char letter : std::string_view("ABCDEFGHZ")) {
    if (!hands_over_folder(dos_.drives(), letter)) continue;
    const std::string var = std::string("VIRN_DRIVE_") + letter;
    ::setenv(var.c_str(), dos_.drives().folder(letter).c_str(), 1);
  }

  if (hooks_.before_exec) hooks_.before_exec();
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
