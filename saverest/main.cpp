// SAVEREST: backs the suite's modules up to diskettes and serves the archive
// requests of the other programs.
#include "core/runtime.h"
#include "saverest/program.h"
#include "virn/platform/program_main.h"

// Gives run_program the name, the help text and a body to run; what the body returns is the exit
// status of SAVEREST's own run, such as 4 when the return program could not be started.
int main(int argc, char** argv) {
  const virn::ProgramInfo info{
      "saverest",
      "saverest: backs up the databases of the VIRN suite's modules from the data folder\n"
      "(drive C:) to diskettes in drives A: to H: (diskettes: virn-disk, DISK in the DOS\n"
      "command window), restores them from a set of backup diskettes, and serves the\n"
      "archive and restore requests other programs leave in SAVEREST.SYS, starting the\n"
      "requesting program again when done.\n"
      "\n"
      "The main menu: B backs up (pick a module, then the backup drive), R restores\n"
      "(pick the drive, insert the set's first diskette, mark the files or take them\n"
      "all), ESC ends.\n"
      "Words of the command tail: BACKUP goes straight to the backup, RESTORE straight\n"
      "to the restore, PACK packs the files (when PKARC.COM is in the data folder);\n"
      "EURO, MONO and /DEV=: as for every program of the suite.\n"
      "Exit status: 0 done, 1 a fatal error, 3 key script used up, 4 the program a\n"
      "request names could not be started."};
  return virn::run_program(argc, argv, info, [](virn::Machine& machine, const std::string& tail) {
    virn::Runtime rt(machine);
    // The tail must be in the settings before run_saverest begins, because start-up looks there
    // for PACK and the main menu for BACKUP and RESTORE.
    rt.settings.CommandTail = tail;
    return virn::saverest::run_saverest(rt);
  });
}
