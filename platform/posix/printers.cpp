// Printer devices on the host: a file appended to, or a command's standard
// input. The bytes go out exactly as the program printed them.
#include "virn/platform/printers.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdio.h>
#include <stdlib.h>

#include <cctype>
#include <cstdio>

#include "process.h"
#include "work_files.h"

namespace virn {
namespace {

constexpr int kDeviceUnavailable = 68;
// A printout being written: "." + device + "-XXXXXX" + this, beside the
// printouts.
constexpr std::string_view kPartSuffix = ".part";

// Makes the folders above path (the per-user printer folder on a first run).
void make_parent_folders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);  // EEXIST and the like show at open()
  }
}

class FileStream : public PrinterStream {
 public:
  explicit FileStream(int fd) : fd_(fd) {}
  ~FileStream() override { close(); }
  bool write(std::string_view bytes) override {
    if (fd_ < 0 || failed_) return false;
    if (!process::write_all(fd_, bytes.data(), bytes.size())) failed_ = true;
    return !failed_;
  }
  bool close() override {
    if (fd_ >= 0) {
      if (::close(fd_) != 0 && errno != EINTR) failed_ = true;
      fd_ = -1;
    }
    return !failed_;
  }

 private:
  int fd_;
  bool failed_ = false;
};

class CommandStream : public PrinterStream {
 public:
  CommandStream(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  ~CommandStream() override { close(); }
  bool write(std::string_view bytes) override {
    if (fd_ < 0 || failed_) return false;
    if (!process::write_all(fd_, bytes.data(), bytes.size())) failed_ = true;
    return !failed_;
  }
  bool close() override {
    if (fd_ >= 0) {
      ::close(fd_);  // end of input: the command finishes its work and ends
      fd_ = -1;
    }
    if (pid_ > 0) {
      if (process::wait_for(pid_) != 0) failed_ = true;
      pid_ = -1;
    }
    return !failed_;
  }

 private:
  pid_t pid_;
  int fd_;
  bool failed_ = false;
};

// A print job held until its close, then made into one printout file.
class PrintoutStream : public PrinterStream {
 public:
  // The bytes held in memory; a longer job goes to a nameless file in the
  // printout folder, which no kill leaves behind.
  static constexpr size_t kHeldBytes = 1u << 20;
  static constexpr size_t kPiece = 1u << 16;

  PrintoutStream(std::string device, std::string folder, std::function<DateTime()> now,
                 HostPrinters::PrintoutMaker maker)
      : device_(std::move(device)), folder_(std::move(folder)), now_(std::move(now)),
        maker_(std::move(maker)) {}
  ~PrintoutStream() override {
    close();
    if (spool_ >= 0) ::close(spool_);
  }

  bool write(std::string_view bytes) override {
    if (closed_ || failed_) return false;
    held_.append(bytes);
    total_ += bytes.size();
    if (held_.size() > kHeldBytes && !spill()) failed_ = true;
    return !failed_;
  }

  bool close() override {
    if (closed_) return !failed_;
    closed_ = true;
    if (failed_) return false;
    if (total_ == 0) return true;
    if (spool_ >= 0 && (!spill() || lseek(spool_, 0, SEEK_SET) != 0)) failed_ = true;
    if (!failed_ && (!maker_ || !store())) failed_ = true;
    held_.clear();
    return !failed_;
  }

 private:
  // The held bytes onto the end of the job's nameless file.
  bool spill() {
    if (spool_ < 0) {
      make_parent_folders(folder_ + "/");
      spool_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
      if (spool_ < 0) {
        // A file system without nameless files: a named one, unlinked at once.
        std::string name = folder_ + "/." + device_ + "-XXXXXX.job";
        spool_ = mkostemps(name.data(), 4, O_CLOEXEC);
        if (spool_ < 0) return false;
        unlink(name.c_str());
      }
    }
    if (!process::write_all(spool_, held_.data(), held_.size())) return false;
    held_.clear();
    return true;
  }

  // The job a piece at a time: from its file, or what memory holds.
  bool next_piece(std::string* piece) {
    if (spool_ < 0) {
      if (read_held_) return false;
      read_held_ = true;
      *piece = held_;
      return !piece->empty();
    }
    piece->resize(kPiece);
    for (;;) {
      const ssize_t n = ::read(spool_, piece->data(), piece->size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) read_failed_ = true;
      piece->resize(n > 0 ? size_t(n) : 0);
      return n > 0;
    }
  }

