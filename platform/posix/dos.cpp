#include "virn/platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "virn/platform/dos_names.h"
#include "virn/platform/printers.h"
#include "work_files.h"

namespace virn {

namespace {

constexpr FileError kAccessDenied{dos_error::kAccessDenied, rt_error::kPermissionDenied};
constexpr FileError kPathAccess{dos_error::kAccessDenied, rt_error::kPathFileAccess};
constexpr FileError kAlreadyOpen{dos_error::kAccessDenied, rt_error::kFileAlreadyOpen};
constexpr FileError kFileNotFound{dos_error::kFileNotFound, rt_error::kFileNotFound};
constexpr FileError kPathNotFound{dos_error::kPathNotFound, rt_error::kPathNotFound};
constexpr FileError kBadHandle{dos_error::kInvalidHandle, rt_error::kBadFileNumber};
constexpr FileError kBadMode{dos_error::kInvalidAccessCode, rt_error::kBadFileMode};
constexpr FileError kBadDrive{dos_error::kInvalidDrive, rt_error::kDeviceUnavailable};
constexpr FileError kNoMoreFiles{dos_error::kNoMoreFiles, rt_error::kFileNotFound};
constexpr FileError kRootFull{dos_error::kAccessDenied, rt_error::kTooManyFiles};
constexpr FileError kDiskFull{dos_error::kDiskFull, rt_error::kDiskFull};
constexpr FileError kBadSeek{dos_error::kSeekError, rt_error::kBadRecordNumber};
constexpr FileError kNotSameDevice{dos_error::kNotSameDevice, rt_error::kRenameAcrossDisks};
constexpr uint64_t kMaxPosition = 0xFFFFFFFFull;
// No DOS name starts with a dot, and the directory search skips such names.
constexpr std::string_view kWorkFilePrefix = ".virnwork.";


// The host's local time of a moment, to the second.
DateTime local_date_time(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  DateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

void host_stamp(std::time_t when, uint16_t* date, uint16_t* time) {
  const DateTime t = local_date_time(when);
  *date = dos_date_word(t);
  *time = dos_time_word(t);
}

DateTime host_now() { return local_date_time(std::time(nullptr)); }

// The entry's attribute byte as DOS would keep it: files carry the archive
// bit (DOS sets it on every change) and read-only when the owner cannot write.
uint8_t attributes_of(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return dos_attr::kDirectory;
  uint8_t a = dos_attr::kArchive;
  if ((st.st_mode & S_IWUSR) == 0) a |= dos_attr::kReadOnly;
  return a;
}

uint32_t size_of(const struct stat& st) {
  return st.st_size < 0 ? 0 : uint32_t(std::min<uint64_t>(uint64_t(st.st_size), kMaxPosition));
}

// The volume label in the form a directory search reports it: up to eleven
// characters, a dot after the eighth.
std::string label_entry_name(const std::string& label) {
  std::string l = dos_upper(std::string_view(label).substr(0, 11));
  while (!l.empty() && l.back() == ' ') l.pop_back();
  if (l.size() > 8) l.insert(8, ".");
  return l;
}

}  // namespace

std::time_t to_host_time(uint16_t date, uint16_t time) {
  DateTime t = from_dos_words(date, time);
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

uint16_t dos_date_word(const DateTime& t) {
  int year = std::clamp(t.year, 1980, 2107);
  return uint16_t(((year - 1980) << 9) | ((t.month & 15) << 5) | (t.day & 31));
}

uint16_t dos_time_word(const DateTime& t) {
  return uint16_t(((t.hour & 31) << 11) | ((t.minute & 63) << 5) | ((t.second / 2) & 31));
}

DateTime from_dos_words(uint16_t date, uint16_t time) {
  DateTime t;
  t.year = 1980 + (date >> 9);
  t.month = (date >> 5) & 15;
  t.day = date & 31;
  t.hour = time >> 11;
  t.minute = (time >> 5) & 63;
  t.second = (time & 31) * 2;
  t.hundredths = 0;
  return t;
}

void write_find_record(const DirEntry& entry, unsigned char* rec) {
  rec[21] = entry.attr;
  rec[22] = uint8_t(entry.time & 0xFF);
  rec[23] = uint8_t(entry.time >> 8);
  rec[24] = uint8_t(entry.date & 0xFF);
  rec[25] = uint8_t(entry.date >> 8);
  for (int i = 0; i < 4; ++i) rec[26 + i] = uint8_t(entry.size >> (8 * i));
  for (int i = 0; i < 13; ++i) rec[30 + i] = 0;
  for (std::size_t i = 0; i < entry.name.size() && i < 12; ++i) rec[30 + i] = uint8_t(entry.name[i]);
}

struct Dos::Handle {
  enum class Kind { kFile, kPrinter, kNul, kCon };
  Kind kind = Kind::kFile;
  int fd = -1;
  std::unique_ptr<PrinterStream> printer;
  uint8_t access = open_mode::kReadWrite;
  bool exclusive = false;
  bool locked = false;
  ShareLocks::Key key;
  uint64_t pos = 0;
  std::string dos_name;
  // For files on a diskette: the diskette folder and its geometry as they
  // were when the file was opened (the file stays on that diskette).
  bool diskette = false;
  std::string disk_folder;
  DisketteGeometry geometry;
  bool stamped = false;   // a stamp is pending for the host at close
  bool stamp_set = false; // the program set it; later writes keep it
  uint16_t date = 0;
  uint16_t time = 0;
  // A private work file: removed when closed, unless finished or abandoned.
  bool work = false;
  int work_slot = -1;  // in the signal handler's table
  std::string work_path;
  std::string work_dir;
  char work_drive = 0;

  bool can_read() const { return (access & 7) != open_mode::kWrite; }
  bool can_write() const { return (access & 7) != open_mode::kRead; }
};

struct Dos::Target {
  std::string device;
  char drive = 0;
  std::vector<std::string> parts;
  std::string root;
  HostPath host;
  bool diskette = false;
  std::string dos_text;
};

Dos::Dos(Drives& drives, Printers* printers, ClockFn clock)
    : Dos(drives, printers, std::move(clock), Options{}) {}

Dos::Dos(Drives& drives, Printers* printers, ClockFn clock, Options options)
    : drives_(drives), printers_(printers), clock_(std::move(clock)), options_(options) {
  options_.max_handles = std::clamp(options_.max_handles, 6, 65535);
  handles_.resize(std::size_t(options_.max_handles));
}

Dos::~Dos() { close_all(); }

int Dos::fail(FileError e) {
  last_ = e;
  return e.dos;
}

int Dos::fail_errno(int err) { return fail(error_from_errno(err)); }

uint16_t Dos::now_date() const { return dos_date_word(clock_ ? clock_() : host_now()); }
uint16_t Dos::now_time() const { return dos_time_word(clock_ ? clock_() : host_now()); }

// A write-protected diskette takes no change: by name on the diskette in the
// drive, by handle on the diskette the file was opened on, wherever it is now.
int Dos::check_writable(const Target& t) {
  if (!t.diskette) return ok();
  if (FileError e = drives_.writable(t.drive)) return fail(e);
  return ok();
}

int Dos::check_writable(const Handle& h) {
  if (!h.diskette) return ok();
  if (FileError e = drives_.writable_folder(h.disk_folder)) return fail(e);
  return ok();
}

int Dos::locate(std::string_view name, Target* t, bool allow_wildcards) {
  DosName dn;
  if (FileError e = parse_dos_name(name, &dn, allow_wildcards)) return fail(e);
  if (!dn.device.empty()) {
    t->device = dn.device;
    t->dos_text = dn.device;
    return ok();
  }
  t->drive = dn.drive ? dn.drive : drives_.current();
  if (FileError e = drives_.root(t->drive, &t->root)) return fail(e);
  t->diskette = drives_.kind(t->drive) == DriveKind::kDiskette;
  t->parts = absolute_parts(drives_.cwd(t->drive), dn);
  t->dos_text = std::string(1, t->drive) + ":" + dos_path_text(t->parts);
  if (FileError e = resolve_host_path(t->root, t->parts, &t->host)) return fail(e);
  return ok();
}

Dos::Handle* Dos::get(int handle) const {
  if (handle < 0 || std::size_t(handle) >= handles_.size()) return nullptr;
  return handles_[std::size_t(handle)].get();
}

int Dos::new_handle(std::unique_ptr<Handle> h, int* out) {
  for (std::size_t i = 5; i < handles_.size(); ++i) {
    if (!handles_[i]) {
      handles_[i] = std::move(h);
      *out = int(i);
      return ok();
    }
  }
  // No handle left: give back what was taken for this opening.
  drop_work_file(*h);
  if (h->locked) locks_.release(h->key, h->exclusive);
  if (h->fd >= 0) ::close(h->fd);
  if (h->printer) h->printer->close();
  return fail_errno(EMFILE);
}

int Dos::open_device(const std::string& device, int* handle) {
  auto h = std::make_unique<Handle>();
  h->dos_name = device;
  if (device == "NUL") {
    h->kind = Handle::Kind::kNul;
  } else if (device == "CON") {
    h->kind = Handle::Kind::kCon;
  } else {
    if (!printers_) return fail_errno(ENXIO);
    int rt = 0;
    h->printer = printers_->open(device, &rt);
    if (!h->printer) return fail_errno(rt == rt_error::kDeviceIO ? EIO : ENXIO);
    h->kind = Handle::Kind::kPrinter;
  }
  return new_handle(std::move(h), handle);
}

int Dos::open(std::string_view name, uint8_t mode, int* handle) {
  return extended_open(name, mode, 0, open_action::kIfExistsOpen | open_action::kIfMissingFail,
                       handle, nullptr);
}

int Dos::create(std::string_view name, uint8_t attributes, int* handle) {
  return extended_open(name, open_mode::kReadWrite, attributes,
                       open_action::kIfExistsTruncate | open_action::kIfMissingCreate, handle,
                       nullptr);
}

int Dos::extended_open(std::string_view name, uint8_t mode, uint8_t attributes, int action,
                       int* handle, int* taken) {
  if ((mode & 7) > 2 || ((mode >> 4) & 7) > 4) return fail(kBadMode);
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty()) {
    if (taken) *taken = open_action::kOpened;
    return open_device(t.device, handle);
  }
  return open_file(t, mode, attributes, action, handle, taken);
}

// The root directory of a diskette has a fixed number of entries: non-zero
// when a new one does not fit.
int Dos::root_full(const Target& t) {
  if (!t.diskette || t.parts.size() != 1) return 0;
  DisketteGeometry g;
  if (FileError e = drives_.diskette_geometry(t.drive, &g)) return fail(e);
  std::size_t entries = 0;
  if (DIR* d = ::opendir(t.root.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n != "." && n != ".." && n != kDisketteMeta) ++entries;
    }
    ::closedir(d);
  }
  return entries >= g.root_entries ? fail(kRootFull) : 0;
}

int Dos::open_file(const Target& t, uint8_t mode, uint8_t attributes, int action, int* handle,
                   int* taken) {
  if (t.parts.empty() || t.host.is_directory) return fail(kPathAccess);
  const bool changes = t.host.exists ? (action & 0x0F) == open_action::kIfExistsTruncate
                                     : (action & open_action::kIfMissingCreate) != 0;
  if (changes && check_writable(t)) return last_.dos;
  const std::string path = t.host.path();
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (mode & 7) {
    case open_mode::kRead: flags |= O_RDONLY; break;
    case open_mode::kWrite: flags |= O_WRONLY; break;
    default: flags |= O_RDWR; break;
  }
  bool truncate = false;
  bool created = false;
  int fd = -1;
  if (t.host.exists) {
    int if_exists = action & 0x0F;
    if (if_exists == open_action::kIfExistsFail)
      return fail({dos_error::kFileExists, rt_error::kFileAlreadyExists});
    truncate = if_exists == open_action::kIfExistsTruncate;
    if (truncate && (mode & 7) == open_mode::kRead) flags = (flags & ~O_ACCMODE) | O_RDWR;
    if (truncate && mutating("create")) return last_.dos;
    // The read-only attribute refuses every writing opening, also to a host
    // user (root) whom the file's mode would not stop.
    struct stat before;
    if ((flags & O_ACCMODE) != O_RDONLY && ::stat(path.c_str(), &before) == 0 &&
        S_ISREG(before.st_mode) && (before.st_mode & S_IWUSR) == 0)
      return fail(kAccessDenied);
    fd = ::open(path.c_str(), flags);
    if (fd < 0) return fail_errno(errno);
  } else {
    if ((action & open_action::kIfMissingCreate) == 0) return fail(kFileNotFound);
    if (root_full(t)) return last_.dos;
    if (mutating("create")) return last_.dos;
    fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      created = true;
    } else if (errno == EEXIST && (action & 0x0F) != open_action::kIfExistsFail) {
      // Another station created it a moment ago: open the one it made.
      truncate = (action & 0x0F) == open_action::kIfExistsTruncate;
      if (truncate && (mode & 7) == open_mode::kRead) flags = (flags & ~O_ACCMODE) | O_RDWR;
      fd = ::open(path.c_str(), flags);
      if (fd < 0) return fail_errno(errno);
    } else {
      return fail_errno(errno);
    }
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A FIFO or device node in a data folder is no DOS file.
    ::close(fd);
    return fail(kPathAccess);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  auto h = std::make_unique<Handle>();
  h->fd = fd;
  h->access = mode & 7;
  h->exclusive = ((mode >> 4) & 7) != 4;
  h->dos_name = t.dos_text;
  ShareLocks::Key key;
  if (truncate && ShareLocks::key_of(fd, &key) && locks_.is_open(key)) {
    ::close(fd);
    return fail(kAlreadyOpen);
  }
  // The lock comes before any change, so a file in use elsewhere is never
  // emptied under the other station.
  if (FileError e = locks_.acquire(fd, h->exclusive, &h->key)) {
    // A file just created and already locked elsewhere is the other
    // station's now; it stays.
    ::close(fd);
    return fail(e);
  }
  h->locked = true;
  if (truncate && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    int err = errno;
    locks_.release(h->key, h->exclusive);
    ::close(fd);
    return fail_errno(err);
  }
  if (truncate || created) {
    h->stamped = true;
    h->date = now_date();
    h->time = now_time();
  }
  if (created && (attributes & dos_attr::kReadOnly)) ::fchmod(fd, st.st_mode & ~0222);
  if (t.diskette) {
    h->diskette = true;
    h->disk_folder = t.root;
    if (FileError e = drives_.diskette_geometry(t.drive, &h->geometry)) {
      locks_.release(h->key, h->exclusive);
      ::close(fd);
      return fail(e);
    }
  }
  if (taken) *taken = created ? open_action::kCreated : truncate ? open_action::kTruncated : open_action::kOpened;
  return new_handle(std::move(h), handle);
}

void Dos::apply_stamp(Handle& h) {
  if (h.kind != Handle::Kind::kFile || !h.stamped || h.fd < 0) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = to_host_time(h.date, h.time);
  times[1].tv_nsec = 0;
  ::futimens(h.fd, times);
}

int Dos::close(int handle) {
  Handle* h = get(handle);
  if (!h) return fail(kBadHandle);
  std::unique_ptr<Handle> owned = std::move(handles_[std::size_t(handle)]);
  bool failed = false;
  if (owned->kind == Handle::Kind::kFile) {
    // A stamp due on a diskette write-protected meanwhile stays off it, and
    // after a simulated kill every stamp does.
    if (!stopped_ && (!owned->diskette || !drives_.writable_folder(owned->disk_folder)))
      apply_stamp(*owned);
    drop_work_file(*owned);
    if (owned->locked) locks_.release(owned->key, owned->exclusive);
    if (::close(owned->fd) != 0 && errno != EINTR) failed = true;
  } else if (owned->kind == Handle::Kind::kPrinter) {
    failed = !owned->printer->close();
  }
  return failed ? fail_errno(EIO) : ok();
}

void Dos::close_all() {
  for (std::size_t i = 0; i < handles_.size(); ++i)
    if (handles_[i]) close(int(i));
}

int Dos::read(int handle, void* buffer, uint32_t count, uint32_t* got) {
  *got = 0;
  Handle* h = get(handle);
  if (!h) return fail(kBadHandle);
  if (h->kind != Handle::Kind::kFile) return ok();  // devices give nothing to read here
  if (!h->can_read()) return fail(kAccessDenied);
  char* out = static_cast<char*>(buffer);
  uint64_t room = h->pos < kMaxPosition ? kMaxPosition - h->pos : 0;
  uint64_t want = std::min<uint64_t>(count, room);
  while (*got < want) {
    ssize_t n = ::pread(h->fd, out + *got, std::size_t(want - *got), off_t(h->pos + *got));
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      h->pos += *got;
      return fail_errno(err);
    }
    if (n == 0) break;
    *got += uint32_t(n);
  }
  h->pos += *got;
  return ok();
}

