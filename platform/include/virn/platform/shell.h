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
  // other words are handed over as they are. Returns only when it cannot:
  // non-zero, with the message written to the console.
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
};

// The suite's own programs the interpreter may start: DOS program name (stem,
// upper case, no extension: "FORMAT", "PKARC") -> host executable. A name on
// a command line is found with or without ".COM"/".EXE"/".BAT".
class ProgramRegistry {
 public:
  // False when name is not a valid DOS file name stem or host_path is not absolute.
  bool add(const std::string& name, const std::string& host_path);
  // Every executable regular file in folder whose name is a valid DOS stem
  // (in any case, without extension), e.g. "saverest" -> SAVEREST. Returns how many.
  int add_folder(const std::string& folder);
  // The host executable for a DOS program name; empty when none.
  std::string find(std::string_view dos_name) const;
  const std::map<std::string, std::string>& programs() const { return programs_; }

 private:
  std::map<std::string, std::string> programs_;
};

// The words of a command tail as DOS hands it to a program: joined by single
// blanks and upper-cased.
std::string command_tail(const std::vector<std::string>& words);

// The user's interactive shell: $SHELL when it is an absolute path, else /bin/sh.
std::string interactive_shell_path(const char* shell_env);

}  // namespace virn
