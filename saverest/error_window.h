// SAVEREST's error window over rows 12-15: what failed on the backup drive,
// and the user's answer (any key retries, F1 formats where that is safe, ESC
// gives up and restarts the program).
#pragma once

#include <string>

#include "core/runtime.h"
#include "saverest/backup_ui.h"

namespace virn::saverest {

// The centring rule: a text of `length` in `width` columns goes to column
// round((width - length) / 2) + first, the half rounded to even; on the
// screen (width 80) first is 0, in a box the box's left column.
int centred_column(int length, int width = 80, int first = 0);

// GETKEY until a key comes that is not a hot key served inside the wait
// (Alt-S's DOS command window hands back code 0 once it closes).
int read_key(Runtime& rt, std::string& key_text);

class ErrorWindow : public DriveErrorUi {
 public:
  // format_directory: where FORMAT was found at start-up ("" for none).
  ErrorWindow(Runtime& rt, std::string format_directory);
  ErrorAnswer drive_error(const DriveError& error) override;
  int format_diskette(char drive) override;
  // The refusal line on row 24 (beep, message colour); "" puts back what
  // the row held before it.
  void diskette_refused(std::string_view why) override;
  void set_format_directory(std::string directory) { format_directory_ = std::move(directory); }

 private:
  Runtime& rt_;
  std::string format_directory_;
  std::string row24_;  // the cells under a refusal line; empty: none shown
};

}  // namespace virn::saverest
