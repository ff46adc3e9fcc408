/*
 * Maps drive letters to host folders and tells where a drive's root is, whether it can be written
 * and how much room it has. Questions about a drive's contents go through mounted, which looks at
 * the host folder or the shelf and keeps what it saw in the drive's record, even from const
 * methods. When that look finds a diskette changed from outside, outside_change makes the
 * remembered answers and cluster counts void. The counts are kept per diskette folder and
 * corrected by the note_ methods, so a caller that changes a diskette has to report it there. The
 * free functions at the end read, measure and write a diskette folder without a drive.
 */
#include "virn/platform/drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "virn/platform/dos_names.h"
#include "virn/platform/shelf.h"

namespace virn {

namespace {

bool is_letter(char c) { return c >= 'A' && c <= 'Z'; }

bool is_directory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Both reading and formatting go through this test, so an accepted geometry has a cluster size
// above zero, which the divisions by it rely on. The power-of-two test works because 512 & 511 is
// 0 while 513 & 512 is not; zero is ruled out separately.
bool valid_geometry(const DisketteGeometry& g) {
  auto pow2 = [](unsigned v) { return v != 0 && (v & (v - 1)) == 0; };
  return g.media >= 0xF0 && pow2(g.bytes_per_sector) && g.bytes_per_sector >= 128 &&
         g.bytes_per_sector <= 4096 && pow2(g.sectors_per_cluster) && g.sectors_per_cluster <= 128 &&
         g.total_clusters > 0 && g.root_entries > 0 && g.label.size() <= 11;
}

// Rounds up: with 1024-byte clusters, 1025 bytes take 2 and an empty file takes 0. cluster_bytes
// must not be zero.
uint32_t clusters_for(uint64_t bytes, uint32_t cluster_bytes) {
  return uint32_t((bytes + cluster_bytes - 1) / cluster_bytes);
}

// The clusters a subdirectory's entries fill (with "." and ".."), at least one.
uint64_t folder_clusters(uint64_t entries, uint32_t cb) { return std::max<uint32_t>(1, clusters_for(entries * 32, cb)); }

// Walks one directory of a diskette: files take their size in whole
// clusters, a subdirectory its entries in 32-byte slots. The root's own
// entries live in the fixed root area.
uint64_t used_below(const std::string& dir, uint32_t cb, bool is_root, int depth, std::vector<UsageFolder>* folders) {
  struct stat folder;
  std::vector<std::string> names;
  // The geometry file in the root is the host's own bookkeeping and takes no room on the diskette.
  if (!list_host_folder(dir, [&](std::string_view n) {
        if (n == "." || n == "..") return;
        if (is_root && n == kDisketteMeta) return;
        names.emplace_back(n);
      }, folders ? &folder : nullptr))
    return 0;
  std::size_t mine = SIZE_MAX;  // its record in folders
  if (folders && folder.st_mode != 0) {
    // The place is kept as an index, not a pointer, because the walk into subdirectories appends
    // to the same vector and may move its elements. The entry count of 2 is provisional until the
    // names are counted in.
    mine = folders->size();
    folders->push_back({dir, time_ns(folder.st_mtim), 2, is_root});
  }
  uint64_t used = 0;
  const uint64_t entries = 2 + names.size();
  for (const std::string& n : names) {
    std::string path = dir + "/" + n;
    struct stat st;
    // Links are not followed, so they take no clusters of their own and cannot lead the walk in a
    // circle; they still count as an entry of their folder. The depth limit bounds the recursion.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      used += clusters_for(uint64_t(st.st_size), cb);
    } else if (S_ISDIR(st.st_mode) && depth < 64) {
      used += used_below(path, cb, false, depth + 1, folders);
    }
  }
  if (mine != SIZE_MAX) (*folders)[mine].entries = entries;
  // With 1024-byte clusters, 30 names and the two dot entries make 32 slots, just 1024 bytes and
  // one cluster; one name more makes 1056 bytes and two clusters.
  if (!is_root) used += folder_clusters(entries, cb);
  return used;
}

}  // namespace

