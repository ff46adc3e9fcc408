// SAVEREST's error window over rows 12-15: what failed on the backup drive,
// and the user's answer (any key retries, F1 formats where that is safe, ESC
// gives up and restarts the program).
#pragma once

#include <functional>
#include <string>

#include "core/runtime.h"
#include "saverest/backup_ui.h"

namespace virn::saverest {

// Column of a text of length `length` centred in `width` columns starting at
// `left`: round((width - length) / 2) + left, the half rounded to even.
int centred_column(int length, int width = 80, int left = 1);

// GETKEY until a key comes that is not a hot key served inside the wait
// (Alt-S's DOS command window hands back code 0 once it closes).
int read_key(Runtime& rt, std::string& key_text);

class ErrorWindow : public DriveErrorUi {
 public:
  // format_directory: where FORMAT was found at start-up ("" for none).
  // on_abort runs when the user presses ESC, before the engine unwinds.
  ErrorWindow(Runtime& rt, std::string format_directory, std::function<void()> on_abort = {});
  ErrorAnswer drive_error(const DriveError& error) override;
  void format_diskette(char drive) override;
  void set_format_directory(std::string directory) { format_directory_ = std::move(directory); }

 private:
  Runtime& rt_;
  std::string format_directory_;
  std::function<void()> on_abort_;
};

}  // namespace virn::saverest
