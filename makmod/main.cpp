// MAKMOD: maintains the aircraft-type table and prints the aircraft codes list.
#include "core/runtime.h"
#include "makmod/makmod.h"
#include "virn/platform/program_main.h"

// Hands the program's name and help text to run_program, with a callback that sets up the runtime
// and runs MAKMOD; what run_program returns becomes the exit status of the process.
int main(int argc, char** argv) {
  const virn::ProgramInfo info{
      "makmod",
      "makmod: maintains the aircraft-type table of the VIRN suite (MAKMOD.DAT and its key\n"
      "index MAKMOD.IDX in the data folder, drive C:) and prints the aircraft codes list.\n"
      "\n"
      "The types are listed beside a panel with the highlighted type's details.\n"
      "  F3 adds a type, F4 deletes the highlighted one, F5 revises it (F1 stores the\n"
      "  form, F10 cancels it); F6 prints the aircraft codes list, grouped by category,\n"
      "  to the printer device (Esc stops it); F1 or F10 leaves the program.\n"
      "Started without arguments (the words EURO, MONO and /DEV=: are understood).\n"
      "Its help screens come from MAKMOD.HLP in the data folder."};
  return virn::run_program(argc, argv, info, [](virn::Machine& machine, const std::string& tail) {
    // The runtime must outlive the Makmod object inside run_makmod, whose destructor still clears
    // pointers in it.
    virn::Runtime rt(machine);
    // Stored before run_makmod, so the tail is in place when start-up begins.
    rt.settings.CommandTail = tail;
    return virn::run_makmod(rt);
  });
}
