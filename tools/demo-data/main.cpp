// virn-demo-data DIR: writes a fresh demo data folder into DIR.
#include <cstring>
#include <iostream>

#include "demo-data/demo_data.h"

namespace {

// Shared by both usage paths in main: asked for, it goes to standard output; after a wrong command
// line, to standard error.
constexpr const char* kUsage =
    "Usage: virn-demo-data DIR\n"
    "Writes a fresh demo data folder into DIR (made when missing; refused when\n"
    "not empty): the six code tables AIRPORTS, PASSEN, CREW, CLIENTS, AIRCRAFT and\n"
    "MAKMOD with their key indexes, the installation file COMPANY, the printer\n"
    "codes of LPT1 (PRTCODES), MAKMOD.HLP from beside this program, and for every\n"
    "aircraft eighteen months of flight logs up to VIRN_TODAY (else today) with the\n"
    "suite's flight-log files (legtypes.dat, dir.acx, fix.acx, stdcharg.dat,\n"
    "chgrates.dat, FISCAL, and SIFL.DAT with example rates to be replaced by the\n"
    "published ones). Every name in the data is invented.\n";

}  // namespace

// Exit status: 0 for help or a written folder, 1 when write_demo_folder reports an error, 2 for a
// wrong command line.
int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  // An empty DIR counts as a missing one, so it stops here and does not reach write_demo_folder as
  // a path.
  if (argc != 2 || argv[1][0] == '\0') {
    std::cerr << kUsage;
    return 2;
  }
  const std::string error = virn::demo::write_demo_folder(
      argv[1], virn::demo::help_library_beside_program(), std::cerr);
  // The returned text is the result: empty means success.
  if (!error.empty()) {
    std::cerr << "virn-demo-data: " << error << "\n";
    return 1;
  }
  return 0;
}