// Whole nanoseconds, so that two changes within the same second can still be told apart where the
// host keeps such fine times.
int64_t time_ns(const struct timespec& t) { return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// Device and inode are part of the version, so a file renamed into place is noticed even if its
// size and time equal the old one's. A file that cannot be looked at gives the empty version.
FileVersion file_version(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, uint64_t(st.st_dev), uint64_t(st.st_ino), int64_t(st.st_size), time_ns(st.st_mtim)};
}

// The cluster count covers the data area only, without the boot sector, the allocation tables and
// the root directory: 2847 clusters of 512 bytes are 1457664 bytes, and the 720K format's 713
// clusters of 1024 are 730112.
DisketteGeometry DisketteGeometry::hd_1440k() { return {0xF0, 512, 1, 2847, 224, {}}; }
DisketteGeometry DisketteGeometry::dd_720k() { return {0xF9, 512, 2, 713, 112, {}}; }
DisketteGeometry DisketteGeometry::hd_1200k() { return {0xF9, 512, 1, 2371, 224, {}}; }
DisketteGeometry DisketteGeometry::dd_360k() { return {0xFD, 512, 2, 354, 112, {}}; }
DisketteGeometry DisketteGeometry::dd_320k() { return {0xFF, 512, 2, 315, 112, {}}; }
DisketteGeometry DisketteGeometry::ss_180k() { return {0xFC, 512, 1, 351, 64, {}}; }
DisketteGeometry DisketteGeometry::ss_160k() { return {0xFE, 512, 1, 313, 64, {}}; }

// Case does not matter, so "1.44m" is found too; a size not in the list gives no value rather than
// a default.
std::optional<DisketteGeometry> DisketteGeometry::by_name(std::string_view size) {
  const std::string s = dos_upper(size);
  if (s == "1.44M" || s == "1440K") return hd_1440k();
  if (s == "720K") return dd_720k();
  if (s == "1.2M" || s == "1200K") return hd_1200k();
  if (s == "360K") return dd_360k();
  if (s == "320K") return dd_320k();
  if (s == "180K") return ss_180k();
  if (s == "160K") return ss_160k();
  return std::nullopt;
}

// A and B exist whatever the settings say, at first as empty diskette drives, and a folder given
// for them is a diskette. Other letters become fixed drives, and keys that are no letters are
// passed over. If both 'C' and 'c' are given, 'c' comes later in the map and wins.
Drives Drives::from_settings(const std::map<char, std::string>& folders, char current) {
  Drives d;
  d.mount_diskette('A');
  d.mount_diskette('B');
  for (const auto& [letter, folder] : folders) {
    char l = dos_upper(letter);
    if (!is_letter(l)) continue;
    if (l == 'A' || l == 'B')
      d.mount_diskette(l, folder);
    else
      d.mount_fixed(l, folder);
  }
  current = dos_upper(current);
  // Only the letter has to be mounted; whether its folder is there is not asked. Otherwise the
  // first fixed drive found is current, and A if there is none.
  if (d.exists(current)) {
    d.current_ = current;
  } else {
    d.current_ = 'A';
    for (const auto& [l, drive] : d.drives_) {
      if (drive.kind == DriveKind::kFixed) {
        d.current_ = l;
        break;
      }
    }
  }
  return d;
}

// The record is replaced as a whole, so the current directory and all that was seen of an earlier
// mount go with it. The raised serial keeps mounted from giving an answer from before.
void Drives::mount_fixed(char letter, std::string folder) {
  letter = dos_upper(letter);
  if (!is_letter(letter)) return;
  drives_[letter] = Drive{};
  drives_[letter].folder = std::move(folder);
  ++access_serial_;
}

// An empty folder name makes a drive with no diskette in it, which insert or use_shelf can fill
// later.
void Drives::mount_diskette(char letter, std::string diskette_folder) {
  letter = dos_upper(letter);
  if (!is_letter(letter)) return;
  drives_[letter] = Drive{};
  drives_[letter].kind = DriveKind::kDiskette;
  drives_[letter].folder = std::move(diskette_folder);
  ++access_serial_;
}

void Drives::unmount(char letter) {
  drives_.erase(dos_upper(letter));
  ++access_serial_;
}

