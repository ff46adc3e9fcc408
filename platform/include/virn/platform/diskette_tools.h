// What the diskette tools do: virn-disk (the shelf and the drives' slots),
// virn-format (the platform's FORMAT program) and the key scripts' DISK
// token, all from the platform settings and words as typed. The programs
// themselves only print the outcome.
#pragma once

#include <string>
#include <vector>

#include "virn/platform/settings.h"

namespace virn {

namespace tool_status {
constexpr int kDone = 0;
constexpr int kRefused = 1;  // one line in `error`
constexpr int kUsage = 2;    // wrong words; `error` says which
}  // namespace tool_status

struct ToolOutcome {
  int status = tool_status::kDone;
  std::string out;    // lines for standard output
  std::string error;  // the one line for standard error (no program name)
};

// virn-disk's words: [list] | new NAME [TYPE|raw] | where NAME |
// DRIVE NAME|next|eject|lock|unlock (DRIVE "a", "A:", "b:" ...).
ToolOutcome disk_tool(const PlatformSettings& settings, const std::vector<std::string>& words);
extern const char* const kDiskToolUsage;  // the one line of a wrong usage
extern const char* const kDiskToolHelp;   // --help: the words, then the settings it reads

// The words of a drive change (DRIVE WORD) as disk_tool takes them; false
// when they are no such change (a key script's DISK token is checked with
// it when the script is read).
bool is_drive_change(const std::vector<std::string>& words);

// virn-format's words: DRIVE [/N:9 | /4], the switch also attached to the
// drive ("A:/N:9").
ToolOutcome format_tool(const PlatformSettings& settings, const std::vector<std::string>& words);
extern const char* const kFormatToolUsage;
extern const char* const kFormatToolHelp;

// The main of a diskette tool: --help (`help`, then the settings the tools
// read), the settings from the environment,
// the outcome on standard output and error ("NAME: " before the error);
// returns the exit status.
using DisketteTool = ToolOutcome (*)(const PlatformSettings&, const std::vector<std::string>&);
int diskette_tool_main(int argc, char** argv, const char* name, const char* help, DisketteTool tool);

}  // namespace virn
