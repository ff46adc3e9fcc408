// virn-disk: lists the diskette shelf, makes diskettes, and inserts, ejects,
// locks and unlocks the diskettes of drives A: and B:. Exit status 0 done,
// 1 refused, 2 wrong usage. "verify" checks a backup set on the shelf
// (saverest/set_verify.h) with statuses of its own: 0 all good, 1 changed or
// missing here, 2 wrong usage, 3 damaged or incomplete.
#include <iostream>
#include <sstream>
#include <string_view>

#include "saverest/set_verify.h"
#include "virn/platform/diskette_tools.h"

int main(int argc, char** argv) {
  if (argc >= 2 && std::string_view(argv[1]) == "verify") {
    try {
      const std::vector<std::string> words(argv + 2, argv + argc);
      std::ostringstream refusal;
      const int status =
          virn::saverest::verify_command(virn::PlatformSettings::from_environment(), words, std::cout, refusal);
      std::cout << std::flush;
      if (!refusal.str().empty()) std::cerr << "virn-disk: " << refusal.str();
      return status;
    } catch (const std::exception& e) {
      std::cerr << "virn-disk: " << e.what() << "\n";
      return 2;
    }
  }
  return virn::diskette_tool_main(argc, argv, "virn-disk", virn::kDiskToolHelp, virn::disk_tool);
}
