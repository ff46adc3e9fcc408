/*
 * Forks a child that opens a file through its own Dos and holds it until the destructor, so a test
 * meets a real second process. One pipe brings back the child's 'y' or 'n'; closing the other lets
 * it go.
 */
#include "support/other_station.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "virn/platform/dos.h"
#include "virn/platform/drives.h"

namespace virn::test {

OtherStation::OtherStation(const std::string& folder, const std::string& dos_name, unsigned char mode) {
  int ready[2], release[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(release) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(release[1]);
    char ok = 'n';
    {
      Drives drives = Drives::from_settings({{'C', folder}});
      Dos dos(drives, nullptr, [] { return DateTime{}; });
      int h = -1;
      if (dos.open(dos_name, mode, &h) == 0) ok = 'y';
      if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
      char c;
      // Blocks until the parent closes its end, when read returns 0.
      while (::read(release[0], &c, 1) > 0) {
      }
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  release_fd_ = release[1];
  char ok = 'n';
  if (pid_ > 0 && ::read(ready[0], &ok, 1) == 1) started_ = ok == 'y';
  ::close(ready[0]);
}

OtherStation::~OtherStation() {
  // Must come before waitpid, or both processes would wait for each other.
  if (release_fd_ >= 0) ::close(release_fd_);
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

}  // namespace virn::test
