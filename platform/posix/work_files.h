// The work files of this process, kept where a signal handler can reach
// them: a fixed table of host paths that the handler unlinks with nothing
// but async-signal-safe calls before the signal ends the program.
#pragma once

#include <signal.h>

#include <functional>
#include <string>
#include <string_view>

namespace virn::work_files {

// Marks the open file fd as held by its writer for as long as fd stays open
// (a write lock of the open file description), so that no sweep below takes
// it. False when the lock cannot be had.
bool hold(int fd);

// The sweep of what killed runs left: removes the files of host folder dir
// whose names start with prefix and end with suffix and that no running
// program holds (a read lock can be had, and the name still reaches the file
// that was tested); names for which keep() is true stay. Returns how many
// went; -1 when the folder cannot be read (errno set).
int remove_unheld(const std::string& dir, std::string_view prefix, std::string_view suffix,
                  const std::function<bool(const std::string& path)>& keep = {});

// The table's slot of a new work file; -1 when the table is full (the file
// is then left to the next start's stale sweep should a signal end the run).
int enlist(const std::string& host_path);
void delist(int slot);

// Unlinks every enlisted work file of this process (not of a parent that
// forked it). Async-signal-safe.
void remove_all_now();

// For the length of a program's run: SIGINT, SIGTERM and SIGHUP, where they
// have their default action, first remove the work files, then end the
// program as they would have. Signals the program was started with ignored
// stay ignored.
class SignalCleanup {
 public:
  SignalCleanup();
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

 private:
  static constexpr int kSignals = 3;
  struct sigaction saved_[kSignals] {};
  bool installed_[kSignals] = {};
};

}  // namespace virn::work_files
