// File sharing between programs (stations) on one data folder.
//
// DOS's sharing modes are kept with open-file-description locks over the
// whole file: an exclusive opening (compatibility mode, the deny modes) holds
// a write lock, a deny-none opening a read lock. Locks are never waited for:
// a conflict is the "in use elsewhere" failure at once, so the programs' retry
// questions are what the user sees. All openings of one file by this program
// share one counted lock, so the program never meets itself, and closing one
// of several openings keeps the others covered. The lock is held on a
// descriptor of its own, or on the first opening's own descriptor when that
// one reads and writes (kept open by the lock if it closes before the others).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "virn/platform/dos.h"

namespace virn {

namespace {

// 0 on success, else errno.
int set_lock(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  fl.l_len = 0;  // to the end, however far the file grows
  fl.l_pid = 0;
  return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

bool is_conflict(int err) { return err == EAGAIN || err == EACCES; }

// A host file system that keeps no such locks leaves the files unshared
// rather than unusable.
bool is_unsupported(int err) { return err == EINVAL || err == ENOLCK || err == EOPNOTSUPP; }

// A descriptor for the lock of the file open on fd (with those status
// flags), open for writing when the file allows it (a write lock needs
// that). A descriptor open for reading and writing lends its own open file
// description (the lock lasts while either descriptor is open); else a new
// one is opened.
int reopen(int fd, int status) {
  if (status >= 0 && (status & O_ACCMODE) == O_RDWR) {
    const int lock_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lock_fd >= 0) return lock_fd;
  }
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  int lock_fd = ::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (lock_fd < 0) lock_fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (lock_fd < 0) lock_fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return lock_fd;
}

}  // namespace

ShareLocks::~ShareLocks() {
  for (auto& [key, lock] : locks_)
    if (lock.fd >= 0 && !lock.lent) ::close(lock.fd);
}

bool ShareLocks::key_of(int fd, Key* key) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  key->dev = uint64_t(st.st_dev);
  key->ino = uint64_t(st.st_ino);
  return true;
}

FileError ShareLocks::acquire(int fd, bool exclusive, Key* key) {
  if (!key_of(fd, key)) return error_from_errno(errno);
  return take(fd, exclusive, *key, ::fcntl(fd, F_GETFL), false);
}

FileError ShareLocks::acquire_key(int fd, bool exclusive, const Key& key, int status) {
  return take(fd, exclusive, key, status, true);
}

FileError ShareLocks::take(int fd, bool exclusive, const Key& key, int status, bool may_lend) {
  auto it = locks_.find(key);
  if (it != locks_.end()) {
    Lock& lock = it->second;
    if (exclusive && !lock.write_locked && lock.fd >= 0) {
      int err = set_lock(lock.fd, F_WRLCK);
      if (is_conflict(err)) return error_from_errno(EAGAIN);
      // EBADF: the file cannot be written by this user, so the read lock
      // already keeps every other writer out.
      if (err == 0) lock.write_locked = true;
    }
    (exclusive ? lock.exclusive : lock.shared)++;
    return {};
  }
  Lock lock;
  lock.lent = may_lend && status >= 0 && (status & O_ACCMODE) == O_RDWR;
  lock.fd = lock.lent ? fd : reopen(fd, status);
  if (lock.fd < 0) return error_from_errno(errno);
  auto let_go = [&] {
    if (!lock.lent) ::close(lock.fd);
  };
  int err = set_lock(lock.fd, exclusive ? F_WRLCK : F_RDLCK);
  if (err == EBADF && exclusive) err = set_lock(lock.fd, F_RDLCK);
  else if (err == 0) lock.write_locked = exclusive;
  if (is_conflict(err)) {
    let_go();
    return error_from_errno(EAGAIN);
  }
  if (err != 0 && !is_unsupported(err)) {
    let_go();
    return error_from_errno(err);
  }
  (exclusive ? lock.exclusive : lock.shared)++;
  locks_.emplace(key, lock);
  return {};
}

bool ShareLocks::release(const Key& key, bool exclusive, int closing) {
  auto it = locks_.find(key);
  if (it == locks_.end()) return false;
  Lock& lock = it->second;
  int& count = exclusive ? lock.exclusive : lock.shared;
  if (count > 0) --count;
  if (lock.exclusive == 0 && lock.shared == 0) {
    if (lock.fd >= 0 && !lock.lent) ::close(lock.fd);
    locks_.erase(it);
    return false;
  }
  // The lender goes while other openings remain: its descriptor stays open
  // as the lock's own.
  const bool kept = lock.lent && closing >= 0 && closing == lock.fd;
  if (kept) lock.lent = false;
  if (lock.exclusive == 0 && lock.write_locked) {
    // Only deny-none openings are left: let other stations in beside them.
    if (set_lock(lock.fd, F_RDLCK) == 0) lock.write_locked = false;
  }
  return kept;
}

}  // namespace virn
