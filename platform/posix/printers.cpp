// Printer devices on the host: a file appended to, or a command's standard
// input. The bytes go out exactly as the program printed them.
#include "virn/platform/printers.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "process.h"

namespace virn {
namespace {

constexpr int kDeviceUnavailable = 68;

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

std::unique_ptr<PrinterStream> HostPrinters::open(const std::string& device, int* runtime_error) {
  *runtime_error = 0;
  auto it = targets_.find(printer_device_name(device));
  if (it == targets_.end()) {
    *runtime_error = kDeviceUnavailable;
    return nullptr;
  }
  const DeviceTarget& target = it->second;
  if (target.is_command()) return open_command(target.argv, runtime_error);
  if (target.file.empty()) {
    *runtime_error = kDeviceUnavailable;
    return nullptr;
  }
  return open_file(target.file, runtime_error);
}

}  // namespace virn
