// The backup's screens on the display: the diskette prompt in its three
// forms, the erase questions on row 25 and the status window with its
// scrolling log. The error window is the program's (ErrorWindow).
#include <memory>

#include "core/numtext.h"
#include "input/keys.h"
#include "saverest/program.h"
#include "screen/screen.h"

namespace virn::saverest {

namespace {

// Nine log rows inside the status frame, which spans rows 7 to 21.
constexpr int kLogTop = 12, kLogBottom = 20, kLogLeft = 10, kLogRight = 70;

// Draws the backup's prompts and status on the display and passes drive errors and formatting on
// to the error window. The one state it keeps is the next log row, which status_open resets, so
// that call must come before the log lines of a new window.
class Screens : public BackupUi {
 public:
  Screens(Runtime& rt, DriveErrorUi& errors) : rt_(rt), errors_(errors) {}

  ErrorAnswer drive_error(const DriveError& error) override { return errors_.drive_error(error); }
  void format_diskette(char drive) override { errors_.format_diskette(drive); }

  // Three layouts share one ending: the key line on row 25, a beep and a single key. Any key
  // without a meaning of its own answers kGoOn.
  PromptKey diskette_prompt(const DiskettePrompt& p) override {
    const int message = colour(Colour::Message);
    const bool windowed = p.form != PromptForm::kFirst;
    if (windowed) {
      DRAWBOX(rt_, 4, 1, message, 10, 11, 15, 70, 1, 0, 0, "");
      // At most four lines fit between the borders on rows 10 and 15. An empty line is not printed
      // but keeps its row. A 20-character line goes to column 31: 18 to centre it, plus 13.
      for (std::size_t i = 0; i < p.lines.size() && i < 4; ++i) {
        if (p.lines[i].empty()) continue;
        PRINTAT(rt_, 11 + int(i), centred_column(int(p.lines[i].size()), 56, 13), message, p.lines[i]);
      }
    } else if (p.archive) {
      DRAWBOX(rt_, 3, 1, colour(Colour::Menu), 12, 21, 17, 60, 1, 0, 0, "");
      PRINTAT(rt_, 12, centred_column(int(p.title.size()), 40, 21), colour(Colour::Menu), p.title);
      BOXSNGL(rt_, 14, 22, 16, 59, colour(Colour::MenuBar));
      // This form and the one below take the last line, so p.lines must not be empty.
      const std::string& line = p.lines.back();
      PRINTAT(rt_, 15, centred_column(int(line.size())), colour(Colour::Menu), line);
    } else {
      const int text = colour(Colour::Text);
      // Blanks columns 43 to 79 so that nothing from an earlier display stays beside the prompt.
      for (int row = 17; row <= 19; ++row) PRINTAT(rt_, row, 43, text, std::string(37, ' '));
      PRINTAT(rt_, 11, 44, text, std::string(36, ' '));
      PRINTAT(rt_, 11, 44, colour(Colour::Prompt), p.lines.front());
      PRINTAT(rt_, 13, 44, colour(Colour::Prompt), p.lines.back());
    }
    PRINTAT(rt_, 25, 1, colour(Colour::Window), pad_right(p.key_line, 80));
    BEEP(rt_);
    PromptKey answer = PromptKey::kGoOn;
    std::string key_text;
    const int key = read_key(rt_, key_text);
    // In the complete form ESC, F1 and F3 simply go on like other keys.
    if (p.form != PromptForm::kComplete) {
      if (key == keycode::kEsc) answer = PromptKey::kAbandon;
      if (key == keycode::kF1) answer = PromptKey::kFormat;
      if (key == keycode::kF3 && p.packer_present) answer = PromptKey::kFlipPack;
    }
    // The other two layouts stay on the screen for the caller to overwrite.
    if (windowed) DRAWBOX(rt_, 2, 0, 0, 10, 11, 15, 70, 0, 0, 0, "");
    return answer;
  }

