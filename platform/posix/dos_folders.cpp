// DOS services by name: removing, renaming, folders, the current drive and
// directory, attributes, drive space and the canonical form of a name.
#include "dos_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace virn {

// Deletes one file by name. The change hook runs first, so it hears of the attempt even when a
// later check refuses it. The helpers leave their error in last_, and its DOS code is what the
// caller gets.
int Dos::remove(std::string_view name) {
  const Drives::Access access(drives_);
  if (mutating("remove")) return last_.dos;
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty() || t.parts.empty()) return fail(kPathAccess);
  if (!t.host.exists) return fail(kFileNotFound);
  if (t.host.is_directory) return fail(kPathAccess);
  struct stat st;
  if (::stat(t.host.path().c_str(), &st) != 0) return fail_errno(errno);
  if (check_writable(t)) return last_.dos;
  // The key is the device and inode, not the name, so a file opened under another spelling or a
  // host link is still recognised.
  if (locks_.is_open({uint64_t(st.st_dev), uint64_t(st.st_ino)})) return fail(kAlreadyOpen);
  // The host's unlink asks for write permission on the folder, not on the file, so without this
  // test a read-only file would go.
  if ((st.st_mode & S_IWUSR) == 0) return fail(kAccessDenied);  // read-only attribute
  if (::unlink(t.host.path().c_str()) != 0) return fail_errno(errno);
  return ok();
}

// Gives a file or folder a new name or folder on the same drive. The source must exist and the
// target must not, unless both names lead to the same host entry.
int Dos::rename(std::string_view from, std::string_view to) {
  const Drives::Access access(drives_);
  if (mutating("rename")) return last_.dos;
  Target a, b;
  if (locate(from, &a)) return last_.dos;
  if (!a.device.empty() || a.parts.empty()) return fail(kPathAccess);
  if (!a.host.exists) return fail(kFileNotFound);
  if (locate(to, &b)) return last_.dos;
  if (!b.device.empty() || b.parts.empty()) return fail(kPathAccess);
  // The letters decide, even where two drives lie on one host file system and the host could do
  // the move.
  if (a.drive != b.drive) return fail_errno(EXDEV);
  struct stat sa, sb;
  if (::stat(a.host.path().c_str(), &sa) != 0) return fail_errno(errno);
  bool same_entry = b.host.exists && ::stat(b.host.path().c_str(), &sb) == 0 &&
                    sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (b.host.exists && !same_entry) return fail({dos_error::kAccessDenied, rt_error::kFileAlreadyExists});
  if (check_writable(a)) return last_.dos;
  // Folders skip this test: open_file accepts regular files only, so no handle holds a folder.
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
  // The lookup of the target may be out of date by now. RENAME_NOREPLACE makes the host refuse
  // with EEXIST, where a plain rename would overwrite a file another station has just made.
  if (::renameat2(AT_FDCWD, a.host.path().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0)
    return fail_errno(errno);
  return ok();
}

int Dos::mkdir(std::string_view name) {
  const Drives::Access access(drives_);
  // The usage of a diskette is up to date below, and the new folder counted.
  if (mutating("mkdir", UsageAfter::kCountedHere)) return last_.dos;
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty() || t.parts.empty() || t.host.exists) return fail(kPathAccess);
  if (check_writable(t)) return last_.dos;
  if (t.diskette) {
    DisketteGeometry g;
    if (FileError e = drives_.diskette_geometry(t.drive, &g)) return fail(e);
    // A new folder needs a cluster of its own: with 300 in all, 299 used lets it through and 300
    // gives disk full.
    if (drives_.used_clusters(t.root, g.cluster_bytes()) >= g.total_clusters)
      return fail({dos_error::kAccessDenied, rt_error::kDiskFull});
  }
  const int made = ::mkdir(t.host.path().c_str(), 0777);
  if (made == 0 && t.diskette)
    drives_.note_entry_made(t.root, t.host.dir, t.host.path());
  else
    drives_.note_change();
  if (made != 0) {
    // The lookup found the name free, so another station made it in between; the error is the same
    // as for a name that existed from the start.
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
  // The folder is refused when its parts begin the current directory's parts. With \A\B current,
  // removing \A or \A\B fails here, while \A\C or \A\B\D goes on.
  if (cwd.size() >= t.parts.size() && std::equal(t.parts.begin(), t.parts.end(), cwd.begin()))
    return fail({dos_error::kRemoveCurrentDirectory, rt_error::kPathFileAccess});
  if (check_writable(t)) return last_.dos;
  if (::rmdir(t.host.path().c_str()) != 0) {
    if (errno == EEXIST || errno == ENOTEMPTY) return fail(kPathAccess);
    return fail_errno(errno);
  }
  return ok();
}

// Sets the directory of the drive the name leads to; the current drive stays as it is, even when
// the name carries another letter.
int Dos::chdir(std::string_view name) {
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty() || !t.host.exists || !t.host.is_directory) return fail(kPathNotFound);
  drives_.set_cwd(t.drive, dos_path_text(t.parts));
  return ok();
}