// How many of count bytes at pos fit on the handle's diskette.
int Dos::reserve_write(Handle& h, uint64_t pos, uint32_t count, uint32_t* allowed) {
  *allowed = count;
  if (!h.diskette) return ok();
  struct stat st;
  if (::fstat(h.fd, &st) != 0) return fail_errno(errno);
  uint32_t cb = h.geometry.cluster_bytes();
  uint64_t size = uint64_t(st.st_size);
  uint64_t end = std::max(size, pos + count);
  uint64_t old_clusters = (size + cb - 1) / cb;
  uint64_t new_clusters = (end + cb - 1) / cb;
  if (new_clusters <= old_clusters) return ok();
  uint64_t used = diskette_used_clusters(h.disk_folder, cb);
  uint64_t free = used >= h.geometry.total_clusters ? 0 : h.geometry.total_clusters - used;
  if (new_clusters - old_clusters <= free) return ok();
  uint64_t max_end = (old_clusters + free) * cb;
  *allowed = max_end > pos ? uint32_t(std::min<uint64_t>(count, max_end - pos)) : 0;
  return ok();
}

int Dos::write(int handle, const void* buffer, uint32_t count, uint32_t* put) {
  *put = 0;
  Handle* h = get(handle);
  if (!h) return fail(kBadHandle);
  const char* in = static_cast<const char*>(buffer);
  switch (h->kind) {
    case Handle::Kind::kNul:
      *put = count;
      return ok();
    case Handle::Kind::kCon:
      if (console_ && count) console_(std::string_view(in, count));
      *put = count;
      return ok();
    case Handle::Kind::kPrinter:
      if (count && !h->printer->write(std::string_view(in, count))) return fail_errno(EIO);
      *put = count;
      return ok();
    case Handle::Kind::kFile:
      break;
  }
  if (mutating("write")) return last_.dos;
  if (!h->can_write()) return fail(kAccessDenied);
  if (check_writable(*h)) return last_.dos;
  if (h->pos + count > kMaxPosition) return fail(kDiskFull);
  uint32_t allowed = count;
  if (reserve_write(*h, h->pos, count, &allowed)) return last_.dos;
  if (!h->stamp_set) {
    h->stamped = true;
    h->date = now_date();
    h->time = now_time();
  }
  if (count == 0) {
    // A write of nothing sets the file's end at the position.
    if (h->diskette) {
      uint32_t fits = 0;
      struct stat st;
      if (::fstat(h->fd, &st) == 0 && uint64_t(st.st_size) < h->pos) {
        uint64_t grow = h->pos - uint64_t(st.st_size);
        if (reserve_write(*h, uint64_t(st.st_size), uint32_t(std::min<uint64_t>(grow, kMaxPosition)), &fits))
          return last_.dos;
        if (fits < grow) return fail(kDiskFull);
      }
    }
    if (::ftruncate(h->fd, off_t(h->pos)) != 0) return fail_errno(errno);
    return ok();
  }
  while (*put < allowed) {
    ssize_t n = ::pwrite(h->fd, in + *put, allowed - *put, off_t(h->pos + *put));
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      h->pos += *put;
      return fail_errno(err);
    }
    *put += uint32_t(n);
  }
  h->pos += *put;
  if (*put < count) return fail(kDiskFull);
  return ok();
}

