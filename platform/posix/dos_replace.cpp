// Whole-file replacement in one step, and the private work files a new
// file is written to beside the one it replaces.
#include "dos_parts.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "work_files.h"

namespace virn {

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
                      const std::string& from_dir, const Target& to, int held_handle, bool sync_folder) {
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
    if (lock_hook_) lock_hook_(to.dos_text);
    if (FileError e = locks_.acquire(to_fd, true, &to_key)) {
      let_go();
      return fail(e);
    }
    holding = true;
    // Another station may have put its own new file under the name before
    // the lock: renaming over that one would take it from under its users.
    struct stat named;
    if (::stat(to_path.c_str(), &named) != 0 || named.st_dev != st.st_dev || named.st_ino != st.st_ino) {
      let_go();
      return fail({dos_error::kSharingViolation, rt_error::kPermissionDenied});
    }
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
  if (!sync_folder) {
    if (std::find(placed_folders_.begin(), placed_folders_.end(), to.host.dir) == placed_folders_.end())
      placed_folders_.push_back(to.host.dir);
    return ok();
  }
  sync_host_folder(to.host.dir);
  return ok();
}

void Dos::sync_placed_folders() {
  for (const std::string& folder : placed_folders_) sync_host_folder(folder);
  placed_folders_.clear();
}

int Dos::start_writeback(int handle) {
  Handle* h = get(handle);
  if (!h || h->kind != Handle::Kind::kFile) return fail(kBadHandle);
  if (stopped_) return ok();
  apply_stamp(*h);
  ::sync_file_range(h->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  return ok();
}

int Dos::create_work_file(std::string_view beside, int* handle) {
  if (mutating("create_work_file")) return last_.dos;
  Target t;
  // Only its folder: the work file's own name is new, whatever `beside` is.
  if (locate(beside, &t, false, Lookup::kItsFolder)) return last_.dos;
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
  return finish_work(handle, target, held_handle, true);
}

int Dos::place_work_file(int handle, std::string_view target, int held_handle) {
  return finish_work(handle, target, held_handle, false);
}

int Dos::finish_work(int handle, std::string_view target, int held_handle, bool commit_here) {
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
  if (commit_here && commit(handle)) return give_up(last_.dos);
  if (mutating("finish_work_file")) return give_up(last_.dos);
  // Renamed while still locked, so that no stale sweep can take it first.
  if (put_in_place(h->work_path, h->fd, h->work_drive, h->work_dir, b, held_handle, commit_here))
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
  drives_.note_change();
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
  const int count = work_files::remove_unheld(t.host.path(), kWorkFilePrefix, "", [&](const std::string& path) {
    return std::any_of(handles_.begin(), handles_.end(),
                       [&](const auto& h) { return h && h->work && h->work_path == path; });
  });
  if (count < 0) return fail_errno(errno);
  if (count) drives_.note_change();
  if (removed) *removed = count;
  return ok();
}


}  // namespace virn
