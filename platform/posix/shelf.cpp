#include "virn/platform/shelf.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <unordered_set>

#include "virn/platform/dos_names.h"

namespace virn {

namespace {

constexpr std::array<std::string_view, 7> kTypeNames = {"1.44M", "1.2M", "720K", "360K",
                                                        "320K",  "180K", "160K"};
constexpr std::string_view kToolWords[] = {"next", "eject", "list", "where", "new", "lock", "unlock"};

// The words of a line, split at blanks, tabs and the other white space.
std::vector<std::string_view> split_words(std::string_view line) {
  std::vector<std::string_view> words;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  for (std::size_t at = 0; at < line.size();) {
    while (at < line.size() && blank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !blank(line[end])) ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// A type word as the state file holds it: a type name exactly, or raw.
bool known_type_word(std::string_view word) {
  return word == kRawDiskette || std::find(kTypeNames.begin(), kTypeNames.end(), word) != kTypeNames.end();
}

bool same_geometry(const DisketteGeometry& a, const DisketteGeometry& b) {
  return a.media == b.media && a.bytes_per_sector == b.bytes_per_sector &&
         a.sectors_per_cluster == b.sectors_per_cluster && a.total_clusters == b.total_clusters &&
         a.root_entries == b.root_entries;
}

// Holds the shelf lock while alive: one tool changes the shelf at a time.
class ShelfLock {
 public:
  explicit ShelfLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~ShelfLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ShelfLock(const ShelfLock&) = delete;
  ShelfLock& operator=(const ShelfLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

bool write_whole(const std::string& path, const std::string& text, std::string* why) {
  const std::string tmp = path + ".new";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *why = "cannot write " + tmp + ": " + std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *why = "cannot write " + tmp + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    done += std::size_t(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    *why = "cannot write " + tmp + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    *why = "cannot replace " + path + ": " + std::strerror(errno);
    ::unlink(tmp.c_str());
    return false;
  }
  // The new directory entry on the disk as well, as the data already is.
  const std::string dir = path.substr(0, path.rfind('/'));
  int dir_fd = ::open(dir.empty() ? "/" : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return true;
}

}  // namespace

std::span<const std::string_view> diskette_type_names() { return kTypeNames; }

std::string diskette_type_name(const DisketteGeometry& g) {
  for (std::string_view name : kTypeNames)
    if (same_geometry(*DisketteGeometry::by_name(name), g)) return std::string(name);
  return {};
}

std::string canonical_diskette_type(std::string_view text) {
  auto g = DisketteGeometry::by_name(text);
  return g ? diskette_type_name(*g) : std::string();
}

bool valid_diskette_name(std::string_view name) {
  if (name.empty() || name.size() > 32 || name[0] == '-') return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_';
    if (!ok) return false;
  }
  for (std::string_view word : kToolWords)
    if (same_diskette_name(name, word)) return false;
  return true;
}

bool same_diskette_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return dos_upper(x) == dos_upper(y); });
}

ShelfDiskette* ShelfState::find(std::string_view name) {
  for (auto& d : diskettes)
    if (same_diskette_name(d.name, name)) return &d;
  return nullptr;
}

const ShelfDiskette* ShelfState::find(std::string_view name) const {
  return const_cast<ShelfState*>(this)->find(name);
}

std::string& ShelfState::slot(char letter) { return dos_upper(letter) == 'B' ? slot_b : slot_a; }

const std::string& ShelfState::slot(char letter) const {
  return dos_upper(letter) == 'B' ? slot_b : slot_a;
}

char ShelfState::drive_of(std::string_view name) const {
  if (!slot_a.empty() && same_diskette_name(slot_a, name)) return 'A';
  if (!slot_b.empty() && same_diskette_name(slot_b, name)) return 'B';
  return 0;
}

std::string ShelfState::text() const {
  std::string out = "# VIRN diskette shelf: one line per diskette in the order made, then the drives\n";
  for (const auto& d : diskettes)
    out += "diskette " + d.name + " " + d.type + (d.locked ? " locked" : "") + "\n";
  if (!slot_a.empty()) out += "drive A " + slot_a + "\n";
  if (!slot_b.empty()) out += "drive B " + slot_b + "\n";
  return out;
}

bool ShelfState::parse(const std::string& text, ShelfState* out, std::string* why) {
  ShelfState s;
  std::unordered_set<std::string> names;  // upper case, for the check that none comes twice
  int number = 0;
  auto bad = [&](const std::string& what) {
    if (why) *why = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  const std::string_view all = text;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = std::min(all.find('\n', at), all.size());
    const std::string_view line = all.substr(at, end - at);
    at = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string_view> words = split_words(line);
    if (words.empty()) continue;
    auto word = [&](std::size_t k) { return std::string(words[k]); };
    if (words[0] == "diskette" && (words.size() == 3 || (words.size() == 4 && words[3] == "locked"))) {
      if (!valid_diskette_name(words[1])) return bad("bad diskette name " + word(1));
      if (!names.insert(dos_upper(words[1])).second) return bad("diskette " + word(1) + " twice");
      if (!known_type_word(words[2])) return bad("unknown diskette type " + word(2));
      s.diskettes.push_back({word(1), word(2), words.size() == 4});
    } else if (words[0] == "drive" && words.size() == 3 && (words[1] == "A" || words[1] == "B")) {
      const ShelfDiskette* d = s.find(words[2]);
      if (!d) return bad("drive " + word(1) + " holds unknown diskette " + word(2));
      if (!s.slot(words[1][0]).empty()) return bad("drive " + word(1) + " twice");
      if (s.drive_of(words[2])) return bad("diskette " + word(2) + " in both drives");
      s.slot(words[1][0]) = d->name;
    } else {
      return bad("not understood: " + std::string(line));
    }
  }
  *out = std::move(s);
  return true;
}

std::string Shelf::diskette_folder(std::string_view name) const {
  return folder_ + "/" + std::string(name);
}

bool Shelf::read(ShelfState* out, std::string* why) const {
  std::shared_ptr<const ShelfState> state = current(why);
  if (!state) return false;
  *out = *state;
  return true;
}

std::shared_ptr<const ShelfState> Shelf::current(std::string* why) const {
  const std::string path = folder_ + "/" + kShelfState;
  const FileVersion now = file_version(path);
  if (!now.exists && errno != ENOENT) {
    if (why) *why = "cannot read " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (state_ && now == version_) return state_;
  state_.reset();
  held_.reset();
  ShelfState parsed;
  FileVersion read_version;
  if (now.exists && !read_file(path, &parsed, &read_version, why)) return nullptr;
  if (read_version.exists) ++reads_;
  version_ = read_version;
  state_ = std::make_shared<const ShelfState>(std::move(parsed));
  return state_;
}

bool Shelf::read_file(const std::string& path, ShelfState* out, FileVersion* version, std::string* why) const {
  *version = {};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      *out = {};
      return true;
    }
    if (why) *why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // The file read stays open while its state is kept: its inode number is
  // then no other file's, so a state file renamed over it always differs.
  auto held = std::shared_ptr<void>(nullptr, [fd](void*) { ::close(fd); });
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    if (why) *why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (why) *why = "cannot read " + path + ": " + std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, std::size_t(n));
  }
  std::string problem;
  if (!ShelfState::parse(text, out, &problem)) {
    if (why) *why = "the shelf state " + path + " is damaged (" + problem + ")";
    return false;
  }
  *version = {true, uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), time_ns(st.st_mtim)};
  held_ = std::move(held);
  return true;
}

bool Shelf::update(const std::function<bool(ShelfState&, std::string*)>& change,
                   std::string* why) const {
  std::string ignored;
  if (!why) why = &ignored;
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec) {
    *why = "cannot make the shelf folder " + folder_ + ": " + ec.message();
    return false;
  }
  ShelfLock lock(folder_ + "/" + kShelfLock);
  if (!lock.held()) {
    *why = "cannot lock the shelf in " + folder_ + ": " + std::strerror(errno);
    return false;
  }
  ShelfState state;
  if (!read(&state, why)) return false;
  const std::string before = state.text();
  if (!change(state, why)) return false;
  if (state.text() == before) return true;
  return write_whole(folder_ + "/" + kShelfState, state.text(), why);
}

bool clear_folder(const std::string& folder, std::string* why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    fs::remove_all(entry.path(), ec);
    if (ec) {
      *why = "cannot clear " + entry.path().string() + ": " + ec.message();
      return false;
    }
  }
  if (ec) {
    *why = "cannot read " + folder + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace virn
