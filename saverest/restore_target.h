// Where a restore puts its files: the data folder, or another folder the
// user names (F3 on the selection screen, or VIRN_RESTORE_TO) the DOS way,
// "D:\OLDLOGS", on any fixed drive the drive mapping gives. The check keeps
// the restore off diskettes (the drive holding the set, any diskette folder,
// anything inside the diskette shelf) and off a path that runs through a file;
// a folder still missing is made, level by level, only when the user agrees.
#pragma once

#include <string>
#include <string_view>

#include "core/runtime.h"

namespace virn::saverest {

enum class TargetVerdict {
  kReady,         // an existing folder
  kMissing,       // valid, but the folder (or levels above it) is still to be made
  kNotValid,      // no DOS path of plain names, a device, wildcards
  kNoSuchDrive,   // a drive letter no setting maps
  kDiskette,      // a diskette drive, or a folder of a diskette
  kInShelf,       // a folder inside the diskette shelf
  kThroughFile,   // a level of the path is a file
};

struct RestoreTarget {
  TargetVerdict verdict = TargetVerdict::kNotValid;
  std::string folder;  // "D:\OLDLOGS\" (always ending in "\"), for every verdict but kNotValid
  std::string blocker;  // kThroughFile: the file in the way ("D:\OLD"); kMissing: the first level to make
};

// Checks a target text (blanks around it dropped; upper or lower case). A
// relative text is taken from the drive's current directory, as DOS does.
RestoreTarget check_restore_target(Runtime& rt, std::string_view text);

// Makes the missing levels of a kMissing target; 0, or the DOS code of the
// level that could not be made.
int make_target_folder(Dos& dos, const std::string& folder);

// The row-24 line that says why a target is refused (verdicts other than
// kReady and kMissing).
std::string target_refusal_text(const RestoreTarget& target);

// "Restore to:"'s value in its 20 columns: "Default Drive" for the data
// folder, else the folder without its last "\", its tail kept when too long.
std::string restore_to_text(const std::string& target_folder, const std::string& data_folder);

}  // namespace virn::saverest
