// The restore's screens: the source drive question, the diskette boxes, the
// selection screen over VIRNDIR.TMP in the code-table list window, the
// count question, and the engine's windows over the backup's status and
// error windows. The program's restore (program.cpp) walks through them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "saverest/backup_ui.h"
#include "saverest/request_file.h"
#include "saverest/restore.h"

namespace virn::saverest {

// The engine's windows over the backup's screens.
std::unique_ptr<RestoreUi> make_restore_screens(Runtime& rt, BackupUi& backup);

// "Select Drive To Restore From ..." in its box; *drive takes the letter
// (ENTER keeps a letter already chosen). false for ESC.
bool source_drive_question(Runtime& rt, char* drive);

// The box asking for the diskette, waiting for a key: false for ESC.
bool place_disk_box(Runtime& rt, char drive);
// A request's box ("<first text> RESTORE", "INSERT A DISK IN DRIVE d").
bool request_disk_box(Runtime& rt, const Request& request, char drive);

// What the selection screen hands back.
struct RestoreChoice {
  enum class Kind { kAll, kSelected, kLeave };
  Kind kind = Kind::kLeave;
  std::vector<std::string> names;  // the selected names, in the order picked
};

// The selection screen over the restore list VIRNDIR.TMP (DOS name
// list_name) of the first diskette read; F1 marks every record, F3 changes
// *target_folder (empty: the data folder), which "Restore to:" shows.
RestoreChoice select_files(Runtime& rt, const std::string& drive_string, const FirstDiskette& first,
                           const std::string& label, const std::string& list_name,
                           const std::string& data_folder, std::string* target_folder);

// F3's dialogue on row 24: the field editor over the target (ESC keeps it),
// the question before a missing folder is made, and the line that says why
// a target is refused, after which the field is edited again.
void change_target(Runtime& rt, const std::string& data_folder, std::string* target_folder);

// A target set beforehand (VIRN_RESTORE_TO) checked as F3 checks it, the
// question asked on row 24 when the folder is missing: true with
// *target_folder set when it may be used; false after the refusal's line.
bool take_target(Runtime& rt, std::string_view text, const std::string& data_folder, std::string* target_folder);

// The question of restore_question on row 25: true for Y, which clears the row.
bool confirm_restore(Runtime& rt, const std::string& question);

}  // namespace virn::saverest
