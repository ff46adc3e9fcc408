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

#include "virn/platform/dos_names.h"

namespace virn {

namespace {

// Each entry has to be a name DisketteGeometry::by_name knows, since diskette_type_name
// dereferences the result unchecked. The spelling here is the one the state file must use.
constexpr std::array<std::string_view, 7> kTypeNames = {"1.44M", "1.2M", "720K", "360K",
                                                        "320K",  "180K", "160K"};
constexpr std::string_view kToolWords[] = {"next", "eject", "list", "where", "new", "lock", "unlock"};

// Blanks, tabs and the other white space between the words of a line.
constexpr std::array<bool, 256> kBlank = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : {' ', '\t', '\r', '\v', '\f'}) t[c] = true;
  return t;
}();

// Up to `max` words of a line; the count says how many there were, max + 1
// for more.
template <std::size_t max>
std::size_t split_words(std::string_view line, std::array<std::string_view, max>* words) {
  std::size_t count = 0;
  const char* p = line.data();
  const char* const end = p + line.size();
  while (p < end) {
    while (p < end && kBlank[uint8_t(*p)]) ++p;
    const char* start = p;
    while (p < end && !kBlank[uint8_t(*p)]) ++p;
    if (p > start) {
      if (count == max) return max + 1;
      (*words)[count++] = std::string_view(start, std::size_t(p - start));
    }
  }
  return count;
}

// A type word as the state file holds it: a type name exactly, or raw.
bool known_type_word(std::string_view word) {
  return word == kRawDiskette || std::find(kTypeNames.begin(), kTypeNames.end(), word) != kTypeNames.end();
}

// The diskettes of a state being read, by name without regard to case: an
// open-addressed table of their places, at most half full, so a shelf of
// thousands is read in one pass.
struct NameTable {
  static constexpr uint32_t kEmpty = UINT32_MAX;
  std::vector<uint32_t> slots = std::vector<uint32_t>(16, kEmpty);
  int bits = 4;  // slots holds 2^bits

  // Names the same without regard to case hash the same: a letter counts
  // in small letters (other characters may share a hash; the names are
  // compared).
  static uint64_t hash(std::string_view name) {
    uint64_t h = 1469598103934665603ull;
    for (char c : name) h = (h ^ (uint8_t(c) | 0x20u)) * 1099511628211ull;
    return h * 0x9E3779B97F4A7C15ull;
  }
  // Room for `most` diskettes without growing.
  void make_room(std::size_t most) {
    while ((std::size_t(1) << bits) < 2 * most) ++bits;
    slots.assign(std::size_t(1) << bits, kEmpty);
  }
  // The slot that holds the name among the diskettes, or the empty one
  // where it would go.
  uint32_t* slot_of(const std::vector<ShelfDiskette>& diskettes, std::string_view name, uint64_t h) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t at = std::size_t(h >> (64 - bits));; at = (at + 1) & mask) {
      const uint32_t k = slots[at];
      if (k == kEmpty || same_diskette_name(diskettes[k].name, name)) return &slots[at];
    }
  }
  const ShelfDiskette* find(const std::vector<ShelfDiskette>& diskettes, std::string_view name, uint64_t h) {
    const uint32_t k = *slot_of(diskettes, name, h);
    return k == kEmpty ? nullptr : &diskettes[k];
  }
  // Notes the last of the diskettes, whose name (hash h) is not there yet.
  void add_last(const std::vector<ShelfDiskette>& diskettes, uint64_t h) {
    if (2 * diskettes.size() > slots.size()) {
      make_room(diskettes.size());
      for (uint32_t k = 0; k + 1 < diskettes.size(); ++k)
        *slot_of(diskettes, diskettes[k].name, hash(diskettes[k].name)) = k;
    }
    *slot_of(diskettes, diskettes.back().name, h) = uint32_t(diskettes.size() - 1);
  }
};

// Where the lines of a state text that gave a state start: each diskette's
// (with its line number) and each drive's.
struct LineStarts {
  static constexpr std::size_t kNone = SIZE_MAX;
  std::vector<std::size_t> diskettes;
  std::vector<int> numbers;
  std::size_t drives[2] = {kNone, kNone};  // A:, B:
};