// Swaps the diskette in an existing diskette drive and clears all that was known of the old one,
// so the new one starts at its root. The drive also leaves the shelf: from here on its folder
// counts. False means that the letter is no diskette drive.
bool Drives::insert(char letter, std::string diskette_folder) {
  Drive* d = find(letter);
  if (!d || d->kind != DriveKind::kDiskette) return false;
  d->folder = std::move(diskette_folder);
  d->cwd = "\\";
  d->shelf.reset();
  d->seen.clear();
  d->state.reset();
  // With the version emptied, folder_mount takes its next look for the first one and does not
  // report the same change a second time.
  d->geometry_file = {};
  d->last = {};
  outside_change();
  return true;
}

bool Drives::eject(char letter) { return insert(letter, {}); }

// Only A and B without a folder of their own are put on the shelf; a drive given a folder by the
// settings or by insert keeps it. The letter doubles as the slot that shelf_mount looks up.
void Drives::use_shelf(std::shared_ptr<const Shelf> shelf) {
  for (auto& [letter, d] : drives_) {
    if (d.kind != DriveKind::kDiskette || !d.folder.empty() || (letter != 'A' && letter != 'B'))
      continue;
    d.shelf = shelf;
    d.slot = letter;
    d.seen.clear();
    d.state.reset();
    d.cwd = "\\";
  }
  ++access_serial_;
  outside_change();
}

bool Drives::is_shelf_drive(char letter) const {
  const Drive* d = find(letter);
  return d && d->shelf;
}

// Called when the diskettes may no longer be what was last seen. It is const because the looks
// that find a change are const too. The counter is stored with each cluster count, so a count from
// before the change is not used.
void Drives::outside_change() const {
  ++outside_changes_;
  ++access_serial_;  // what the current service saw of the drives is old
  usage_.clear();
}

// Tells an empty drive from an unformatted diskette: no folder gives ENOMEDIUM, a folder without a
// readable geometry file gives EMEDIUMTYPE. The folder name is filled in even when an error is
// returned.
FileError Drives::folder_mount(const Drive& d, Mounted* out) const {
  *out = {};
  out->folder = d.folder;
  if (d.kind != DriveKind::kDiskette) {
    if (!is_directory(d.folder)) return error_from_errno(ENOMEDIUM);
    return {};
  }
  // With no folder name the path would point into the host's root directory, so the file is not
  // looked for at all.
  const FileVersion now = d.folder.empty() ? FileVersion{} : file_version(d.folder + "/" + kDisketteMeta);
  if (!now.exists) {
    // Only a geometry file seen before and now gone is a change; a diskette that never had one is
    // just unformatted.
    if (d.geometry_file.exists) outside_change();
    d.geometry_file = {};
    d.last = {};
    return error_from_errno(is_directory(d.folder) ? EMEDIUMTYPE : ENOMEDIUM);
  }
  if (!(now == d.geometry_file)) {
    // The first look since the insertion, or formatted again from outside.
    if (d.geometry_file.exists) outside_change();
    // The version is taken before the contents are read: if the file is replaced in between, the
    // next look sees another version and reads again. A file that fails to parse is kept as "no
    // geometry" and is not read again until it changes.
    d.geometry_file = now;
    d.last.geometry = read_diskette_geometry(d.folder);
  }
  out->geometry = d.last.geometry;
  if (!out->geometry) return error_from_errno(EMEDIUMTYPE);
  return {};
}

// States are compared by pointer. The drive holds a share of the state it last saw, so that object
// stays alive and a new state cannot turn up at the same address and pass for the old one.
void Drives::shelf_mount(const Drive& d, Mounted* out) const {
  std::shared_ptr<const ShelfState> state = d.shelf->current();
  if (!state || state != d.state) {
    // Another state: a tool changed the shelf.
    if (d.state) outside_change();
    // The old mount is wiped before the slot is looked up, so an empty slot or an unreadable shelf
    // leaves "not found" and not the previous diskette.
    d.state = state;
    d.last = {};
    const ShelfDiskette* disk = state ? state->find(state->slot(d.slot)) : nullptr;
    if (disk) {
      d.last.found = true;
      d.last.folder = d.shelf->diskette_folder(disk->name);
      d.last.formatted = disk->formatted();
      if (d.last.formatted) d.last.geometry = DisketteGeometry::by_name(disk->type);
      d.last.locked = disk->locked;
    }
  }
  *out = d.last;
}

