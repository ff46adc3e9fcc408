// virn-disk: lists the diskette shelf, makes diskettes, and inserts, ejects,
// locks and unlocks the diskettes of drives A: and B:. Exit status 0 done,
// 1 refused, 2 wrong usage.
#include "virn/platform/diskette_tools.h"

int main(int argc, char** argv) {
  return virn::diskette_tool_main(argc, argv, "virn-disk", virn::kDiskToolHelp, virn::disk_tool);
}
