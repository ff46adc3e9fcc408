/*
 * Shows drive errors in a box, turns the key pressed into an answer, and shows refusals in row 24.
 * drive_error only returns the choice; formatting starts when the caller then calls
 * format_diskette. diskette_refused keeps the covered row in row24_ from one call to the next.
 */
#include "saverest/error_window.h"

#include "core/numtext.h"
#include "input/keys.h"
#include "saverest/drive_checks.h"
#include "screen/screen.h"

namespace virn::saverest {

// Example: 47 characters in width 50 from column 16 leave 1.5, rounded to 2, so the text starts at
// 18.
int centred_column(int length, int width, int first) {
  return static_cast<int>(round_half_even((width - length) / 2.0)) + first;
}

int read_key(Runtime& rt, std::string& key_text) {
  // Code 0 with an empty text means no key yet, so it asks again.
  for (;;) {
    key_text.clear();
    const int key = GETKEY(rt, key_text);
    if (key != 0 || !key_text.empty()) return key;
  }
}

ErrorWindow::ErrorWindow(Runtime& rt, std::string format_directory)
    : rt_(rt), format_directory_(std::move(format_directory)) {}

ErrorAnswer ErrorWindow::drive_error(const DriveError& error) {
  const int attr = rt_.settings.colour(Colour::Message);
  BEEP(rt_);
  DRAWBOX(rt_, 4, 1, attr, 12, 15, 15, 64, 1, 0, 0, "");
  const std::string line1 = error_window_text(error);
  const std::string line2(kErrorWindowKeys);
  PRINTAT(rt_, 13, centred_column(static_cast<int>(line1.size()), 50, 16), attr, line1);
  PRINTAT(rt_, 14, centred_column(static_cast<int>(line2.size()), 50, 16), attr, line2);
  std::string text;
  const int key = read_key(rt_, text);
  DRAWBOX(rt_, 2, 0, 0, 12, 15, 15, 64, 0, 0, 0, "");
  if (key == keycode::kEsc) return ErrorAnswer::kAbort;
  // F1 formats only where the engine allows it: after a disk full it would
  // destroy the earlier portions of the running backup.
  if (key == keycode::kF1 && error.format_allowed) return ErrorAnswer::kFormat;
  // Any other key, including a disallowed F1, means retry.
  return ErrorAnswer::kRetry;
}

int ErrorWindow::format_diskette(char drive) {
  const FormatResult result = saverest::format_diskette(rt_, format_request(rt_, format_directory_, drive));
  // Only a failed drive query is passed on; a cancelled dialogue gives 0.
  return result.outcome == FormatOutcome::kDriveError ? result.status : 0;
}

void ErrorWindow::diskette_refused(std::string_view why) {
  // Restoring comes first, so a second refusal saves the original row and not the earlier message.
  if (!row24_.empty()) {
    for (int col = 1; col <= 80; ++col)
      rt_.display.set_cell(24, col, uint8_t(row24_[2 * (col - 1)]), uint8_t(row24_[2 * (col - 1) + 1]));
    row24_.clear();
  }
  if (why.empty()) return;
  for (int col = 1; col <= 80; ++col) {
    row24_ += char(rt_.display.char_at(24, col));
    row24_ += char(rt_.display.attr_at(24, col));
  }
  BEEP(rt_);
  PRINTAT(rt_, 24, 1, rt_.settings.colour(Colour::Message), pad_right(why, 80));
}

}  // namespace virn::saverest