// During one access the drive is looked at once and the answer, error included, is given again to
// later calls. The methods of one service so agree on the diskette, and the host is asked less
// often. Outside an access each call looks afresh.
FileError Drives::mounted(const Drive& d, Mounted* out) const {
  if (access_depth_ > 0 && d.checked_in == access_serial_) {
    *out = d.checked;
    return d.checked_error;
  }
  const FileError e = mounted_now(d, out);
  if (access_depth_ > 0) {
    // The serial is read after the look, since mounted_now may raise it through outside_change; an
    // earlier value would make the fresh answer count as old at once.
    d.checked_in = access_serial_;
    d.checked = *out;
    d.checked_error = e;
  }
  return e;
}

FileError Drives::mounted_now(const Drive& d, Mounted* out) const {
  if (!d.shelf) return folder_mount(d, out);
  shelf_mount(d, out);
  // Another diskette need not hold the directory the old one stood in.
  if (out->folder != d.seen) {
    // The folder is compared before any error is returned, so taking the diskette out resets the
    // current directory as well.
    d.seen = out->folder;
    d.cwd = "\\";
  }
  // Presence is tested before the format, so that a missing diskette is not reported as an
  // unformatted one.
  if (!out->found || !is_directory(out->folder)) return error_from_errno(ENOMEDIUM);
  if (!out->formatted) return error_from_errno(EMEDIUMTYPE);
  return {};
}

// Tells only of the diskette's write protection, which only shelf_mount fills in; the host's own
// permissions are not asked here. A drive that cannot be mounted gives its mount error instead.
FileError Drives::writable(char letter) const {
  const Drive* d = find(letter);
  if (!d) return error_from_errno(ENODEV);
  Mounted m;
  if (FileError e = mounted(*d, &m)) return e;
  return m.locked ? error_from_errno(EROFS) : FileError{};
}

// Asks by folder and not by letter, so it also answers for a diskette that is no longer in a
// drive, as for a file still open on it. Folders that lie on no shelf pass.
FileError Drives::writable_folder(const std::string& diskette_folder) const {
  for (const auto& [letter, d] : drives_) {
    if (!d.shelf) continue;
    // The slash keeps a shelf "/x/shelf" from claiming "/x/shelf2/WORK". What follows the prefix
    // is the diskette's name on the shelf.
    const std::string prefix = d.shelf->folder() + "/";
    if (diskette_folder.compare(0, prefix.size(), prefix) != 0) continue;
    std::shared_ptr<const ShelfState> state = d.shelf->current();
    // Without a readable state the write protection is unknown, so writing is refused.
    if (!state) return error_from_errno(EIO);
    // The diskette in the drive is the one asked about most: its mount
    // already says, as long as the state is the same.
    if (state == d.state && d.last.found && d.last.folder == diskette_folder)
      return d.last.locked ? error_from_errno(EROFS) : FileError{};
    const ShelfDiskette* disk = state->find(diskette_folder.substr(prefix.size()));
    if (disk && disk->locked) return error_from_errno(EROFS);
    return {};
  }
  return {};
}

// Letters are taken in either case. The result points into the drive table and is null for a
// letter that is not mounted.
const Drives::Drive* Drives::find(char letter) const {
  auto it = drives_.find(dos_upper(letter));
  return it == drives_.end() ? nullptr : &it->second;
}

Drives::Drive* Drives::find(char letter) {
  auto it = drives_.find(dos_upper(letter));
  return it == drives_.end() ? nullptr : &it->second;
}

bool Drives::exists(char letter) const { return find(letter) != nullptr; }

std::optional<DriveKind> Drives::kind(char letter) const {
  const Drive* d = find(letter);
  if (!d) return std::nullopt;
  return d->kind;
}

// The mount error is dropped on purpose of the return type: the name is given even for a diskette
// that is unformatted or whose folder is gone. Callers that need a usable folder take root, which
// reports the error.
std::string Drives::folder(char letter) const {
  const Drive* d = find(letter);
  if (!d) return {};
  Mounted m;
  mounted(*d, &m);
  return m.folder;
}

// host_folder is written only on success; on an error it keeps what the caller had in it.
FileError Drives::root(char letter, std::string* host_folder) const {
  const Drive* d = find(letter);
  if (!d) return error_from_errno(ENODEV);
  Mounted m;
  if (FileError e = mounted(*d, &m)) return e;
  *host_folder = m.folder;
  return {};
}

