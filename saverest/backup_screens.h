// The backup's screens: the diskette prompt in its three forms, the erase
// questions on row 25 and the status window with its scrolling log, drawn
// with the library's screen services and answered with keys (the hot keys,
// Alt-S's DOS command window among them, served while they wait; the window
// is no answer). The error window is the program's (error_window.h).
#pragma once

#include <memory>

#include "core/runtime.h"
#include "saverest/backup_ui.h"

namespace virn::saverest {

class BackupScreens : public BackupUi {
 public:
  // errors: the error window and the formatting, which the screens hand on.
  BackupScreens(Runtime& rt, DriveErrorUi& errors);

  ErrorAnswer drive_error(const DriveError& error) override;
  int format_diskette(char drive) override;
  void diskette_refused(std::string_view why) override;
  void status_open(const StatusHeading& heading) override;
  void status_drive(const DriveReport& report) override;
  void status_file(int64_t free_bytes, std::string_view name, int percent_used, int64_t size) override;
  void status_log(std::string_view line) override;
  void progress_line(std::string_view text) override;
  PromptKey diskette_prompt(const DiskettePrompt& prompt) override;
  bool confirm_erase(const EraseQuestion& question) override;

 private:
  int key();  // the next key's code; Alt-S's window is served and waited past
  Runtime& rt_;
  DriveErrorUi& errors_;
  int log_row_ = 12;
};

// The backup's and the restore's screens over the program's error window.
std::unique_ptr<BackupUi> make_backup_screens(Runtime& rt, DriveErrorUi& errors);

}  // namespace virn::saverest