int Dos::seek(int handle, int32_t offset, int method, uint32_t* position) {
  Handle* h = get(handle);
  if (!h) return fail(kBadHandle);
  if (h->kind != Handle::Kind::kFile) {
    if (position) *position = 0;
    return ok();
  }
  int64_t base = 0;
  switch (method) {
    case 0: base = 0; break;
    case 1: base = int64_t(h->pos); break;
    case 2: {
      struct stat st;
      if (::fstat(h->fd, &st) != 0) return fail_errno(errno);
      base = st.st_size;
      break;
    }
    default: return fail({dos_error::kInvalidFunction, rt_error::kIllegalFunctionCall});
  }
  int64_t target = base + offset;
  if (target < 0 || uint64_t(target) > kMaxPosition) return fail(kBadSeek);
  h->pos = uint64_t(target);
  if (position) *position = uint32_t(h->pos);
  return ok();
}

int Dos::length(int handle, uint32_t* bytes) {
  *bytes = 0;
  Handle* h = get(handle);
  if (!h) return fail(kBadHandle);
  if (h->kind != Handle::Kind::kFile) return ok();
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return fail_errno(errno);
  *bytes = size_of(st);
  return ok();
}

int Dos::get_stamp(int handle, uint16_t* date, uint16_t* time) {
  Handle* h = get(handle);
  if (!h) return fail(kBadHandle);
  if (h->kind != Handle::Kind::kFile) {
    *date = now_date();
    *time = now_time();
    return ok();
  }
  if (h->stamped) {
    *date = h->date;
    *time = h->time;
    return ok();
  }
  struct stat st;
  if (::fstat(h->fd, &st) != 0) return fail_errno(errno);
  host_stamp(st.st_mtim.tv_sec, date, time);
  return ok();
}

