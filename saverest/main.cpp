// SAVEREST: backs the suite's modules up to diskettes and serves the archive
// requests of the other programs.
#include "core/runtime.h"
#include "saverest/program.h"
#include "virn/platform/program_main.h"

// The lambda's result is the value run_program receives from SAVEREST; the info block holds its
// name and help text.
int main(int argc, char** argv) {
  const virn::ProgramInfo info{
      "saverest",
      "saverest: backs up the databases of the VIRN suite's modules from the data folder\n"
      "(drive C:) to diskettes in drives A: to H: (diskettes: virn-disk, DISK in the DOS\n"
      "command window) and serves the archive requests other programs leave in\n"
      "SAVEREST.SYS, starting the requesting program again when done.\n"
      "\n"
      "The main menu: B backs up (pick a module, then the backup drive), ESC ends.\n"
      "Words of the command tail: BACKUP goes straight to the backup, PACK packs the\n"
      "files (when PKARC.COM is in the data folder), EURO, MONO and /DEV=: as usual.\n"
      "Exit status 4: the program a request names could not be started."};
  return virn::run_program(argc, argv, info, [](virn::Machine& machine, const std::string& tail) {
    // The runtime lives on the lambda's stack, so everything in SAVEREST that keeps a reference to
    // it must end before the lambda returns.
    virn::Runtime rt(machine);
    // Set before the run, because start_up looks for PACK and main_menu for BACKUP in this string.
    rt.settings.CommandTail = tail;
    return virn::saverest::run_saverest(rt);
  });
}
