/*
 * Gathers a run's lines in memory and appends them to the log in blocks, each led by the run's
 * header. begin sets the header, add collects lines, and flush joins both into one text that
 * append_all writes under an exclusive file lock. With an empty path add holds nothing and flush
 * returns true, so callers need no check of their own.
 */
#include "logmend/run_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace virn::logmend {

namespace {

constexpr std::size_t kHeldLimit = 64 * 1024;

// Every byte of text at the end of the file, under the log's lock.
bool append_all(const std::string& path, std::string_view text, std::string& failure) {
  std::error_code ec;
  // ec is not looked at: if the folder is still missing, the open below fails and supplies the
  // reason.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure = std::strerror(errno);
    return false;
  }
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  bool ok = true;
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A write that returns 0 sets no errno, so it is reported as a full disk.
      failure = std::strerror(put < 0 ? errno : ENOSPC);
      ok = false;
      break;
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  ::close(fd);  // the lock goes with it
  return ok;
}

}  // namespace

RunLog::RunLog(std::string path) : path_(std::move(path)) {}

RunLog::~RunLog() {
  try {
    flush();
  } catch (...) {
  }
}

void RunLog::begin(std::string header) {
  // Lines still held belong to the previous run and must go out before its header is replaced.
  flush();
  header_ = std::move(header);
  header_written_ = false;
}

void RunLog::add(std::string_view line) {
  if (path_.empty()) return;
  held_.append(line);
  held_ += '\n';
  if (held_.size() >= kHeldLimit) flush();
}

bool RunLog::flush() {
  // A run that added no line leaves not even its header in the log.
  if (path_.empty() || held_.empty()) return true;
  std::string block = header_;
  if (header_written_) block += " (continued)";
  block += '\n';
  block += held_;
  held_.clear();
  header_written_ = true;
  failure_.clear();
  return append_all(path_, block, failure_);
}

std::string run_log_path(const std::string& state_directory) {
  return state_directory.empty() ? std::string() : state_directory + "/logmend.log";
}

std::string run_log_header(const DateTime& when, std::string_view folder, std::string_view words) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", when.year, when.month, when.day, when.hour,
                when.minute, when.second);
  std::string header = "--- " + std::string(stamp) + " " + std::string(folder) + ": logmend";
  if (!words.empty()) header += " " + std::string(words);
  return header;
}

}  // namespace virn::logmend
