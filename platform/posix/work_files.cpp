/*
 * Keeps a fixed table of temporary file paths to unlink when a signal ends the process, and sweeps
 * up files that earlier runs left. A slot goes from free to filling to ready in enlist and back to
 * free in delist; the installed handler walks the same table. The sweep ignores the table and goes
 * by the lock that hold takes.
 */
#include "work_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace virn::work_files {

namespace {

constexpr int kSlots = 64;
constexpr int kFree = 0, kFilling = 1, kReady = 2;

struct Slot {
  std::atomic<int> state{kFree};
  pid_t owner = 0;
  char path[PATH_MAX] = {};
};
Slot g_slots[kSlots];

constexpr int kCaught[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_on_signal(int sig) {
  remove_all_now();
  // SA_RESETHAND has put the default action back: the signal, pending until
  // this handler returns, ends the program as it would have.
  raise(sig);
}

}  // namespace

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

int enlist(const std::string& host_path) {
  if (host_path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    // The exchange gives the slot to one caller alone. A signal that comes before kReady is stored
    // finds kFilling and skips the half-copied path.
    if (!g_slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    g_slots[i].owner = ::getpid();
    std::memcpy(g_slots[i].path, host_path.c_str(), host_path.size() + 1);
    g_slots[i].state.store(kReady);
    return i;
  }
  return -1;
}

void delist(int slot) {
  if (slot >= 0 && slot < kSlots) g_slots[slot].state.store(kFree);
}

bool hold(int fd) {
  // Zero start and length lock the whole file however it grows; this kind of lock also needs l_pid
  // to be 0.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

int remove_unheld(const std::string& dir, std::string_view prefix, std::string_view suffix,
                  const std::function<bool(const std::string& path)>& keep) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return -1;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    // The strict test keeps prefix and suffix from overlapping: for "ab" and "bc", the name "abc"
    // has 3 characters, not more than 4, and is passed over.
    if (n.size() > prefix.size() + suffix.size() && n.starts_with(prefix) && n.ends_with(suffix))
      names.emplace_back(n);
  }
  ::closedir(d);
  int count = 0;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    if (keep && keep(path)) continue;
    // O_NONBLOCK keeps a FIFO of a matching name from stalling the sweep.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // Its owner write-locks it for as long as it lives: a read lock we get
    // means no running program has it.
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    struct stat st, by_name;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 &&
        ::stat(path.c_str(), &by_name) == 0 && by_name.st_dev == st.st_dev &&
        by_name.st_ino == st.st_ino && ::unlink(path.c_str()) == 0)
      ++count;
    ::close(fd);
  }
  return count;
}

void remove_all_now() {
  const pid_t self = ::getpid();
  for (Slot& s : g_slots)
    if (s.state.load() == kReady && s.owner == self) ::unlink(s.path);
}

SignalCleanup::SignalCleanup() {
  for (int i = 0; i < kSignals; ++i) {
    if (sigaction(kCaught[i], nullptr, &saved_[i]) != 0) continue;
    // A signal that is ignored or already handled keeps its action, and installed_ stays false so
    // that the destructor leaves it alone too.
    if ((saved_[i].sa_flags & SA_SIGINFO) || saved_[i].sa_handler != SIG_DFL) continue;
    struct sigaction sa {};
    sa.sa_handler = remove_on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    installed_[i] = sigaction(kCaught[i], &sa, nullptr) == 0;
  }
}

SignalCleanup::~SignalCleanup() {
  for (int i = 0; i < kSignals; ++i)
    if (installed_[i]) sigaction(kCaught[i], &saved_[i], nullptr);
}

}  // namespace virn::work_files
