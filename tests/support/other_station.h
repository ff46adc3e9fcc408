// Another station on the same data folder: a second process that holds a
// file open (plainly or shared, so with the lock of that opening) until the
// object goes away.
#pragma once

#include <sys/types.h>

#include <string>

namespace virn::test {

class OtherStation {
 public:
  // Opens dos_name in folder (as drive C:) with the DOS mode byte (02h plain
  // read/write, 42h shared) and keeps it open. started() is false when the
  // other process could not open it.
  OtherStation(const std::string& folder, const std::string& dos_name, unsigned char mode);
  ~OtherStation();
  OtherStation(const OtherStation&) = delete;
  OtherStation& operator=(const OtherStation&) = delete;
  bool started() const { return started_; }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  bool started_ = false;
};

}  // namespace virn::test
