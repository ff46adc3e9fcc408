// virn-format A: [/N:9 | /4]: erases the diskette in a drive and gives it
// the drive's format (or 720K, 360K with the switch). Reads no keys.
// Exit status 0 done, 1 refused, 2 wrong usage.
#include "virn/platform/diskette_tools.h"

int main(int argc, char** argv) {
  return virn::diskette_tool_main(argc, argv, "virn-format", virn::kFormatToolHelp, virn::format_tool);
}
