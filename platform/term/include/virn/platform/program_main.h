// The common main of the suite's programs: settings, the terminal or a
// headless run, and one way out for every ending (normal end, ProgramExit
// from deep inside, an unexpected error): the screen dump is written, the
// terminal restored (the closing text the program kept then printed on the
// normal screen), and the exit status returned.
#pragma once

#include <functional>
#include <string>

#include "virn/platform/exit.h"
#include "virn/platform/machine.h"

namespace virn {

struct ProgramInfo {
  ProgramInfo() = default;
  ProgramInfo(std::string program, std::string what) : name(std::move(program)), usage(std::move(what)) {}

  std::string name;   // "makmod"
  std::string usage;  // what the program does, for --help
  // True when a run with this command tail is headless (a batch run that
  // cron starts): the terminal is never opened, whatever VIRN_DISPLAY and
  // stdout say. Unset: the settings decide.
  std::function<bool(const std::string& tail)> headless;
  // The exit status of a run refused for a bad setting or key script.
  int bad_setting_status = exit_status::kFatal;
  // The exit status of every other failure: the terminal cannot be opened,
  // an unexpected error, ProgramExit(kFatal) from a fatal report. A program
  // whose own statuses give 1 another meaning sets its own.
  int failure_status = exit_status::kFatal;
};

// body gets the machine and the command tail (the words after the program
// name, joined by single blanks and upper-cased) and returns the exit status.
int run_program(int argc, char** argv, const ProgramInfo& info,
                const std::function<int(Machine&, const std::string& tail)>& body);

}  // namespace virn
