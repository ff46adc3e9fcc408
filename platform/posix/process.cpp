// Host processes for printer commands and the command interpreter.
#include "process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

// POSIX leaves this declaration to the program; spawn() passes it on so the child sees our whole
// environment.
extern char** environ;

namespace virn::process {

pid_t spawn(const std::vector<std::string>& argv, const SpawnOptions& options, int* error) {
  // Checked first because args[0] is read below; a missing name is reported as a missing program
  // would be.
  if (argv.empty() || argv[0].empty()) {
    *error = ENOENT;
    return -1;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow the caller's strings, which outlive the call, and posix_spawnp does not
  // write through them. The null pointer added below ends the list.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);

  const int wanted[3] = {options.stdin_fd, options.stdout_fd, options.stderr_fd};
  for (int target = 0; target < 3; ++target) {
    // The copy made by dup2 does not carry close-on-exec, so a pipe end opened with O_CLOEXEC
    // still reaches the child as its standard input.
    if (wanted[target] >= 0 && wanted[target] != target) {
      posix_spawn_file_actions_adddup2(&actions, wanted[target], target);
    }
  }
  // The actions run in the order they were added. Closing from 3 up before the dup2 steps would
  // take away the very descriptors they copy.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

  sigset_t defaults;
  sigemptyset(&defaults);
  // An ignored signal stays ignored across exec. Without this reset, a child started while
  // SigintIgnored is alive would ignore Ctrl-C too.
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  sigset_t empty;
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &empty);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  // The error number is the return value, not errno, so rc is what the caller gets in *error.
  int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    *error = rc;
    return -1;
  }
  *error = 0;
  return pid;
}

void mark_descriptors_close_on_exec() {
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  // Kernels before 5.11: walk the descriptors one by one.
  long max = sysconf(_SC_OPEN_MAX);
  if (max < 0 || max > 65536) max = 65536;
  for (int fd = 3; fd < max; ++fd) {
    // F_GETFD fails for a number that is not open, and such numbers are passed over.
    int flags = fcntl(fd, F_GETFD);
    if (flags >= 0 && !(flags & FD_CLOEXEC)) fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
}

int wait_for(pid_t pid) {
  int status = 0;
  // A signal handler may interrupt the wait, which is then taken up again; another failure, such
  // as no such child, gives 127. A child ended by SIGKILL (9) gives 137.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 127;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 127;
}

SigintIgnored::SigintIgnored() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // saved_ holds the old handling only if this call succeeded, so the destructor restores it only
  // when ok_ is set.
  ok_ = sigaction(SIGINT, &ignore, &saved_) == 0;
}

SigintIgnored::~SigintIgnored() {
  if (ok_) sigaction(SIGINT, &saved_, nullptr);
}

bool write_all(int fd, const char* data, size_t size) {
  // Block SIGPIPE for the write; a SIGPIPE raised by it is then taken back
  // out of the pending set, unless one was already pending before.
  sigset_t pipe_set, old_mask;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;

  bool ok = true;
  bool broken = false;
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      broken = errno == EPIPE;
      ok = false;
      break;
    }
    // A pipe may take only part of the data: after 4096 of 10000 bytes the loop goes on with the
    // remaining 5904.
    data += n;
    size -= static_cast<size_t>(n);
  }
  // The signal must be taken out while it is still blocked, since restoring the mask would deliver
  // it. The zero timeout keeps this from waiting, and errno is put back so that the caller still
  // sees EPIPE.
  if (broken && !was_pending) {
    timespec zero{0, 0};
    int saved_errno = errno;
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
    errno = saved_errno;
  }
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  return ok;
}

}  // namespace virn::process
