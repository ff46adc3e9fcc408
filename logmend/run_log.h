// LOGMEND's run log: the lines of every run, interactive or batch, appended
// to logmend.log in the user's state folder ($XDG_STATE_HOME/virn, by default
// ~/.local/state/virn), so last night's cron run can be looked up.
//
// Each run begins with one header line: "--- 2026-12-23 02:30:00
// /srv/virn/data: logmend ALL CHECK" (date, time, the data folder, the
// command words). A run's lines are held and appended together (at the end
// of the run, after each interactive pass, and whenever 64 KB are held) by
// one write on a descriptor opened for appending, under an exclusive lock of
// the log: two stations' runs never mix within a block, and a block that
// does not open its run starts with the header again and "(continued)".
#pragma once

#include <string>
#include <string_view>

#include "virn/platform/clock.h"

namespace virn::logmend {

class RunLog {
 public:
  // path empty: no log is kept.
  explicit RunLog(std::string path);
  ~RunLog();  // appends what is still held
  RunLog(const RunLog&) = delete;
  RunLog& operator=(const RunLog&) = delete;

  const std::string& path() const { return path_; }
  // A new run and its header line (appended with the run's first lines).
  void begin(std::string header);
  void add(std::string_view line);
  // Appends what is held. False when the log cannot be written (once
  // reported by the caller; the run goes on).
  bool flush();
  // The reason the last append failed ("" when none did).
  const std::string& failure() const { return failure_; }

 private:
  std::string path_;
  std::string header_;
  std::string held_;
  bool header_written_ = false;
  std::string failure_;
};

// The log's place: the per-user state folder's logmend.log; "" without one.
std::string run_log_path(const std::string& state_directory);

// "--- 2026-12-23 02:30:00 /srv/virn/data: logmend ALL CHECK".
std::string run_log_header(const DateTime& when, std::string_view folder, std::string_view words);

}  // namespace virn::logmend
