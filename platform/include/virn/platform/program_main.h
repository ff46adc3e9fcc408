// The common main of the suite's programs: settings, the terminal or a
// headless run, and one way out for every ending (normal end, ProgramExit
// from deep inside, an unexpected error): the screen dump is written, the
// terminal restored, and the exit status returned.
#pragma once

#include <functional>
#include <string>

#include "virn/platform/machine.h"

namespace virn {

struct ProgramInfo {
  std::string name;   // "makmod"
  std::string usage;  // what the program does, for --help
};

// body gets the machine and the command tail (the words after the program
// name, joined by single blanks and upper-cased) and returns the exit status.
int run_program(int argc, char** argv, const ProgramInfo& info,
                const std::function<int(Machine&, const std::string& tail)>& body);

}  // namespace virn