FileError Drives::diskette_geometry(char letter, DisketteGeometry* out) const {
  const Drive* d = find(letter);
  if (!d) return error_from_errno(ENODEV);
  Mounted m;
  if (FileError e = mounted(*d, &m)) return e;
  // The kind is tested after the mount, so a fixed drive whose folder is missing reports that
  // error and not ENODEV.
  if (d->kind != DriveKind::kDiskette) return error_from_errno(ENODEV);
  *out = *m.geometry;
  return {};
}

// A diskette's figures come from its geometry and the files in its folder, a fixed drive's from
// the host file system scaled to what 16 bits can hold.
FileError Drives::space(char letter, DiskSpace* out) const {
  const Drive* d = find(letter);
  if (!d) return error_from_errno(ENODEV);
  Mounted m;
  if (FileError e = mounted(*d, &m)) return e;
  const std::string& folder = m.folder;
  if (d->kind == DriveKind::kDiskette) {
    const DisketteGeometry& g = *m.geometry;
    uint32_t used = used_clusters(folder, g.cluster_bytes());
    out->media = g.media;
    out->bytes_per_sector = g.bytes_per_sector;
    out->sectors_per_cluster = g.sectors_per_cluster;
    out->total_clusters = g.total_clusters;
    // The host folder can hold more than the diskette would; then nothing is free, where a plain
    // subtraction would wrap to a large number.
    out->free_clusters = used >= g.total_clusters ? 0 : uint16_t(g.total_clusters - used);
    return {};
  }
  struct statvfs vfs;
  if (::statvfs(folder.c_str(), &vfs) != 0) return error_from_errno(errno);
  // The block counts are in units of f_frsize; a file system that leaves it zero is measured by
  // f_bsize.
  uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  uint64_t total = uint64_t(vfs.f_blocks) * unit;
  uint64_t avail = uint64_t(vfs.f_bavail) * unit;
  // The 16-bit figures of the free-space query: 512-byte sectors and the
  // smallest cluster (up to 64 sectors) that keeps the count in 16 bits;
  // larger disks report 65535 clusters, as DOS did for big drives.
  uint32_t spc = 1;
  while (spc < 64 && total / (512ull * spc) > 65535) spc *= 2;
  // A disk of 1 GiB has 65536 clusters at 32 sectors, one too many, so it gets 64 sectors and
  // 32768 clusters. One of 4 GiB would have 131072 even then and reports 65535.
  uint64_t cb = 512ull * spc;
  out->media = 0xF8;
  out->bytes_per_sector = 512;
  out->sectors_per_cluster = uint16_t(spc);
  out->total_clusters = uint16_t(std::min<uint64_t>(65535, total / cb));
  // Held to the reported total, so that a large disk does not show more free clusters than it has.
  out->free_clusters = uint16_t(std::min<uint64_t>(out->total_clusters, avail / cb));
  return {};
}

// Reuses the last count if each folder's time is unchanged, which costs one stat per folder
// instead of a walk over all files. A folder's time changes when entries come or go but not when a
// file in it grows, so growth has to arrive through note_growth.
uint32_t Drives::used_clusters(const std::string& diskette_folder, uint32_t cluster_bytes) const {
  auto unchanged = [](const Usage& u) {
    for (const UsageFolder& f : u.folders) {
      struct stat st;
      if (::stat(f.path.c_str(), &st) != 0 || time_ns(st.st_mtim) != f.mtime_ns) return false;
    }
    return true;
  };
  auto it = usage_.find(diskette_folder);
  // The stored count is signed, as corrections may take it below zero; it is brought back into
  // range only here, when it is given out.
  if (it != usage_.end() && it->second.outside == outside_changes_ && it->second.cluster_bytes == cluster_bytes &&
      unchanged(it->second))
    return uint32_t(std::clamp<int64_t>(it->second.clusters, 0, 0xFFFFFFFFll));
  if (cluster_bytes == 0) return 0;
  Usage u{outside_changes_, cluster_bytes, 0, {}};
  u.clusters = int64_t(std::min<uint64_t>(used_below(diskette_folder, cluster_bytes, true, 0, &u.folders),
                                          0xFFFFFFFFu));
  const uint32_t used = uint32_t(u.clusters);
  usage_[diskette_folder] = std::move(u);
  return used;
}

