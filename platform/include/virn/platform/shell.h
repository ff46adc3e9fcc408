// The command interpreter: the one service the system hands its DOS command
// lines to (COPY ... >>NUL:, FORMAT, the outside archiver's packer and
// unpacker, and whatever the user types in the DOS command window).
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace virn {

class CommandInterpreter {
 public:
  virtual ~CommandInterpreter() = default;
  // Runs one DOS command line; its console output goes to the interpreter's
  // console sink. 0 when the command did its work; otherwise non-zero (the
  // message has then been written to the console).
  virtual int run(const std::string& dos_command_line) = 0;
  // "COMMAND": the user's interactive shell, until the user leaves it (EXIT).
  // Returns the shell's exit status, or non-zero when it cannot start.
  virtual int run_interactive_shell() = 0;
  // Starts a program in place of this one. argv[0] is the program's DOS name
  // ("LOGBOOK.EXE" or "LOGBOOK"), found among the registered programs; the
  // other words are handed over as they are. It starts where this program
  // stands on the DOS drives, on the same drives and key script. Returns
  // only when it cannot: non-zero, with the message written to the console.
  virtual int exec_in_place(const std::vector<std::string>& argv) = 0;
};

// DOS console output (wired to Display::tty_write by the program).
using ConsoleSink = std::function<void(std::string_view bytes)>;

// The program's side of running things: where output goes and how the
// terminal is handed to a child and taken back.
struct InterpreterHooks {
  ConsoleSink console;                  // unset: output is dropped
  std::function<void()> clear_screen;   // CLS
  std::function<void()> suspend_terminal;  // before a child that uses the terminal
  std::function<void()> resume_terminal;   // after it
  // DEL of a whole directory asks first: the question is on the console; the
  // hook waits for Y or N. Unset: the answer is no.
  std::function<bool()> ask_yes_no;
  // Just before a program starts in place of this one, when every check has
  // passed: the program's last screen is kept (the screen dump is written).
  std::function<void()> before_exec;
};

// A host file the interpreter may start: a regular file (not a link) that
// this user may execute, owned by this user or root and writable by nobody
// else, in a folder that is likewise this user's or root's and that nobody
// else may change (unless it is sticky, so nobody else can replace the file).
bool is_trusted_program_file(const std::string& host_path);

// The suite's own programs the interpreter may start: DOS program name (stem,
// upper case, no extension: "FORMAT", "PKARC") -> host executable. A name on
// a command line is found with or without ".COM"/".EXE"/".BAT".
class ProgramRegistry {
 public:
  struct Program {
    std::string host_path;
    // The program talks to the user on the terminal (it is handed the
    // terminal while it runs); otherwise its output is DOS console output and
    // its input is empty.
    bool uses_terminal = false;
  };

  // False when name is not a valid DOS file name stem or host_path is not absolute.
  bool add(const std::string& name, const std::string& host_path, bool uses_terminal = false);
  // Every trusted program file (is_trusted_program_file) in folder whose name
  // is a valid DOS stem (in any case, without extension), e.g. "saverest" ->
  // SAVEREST; names already registered are kept. Returns how many were added.
  int add_folder(const std::string& folder, bool uses_terminal = false);
  // The program for a DOS program name ("FORMAT", "format.com",
  // "C:\DOS\FORMAT.EXE": the folder is not looked at); nullptr when none.
  const Program* find(std::string_view dos_name) const;
  const std::map<std::string, Program>& programs() const { return programs_; }

 private:
  std::map<std::string, Program> programs_;
};

// The words of a command tail as DOS hands it to a program: joined by single
// blanks and upper-cased.
std::string command_tail(const std::vector<std::string>& words);

// The user's interactive shell: $SHELL when it is an absolute path, else /bin/sh.
std::string interactive_shell_path(const char* shell_env);

class Dos;
struct DosName;

// The real interpreter. Internal commands run in this process on the DOS
// drives and names of `dos`: COPY, DIR, TYPE, DEL/ERASE, REN/RENAME,
// MD/MKDIR, RD/RMDIR, CD/CHDIR, CLS, VER, VOL, ECHO, REM, EXIT and a drive
// change ("A:"). Output redirection (">" and ">>", to a file or a device
// such as NUL:) is accepted. "COMMAND" starts the interactive shell. Any
// other command must be a program: a program word with a folder or drive
// ("Z:\DOS\FORMAT", "\DOS\FORMAT.EXE") is that file on the DOS drives when it
// is there (".COM", then ".EXE" when the word has no extension), and it is
// started only when it is a trusted program file; otherwise, and for a bare
// word, it is the registered program of that name. It is started from an
// argument vector (never a shell) in the host folder of the current DOS
// directory, and while it runs SIGINT is ignored here. Every word is checked
// first: names by the DOS rules, and no shell metacharacter is passed anywhere.
class DosCommandInterpreter : public CommandInterpreter {
 public:
  struct Options {
    int dos_major = 6;
    int dos_minor = 22;
    std::string shell;  // the interactive shell; empty: interactive_shell_path($SHELL)
  };

  DosCommandInterpreter(Dos& dos, const ProgramRegistry& programs, InterpreterHooks hooks,
                        Options options);
  DosCommandInterpreter(Dos& dos, const ProgramRegistry& programs, InterpreterHooks hooks)
      : DosCommandInterpreter(dos, programs, std::move(hooks), Options{}) {}

  int run(const std::string& dos_command_line) override;
  int run_interactive_shell() override;
  int exec_in_place(const std::vector<std::string>& argv) override;

  // The host folder of the current DOS directory (where programs start).
  std::string host_working_folder() const;

 private:
  class Output;
  struct Command;
  // False, with DOS's message, when fewer than `least` or more than `most`
  // parameters were given; with switches_count a switch is one parameter too
  // many (MD and RD take none).
  static bool parameters_fit(const Command& cmd, Output& out, size_t least, size_t most,
                             bool switches_count = false);
  int dispatch(const Command& cmd, Output& out);
  int start_program(const Command& cmd, const DosName& word, Output& out);
  bool find_program_file(const std::string& word, std::string* host_path);
  int run_program(const ProgramRegistry::Program& program, const Command& cmd, Output& out);
  int cmd_copy(const Command& cmd, Output& out);
  int cmd_dir(const Command& cmd, Output& out);
  int cmd_type(const Command& cmd, Output& out);
  int cmd_del(const Command& cmd, Output& out);
  int cmd_ren(const Command& cmd, Output& out);
  int cmd_md(const Command& cmd, Output& out);
  int cmd_rd(const Command& cmd, Output& out);
  int cmd_cd(const Command& cmd, Output& out);
  int cmd_drive(char letter, Output& out);
  int cmd_vol(const Command& cmd, Output& out);
  std::string volume_line(char drive);
  std::string error_text(int dos_code, char drive, bool writing);
  char drive_of(std::string_view name) const;

  Dos& dos_;
  const ProgramRegistry& programs_;
  InterpreterHooks hooks_;
  Options options_;
};

}  // namespace virn