int Dos::set_stamp(int handle, uint16_t date, uint16_t time) {
  Handle* h = get(handle);
  if (!h) return fail(kBadHandle);
  if (h->kind != Handle::Kind::kFile) return ok();
  if (check_writable(*h)) return last_.dos;
  h->stamped = true;
  h->stamp_set = true;
  h->date = date;
  h->time = time;
  apply_stamp(*h);
  return ok();
}

bool Dos::is_device(int handle) const {
  Handle* h = get(handle);
  return h && h->kind != Handle::Kind::kFile;
}

bool Dos::is_open_handle(int handle) const { return get(handle) != nullptr; }

int Dos::open_handle_count() const {
  return int(std::count_if(handles_.begin(), handles_.end(), [](const auto& h) { return h != nullptr; }));
}

std::string Dos::handle_name(int handle) const {
  Handle* h = get(handle);
  return h ? h->dos_name : std::string{};
}

bool Dos::is_open(std::string_view name) {
  Target t;
  if (locate(name, &t) || !t.device.empty() || !t.host.exists) return false;
  struct stat st;
  if (::stat(t.host.path().c_str(), &st) != 0) return false;
  return locks_.is_open({uint64_t(st.st_dev), uint64_t(st.st_ino)});
}

int Dos::remove(std::string_view name) {
  if (mutating("remove")) return last_.dos;
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty() || t.parts.empty()) return fail(kPathAccess);
  if (!t.host.exists) return fail(kFileNotFound);
  if (t.host.is_directory) return fail(kPathAccess);
  struct stat st;
  if (::stat(t.host.path().c_str(), &st) != 0) return fail_errno(errno);
  if (check_writable(t)) return last_.dos;
  if (locks_.is_open({uint64_t(st.st_dev), uint64_t(st.st_ino)})) return fail(kAlreadyOpen);
  if ((st.st_mode & S_IWUSR) == 0) return fail(kAccessDenied);  // read-only attribute
  if (::unlink(t.host.path().c_str()) != 0) return fail_errno(errno);
  return ok();
}

