/*
 * Shows the backup's prompts, questions and counters at fixed places of an 80 by 25 text screen
 * and turns the keys pressed into answers. Drive errors, formatting and refusals are handed on to
 * the DriveErrorUi given at construction. status_open has to come before the other status calls,
 * because it draws the labels their values stand beside and puts the log back on its top row. A
 * prompt must already have been through prompt_texts, since diskette_prompt picks its lines by
 * position.
 */
#include "saverest/backup_screens.h"

#include "core/numtext.h"
#include "input/keys.h"
#include "saverest/error_window.h"
#include "screen/screen.h"

namespace virn::saverest {

namespace {

uint8_t colour(Runtime& rt, Colour role) { return rt.settings.colour(role); }

// The status window's places.
constexpr int kStatusTop = 7, kStatusLeft = 9, kStatusBottom = 21, kStatusRight = 72;
// Columns 10 to 70 are 61 wide, the same as kLogWidth, so a padded line just fills the scrolled
// area; change the two together.
constexpr int kLogTop = 12, kLogBottom = 20, kLogLeft = 10, kLogRight = 70;

void row25(Runtime& rt, Colour role, std::string_view text) {
  PRINTAT(rt, 25, 1, colour(rt, role), pad_right(text, 80));
}

}  // namespace

// Both are kept as references, so the runtime and the error window must outlive this object.
BackupScreens::BackupScreens(Runtime& rt, DriveErrorUi& errors) : rt_(rt), errors_(errors) {}

std::unique_ptr<BackupUi> make_backup_screens(Runtime& rt, DriveErrorUi& errors) {
  return std::make_unique<BackupScreens>(rt, errors);
}

int BackupScreens::key() {
  std::string text;
  for (;;) {
    const int code = GETKEY(rt_, text);
    if (code != 0) return code;  // 0: Alt-S's DOS command window was served
  }
}

// --- the error window, the program's -----------------------------------------------

ErrorAnswer BackupScreens::drive_error(const DriveError& error) { return errors_.drive_error(error); }
int BackupScreens::format_diskette(char drive) { return errors_.format_diskette(drive); }
void BackupScreens::diskette_refused(std::string_view why) { errors_.diskette_refused(why); }

// --- the status window ---------------------------------------------------------------

void BackupScreens::status_open(const StatusHeading& heading) {
  const uint8_t window = colour(rt_, Colour::Window);
  const int title_col = centred_column(int(heading.title.size()), kStatusRight - kStatusLeft + 1, kStatusLeft);
  DRAWBOX(rt_, 3, 1, window, kStatusTop, kStatusLeft, kStatusBottom, kStatusRight, 1, title_col, window,
          heading.title);
  PRINTAT(rt_, 11, kStatusLeft, window, "\xC3" + repeat('\xC4', 62) + "\xB4");
  PRINTAT(rt_, 8, 10, window, "Disk Type: ");
  PRINTAT(rt_, 9, 10, window, "Available Bytes:");
  PRINTAT(rt_, 10, 10, window, "% Disk Used:");
  PRINTAT(rt_, 8, 40, window, heading.packing ? "Options On: PACK" : "Options On: None");
  PRINTAT(rt_, 9, 40, window, heading.mode_word + " File:");
  PRINTAT(rt_, 10, 40, window, "Filesize:");
  log_row_ = kLogTop;
}

void BackupScreens::status_drive(const DriveReport& report) {
  const uint8_t value = colour(rt_, Colour::Heading);
  // Each value is padded up to column 38, so a shorter one wipes the longer one before it without
  // touching the labels that start at column 40.
  PRINTAT(rt_, 8, 21, value, pad_right(report.type_text, 39 - 21));
  PRINTAT(rt_, 9, 27, value, pad_right(str_int(report.free_bytes), 39 - 27));
  PRINTAT(rt_, 10, 23, value, pad_right(str_int(report.percent_used), 39 - 23));
}

void BackupScreens::status_file(int64_t free_bytes, std::string_view name, int percent_used, int64_t size) {
  const uint8_t value = colour(rt_, Colour::Heading);
  PRINTAT(rt_, 9, 27, value, pad_right(str_int(free_bytes), 39 - 27));
  PRINTAT(rt_, 10, 23, value, pad_right(str_int(percent_used), 39 - 23));
  PRINTAT(rt_, 9, 53, value, pad_right(name, kStatusRight - 53));
  PRINTAT(rt_, 10, 51, value, pad_right(str_int(size), kStatusRight - 51));
}

void BackupScreens::status_log(std::string_view line) {
  const uint8_t attr = colour(rt_, Colour::Window);
  // log_row_ is the next row to write and stands at 21 after the ninth line. The tenth then
  // scrolls the area up by one and goes on row 20, as does each later line.
  if (log_row_ > kLogBottom) {
    SCROLL(rt_, 1, kLogTop, kLogLeft, kLogBottom, kLogRight, attr);
    log_row_ = kLogBottom;
  }
  PRINTAT(rt_, log_row_, kLogLeft, attr, pad_right(line, kLogWidth));
  ++log_row_;
}

void BackupScreens::progress_line(std::string_view text) { row25(rt_, Colour::Window, text); }

// --- the diskette prompt --------------------------------------------------------------

PromptKey BackupScreens::diskette_prompt(const DiskettePrompt& prompt) {
  // Set only where a box is drawn, so that WINREST below pairs with that DRAWBOX; the plain module
  // form writes straight onto the screen and restores nothing.
  bool restore = false;
  if (prompt.form != PromptForm::kFirst) {
    const uint8_t attr = colour(rt_, Colour::Message);
    DRAWBOX(rt_, 4, 1, attr, 10, 11, 15, 70, 1, 0, 0, "");
    // Four lines fill rows 11 to 14 of the box on rows 10 to 15; a fifth would overwrite its
    // border.
    for (std::size_t i = 0; i < prompt.lines.size() && i < 4; ++i) {
      const std::string& line = prompt.lines[i];
      if (!line.empty()) PRINTAT(rt_, 11 + int(i), centred_column(int(line.size()), 56, 13), attr, line);
    }
    restore = true;
  } else if (prompt.archive) {
    const uint8_t menu = colour(rt_, Colour::Menu);
    const uint8_t bar = colour(rt_, Colour::MenuBar);
    DRAWBOX(rt_, 4, 1, menu, 12, 21, 17, 60, 1, centred_column(int(prompt.title.size()), 40, 21), menu,
            prompt.title);
    BOXSNGL(rt_, 14, 22, 16, 59, bar);
    const std::string& line = prompt.lines.back();
    PRINTAT(rt_, 15, centred_column(int(line.size()), 80, 0), bar, line);  // round((80 - L) / 2)
    restore = true;
  } else {
    const uint8_t attr = colour(rt_, Colour::Prompt);
    for (int row = 17; row <= 19; ++row) PRINTAT(rt_, row, 43, attr, spaces(80 - 43));
    PRINTAT(rt_, 11, 44, attr, spaces(80 - 44));
    PRINTAT(rt_, 11, 44, attr, prompt.lines.front());
    PRINTAT(rt_, 13, 44, attr, prompt.lines.back());
  }
  row25(rt_, Colour::Window, prompt.key_line);
  BEEP(rt_);
  const int code = key();
  // Taken away only after the key, so the reason stays readable while the prompt waits.
  errors_.diskette_refused({});
  if (restore) WINREST(rt_);
  // This test has to stay ahead of the key tests: it makes ESC, F1 and F3 count as any other key
  // once the backup is complete.
  if (prompt.form == PromptForm::kComplete) return PromptKey::kGoOn;
  if (code == keycode::kEsc) return PromptKey::kAbandon;
  if (code == keycode::kF1) return PromptKey::kFormat;
  if (code == keycode::kF3 && prompt.packer_present) return PromptKey::kFlipPack;
  return PromptKey::kGoOn;
}

// --- the erase questions ----------------------------------------------------------------

bool BackupScreens::confirm_erase(const EraseQuestion& question) {
  BEEP(rt_);
  LINESAVE(rt_, 25);
  row25(rt_, Colour::Message, question.text);
  // The answer is read in the column right after the question: the foreign-files text for drive A
  // is 66 characters, so the answer stands in column 67. ESC is accepted but, like N, gives false.
  const std::string answer = INCHAR(rt_, 25, int(question.text.size()) + 1, "YN\x1B");
  LINEREST(rt_);
  return answer == "Y";
}

}  // namespace virn::saverest
