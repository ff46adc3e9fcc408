// Starting host programs from an argument vector (never through a shell),
// for the printer commands and the command interpreter. Internal to the
// platform layer.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>
#include <vector>

namespace virn::process {

struct SpawnOptions {
  // Descriptors the child gets as its standard streams; -1 inherits ours.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  // The child's working folder; empty keeps ours.
  std::string cwd;
};

// Starts argv[0] (searched in PATH when it holds no '/'). The child gets the
// default dispositions of SIGINT, SIGQUIT and SIGPIPE, an empty signal mask
// and none of our other descriptors (no open data file, no file lock leaks
// into it). Returns the child's pid, or -1 with *error = errno when it cannot
// start (also when the program is missing or not executable).
pid_t spawn(const std::vector<std::string>& argv, const SpawnOptions& options, int* error);

// Marks every descriptor from 3 up close-on-exec, so that a program started
// in our place inherits no open data file and no sharing lock; if the exec
// fails, they are still open.
void mark_descriptors_close_on_exec();

// Waits for the child; its exit status, or 128 + the signal that ended it.
int wait_for(pid_t pid);

// While alive, SIGINT is ignored by this program, so that Ctrl-Break at the
// terminal stops the running child and not the program; the previous handling
// comes back when it ends.
class SigintIgnored {
 public:
  SigintIgnored();
  ~SigintIgnored();
  SigintIgnored(const SigintIgnored&) = delete;
  SigintIgnored& operator=(const SigintIgnored&) = delete;

 private:
  struct sigaction saved_ {};
  bool ok_ = false;
};

// write() of all bytes, retried on EINTR; a reader that went away gives
// EPIPE instead of the signal that would end the program. False on failure.
bool write_all(int fd, const char* data, size_t size);

}  // namespace virn::process
