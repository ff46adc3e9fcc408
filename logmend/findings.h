// What a run found: the report that keeps every line a run prints, for the
// run log and, in an interactive run, for the findings window shown when the
// operation ends, before the aircraft list or the menu comes back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"
#include "logmend/run_log.h"
#include "logmend/run_state.h"

namespace virn::logmend {

struct FoundLine {
  std::string text;
  // A finding, a failure or a warning; false for a status line, which says
  // where the run is ("STARTING/ENDING RECORD: 1 5").
  bool of_note = true;
};

// Passes every line on to the report that shows it (the console or the
// standard streams) and keeps it: in the run log, and in lines() when the
// run shows a findings window.
class KeepingReport : public Report {
 public:
  enum class Window { kNone, kKept };
  KeepingReport(Report& shown, RunLog& log, Window window) : shown_(shown), log_(log), window_(window) {}

  void line(std::string_view text) override;
  void failure(std::string_view text) override;
  void warning(std::string_view text) override;
  void status(std::string_view text) override;
  void batch_line(std::string_view text) override;
  void batch_status(std::string_view text) override;
  void progress(std::string_view text) override { shown_.progress(text); }

  // The lines since the last clear(), in order (none without a window).
  const std::vector<FoundLine>& lines() const { return lines_; }
  bool anything_of_note() const;
  void clear() { lines_.clear(); }

 private:
  void keep(std::string_view text, bool of_note);

  Report& shown_;
  RunLog& log_;
  Window window_;
  std::vector<FoundLine> lines_;
};

// The line an operation that printed nothing of note says instead.
inline constexpr std::string_view kNothingFound = "NO ERRORS FOUND";

// The findings window over the screen: a frame over rows 2-23 headed with
// the count of lines, the last lines in view first; Up, Down, PgUp, PgDn,
// Home and End move through them, any other key closes it and gives the
// screen back. When nothing of note was found the window holds
// kNothingFound alone.
void show_findings(Runtime& rt, const KeepingReport& report);

// The first line of an aircraft's lines in a batch run and its findings:
// "AIRCRAFT N650BH  12/01/88 - 12/23/26" (the period in the date style).
std::string aircraft_line(Runtime& rt, std::string_view registration, std::string_view start_key,
                          std::string_view end_key);

}  // namespace virn::logmend
