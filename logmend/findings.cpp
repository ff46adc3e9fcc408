/*
 * Keeps the lines a run prints while passing them on to the report that shows them, and lets the
 * user read them afterwards in a full-screen window. The KeepingReport overrides that keep a text
 * hand it to keep before showing it; progress texts are passed on unkept. show_findings wraps the
 * kept lines into rows and moves a 20-row view over them, or shows a small box when nothing of
 * note was kept. Both windows save the screen and hide the cursor first, and undo both on the way
 * out.
 */
#include "logmend/findings.h"

#include <algorithm>

#include "core/numtext.h"
#include "dates/date_forms.h"
#include "input/keys.h"
#include "screen/screen.h"

namespace virn::logmend {

// --- the keeping report ------------------------------------------------------------------

void KeepingReport::keep(std::string_view text, bool of_note) {
  // The log gets the text in either mode; lines_ grows only when a window will show it.
  log_.add(text);
  if (window_ == Window::kKept) lines_.push_back({std::string(text), of_note});
}

void KeepingReport::line(std::string_view text) {
  keep(text, true);
  shown_.line(text);
}
void KeepingReport::failure(std::string_view text) {
  keep(text, true);
  shown_.failure(text);
}
void KeepingReport::warning(std::string_view text) {
  keep(text, true);
  shown_.warning(text);
}
void KeepingReport::status(std::string_view text) {
  // A status line is kept so the window can show where the run was, but it does not count as a
  // finding: a run with status lines alone still ends in the small box.
  keep(text, false);
  shown_.status(text);
}
void KeepingReport::batch_line(std::string_view text) {
  keep(text, true);
  shown_.batch_line(text);
}
void KeepingReport::batch_status(std::string_view text) {
  keep(text, false);
  shown_.batch_status(text);
}

bool KeepingReport::anything_of_note() const {
  return std::any_of(lines_.begin(), lines_.end(), [](const FoundLine& l) { return l.of_note; });
}

// --- the window ------------------------------------------------------------------------

namespace {

constexpr int kTop = 2;        // the frame
constexpr int kBottom = 23;
constexpr int kLeft = 1;
constexpr int kRight = 80;
constexpr int kWidth = kRight - kLeft - 1;   // 78 columns inside
constexpr int kRows = kBottom - kTop - 1;    // 20 rows inside
constexpr std::string_view kKeys = " Up/Down PgUp/PgDn Home/End: read the lines   any other key: go on ";

// The lines as rows of the window: a longer line goes on in the next rows.
std::vector<std::string> window_rows(const std::vector<FoundLine>& lines) {
  std::vector<std::string> rows;
  for (const FoundLine& l : lines) {
    std::string_view text = l.text;
    // The test comes last so that an empty line still takes one blank row. A line of 80 characters
    // gives rows of 78 and 2; one of exactly 156 gives two rows and no blank third.
    do {
      rows.emplace_back(text.substr(0, kWidth));
      // substr cuts at the end of the text by itself, but remove_prefix must not be asked for more
      // than is left.
      text.remove_prefix(std::min<std::size_t>(text.size(), kWidth));
    } while (!text.empty());
  }
  return rows;
}

std::string count_of(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The one line of a run that found nothing of note, in a small box; any key
// goes on.
void show_nothing_found(Runtime& rt) {
  const auto& set = rt.settings;
  // Three columns on each side, the frame included: 15 characters make a width of 21, the box
  // covers columns 30 to 50 and the text 33 to 47.
  const int width = int(kNothingFound.size()) + 6;
  const int left = (80 - width) / 2 + 1;
  WINSAVE(rt, 11, left, 13, left + width - 1);
  DRAWBOX(rt, 3, 1, set.colour(Colour::Frame), 11, left, 13, left + width - 1, 1, 0, set.colour(Colour::Heading), "");
  PRINTAT(rt, 12, left + 3, set.colour(Colour::Bright), kNothingFound);
  CURSOFF(rt);
  std::string key_text;
  GETKEY(rt, key_text);
  CURSON(rt);
  WINREST(rt);
}

}  // namespace

void show_findings(Runtime& rt, const KeepingReport& report) {
  if (!report.anything_of_note()) return show_nothing_found(rt);
  const auto& set = rt.settings;
  const uint8_t frame = set.colour(Colour::Frame);
  const uint8_t text = set.colour(Colour::Text);
  const std::vector<std::string> rows = window_rows(report.lines());
  const int count = int(rows.size());
  // Counts the kept lines, status lines included, not the wrapped rows, so it can be lower than
  // the total in the position text below.
  const std::string title = " FINDINGS: " + count_of(report.lines().size(), "LINE", "LINES") + " ";

  // Saved down to row 25, two rows below the frame, because the blank row and the key help are
  // painted there.
  WINSAVE(rt, kTop, kLeft, 25, kRight);
  DRAWBOX(rt, 3, 1, frame, kTop, kLeft, kBottom, kRight, 1, (80 - int(title.size())) / 2 + 1,
          set.colour(Colour::Heading), title);
  PRINTAT(rt, 24, 1, text, spaces(80));
  PRINTAT(rt, 25, 1, set.colour(Colour::Window), pad_right(kKeys, 80));
  CURSOFF(rt);
  // The last lines first in view.
  int top = std::max(0, count - kRows);
  for (;;) {
    for (int k = 0; k < kRows; ++k) {
      const int n = top + k;
      // Padding to the full width wipes what the previous view left in the row; rows past the end
      // are painted blank.
      PRINTAT(rt, kTop + 1 + k, kLeft + 1, text, pad_right(n < count ? rows[std::size_t(n)] : "", kWidth));
    }
    if (count > kRows) {
      // With 45 rows the view opens at top 25 and this reads 26-45 OF 45. The upper number cannot
      // pass the count, because top is held at count - kRows or below.
      const std::string where = " " + std::to_string(top + 1) + "-" + std::to_string(top + kRows) + " OF " +
                                std::to_string(count) + " ";
      PRINTAT(rt, kBottom, kRight - 2 - int(where.size()), set.colour(Colour::Heading), where);
    }
    std::string key_text;
    const int key = GETKEY(rt, key_text);
    // Zero when all rows fit, so the movement keys then leave the view where it is.
    const int last_top = std::max(0, count - kRows);
    if (key == keycode::kUp) {
      top = std::max(0, top - 1);
    } else if (key == keycode::kDown) {
      top = std::min(last_top, top + 1);
    } else if (key == keycode::kPgUp) {
      top = std::max(0, top - kRows);
    } else if (key == keycode::kPgDn) {
      top = std::min(last_top, top + kRows);
    } else if (key == keycode::kHome) {
      top = 0;
    } else if (key == keycode::kEnd) {
      top = last_top;
    } else {
      break;
    }
    // The bottom frame again under the position.
    DRAWBOX(rt, 3, 0, frame, kTop, kLeft, kBottom, kRight, 1, (80 - int(title.size())) / 2 + 1,
            set.colour(Colour::Heading), title);
  }
  CURSON(rt);
  WINREST(rt);
}

// --- the aircraft line -------------------------------------------------------------------

namespace {

// A six-digit date key as a short date in the date style.
std::string short_date(Runtime& rt, std::string_view key) {
  // Another length is returned as it stands; substr would throw on a key of fewer than four
  // characters.
  if (key.size() != 6) return std::string(key);
  const std::string yy(key.substr(0, 2)), mm(key.substr(2, 2)), dd(key.substr(4, 2));
  // 261223 gives 23/12/26 with the day first, otherwise 12/23/26.
  return date_day_first(rt.settings) ? dd + "/" + mm + "/" + yy : mm + "/" + dd + "/" + yy;
}

}  // namespace

std::string aircraft_line(Runtime& rt, std::string_view registration, std::string_view start_key,
                          std::string_view end_key) {
  return "AIRCRAFT " + trim(std::string(registration)) + "  " + short_date(rt, start_key) + " - " +
         short_date(rt, end_key);
}

}  // namespace virn::logmend
