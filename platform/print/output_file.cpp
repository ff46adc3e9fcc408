/*
 * Writes a file through a temporary one in the same folder, so that the final rename stays within
 * one folder. Calls go open, write as often as needed, then commit; the first write error is kept
 * in errno_ and reported by commit. A non-empty work_ means there is still a file for discard to
 * unlink.
 */
#include "virn/print/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace virn::print {

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!work_.empty()) unlink(work_.c_str());
  work_.clear();
}

bool OutputFile::open(const std::string& path, std::string* error) {
  discard();
  path_ = path;
  errno_ = 0;
  const size_t slash = path.rfind('/');
  // "d/x" gives "d", "/x" gives "/" and a bare "x" gives ".".
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  std::string work = folder + "/.virn-output-XXXXXX";
  fd_ = mkostemp(work.data(), O_CLOEXEC);
  if (fd_ < 0) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  work_ = work;
  return true;
}

bool OutputFile::write(std::string_view bytes) {
  if (fd_ < 0 || errno_ != 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      errno_ = errno;
      return false;
    }
    // A short write is no error: the loop goes on from the bytes already taken.
    done += static_cast<size_t>(n);
  }
  return true;
}

bool OutputFile::commit(std::string* error) {
  if (fd_ < 0) {
    *error = "cannot write " + path_ + ": not open";
    return false;
  }
  int saved = errno_;
  if (saved == 0 && fsync(fd_) != 0) saved = errno;
  if (::close(fd_) != 0 && saved == 0) saved = errno;
  fd_ = -1;
  if (saved == 0) {
    // Readable as the user's new files are; mkostemp made it private.
    const mode_t mask = umask(0);
    umask(mask);
    fchmodat(AT_FDCWD, work_.c_str(), 0666 & ~mask, 0);
    if (rename(work_.c_str(), path_.c_str()) == 0) {
      work_.clear();
      return true;
    }
    saved = errno;
  }
  discard();
  *error = "cannot write " + path_ + ": " + std::strerror(saved);
  return false;
}

bool write_output_file(const std::string& path, std::string_view bytes, std::string* error) {
  OutputFile file;
  if (!file.open(path, error)) return false;
  file.write(bytes);  // a failed write is the commit's message
  return file.commit(error);
}

}  // namespace virn::print