  // Accepts Y or N in either case, ESC counting as no; other keys beep and ask again.
  bool confirm_erase(const EraseQuestion& question) override {
    BEEP(rt_);
    PRINTAT(rt_, 25, 1, colour(Colour::Message), pad_right(question.text, 80));
    for (;;) {
      // The cursor stands one blank after the question: 40 characters put it in column 42. From 78
      // characters on it is held at column 80.
      rt_.display.set_cursor(25, std::min<int>(80, int(question.text.size()) + 2));
      std::string key_text;
      const int key = read_key(rt_, key_text);
      if (key == keycode::kEsc) return false;
      const char c = key_text.size() == 1 ? char(std::toupper(static_cast<unsigned char>(key_text[0]))) : 0;
      if (c == 'Y') return true;
      if (c == 'N') return false;
      BEEP(rt_);
    }
  }

  void status_open(const StatusHeading& h) override {
    const int window = colour(Colour::Window);
    BOXBLANK(rt_, 7, 9, 21, 72, window);
    BOXSNGL(rt_, 7, 9, 21, 72, window);
    for (int row = 8; row <= 20; ++row) PRINTAT(rt_, row, 10, window, std::string(62, ' '));
    PRINTAT(rt_, 7, centred_column(int(h.title.size()), 64, 9), window, h.title);
    // Two tee pieces and 62 dashes cover columns 9 to 72, joining the line to both sides of the
    // frame.
    PRINTAT(rt_, 11, 9, window, "\xC3" + std::string(62, '\xC4') + "\xB4");
    PRINTAT(rt_, 8, 10, window, "Disk Type: ");
    PRINTAT(rt_, 9, 10, window, "Available Bytes:");
    PRINTAT(rt_, 10, 10, window, "% Disk Used:");
    PRINTAT(rt_, 8, 40, window, h.packing ? "Options On: PACK" : "Options On: None");
    PRINTAT(rt_, 9, 40, window, h.mode_word + " File:");
    PRINTAT(rt_, 10, 40, window, "Filesize:");
    log_row_ = kLogTop;
  }

  // Each value starts right of its label from status_open and is padded, so a shorter value wipes
  // out a longer one. The free bytes end in column 38, before the label in column 40.
  void status_drive(const DriveReport& r) override {
    const int heading = colour(Colour::Heading);
    PRINTAT(rt_, 8, 21, heading, pad_right(r.type_text, 18));
    PRINTAT(rt_, 9, 27, heading, pad_right(str_int(r.free_bytes), 12));
    PRINTAT(rt_, 10, 23, heading, pad_right(str_int(r.percent_used), 5));
  }

  void status_file(int64_t free_bytes, std::string_view name, int percent, int64_t size) override {
    const int heading = colour(Colour::Heading);
    PRINTAT(rt_, 9, 27, heading, pad_right(str_int(free_bytes), 12));
    PRINTAT(rt_, 10, 23, heading, pad_right(str_int(percent), 5));
    // Column 53 leaves room for "Archive File:", which ends in column 52; the padded name ends in
    // 71, just inside the frame.
    PRINTAT(rt_, 9, 53, heading, pad_right(name, 19));
    PRINTAT(rt_, 10, 51, heading, pad_right(str_int(size), 12));
  }

  void status_log(std::string_view line) override {
    const int window = colour(Colour::Window);
    // After nine lines log_row_ is 21. The log then moves up one row, losing its oldest line, and
    // the new one goes on row 20.
    if (log_row_ > kLogBottom) {
      SCROLL(rt_, 1, kLogTop, kLogLeft, kLogBottom, kLogRight, window);
      log_row_ = kLogBottom;
    }
    PRINTAT(rt_, log_row_, kLogLeft, window, pad_right(line, kLogWidth));
    ++log_row_;
  }

  void progress_line(std::string_view text) override {
    PRINTAT(rt_, 25, 1, colour(Colour::Window), pad_right(text, 80));
  }

 private:
  int colour(Colour role) const { return rt_.settings.colour(role); }
  Runtime& rt_;
  DriveErrorUi& errors_;
  int log_row_ = kLogTop;
};

}  // namespace

// The returned object keeps references to both arguments, so they must outlive it.
std::unique_ptr<BackupUi> make_backup_screens(Runtime& rt, DriveErrorUi& errors) {
  return std::make_unique<Screens>(rt, errors);
}

}  // namespace virn::saverest