// Reads the lines of a state text from `at` (a line's start; `number`
// lines before it) into s, which holds what the lines before gave, and
// names, its diskettes' table; notes where its lines start in *starts when
// given. A line's meaning depends only on the lines before it, so reading
// on from a line gives what reading the whole text gives.
bool read_lines(const std::string& text, std::size_t at, int number, ShelfState& s, NameTable& names,
                LineStarts* starts, std::string* why) {
  auto bad = [&](const std::string& what) {
    if (why) *why = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  const std::string_view all = text;
  std::array<std::string_view, 4> words;
  while (at < all.size()) {
    const std::size_t start = at;
    const std::size_t end = std::min(all.find('\n', at), all.size());
    const std::string_view line = all.substr(at, end - at);
    at = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    const std::size_t count = split_words(line, &words);
    if (count == 0) continue;
    auto word = [&](std::size_t k) { return std::string(words[k]); };
    if (words[0] == "diskette" && (count == 3 || (count == 4 && words[3] == "locked"))) {
      if (!valid_diskette_name(words[1])) return bad("bad diskette name " + word(1));
      const uint64_t h = NameTable::hash(words[1]);
      if (names.find(s.diskettes, words[1], h)) return bad("diskette " + word(1) + " twice");
      if (!known_type_word(words[2])) return bad("unknown diskette type " + word(2));
      ShelfDiskette& d = s.diskettes.emplace_back();
      d.name.assign(words[1]);
      d.type.assign(words[2]);
      d.locked = count == 4;
      names.add_last(s.diskettes, h);
      if (starts) starts->diskettes.push_back(start), starts->numbers.push_back(number);
    } else if (words[0] == "drive" && count == 3 && (words[1] == "A" || words[1] == "B")) {
      const ShelfDiskette* d = names.find(s.diskettes, words[2], NameTable::hash(words[2]));
      if (!d) return bad("drive " + word(1) + " holds unknown diskette " + word(2));
      if (!s.slot(words[1][0]).empty()) return bad("drive " + word(1) + " twice");
      if (s.drive_of(words[2])) return bad("diskette " + word(2) + " in both drives");
      s.slot(words[1][0]) = d->name;
      if (starts) starts->drives[words[1][0] - 'A'] = start;
    } else {
      return bad("not understood: " + std::string(line));
    }
  }
  return true;
}

// Each diskette takes a line of its own of at least 14 characters
// ("diskette A raw"): the most diskettes a text from `at` can add.
std::size_t most_diskettes(const std::string& text, std::size_t at) {
  std::size_t lines = 1;
  const char* const end = text.data() + text.size();
  for (const char* p = text.data() + at; (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p))));
       ++p)
    ++lines;
  return std::min(lines, (text.size() - at) / 14 + 1);
}

// How many bytes two texts start with alike.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  constexpr std::size_t kStep = 256;
  std::size_t at = 0;
  while (at + kStep <= n && std::memcmp(a.data() + at, b.data() + at, kStep) == 0) at += kStep;
  while (at < n && a[at] == b[at]) ++at;
  return at;
}

}  // namespace

// The text a state was last read from, with what its reading left.
struct ShelfReader::Last {
  std::string text;
  std::shared_ptr<const ShelfState> state;
  NameTable names;
  LineStarts starts;
};