int Dos::rename(std::string_view from, std::string_view to) {
  if (mutating("rename")) return last_.dos;
  Target a, b;
  if (locate(from, &a)) return last_.dos;
  if (!a.device.empty() || a.parts.empty()) return fail(kPathAccess);
  if (!a.host.exists) return fail(kFileNotFound);
  if (locate(to, &b)) return last_.dos;
  if (!b.device.empty() || b.parts.empty()) return fail(kPathAccess);
  if (a.drive != b.drive) return fail_errno(EXDEV);
  struct stat sa, sb;
  if (::stat(a.host.path().c_str(), &sa) != 0) return fail_errno(errno);
  bool same_entry = b.host.exists && ::stat(b.host.path().c_str(), &sb) == 0 &&
                    sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (b.host.exists && !same_entry) return fail({dos_error::kAccessDenied, rt_error::kFileAlreadyExists});
  if (check_writable(a)) return last_.dos;
  if (!S_ISDIR(sa.st_mode) && locks_.is_open({uint64_t(sa.st_dev), uint64_t(sa.st_ino)}))
    return fail(kAlreadyOpen);
  if (same_entry) {
    // Only the case differs (a host "aircraft.dat" renamed AIRCRAFT.DAT).
    std::string target = b.host.dir + "/" + b.parts.back();
    if (target == a.host.path()) return ok();
    if (::rename(a.host.path().c_str(), target.c_str()) != 0) return fail_errno(errno);
    return ok();
  }
  std::string target = b.host.dir + "/" + b.parts.back();
  if (::renameat2(AT_FDCWD, a.host.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
    return fail_errno(errno);
  return ok();
}

int Dos::mkdir(std::string_view name) {
  if (mutating("mkdir")) return last_.dos;
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty() || t.parts.empty() || t.host.exists) return fail(kPathAccess);
  if (check_writable(t)) return last_.dos;
  if (t.diskette) {
    DisketteGeometry g;
    if (FileError e = drives_.diskette_geometry(t.drive, &g)) return fail(e);
    if (diskette_used_clusters(t.root, g.cluster_bytes()) >= g.total_clusters)
      return fail({dos_error::kAccessDenied, rt_error::kDiskFull});
  }
  if (::mkdir(t.host.path().c_str(), 0777) != 0) {
    if (errno == EEXIST) return fail(kPathAccess);
    return fail_errno(errno);
  }
  return ok();
}

int Dos::rmdir(std::string_view name) {
  if (mutating("rmdir")) return last_.dos;
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty()) return fail(kPathNotFound);
  if (t.parts.empty()) return fail(kPathAccess);
  if (!t.host.exists || !t.host.is_directory) return fail(kPathNotFound);
  // Neither the drive's current directory nor one above it may go.
  DosName cwd_name;
  parse_dos_name(drives_.cwd(t.drive), &cwd_name);
  std::vector<std::string> cwd = absolute_parts("\\", cwd_name);
  if (cwd.size() >= t.parts.size() && std::equal(t.parts.begin(), t.parts.end(), cwd.begin()))
    return fail({dos_error::kRemoveCurrentDirectory, rt_error::kPathFileAccess});
  if (check_writable(t)) return last_.dos;
  if (::rmdir(t.host.path().c_str()) != 0) {
    if (errno == EEXIST || errno == ENOTEMPTY) return fail(kPathAccess);
    return fail_errno(errno);
  }
  return ok();
}

int Dos::chdir(std::string_view name) {
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty() || !t.host.exists || !t.host.is_directory) return fail(kPathNotFound);
  drives_.set_cwd(t.drive, dos_path_text(t.parts));
  return ok();
}

int Dos::getcwd(char drive, std::string* dir) {
  char letter = (drive == 0 || drive == '@') ? drives_.current() : dos_upper(drive);
  if (!drives_.exists(letter)) return fail(kBadDrive);
  *dir = drives_.cwd(letter);
  return ok();
}

int Dos::set_drive(char letter) {
  if (!drives_.set_current(letter)) return fail(kBadDrive);
  return ok();
}

int Dos::get_attributes(std::string_view name, uint8_t* attr) {
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty()) {
    *attr = 0;
    return ok();
  }
  if (!t.host.exists) return fail(kFileNotFound);
  struct stat st;
  if (::stat(t.host.path().c_str(), &st) != 0) return fail_errno(errno);
  *attr = attributes_of(st);
  return ok();
}

int Dos::check_changeable(std::string_view name) {
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty()) return ok();
  if (!t.host.exists) return fail(kFileNotFound);
  if (t.host.is_directory) return fail(kPathAccess);
  const std::string path = t.host.path();
  struct stat file, folder;
  if (::stat(path.c_str(), &file) != 0 || ::stat(t.host.dir.c_str(), &folder) != 0) return fail_errno(errno);
  if ((file.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0) return fail(kAccessDenied);
  if ((folder.st_mode & 0222) == 0 || ::access(t.host.dir.c_str(), W_OK) != 0) return fail(kAccessDenied);
  return ok();
}