// Takes the difference in clusters, negative when a file shrinks. Without a stored count there is
// nothing to correct: the next query walks the folder and finds the new size itself.
void Drives::note_growth(const std::string& diskette_folder, int64_t clusters) const {
  auto it = usage_.find(diskette_folder);
  if (it != usage_.end()) it->second.clusters += clusters;
}

// Call it once for each new entry, after it exists on the host; folder is the new directory's
// path, or empty for a file. It takes over the parent's new time, without which the next
// used_clusters would find the folder changed and walk the diskette again.
void Drives::note_entry_made(const std::string& diskette_folder, const std::string& host_dir,
                             const std::string& folder) const {
  auto it = usage_.find(diskette_folder);
  if (it == usage_.end()) return;
  Usage& u = it->second;
  auto in = std::find_if(u.folders.begin(), u.folders.end(), [&](const UsageFolder& f) { return f.path == host_dir; });
  struct stat st, made;
  // If the parent is not on record or a folder cannot be looked at, the count cannot be corrected
  // and is dropped, to be made anew.
  if (in == u.folders.end() || ::stat(host_dir.c_str(), &st) != 0 ||
      (!folder.empty() && ::stat(folder.c_str(), &made) != 0)) {
    usage_.erase(it);
    return;
  }
  const uint32_t cb = u.cluster_bytes;
  // Takes the parent's old clusters off and adds the new ones below. At 1024 bytes a cluster,
  // going from 32 to 33 entries adds one; the root adds none, its area being fixed.
  if (!in->root) u.clusters -= int64_t(folder_clusters(in->entries, cb));
  ++in->entries;
  in->mtime_ns = time_ns(st.st_mtim);
  if (!in->root) u.clusters += int64_t(folder_clusters(in->entries, cb));
  if (!folder.empty()) {
    // This append may move the records and leave the iterator to the parent invalid, so it comes
    // after the last use of it. The new directory starts with its two dot entries, which fill one
    // cluster.
    u.folders.push_back({folder, time_ns(made.st_mtim), 2, false});
    u.clusters += int64_t(folder_clusters(2, cb));
  }
}

// For changes that are not worth correcting one by one, such as a removal: all counts go and the
// next query walks again.
void Drives::note_change() const { usage_.clear(); }

// An empty diskette drive can be made current too, since only the letter is checked.
bool Drives::set_current(char letter) {
  letter = dos_upper(letter);
  if (!exists(letter)) return false;
  current_ = letter;
  return true;
}

// A letter of zero means the current drive, and an unknown one is answered with the root.
std::string Drives::cwd(char letter) const {
  const Drive* d = find(letter ? letter : current_);
  if (!d) return "\\";
  if (d->shelf) {
    Mounted m;
    // Called for its effect on the record, not its result: it resets the directory if the shelf
    // has put another diskette in. A drive with a plain folder needs no such look, as insert
    // resets it.
    mounted(*d, &m);  // a changed diskette starts at its root
  }
  return d->cwd;
}

void Drives::set_cwd(char letter, std::string dos_dir) {
  Drive* d = find(letter ? letter : current_);
  if (!d) return;
  // Keeps the rule that a stored directory starts with a backslash: "DATA" becomes "\DATA" and an
  // empty text the root. Whether the directory exists is for the caller to check.
  if (dos_dir.empty() || dos_dir.front() != '\\') dos_dir.insert(dos_dir.begin(), '\\');
  d->cwd = std::move(dos_dir);
}

