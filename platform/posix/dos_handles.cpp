// DOS file handles: opening and creating with the sharing modes, devices,
// reading, writing within a diskette's room, seeking, stamps, commit.
#include "dos_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace virn {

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
  const bool kept = h->locked && locks_.release(h->key, h->exclusive, h->fd);
  if (h->fd >= 0 && !kept) ::close(h->fd);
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
  const Drives::Access access(drives_);
  if ((mode & 7) > 2 || ((mode >> 4) & 7) > 4) return fail(kBadMode);
  // Another station may put a new file in place of this one (or remove it)
  // between the host's open and the lock: the opening then holds a file
  // nobody else can reach any more, so it is made again under the name.
  // One that keeps moving is in use elsewhere.
  constexpr int kAttempts = 50;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    Target t;
    if (locate(name, &t)) return last_.dos;
    if (!t.device.empty()) {
      if (taken) *taken = open_action::kOpened;
      return open_device(t.device, handle);
    }
    bool moved = false;
    const int rc = open_file(t, mode, attributes, action, handle, taken, &moved);
    if (!moved) return rc;
  }
  return fail({dos_error::kSharingViolation, rt_error::kPermissionDenied});
}

int Dos::open_file(const Target& t, uint8_t mode, uint8_t attributes, int action, int* handle,
                   int* taken, bool* moved) {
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
    // The entry's mode as the name's lookup found it a moment ago.
    struct stat before;
    before.st_mode = t.host.mode;
    if ((flags & O_ACCMODE) != O_RDONLY && (before.st_mode != 0 || ::stat(path.c_str(), &before) == 0) &&
        S_ISREG(before.st_mode) && (before.st_mode & S_IWUSR) == 0)
      return fail(kAccessDenied);
    fd = ::open(path.c_str(), flags);
    if (fd < 0) return fail_errno(errno);
  } else {
    if ((action & open_action::kIfMissingCreate) == 0) return fail(kFileNotFound);
    if (root_full(t)) return last_.dos;
    const bool counted = usage_up_to_date(t);
    if (mutating("create", counted ? UsageAfter::kCountedHere : UsageAfter::kWalkedAgain)) return last_.dos;
    fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      created = true;
      if (counted) drives_.note_entry_made(t.root, t.host.dir);
    } else if (errno == EEXIST && (action & 0x0F) != open_action::kIfExistsFail) {
      // Another station created it a moment ago: open the one it made.
      drives_.note_change();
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
  // The status flags it was opened with, less O_NONBLOCK (which only kept
  // the opening of a FIFO from waiting).
  ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);

  auto h = std::make_unique<Handle>();
  h->fd = fd;
  h->access = mode & 7;
  h->exclusive = ((mode >> 4) & 7) != 4;
  h->dos_name = t.dos_text;
  h->key = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
  if (truncate && locks_.is_open(h->key)) {
    ::close(fd);
    return fail(kAlreadyOpen);
  }
  if (lock_hook_) lock_hook_(t.dos_text);
  // The lock comes before any change, so a file in use elsewhere is never
  // emptied under the other station.
  if (FileError e = locks_.acquire_key(fd, h->exclusive, h->key, flags & ~O_NONBLOCK)) {
    // A file just created and already locked elsewhere is the other
    // station's now; it stays.
    ::close(fd);
    return fail(e);
  }
  h->locked = true;
  // Held now, the name can no longer be given to another file (a replace
  // needs a lock of its own): it must still be this one.
  struct stat named;
  if (::stat(path.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
    if (!locks_.release(h->key, h->exclusive, fd)) ::close(fd);
    *moved = true;
    return 0;
  }
  if (truncate && st.st_size != 0 && ::ftruncate(fd, 0) != 0) {
    int err = errno;
    if (!locks_.release(h->key, h->exclusive, fd)) ::close(fd);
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
      if (!locks_.release(h->key, h->exclusive, fd)) ::close(fd);
      return fail(e);
    }
  }
  if (taken) *taken = created ? open_action::kCreated : truncate ? open_action::kTruncated : open_action::kOpened;
  return new_handle(std::move(h), handle);
}