int Dos::check_creatable(std::string_view name) {
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty()) return ok();
  if (t.parts.empty() || t.host.is_directory) return fail(kPathAccess);
  if (check_writable(t)) return last_.dos;
  struct stat folder;
  if (::stat(t.host.dir.c_str(), &folder) != 0) return fail(kPathNotFound);
  if (::access(t.host.dir.c_str(), W_OK | X_OK) != 0) return fail_errno(errno);
  if ((folder.st_mode & 0222) == 0) return fail(kAccessDenied);
  return ok();
}

int Dos::set_attributes(std::string_view name, uint8_t attr) {
  if (mutating("set_attributes")) return last_.dos;
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty() || t.parts.empty()) return fail(kPathAccess);
  if (!t.host.exists) return fail(kFileNotFound);
  if (t.host.is_directory || (attr & (dos_attr::kDirectory | dos_attr::kVolume))) return fail(kPathAccess);
  struct stat st;
  if (::stat(t.host.path().c_str(), &st) != 0) return fail_errno(errno);
  if (check_writable(t)) return last_.dos;
  mode_t mode = st.st_mode & 07777;
  if (attr & dos_attr::kReadOnly) {
    mode &= ~mode_t(0222);
  } else if ((mode & S_IWUSR) == 0) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode |= (0222 & ~mask) | S_IWUSR;
  }
  if (::chmod(t.host.path().c_str(), mode) != 0) return fail_errno(errno);
  return ok();
}

int Dos::find_first(std::string_view pattern, uint8_t attributes, FindState* state) {
  state->matches_.clear();
  state->next_ = 0;
  DosName dn;
  if (FileError e = parse_dos_name(pattern, &dn, true)) return fail(e);
  if (!dn.device.empty()) return fail(kNoMoreFiles);
  if (dn.trailing_separator) return fail(kPathNotFound);
  char drive = dn.drive ? dn.drive : drives_.current();
  std::string root;
  if (FileError e = drives_.root(drive, &root)) return fail(e);
  if (dn.parts.empty()) return fail(kNoMoreFiles);
  std::string leaf = dn.parts.back();
  if (leaf == "." || leaf == "..") {
    dn.parts.push_back("*.*");
    leaf = "*.*";
  }
  dn.parts.pop_back();
  std::vector<std::string> dir_parts = absolute_parts(drives_.cwd(drive), dn);
  HostPath dir;
  if (FileError e = resolve_host_path(root, dir_parts, &dir)) return fail(e);
  if (!dir.exists || !dir.is_directory) return fail(kPathNotFound);

  std::vector<DirEntry>& out = state->matches_;
  if (attributes & dos_attr::kVolume) {
    DisketteGeometry g;
    if (dir_parts.empty() && drives_.kind(drive) == DriveKind::kDiskette &&
        !drives_.diskette_geometry(drive, &g) && !g.label.empty()) {
      DirEntry e;
      e.name = label_entry_name(g.label);
      e.attr = dos_attr::kVolume;
      struct stat st;
      if (::stat((root + "/" + kDisketteMeta).c_str(), &st) == 0) host_stamp(st.st_mtim.tv_sec, &e.date, &e.time);
      if (dos_wildcard_match(leaf, e.name)) out.push_back(e);
    }
  }
  if (attributes != dos_attr::kVolume) {
    const std::string host_dir = dir.path();
    // "." and ".." head every directory but the root, as on a FAT disk.
    if (!dir_parts.empty() && (attributes & dos_attr::kDirectory)) {
      struct stat st;
      if (::stat(host_dir.c_str(), &st) == 0) {
        for (const char* dots : {".", ".."}) {
          if (!dos_wildcard_match(leaf, dots)) continue;
          DirEntry e;
          e.name = dots;
          e.attr = dos_attr::kDirectory;
          host_stamp(st.st_mtim.tv_sec, &e.date, &e.time);
          out.push_back(e);
        }
      }
    }
    std::vector<std::pair<std::string, std::string>> names;  // (upper, host)
    if (DIR* d = ::opendir(host_dir.c_str())) {
      std::string up;
      while (dirent* e = ::readdir(d)) {
        if (!is_dos_visible(e->d_name, &up)) continue;
        if (dos_wildcard_match(leaf, up)) names.emplace_back(up, e->d_name);
      }
      ::closedir(d);
    } else {
      return fail_errno(errno);
    }
    // By name; of host names that differ only in case the one that opening
    // by that name reaches (the exact upper-case one, else the first).
    std::sort(names.begin(), names.end(), [](const auto& x, const auto& y) {
      if (x.first != y.first) return x.first < y.first;
      if ((x.second == x.first) != (y.second == y.first)) return x.second == x.first;
      return x.second < y.second;
    });
    const uint8_t hidden_bits = dos_attr::kHidden | dos_attr::kSystem | dos_attr::kDirectory;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0 && names[i].first == names[i - 1].first) continue;
      struct stat st;
      if (::stat((host_dir + "/" + names[i].second).c_str(), &st) != 0) continue;
      if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
      DirEntry e;
      e.name = names[i].first;
      e.attr = attributes_of(st);
      if ((e.attr & hidden_bits) & ~attributes) continue;
      e.size = S_ISDIR(st.st_mode) ? 0 : size_of(st);
      host_stamp(st.st_mtim.tv_sec, &e.date, &e.time);
      out.push_back(e);
    }
  }
  return find_next(state);
}

int Dos::find_next(FindState* state) {
  if (state->next_ >= state->matches_.size()) return fail(kNoMoreFiles);
  state->found = state->matches_[state->next_++];
  return ok();
}

int Dos::disk_space(char drive, DiskSpace* out) {
  char letter = (drive == 0 || drive == '@') ? drives_.current() : dos_upper(drive);
  if (FileError e = drives_.space(letter, out)) return fail(e);
  return ok();
}

int Dos::truename(std::string_view name, std::string* out) {
  Target t;
  if (locate(name, &t, true)) return last_.dos;
  *out = t.dos_text;
  return ok();
}

