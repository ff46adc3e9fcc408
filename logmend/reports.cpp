/*
 * Console lines and warnings are drawn at the display's own pace and let the run go on, while a
 * console failure stops it until a key is pressed. Stream output never waits for a key and is
 * flushed after each line.
 */
#include "logmend/reports.h"

#include <string>

#include "core/numtext.h"
#include "input/keys.h"
#include "screen/screen.h"

namespace virn::logmend {

void ConsoleReport::line(std::string_view text) {
  rt_.display.tty_write(text);
  rt_.display.tty_newline();
  rt_.display.present_if_due();
}

void ConsoleReport::failure(std::string_view text) {
  // Padding to 80 columns wipes what a longer earlier message left on the row.
  PRINTAT(rt_, 25, 1, rt_.settings.colour(Colour::Message), pad_right(text, 80));
  BEEP(rt_);
  // The next screen would cover the message before anyone read it.
  CURSOFF(rt_);
  std::string key_text;
  GETKEY(rt_, key_text);
  CURSON(rt_);
}

void ConsoleReport::warning(std::string_view text) {
  PRINTAT(rt_, 24, 1, rt_.settings.colour(Colour::Message), pad_right(text, 80));
  rt_.display.present_if_due();
}

void StreamReport::line(std::string_view text) {
  lines_ << text << '\n';
  lines_.flush();
}

void StreamReport::failure(std::string_view text) {
  failures_ << text << '\n';
  failures_.flush();
}

}  // namespace virn::logmend
