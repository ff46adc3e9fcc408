// Where a run's lines and failures go: the console and row 25 of the screen
// in an interactive run, standard output and standard error in a batch run.
#pragma once

#include <ostream>
#include <string_view>

#include "core/runtime.h"
#include "logmend/run_state.h"

namespace virn::logmend {

// A line is console output (shown at the bounded rate during long work), a
// failure a message on row 25 with a beep that stays until a key is pressed,
// a warning row 24 while the walk goes on. Batch lines are shown nowhere:
// the findings window shows every line when the operation ends.
class ConsoleReport : public Report {
 public:
  explicit ConsoleReport(Runtime& rt) : rt_(rt) {}
  void line(std::string_view text) override;
  void failure(std::string_view text) override;
  void warning(std::string_view text) override;
  // Kept for the findings window only.
  void batch_line(std::string_view) override {}
  void batch_status(std::string_view) override {}
  void progress(std::string_view text) override { line(text); }

 private:
  Runtime& rt_;
};

// Every line whole and flushed as it is written, so a log that cron keeps
// shows how far a stopped run came.
class StreamReport : public Report {
 public:
  StreamReport(std::ostream& lines, std::ostream& failures) : lines_(lines), failures_(failures) {}
  void line(std::string_view text) override;
  void failure(std::string_view text) override;

 private:
  std::ostream& lines_;
  std::ostream& failures_;
};

}  // namespace virn::logmend