int Dos::mutating(std::string_view what) {
  ++mutations_;
  if (mutation_hook_) mutation_hook_(what);
  if (stopped_) return fail({dos_error::kGeneralFailure, rt_error::kDeviceIO});
  return 0;
}

int Dos::commit(int handle) {
  if (mutating("commit")) return last_.dos;
  Handle* h = get(handle);
  if (!h) return fail(kBadHandle);
  if (h->kind != Handle::Kind::kFile) return ok();
  if (check_writable(*h)) return last_.dos;
  // The stamp first, so that what reaches the disk is the directory entry
  // DOS would have written.
  apply_stamp(*h);
  if (::fsync(h->fd) != 0) return fail_errno(errno);
  return ok();
}

int Dos::replace(std::string_view from, std::string_view to, int held_handle) {
  if (mutating("replace")) return last_.dos;
  Target a, b;
  if (locate(from, &a)) return last_.dos;
  if (!a.device.empty() || a.parts.empty() || a.host.is_directory) return fail(kPathAccess);
  if (!a.host.exists) return fail(kFileNotFound);
  if (locate(to, &b)) return last_.dos;
  const std::string from_path = a.host.path();
  int from_fd = ::open(from_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (from_fd < 0) return fail_errno(errno);
  struct stat sa;
  if (::fstat(from_fd, &sa) != 0 || !S_ISREG(sa.st_mode)) {
    ::close(from_fd);
    return fail(kPathAccess);
  }
  ShareLocks::Key from_key{uint64_t(sa.st_dev), uint64_t(sa.st_ino)};
  if (locks_.is_open(from_key)) {
    ::close(from_fd);
    return fail(kAlreadyOpen);
  }
  // Nobody may still be writing the new file: held for the swap like the old.
  if (FileError e = locks_.acquire(from_fd, true, &from_key)) {
    ::close(from_fd);
    return fail(e);
  }
  int rc = put_in_place(from_path, from_fd, a.drive, a.host.dir, b, held_handle);
  locks_.release(from_key, true);
  ::close(from_fd);
  return rc;
}

// The common part of replace and finish_work_file: from_path, open here on
// from_fd, becomes `to`.
int Dos::put_in_place(const std::string& from_path, int from_fd, char from_drive,
                      const std::string& from_dir, const Target& to, int held_handle) {
  if (!to.device.empty() || to.parts.empty() || to.host.is_directory) return fail(kPathAccess);
  if (check_writable(to)) return last_.dos;
  // One rename in one folder: nothing else is atomic, and a new file in
  // another folder would take that folder's rules.
  if (from_drive != to.drive || from_dir != to.host.dir) return fail(kNotSameDevice);
  const std::string to_path = to.host.path();
  struct stat sf;
  if ((from_fd >= 0 ? ::fstat(from_fd, &sf) : ::stat(from_path.c_str(), &sf)) != 0)
    return fail_errno(errno);

  int to_fd = -1;
  bool holding = false;
  ShareLocks::Key to_key;
  auto let_go = [&] {
    if (holding) locks_.release(to_key, true);
    if (to_fd >= 0) ::close(to_fd);
  };
  if (to.host.exists) {
    to_fd = ::open(to_path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (to_fd < 0) return fail_errno(errno);
    struct stat st;
    if (::fstat(to_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      let_go();
      return fail(kPathAccess);
    }
    to_key = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
    if (st.st_dev == sf.st_dev && st.st_ino == sf.st_ino) {
      let_go();
      return ok();  // one file under both names: nothing to put in place
    }
    if (locks_.is_open(to_key)) {
      // Only the caller's own hold may be open on it here.
      Handle* held = get(held_handle);
      bool only_held = held && held->kind == Handle::Kind::kFile && held->locked &&
                       held->key == to_key;
      for (std::size_t i = 0; only_held && i < handles_.size(); ++i) {
        const Handle* h = handles_[i].get();
        if (h && int(i) != held_handle && h->kind == Handle::Kind::kFile && h->locked &&
            h->key == to_key)
          only_held = false;
      }
      if (!only_held) {
        let_go();
        return fail(kAlreadyOpen);
      }
    }
    // An exclusive lock of our own for the moment of the swap: it meets any
    // other station's lock, and no station can take one until it is done.
    if (FileError e = locks_.acquire(to_fd, true, &to_key)) {
      let_go();
      return fail(e);
    }
    holding = true;
    if ((st.st_mode & S_IWUSR) == 0) {
      let_go();
      return fail(kAccessDenied);  // the read-only attribute
    }
    // The new file is the old one for everyone who could use the old one.
    if (st.st_gid != sf.st_gid) {
      int rc = from_fd >= 0 ? ::fchown(from_fd, uid_t(-1), st.st_gid)
                            : ::chown(from_path.c_str(), uid_t(-1), st.st_gid);
      (void)rc;  // not a member of that group: the mode still applies
    }
    const mode_t mode = st.st_mode & 07777;
    if ((sf.st_mode & 07777) != mode || st.st_gid != sf.st_gid) {
      int rc = from_fd >= 0 ? ::fchmod(from_fd, mode) : ::chmod(from_path.c_str(), mode);
      if (rc != 0) {
        int err = errno;
        let_go();
        return fail_errno(err);
      }
    }
  }
  if (::rename(from_path.c_str(), to_path.c_str()) != 0) {
    int err = errno;
    let_go();
    return fail_errno(err);
  }
  let_go();
  // The new directory entry on the disk too, as the data was committed.
  int dir_fd = ::open(to.host.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  return ok();
}

int Dos::create_work_file(std::string_view beside, int* handle) {
  if (mutating("create_work_file")) return last_.dos;
  Target t;
  if (locate(beside, &t)) return last_.dos;
  if (!t.device.empty() || t.parts.empty()) return fail(kPathAccess);
  if (check_writable(t)) return last_.dos;
  if (root_full(t)) return last_.dos;
  static std::atomic<unsigned> serial{0};
  const std::string stem = t.host.dir + "/" + std::string(kWorkFilePrefix) + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string path = stem + std::to_string(++serial);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;  // left by an earlier run of the same process number
      return fail_errno(errno);
    }
    auto h = std::make_unique<Handle>();
    h->fd = fd;
    h->access = open_mode::kReadWrite;
    h->exclusive = true;
    h->dos_name = t.dos_text;
    FileError e = locks_.acquire(fd, true, &h->key);
    struct stat by_name;
    // Another start's stale sweep may have taken the file in the moment
    // before the lock: then it is gone, or going; take another name.
    bool ours = !e && ::stat(path.c_str(), &by_name) == 0 &&
                uint64_t(by_name.st_dev) == h->key.dev && uint64_t(by_name.st_ino) == h->key.ino;
    if (!ours) {
      if (!e) locks_.release(h->key, true);
      ::close(fd);
      if (e && e.dos != dos_error::kSharingViolation) return fail(e);
      continue;
    }
    h->locked = true;
    h->stamped = true;
    h->date = now_date();
    h->time = now_time();
    if (t.diskette) {
      h->diskette = true;
      h->disk_folder = t.root;
      if (FileError g = drives_.diskette_geometry(t.drive, &h->geometry)) {
        locks_.release(h->key, true);
        ::unlink(path.c_str());
        ::close(fd);
        return fail(g);
      }
    }
    h->work = true;
    h->work_path = path;
    h->work_dir = t.host.dir;
    h->work_drive = t.drive;
    h->work_slot = work_files::enlist(path);
    return new_handle(std::move(h), handle);
  }
  return fail_errno(EEXIST);
}

int Dos::create_scratch_file(std::string_view beside, int* handle) {
  if (create_work_file(beside, handle) == 0) return 0;
  if (!(is_read_only_refusal(last_.dos) && last_.runtime == rt_error::kPermissionDenied)) return last_.dos;
  const FileError refused = last_;
  Target t;
  if (locate(beside, &t)) return last_.dos;
  const std::string folder = options_.scratch_folder.empty() ? std::string("/tmp") : options_.scratch_folder;
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // A file system without nameless files: a name that goes at once.
    std::string path = folder + "/" + std::string(kWorkFilePrefix) + "XXXXXX";
    fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(path.c_str());
  }
  if (fd < 0) return fail(refused);
  auto h = std::make_unique<Handle>();
  h->fd = fd;
  h->access = open_mode::kReadWrite;
  h->exclusive = true;
  h->dos_name = t.dos_text;
  h->work = true;  // work_path stays empty: there is nothing to remove
  return new_handle(std::move(h), handle);
}

int Dos::finish_work_file(int handle, std::string_view target, int held_handle) {
  Handle* h = get(handle);
  if (!h || !h->work) return fail(kBadHandle);
  if (h->work_path.empty()) {
    discard_work_file(handle);
    return fail(kNotSameDevice);
  }
  auto give_up = [&](int rc) {
    FileError e = last_;
    discard_work_file(handle);
    last_ = e;
    return rc;
  };
  Target b;
  if (locate(target, &b)) return give_up(last_.dos);
  if (commit(handle)) return give_up(last_.dos);
  if (mutating("finish_work_file")) return give_up(last_.dos);
  // Renamed while still locked, so that no stale sweep can take it first.
  if (put_in_place(h->work_path, h->fd, h->work_drive, h->work_dir, b, held_handle))
    return give_up(last_.dos);
  work_files::delist(h->work_slot);
  h->work = false;
  h->work_slot = -1;
  close(handle);
  return ok();
}

int Dos::discard_work_file(int handle) {
  Handle* h = get(handle);
  if (!h || !h->work) return fail(kBadHandle);
  return close(handle);
}

bool Dos::is_work_file(int handle) const {
  Handle* h = get(handle);
  return h && h->work;
}

std::string Dos::work_file_host_path(int handle) const {
  Handle* h = get(handle);
  return h && h->work ? h->work_path : std::string{};
}

// The unlink comes while the lock is still held, so that no other start
// takes the name for a stale file in between.
void Dos::drop_work_file(Handle& h) {
  if (!h.work) return;
  if (!stopped_ && !h.work_path.empty()) ::unlink(h.work_path.c_str());
  work_files::delist(h.work_slot);
  h.work = false;
  h.work_slot = -1;
}

void Dos::abandon_work_files() {
  for (auto& h : handles_) {
    if (!h || !h->work) continue;
    work_files::delist(h->work_slot);
    h->work = false;
    h->work_slot = -1;
  }
}

int Dos::remove_stale_work_files(std::string_view folder_dos_name, int* removed) {
  if (removed) *removed = 0;
  Target t;
  if (locate(folder_dos_name, &t)) return last_.dos;
  if (!t.device.empty() || !t.host.exists || !t.host.is_directory) return fail(kPathNotFound);
  const std::string dir = t.host.path();
  DIR* d = ::opendir(dir.c_str());
  if (!d) return fail_errno(errno);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (std::string_view(e->d_name).starts_with(kWorkFilePrefix)) names.emplace_back(e->d_name);
  ::closedir(d);
  int count = 0;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    bool own = std::any_of(handles_.begin(), handles_.end(),
                           [&](const auto& h) { return h && h->work && h->work_path == path; });
    if (own) continue;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // Its owner write-locks it for as long as it lives: a read lock we get
    // means no running program has it.
    struct flock fl {};
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    struct stat st, by_name;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::fcntl(fd, F_OFD_SETLK, &fl) == 0 &&
        ::stat(path.c_str(), &by_name) == 0 && by_name.st_dev == st.st_dev &&
        by_name.st_ino == st.st_ino && ::unlink(path.c_str()) == 0)
      ++count;
    ::close(fd);
  }
  if (removed) *removed = count;
  return ok();
}

}  // namespace virn