// Strict on purpose of certainty: an unknown key, a line without "=", a bad number or a missing
// value makes the whole file invalid, and the diskette counts as unformatted.
std::optional<DisketteGeometry> read_diskette_geometry(const std::string& folder) {
  std::ifstream in(folder + "/" + kDisketteMeta);
  if (!in) return std::nullopt;
  DisketteGeometry g;
  int seen = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    std::string key = line.substr(0, eq);
    std::string value = line.substr(eq + 1);
    // The label is taken as text before any number is parsed, and it sets no bit in seen, so a
    // file without one is still valid.
    if (key == "label") {
      g.label = value;
      continue;
    }
    unsigned v = 0;
    int base = key == "media" ? 16 : 10;
    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v, base);
    // The number must fill the whole value and fit 16 bits, so the casts below lose nothing. Media
    // is hexadecimal without a prefix: "F9" is 249, while "0xF9" is refused.
    if (ec != std::errc{} || p != value.data() + value.size() || v > 65535) return std::nullopt;
    // A media value above FF matches none of the other keys either and so ends in the refusal at
    // the end of the chain.
    if (key == "media" && v <= 0xFF) g.media = uint8_t(v), seen |= 1;
    else if (key == "bytes_per_sector") g.bytes_per_sector = uint16_t(v), seen |= 2;
    else if (key == "sectors_per_cluster") g.sectors_per_cluster = uint16_t(v), seen |= 4;
    else if (key == "total_clusters") g.total_clusters = uint16_t(v), seen |= 8;
    else if (key == "root_entries") g.root_entries = uint16_t(v), seen |= 16;
    else return std::nullopt;
  }
  // The five bits 1, 2, 4, 8 and 16 add up to 31 only when each number was given. A repeated key
  // does no harm to this test; its last value counts.
  if (seen != 31 || !valid_geometry(g)) return std::nullopt;
  return g;
}

// Counts afresh at each call and keeps nothing, for callers that have a folder but no drive table.
// A total beyond 32 bits is given as the largest value.
uint32_t diskette_used_clusters(const std::string& folder, uint32_t cluster_bytes) {
  if (cluster_bytes == 0) return 0;
  uint64_t used = used_below(folder, cluster_bytes, true, 0, nullptr);
  return used > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(used);
}

// Erases what the folder holds and writes a new geometry file. Geometry and label are checked
// before anything is touched, so a refusal for either leaves the old contents in place.
bool format_diskette(const std::string& folder, const DisketteGeometry& geometry, std::string* why) {
  namespace fs = std::filesystem;
  auto refuse = [&](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  if (!valid_geometry(geometry)) return refuse("invalid diskette geometry");
  // The label is written as one line of the geometry file; a line break in it would be read back
  // as a further key.
  for (char c : geometry.label)
    if (c == '\n' || c == '\r' || c == '\0') return refuse("invalid volume label");
  std::error_code ec;
  if (!fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) return refuse("cannot create " + folder + ": " + ec.message());
  } else {
    if (!fs::is_directory(folder, ec)) return refuse(folder + " is not a folder");
    bool has_meta = fs::exists(fs::path(folder) / kDisketteMeta, ec);
    bool empty = fs::is_empty(folder, ec);
    // A folder with files but no geometry file may be an ordinary one named by mistake, so it is
    // not cleared. An empty folder has nothing to lose and is accepted.
    if (!has_meta && !empty) return refuse(folder + " holds files but is no diskette; not formatted");
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      fs::remove_all(entry.path(), ec);
      if (ec) return refuse("cannot clear " + entry.path().string() + ": " + ec.message());
    }
    if (ec) return refuse("cannot read " + folder + ": " + ec.message());
  }
  std::ostringstream text;
  // Two hexadecimal digits and the closing zero; the media byte cannot need more.
  char media[3];
  std::snprintf(media, sizeof media, "%02X", geometry.media);
  text << "# VIRN virtual diskette\n"
       << "media=" << media << "\n"
       << "bytes_per_sector=" << geometry.bytes_per_sector << "\n"
       << "sectors_per_cluster=" << geometry.sectors_per_cluster << "\n"
       << "total_clusters=" << geometry.total_clusters << "\n"
       << "root_entries=" << geometry.root_entries << "\n"
       << "label=" << geometry.label << "\n";
  // Written under another name and then renamed, so that a reader finds either no geometry file or
  // a complete one. If writing fails, the folder is left as an unformatted diskette.
  std::string tmp = folder + "/" + kDisketteMeta + ".new";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text.str();
    // The flush brings a full disk or another write error to light before the rename, and the
    // block closes the file ahead of it.
    if (!out.flush()) return refuse("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), (folder + "/" + kDisketteMeta).c_str()) != 0)
    return refuse("cannot write the diskette's geometry in " + folder);
  return true;
}

}  // namespace virn
