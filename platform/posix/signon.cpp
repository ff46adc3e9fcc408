// Reading and writing the sign-on hand-off file. The file grants access, so
// it is trusted only when nobody but this user can have placed or changed it;
// every check is made on the descriptor that is read, not on the name.
#include "virn/platform/signon.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace virn {

SignOnRecord SignOnRecord::make(uint8_t level, std::string_view user_text) {
  SignOnRecord r;
  r.bytes[kLevelOffset] = level;
  r.bytes[kCheckOffset] = 0;
  for (size_t i = 0; i < kTextSize; ++i) {
    r.bytes[kTextOffset + i] = i < user_text.size() ? static_cast<uint8_t>(user_text[i]) : ' ';
  }
  return r;
}

std::optional<SignOnRecord> read_signon(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // O_NONBLOCK: a FIFO put in the file's place must not hang the start-up.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<SignOnRecord> result;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
      (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 &&
      st.st_size == static_cast<off_t>(SignOnRecord::kSize)) {
    SignOnRecord record;
    size_t got = 0;
    while (got < SignOnRecord::kSize) {
      ssize_t n = ::read(fd, record.bytes.data() + got, SignOnRecord::kSize - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    // One byte more would mean the file grew after fstat: not the record checked.
    char extra;
    if (got == SignOnRecord::kSize && ::read(fd, &extra, 1) == 0 && record.valid()) {
      result = record;
    }
  }
  ::close(fd);
  return result;
}

bool write_signon(const std::string& path, const SignOnRecord& record, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
  };
  if (path.empty()) {
    errno = EINVAL;
    return fail("no sign-on file named");
  }
  // A temporary file beside the target, renamed over it: a reader sees the old
  // record or the new one, never half of one, and a link at path is replaced,
  // not followed.
  std::string temp = path + ".XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return fail("cannot create a file beside " + path);
  bool ok = fchmod(fd, 0600) == 0;
  size_t done = 0;
  while (ok && done < SignOnRecord::kSize) {
    ssize_t n = ::write(fd, record.bytes.data() + done, SignOnRecord::kSize - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok) ok = fsync(fd) == 0;
  int saved = errno;
  if (::close(fd) != 0) ok = false;
  errno = saved;
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return fail("cannot write " + path);
  }
  return true;
}

}  // namespace virn