namespace {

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
    // Blocks until the other holder lets go. A signal can break the wait, so EINTR tries again;
    // any other failure leaves fd_ at -1, which held() reports.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  // Closing the only descriptor gives up the flock. The lock file stays on the disk, so that later
  // openers all lock the same file.
  ~ShelfLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  ShelfLock(const ShelfLock&) = delete;
  ShelfLock& operator=(const ShelfLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Writes a neighbour file and renames it over the old one, so a reader finds either the old text
// or the new, never a half. The temporary name is fixed, so the caller must hold the shelf lock;
// why must not be null.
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
  // The data has to reach the disk before the rename, or a power cut could leave the name on an
  // incomplete file.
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

// Goes from text to geometry and back to the table's name, so different spellings that by_name
// takes end as one; empty when the type is unknown.
std::string canonical_diskette_type(std::string_view text) {
  auto g = DisketteGeometry::by_name(text);
  return g ? diskette_type_name(*g) : std::string();
}

bool valid_diskette_name(std::string_view name) {
  static constexpr std::array<bool, 256> kNameCharacter = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c)
      t[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    return t;
  }();
  if (name.empty() || name.size() > 32 || name[0] == '-') return false;
  for (char c : name)
    if (!kNameCharacter[uint8_t(c)]) return false;
  for (std::string_view word : kToolWords)
    if (dos_upper(word[0]) == dos_upper(name[0]) && same_diskette_name(name, word)) return false;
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

// Every letter but B or b means drive A, so the caller checks the letter first.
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
  out.reserve(out.size() + diskettes.size() * 32 + 64);
  for (const auto& d : diskettes) {
    out.append("diskette ").append(d.name).append(" ").append(d.type);
    out.append(d.locked ? " locked\n" : "\n");
  }
  if (!slot_a.empty()) out.append("drive A ").append(slot_a).append("\n");
  if (!slot_b.empty()) out.append("drive B ").append(slot_b).append("\n");
  return out;
}

bool ShelfState::parse(const std::string& text, ShelfState* out, std::string* why) {
  std::shared_ptr<const ShelfState> s = ShelfReader().read(text, why);
  if (!s) return false;
  *out = *s;
  return true;
}

ShelfReader::ShelfReader() = default;
ShelfReader::~ShelfReader() = default;

std::shared_ptr<const ShelfState> ShelfReader::read(std::string text, std::string* why) {
  auto s = std::make_shared<ShelfState>();
  NameTable names;
  LineStarts starts;
  std::size_t from = 0;  // where the texts first differ, at a line's start
  int number = 0;        // lines before it
  if (last_) {
    const std::string& old = last_->text;
    const std::size_t common = common_prefix(old, text);
    const std::size_t newline = common == 0 ? std::string::npos : text.rfind('\n', common - 1);
    from = newline == std::string::npos ? 0 : newline + 1;
    const ShelfState& was = *last_->state;
    const LineStarts& were = last_->starts;
    const std::size_t kept =
        std::size_t(std::lower_bound(were.diskettes.begin(), were.diskettes.end(), from) - were.diskettes.begin());
    s->diskettes.reserve(kept + most_diskettes(text, from));
    s->diskettes.assign(was.diskettes.begin(), was.diskettes.begin() + std::ptrdiff_t(kept));
    starts.diskettes.assign(were.diskettes.begin(), were.diskettes.begin() + std::ptrdiff_t(kept));
    starts.numbers.assign(were.numbers.begin(), were.numbers.begin() + std::ptrdiff_t(kept));
    for (int k = 0; k < 2; ++k) {
      if (were.drives[k] >= from) continue;
      starts.drives[k] = were.drives[k];
      s->slot(char('A' + k)) = was.slot(char('A' + k));
    }
    if (kept == was.diskettes.size()) {
      names = last_->names;
    } else {
      names.make_room(s->diskettes.capacity());
      for (uint32_t k = 0; k < kept; ++k)
        *names.slot_of(s->diskettes, s->diskettes[k].name, NameTable::hash(s->diskettes[k].name)) = k;
    }
    // The lines before `from`: those before the last diskette kept, then
    // each line ended from its start on.
    std::size_t counted = kept ? starts.diskettes[kept - 1] : 0;
    number = kept ? starts.numbers[kept - 1] - 1 : 0;
    for (const char* p = text.data() + counted; (p = static_cast<const char*>(std::memchr(p, '\n', from - std::size_t(p - text.data()))));
         ++p)
      ++number;
  } else {
    const std::size_t most = most_diskettes(text, 0);
    s->diskettes.reserve(most);
    names.make_room(most);
  }
  if (!read_lines(text, from, number, *s, names, &starts, why)) return nullptr;
  auto last = std::make_unique<Last>();
  last->text = std::move(text);
  last->state = s;
  last->names = std::move(names);
  last->starts = std::move(starts);
  last_ = std::move(last);
  return s;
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
  version_ = {};
  std::shared_ptr<const ShelfState> state =
      now.exists ? read_file(path, why) : std::make_shared<const ShelfState>();
  if (!state) return nullptr;
  if (version_.exists) ++reads_;
  state_ = std::move(state);
  return state_;
}

std::shared_ptr<const ShelfState> Shelf::read_file(const std::string& path, std::string* why) const {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::make_shared<const ShelfState>();
    if (why) *why = "cannot read " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  // The file read stays open while its state is kept: its inode number is
  // then no other file's, so a state file renamed over it always differs.
  auto held = std::shared_ptr<void>(nullptr, [fd](void*) { ::close(fd); });
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    if (why) *why = "cannot read " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  // Read in one call as a rule: the file's size and one more byte, which
  // finds its end unless it grew.
  std::string text(std::size_t(std::max<off_t>(st.st_size, 0)) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == text.size()) text.resize(2 * text.size());
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (why) *why = "cannot read " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    if (n == 0) break;
    got += std::size_t(n);
  }
  text.resize(got);
  std::string problem;
  std::shared_ptr<const ShelfState> state = reader_.read(std::move(text), &problem);
  if (!state) {
    if (why) *why = "the shelf state " + path + " is damaged (" + problem + ")";
    return nullptr;
  }
  version_ = {true, uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), time_ns(st.st_mtim)};
  held_ = std::move(held);
  return state;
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
  const std::shared_ptr<const ShelfState> before = current(why);
  if (!before) return false;
  ShelfState state = *before;
  if (!change(state, why)) return false;
  if (state == *before) return true;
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
  // A folder that cannot be opened gives an empty loop with ec set, which is told apart from an
  // empty folder here.
  if (ec) {
    *why = "cannot read " + folder + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace virn