  // Writes the file beside its final name and gives it the first free name:
  // the name never holds part of a file, and a printout of another station
  // that took the name first is never replaced.
  // The work file is held (locked) while it lives, so the next job on the
  // device can remove the ones a killed job left and no other.
  bool store() {
    make_parent_folders(folder_ + "/");
    const std::string prefix = "." + device_ + "-";
    work_files::remove_unheld(folder_, prefix, kPartSuffix);
    std::string work;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      work = folder_ + "/" + prefix + "XXXXXX" + std::string(kPartSuffix);
      fd = mkostemps(work.data(), int(kPartSuffix.size()), O_CLOEXEC);
      if (fd < 0) return false;
      // Another job's sweep may have taken it in the moment before the
      // hold: then it is gone, and another name is taken.
      if (!work_files::hold(fd)) {
        ::close(fd);
        unlink(work.c_str());
        return false;
      }
      struct stat held, by_name;
      if (fstat(fd, &held) != 0 || stat(work.c_str(), &by_name) != 0 || held.st_ino != by_name.st_ino ||
          held.st_dev != by_name.st_dev) {
        ::close(fd);
        fd = -1;
      }
    }
    if (fd < 0) return false;
    // An interrupt while it is written takes the half PDF away with it.
    const int slot = work_files::enlist(work);
    const bool placed = place(fd, work);
    work_files::delist(slot);
    return placed;
  }

  // Makes the printout into the work file and commits it, then gives it the
  // first free name; unless it got one, it is removed. The descriptor (and
  // with it the hold) stays open until then, so no other job's sweep takes
  // the finished file.
  bool place(int fd, const std::string& work) {
    std::string error;
    const bool ok = maker_([this](std::string* piece) { return next_piece(piece); },
                           [fd](std::string_view bytes) { return process::write_all(fd, bytes.data(), bytes.size()); },
                           &error) &&
                    !read_failed_ && fsync(fd) == 0;
    const bool placed = ok && give_name(fd, work);
    ::close(fd);
    if (!placed) unlink(work.c_str());
    return placed;
  }

  // Gives the committed work file the first free printout name.
  bool give_name(int fd, const std::string& work) {
    // Readable as printouts usually are; mkostemps made it private.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    const DateTime at = now_ ? now_() : DateTime{};
    for (int attempt = 1; attempt <= 999; ++attempt) {
      const std::string name = folder_ + "/" + printout_name(device_, at, attempt);
      if (renameat2(AT_FDCWD, work.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return true;
      if (errno == EEXIST) continue;
      if (errno != EINVAL && errno != ENOSYS) return false;
      // A file system without the no-replace rename: a hard link also
      // refuses a name that exists.
      if (link(work.c_str(), name.c_str()) == 0) {
        unlink(work.c_str());
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  std::string device_, folder_;
  std::function<DateTime()> now_;
  HostPrinters::PrintoutMaker maker_;
  std::string held_;
  size_t total_ = 0;
  int spool_ = -1;
  bool read_held_ = false;
  bool read_failed_ = false;
  bool closed_ = false;
  bool failed_ = false;
};

std::unique_ptr<PrinterStream> open_file(const std::string& path, int* runtime_error) {
  make_parent_folders(path);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    *runtime_error = kDeviceUnavailable;
    return nullptr;
  }
  return std::make_unique<FileStream>(fd);
}

std::unique_ptr<PrinterStream> open_command(const std::vector<std::string>& argv,
                                            int* runtime_error) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *runtime_error = kDeviceUnavailable;
    return nullptr;
  }
  // The command's own messages would land on the program's screen.
  int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  process::SpawnOptions options;
  options.stdin_fd = pipe_fds[0];
  options.stdout_fd = null_fd;
  options.stderr_fd = null_fd;
  int error = 0;
  pid_t pid = process::spawn(argv, options, &error);
  ::close(pipe_fds[0]);
  if (null_fd >= 0) ::close(null_fd);
  if (pid < 0) {
    ::close(pipe_fds[1]);
    *runtime_error = kDeviceUnavailable;
    return nullptr;
  }
  return std::make_unique<CommandStream>(pid, pipe_fds[1]);
}

}  // namespace

std::string printer_device_name(std::string_view name) {
  std::string n;
  for (char c : name) n += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!n.empty() && n.back() == ':') n.pop_back();
  if (n == "PRN") return "LPT1";
  if (n == "AUX") return "COM1";
  if (n.size() == 4 && (n.compare(0, 3, "LPT") == 0 || n.compare(0, 3, "COM") == 0) &&
      n[3] >= '1' && n[3] <= '4') {
    return n;
  }
  return {};
}

HostPrinters::HostPrinters(std::map<std::string, DeviceTarget> targets, std::function<DateTime()> now)
    : targets_(std::move(targets)), now_(std::move(now)) {}

std::string printout_name(const std::string& device, const DateTime& at, int attempt) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", at.year % 10000, at.month % 100,
                at.day % 100, at.hour % 100, at.minute % 100, at.second % 100);
  std::string name = device + stamp;
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".pdf";
}

std::unique_ptr<PrinterStream> HostPrinters::open(const std::string& device, int* runtime_error) {
  *runtime_error = 0;
  auto it = targets_.find(printer_device_name(device));
  if (it == targets_.end()) {
    *runtime_error = kDeviceUnavailable;
    return nullptr;
  }
  const DeviceTarget& target = it->second;
  if (target.is_command()) return open_command(target.argv, runtime_error);
  if (target.is_printouts()) {
    return std::make_unique<PrintoutStream>(it->first, target.printout_folder, now_, maker_);
  }
  if (target.file.empty()) {
    *runtime_error = kDeviceUnavailable;
    return nullptr;
  }
  return open_file(target.file, runtime_error);
}

}  // namespace virn
