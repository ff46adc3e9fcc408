// The backup's screens: the diskette prompt in its three forms, the erase
// questions on row 25, the status window with its scrolling log and the
// error window, drawn with the library's screen services and answered with
// keys (the hot keys, Alt-S's DOS command window among them, served while
// they wait).
#pragma once

#include <string>

#include "core/runtime.h"
#include "saverest/backup_ui.h"

namespace virn::saverest {

class BackupScreens : public BackupUi {
 public:
  // format_directory: where FORMAT was found (locate_format), "" for none.
  BackupScreens(Runtime& rt, std::string format_directory);

  ErrorAnswer drive_error(const DriveError& error) override;
  void format_diskette(char drive) override;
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
  std::string format_directory_;
  int log_row_ = 12;
};

// The column at which the centring rule puts a text of `length` in a
// width starting at `first` (the screen: 80 from 1): round((width -
// length) / 2) + first, rounding half to even.
int centred_column(int length, int width = 80, int first = 0);

}  // namespace virn::saverest