void Dos::apply_stamp(Handle& h) {
  if (h.kind != Handle::Kind::kFile || !h.stamped || h.fd < 0 || h.stamp_on_host) return;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = h.host_time >= 0 ? h.host_time : to_host_time(h.date, h.time);
  times[1].tv_nsec = 0;
  h.stamp_on_host = ::futimens(h.fd, times) == 0 && h.work;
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
    const bool kept = owned->locked && locks_.release(owned->key, owned->exclusive, owned->fd);
    if (!kept && ::close(owned->fd) != 0 && errno != EINTR) failed = true;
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

// How many of count bytes at pos fit on the handle's diskette; *size_before
// gets the file's size (0 off a diskette).
int Dos::reserve_write(Handle& h, uint64_t pos, uint32_t count, uint32_t* allowed, uint64_t* size_before) {
  *allowed = count;
  *size_before = 0;
  if (!h.diskette) return ok();
  struct stat st;
  if (::fstat(h.fd, &st) != 0) return fail_errno(errno);
  uint32_t cb = h.geometry.cluster_bytes();
  uint64_t size = uint64_t(st.st_size);
  *size_before = size;
  uint64_t end = std::max(size, pos + count);
  uint64_t old_clusters = (size + cb - 1) / cb;
  uint64_t new_clusters = (end + cb - 1) / cb;
  if (new_clusters <= old_clusters) return ok();
  uint64_t used = drives_.used_clusters(h.disk_folder, cb);
  uint64_t free = used >= h.geometry.total_clusters ? 0 : h.geometry.total_clusters - used;
  if (new_clusters - old_clusters <= free) return ok();
  uint64_t max_end = (old_clusters + free) * cb;
  *allowed = max_end > pos ? uint32_t(std::min<uint64_t>(count, max_end - pos)) : 0;
  return ok();
}

// The diskette's usage after a write that ended at `end` on a file of
// size_before bytes.
void Dos::note_written(const Handle& h, uint64_t size_before, uint64_t end) {
  const uint32_t cb = h.geometry.cluster_bytes();
  const uint64_t size_after = std::max(size_before, end);
  drives_.note_growth(h.disk_folder, int64_t((size_after + cb - 1) / cb) - int64_t((size_before + cb - 1) / cb));
}

int Dos::begin_write(Handle& h, uint32_t count, uint32_t* allowed, uint64_t* size_before) {
  if (mutating("write")) return last_.dos;
  if (!h.can_write()) return fail(kAccessDenied);
  if (check_writable(h)) return last_.dos;
  if (h.pos + count > kMaxPosition) return fail(kDiskFull);
  if (reserve_write(h, h.pos, count, allowed, size_before)) return last_.dos;
  if (!h.stamp_set) {
    h.stamped = true;
    h.date = now_date();
    h.time = now_time();
  }
  h.stamp_on_host = false;
  return ok();
}

int Dos::copy(int from, int to, uint32_t count, uint32_t* copied, bool* source_failed) {
  *copied = 0;
  bool ignored = false;
  if (!source_failed) source_failed = &ignored;
  *source_failed = false;
  Handle* src = get(from);
  Handle* dst = get(to);
  if (!src) *source_failed = true;
  if (!src || !dst) return fail(kBadHandle);
  if (src->kind != Handle::Kind::kFile || dst->kind != Handle::Kind::kFile || !options_.kernel_copy)
    return copy_through_buffer(from, to, count, copied, source_failed);
  *source_failed = true;
  if (!src->can_read()) return fail(kAccessDenied);
  struct stat st;
  if (::fstat(src->fd, &st) != 0) return fail_errno(errno);
  // What a read would give: the bytes from the position to the end.
  const uint64_t end = std::min<uint64_t>(uint64_t(std::max<off_t>(st.st_size, 0)), kMaxPosition);
  const uint32_t want = uint32_t(std::min<uint64_t>(count, end > src->pos ? end - src->pos : 0));
  *source_failed = false;
  if (want == 0) return ok();
  uint32_t allowed = want;
  uint64_t size_before = 0;
  if (begin_write(*dst, want, &allowed, &size_before)) return last_.dos;
  loff_t in = loff_t(src->pos), out = loff_t(dst->pos);
  int err = 0;
  while (*copied < allowed) {
    ssize_t n = ::copy_file_range(src->fd, &in, dst->fd, &out, allowed - *copied, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && *copied == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
      // Not between these two files: through the buffer, as a read and a write.
      if (errno == ENOSYS) options_.kernel_copy = false;
      return copy_through_buffer(from, to, count, copied, source_failed);
    }
    if (n < 0) {
      err = errno;
      break;
    }
    if (n == 0) break;  // cut short since the size was taken
    *copied += uint32_t(n);
  }
  if (dst->diskette && *copied > 0) note_written(*dst, size_before, dst->pos + *copied);
  src->pos += *copied;
  dst->pos += *copied;
  if (err) return fail_errno(err);
  if (*copied < want && allowed < want) return fail(kDiskFull);
  return ok();
}

int Dos::copy_through_buffer(int from, int to, uint32_t count, uint32_t* copied, bool* source_failed) {
  constexpr uint32_t kBlock = 64 * 1024;
  std::vector<char> buffer(std::min(count, kBlock));
  while (*copied < count) {
    uint32_t got = 0;
    if (read(from, buffer.data(), std::min<uint32_t>(count - *copied, kBlock), &got)) {
      *source_failed = true;
      return last_.dos;
    }
    if (got == 0) break;
    uint32_t put = 0;
    const int rc = write(to, buffer.data(), got, &put);
    *copied += put;
    if (rc) {
      // What was read and not written is read again by the next call.
      const FileError e = last_;
      seek(from, -int32_t(got - put), 1, nullptr);
      last_ = e;
      return rc;
    }
  }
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
  uint32_t allowed = count;
  uint64_t size_before = 0;
  if (begin_write(*h, count, &allowed, &size_before)) return last_.dos;
  if (count == 0) {
    // A write of nothing sets the file's end at the position.
    if (h->diskette) {
      uint32_t fits = 0;
      struct stat st;
      if (::fstat(h->fd, &st) == 0 && uint64_t(st.st_size) < h->pos) {
        uint64_t grow = h->pos - uint64_t(st.st_size);
        if (reserve_write(*h, uint64_t(st.st_size), uint32_t(std::min<uint64_t>(grow, kMaxPosition)), &fits,
                          &size_before))
          return last_.dos;
        if (fits < grow) return fail(kDiskFull);
      }
    }
    const int cut = ::ftruncate(h->fd, off_t(h->pos));
    if (h->diskette) drives_.note_change();
    if (cut != 0) return fail_errno(errno);
    return ok();
  }
  int err = 0;
  while (*put < allowed) {
    ssize_t n = ::pwrite(h->fd, in + *put, allowed - *put, off_t(h->pos + *put));
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    *put += uint32_t(n);
  }
  if (h->diskette && *put > 0) note_written(*h, size_before, h->pos + *put);
  h->pos += *put;
  if (err) return fail_errno(err);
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
  return put_stamp(*h, date, time, -1);
}

int Dos::set_host_time(int handle, std::time_t when) {
  Handle* h = get(handle);
  if (!h) return fail(kBadHandle);
  if (h->kind != Handle::Kind::kFile) return ok();
  if (check_writable(*h)) return last_.dos;
  uint16_t date = 0, time = 0;
  host_stamp(when, &date, &time);
  return put_stamp(*h, date, time, when);
}

int Dos::put_stamp(Handle& h, uint16_t date, uint16_t time, std::time_t host_time) {
  h.stamped = true;
  h.stamp_set = true;
  h.date = date;
  h.time = time;
  h.host_time = host_time;
  h.stamp_on_host = false;
  apply_stamp(h);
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

}  // namespace virn