int Dos::getcwd(char drive, std::string* dir) {
  // Zero and '@', the character before 'A', both stand for the current drive.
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

// Tests whether an existing file could be changed, without touching it or calling the change hook.
// Devices pass.
int Dos::check_changeable(std::string_view name) {
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty()) return ok();
  if (!t.host.exists) return fail(kFileNotFound);
  if (t.host.is_directory) return fail(kPathAccess);
  const std::string path = t.host.path();
  struct stat file, folder;
  if (::stat(path.c_str(), &file) != 0 || ::stat(t.host.dir.c_str(), &folder) != 0) return fail_errno(errno);
  // The mode bit is tested beside access() because access() grants root writing whatever the mode
  // says. The folder gets the same double test, there with the write bits of owner, group and
  // others.
  if ((file.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0) return fail(kAccessDenied);
  if ((folder.st_mode & 0222) == 0 || ::access(t.host.dir.c_str(), W_OK) != 0) return fail(kAccessDenied);
  return ok();
}

// Tests whether a file could be made under this name. A file already there passes too, as only its
// folder's permissions are looked at.
int Dos::check_creatable(std::string_view name) {
  Target t;
  if (locate(name, &t)) return last_.dos;
  if (!t.device.empty()) return ok();
  if (t.parts.empty() || t.host.is_directory) return fail(kPathAccess);
  if (check_writable(t)) return last_.dos;
  struct stat folder;
  if (::stat(t.host.dir.c_str(), &folder) != 0) return fail(kPathNotFound);
  // A new entry needs both write and search permission on the folder.
  if (::access(t.host.dir.c_str(), W_OK | X_OK) != 0) return fail_errno(errno);
  if ((folder.st_mode & 0222) == 0) return fail(kAccessDenied);
  return ok();
}

// Only the read-only bit reaches the host, as the file's write permission; the directory and
// volume bits are refused, and the others are accepted without effect.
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
    // The mask can only be read by setting it, so it is put back at once. Clearing read-only on
    // mode 0444 under mask 022 adds 0200 and gives 0644. The owner's bit is added whatever the
    // mask, or the file would still count as read-only. A file its owner can already write keeps
    // its mode.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode |= (0222 & ~mask) | S_IWUSR;
  }
  if (::chmod(t.host.path().c_str(), mode) != 0) return fail_errno(errno);
  return ok();
}

int Dos::disk_space(char drive, DiskSpace* out) {
  const Drives::Access access(drives_);
  char letter = (drive == 0 || drive == '@') ? drives_.current() : dos_upper(drive);
  if (FileError e = drives_.space(letter, out)) return fail(e);
  return ok();
}

// Gives the full form that locate builds: drive letter, colon and path from the root, or the bare
// device name. Wildcards are allowed, and whether the file exists is not asked.
int Dos::truename(std::string_view name, std::string* out) {
  Target t;
  if (locate(name, &t, true)) return last_.dos;
  *out = t.dos_text;
  return ok();
}

}  // namespace virn
