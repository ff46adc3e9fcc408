// Drive letters, each mapped to a host folder, with the current drive and a
// current directory per drive.
//
// Fixed drives are plain folders. Diskette drives (A: and B: by default)
// hold an inserted diskette: a folder that carries its geometry in a small
// metadata file (kDisketteMeta, not a valid 8.3 name, so DOS never sees it)
// and whose capacity the file services enforce, so free space, "disk full"
// and spanning over diskettes behave as on the real drive. Changing the
// diskette is insert(); a drive with no diskette is not ready. A
// diskette's geometry is read once while it stays in the drive (again only
// when its geometry file changes: formatted from outside), and its used
// clusters are walked once and then kept as the file services change it
// (note_growth, note_change), walked again after a change from outside:
// another diskette, another shelf state, another geometry file, or another
// modification time on one of the diskette's folders (a file made, removed
// or renamed there by another program).
//
// A shelf drive (use_shelf) holds whichever shelf diskette the shelf's state
// puts in its slot at the moment of each access (shelf.h): a diskette
// changed by another process is the one the next access finds, and the
// drive's current directory goes back to the root then. A write-protected
// shelf diskette refuses every change with {19, 70}.
#pragma once

#include <ctime>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "virn/platform/errors.h"

namespace virn {

enum class DriveKind { kFixed, kDiskette };

// Name of the geometry file inside a diskette folder.
inline constexpr const char* kDisketteMeta = ".VIRNDISK";

// What FORMAT wrote on a diskette.
struct DisketteGeometry {
  uint8_t media = 0xF0;
  uint16_t bytes_per_sector = 512;
  uint16_t sectors_per_cluster = 1;
  uint16_t total_clusters = 2847;
  uint16_t root_entries = 224;  // entries the root directory holds
  std::string label;            // volume label, up to 11 characters; may be empty

  uint32_t cluster_bytes() const { return uint32_t(bytes_per_sector) * sectors_per_cluster; }
  uint32_t total_bytes() const { return cluster_bytes() * total_clusters; }

  // The formats of the PC diskette drives.
  static DisketteGeometry hd_1440k();  // F0h, 3.5" high density (the default)
  static DisketteGeometry dd_720k();   // F9h, 3.5" double density
  static DisketteGeometry hd_1200k();  // F9h, 5.25" high density
  static DisketteGeometry dd_360k();   // FDh, 5.25" double density
  static DisketteGeometry dd_320k();   // FFh, 5.25" double-sided, 8 sectors
  static DisketteGeometry ss_180k();   // FCh, 5.25" single-sided, 9 sectors
  static DisketteGeometry ss_160k();   // FEh, 5.25" single-sided, 8 sectors
  // By size text: "1.44M", "1.2M", "720K", "360K", "320K", "180K", "160K"
  // (case-insensitive; "1440K" and "1200K" too).
  static std::optional<DisketteGeometry> by_name(std::string_view size);
};

// Drive data and free space, as the drive-data and free-space queries give
// them (the figures of DRVINFO). Fixed drives report media F8h and counts
// clamped to 16 bits.
class Shelf;
struct ShelfState;

// A file's identity and version as stat gives them: another one means the
// file was replaced or changed (its modification time to the nanosecond).
struct FileVersion {
  bool exists = false;
  uint64_t dev = 0, ino = 0;
  int64_t size = 0, mtime_ns = 0;
  bool operator==(const FileVersion&) const = default;
};
// The version of the file at path; exists is false (errno set) when stat fails.
FileVersion file_version(const std::string& path);
// A stat time in nanoseconds.
int64_t time_ns(const struct timespec& t);

struct DiskSpace {
  uint8_t media = 0xF8;
  uint16_t bytes_per_sector = 512;
  uint16_t sectors_per_cluster = 1;
  uint16_t total_clusters = 0;
  uint16_t free_clusters = 0;
  uint64_t free_bytes() const { return uint64_t(free_clusters) * sectors_per_cluster * bytes_per_sector; }
  uint64_t total_bytes() const { return uint64_t(total_clusters) * sectors_per_cluster * bytes_per_sector; }
};

// One folder of a diskette as its usage was last counted: its time (ns)
// then, and its entries with "." and "..", which fill whole clusters
// (the root's live in the fixed root area).
struct UsageFolder {
  std::string path;
  int64_t mtime_ns = 0;
  uint64_t entries = 2;
  bool root = false;
};

class Drives {
 public:
  // No drives.
  Drives() = default;

  // From the drive settings (VIRN_DRIVE_A..H, given by the caller as letter
  // -> host folder): A: and B: become diskette drives holding the diskette
  // folder named for them (absent from the map: empty, no diskette), every
  // other letter a fixed drive. The current drive is `current` when mapped,
  // else the first fixed drive, else A:.
  static Drives from_settings(const std::map<char, std::string>& folders, char current = 'C');

  void mount_fixed(char letter, std::string folder);
  // A diskette drive; diskette_folder may be empty (no diskette).
  void mount_diskette(char letter, std::string diskette_folder = {});
  void unmount(char letter);

  // Changes the diskette in a diskette drive (the folder need not exist
  // yet: a missing folder is a drive with no diskette). The drive's current
  // directory goes back to the root. False when letter is no diskette drive.
  // A shelf drive becomes a drive of that folder.
  bool insert(char letter, std::string diskette_folder);
  bool eject(char letter);

  // Makes every diskette drive that has no folder (A: or B: not set by
  // VIRN_DRIVE_A/B) a drive of the shelf's slot of its letter.
  void use_shelf(std::shared_ptr<const Shelf> shelf);
  // A drive whose diskette the shelf says (its folder changes as diskettes
  // are inserted, so it is never handed to a program started in place).
  bool is_shelf_drive(char letter) const;
  // {} when the drive's diskette takes changes; {19, 70} when it is
  // write-protected; root()'s errors otherwise.
  FileError writable(char letter) const;
  // The same for the diskette whose folder a file was opened on, wherever
  // that diskette is now ({} for a folder that is no shelf diskette).
  FileError writable_folder(const std::string& diskette_folder) const;

  bool exists(char letter) const;
  std::optional<DriveKind> kind(char letter) const;
  // The folder configured for the drive (the inserted diskette's folder for a
  // diskette drive, also an unformatted one; "" when none).
  std::string folder(char letter) const;

  // The host folder of the drive's root, ready for use: {15, 68} unknown
  // drive, {21, 71} not ready (no diskette, or the folder is missing),
  // {31, 72} a diskette folder with no readable geometry (unformatted).
  FileError root(char letter, std::string* host_folder) const;

  // The inserted diskette's geometry (same errors as root()).
  FileError diskette_geometry(char letter, DisketteGeometry* out) const;

  // Drive data and free space. A diskette's usage is its files and
  // directories rounded up to whole clusters.
  FileError space(char letter, DiskSpace* out) const;

  // The clusters used on a diskette folder (diskette_used_clusters), kept
  // between calls as described above.
  uint32_t used_clusters(const std::string& diskette_folder, uint32_t cluster_bytes) const;
  // A file on the diskette grew or shrank by whole clusters.
  void note_growth(const std::string& diskette_folder, int64_t clusters) const;
  // The program made a new empty file (folder: a new folder) in host_dir on
  // the diskette, whose usage was up to date just before: the entry is
  // counted and the folder's new time kept, instead of a walk.
  void note_entry_made(const std::string& diskette_folder, const std::string& host_dir,
                       const std::string& folder = {}) const;
  // Something else changed on some diskette (a file made, removed, renamed,
  // cut short, a folder made or removed): its usage is walked again.
  void note_change() const;

  // While an Access lives (one DOS service), each drive's mount is looked
  // at once: the service's several questions about a drive get one answer,
  // and a change from outside is seen by the next service.
  class Access {
   public:
    explicit Access(const Drives& drives) : drives_(drives) {
      if (drives_.access_depth_++ == 0) ++drives_.access_serial_;
    }
    ~Access() { --drives_.access_depth_; }
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

   private:
    const Drives& drives_;
  };

  // Current drive ('A'..'Z'); set_current refuses a letter not mounted.
  char current() const { return current_; }
  bool set_current(char letter);

  // The drive's current directory in DOS form ("\" or "\DATA\SUB"); letter 0
  // is the current drive.
  std::string cwd(char letter = 0) const;
  void set_cwd(char letter, std::string dos_dir);

 private:
  struct Mounted {
    std::string folder;  // "" when the drive holds no diskette
    std::optional<DisketteGeometry> geometry;
    bool locked = false;
    bool found = false;      // a shelf drive: the shelf has a diskette in the slot
    bool formatted = false;  // a shelf drive: that diskette is formatted
  };
  struct Drive {
    DriveKind kind = DriveKind::kFixed;
    std::string folder;
    mutable std::string cwd = "\\";
    std::shared_ptr<const Shelf> shelf;  // set for a shelf drive
    char slot = 0;                       // its slot on the shelf
    mutable std::string seen;            // the shelf diskette's folder at the last access
    // What the last access found: the shelf state it came from (a shelf
    // drive), or the geometry file's version (a diskette folder).
    mutable std::shared_ptr<const ShelfState> state;
    mutable FileVersion geometry_file;
    mutable Mounted last;
    // The answer of the Access it was looked at in (access_serial_).
    mutable uint64_t checked_in = 0;
    mutable Mounted checked;
    mutable FileError checked_error;
  };
  struct Usage {
    uint64_t outside = 0;  // outside_changes_ when it was walked
    uint32_t cluster_bytes = 0;
    int64_t clusters = 0;
    std::vector<UsageFolder> folders;  // each folder walked
  };
  // The shelf drive's mount as its shelf's state says (cached per state).
  void shelf_mount(const Drive& d, Mounted* out) const;
  // A diskette folder's mount, its geometry read when its file changed.
  FileError folder_mount(const Drive& d, Mounted* out) const;
  void outside_change() const;
  // What the drive holds now (for a shelf drive, per the shelf's state);
  // the error is root()'s.
  FileError mounted(const Drive& d, Mounted* out) const;
  FileError mounted_now(const Drive& d, Mounted* out) const;
  const Drive* find(char letter) const;
  Drive* find(char letter);
  std::map<char, Drive> drives_;
  char current_ = 'C';
  mutable uint64_t outside_changes_ = 0;
  mutable int access_depth_ = 0;
  mutable uint64_t access_serial_ = 1;
  mutable std::map<std::string, Usage> usage_;
};

// Reads a diskette folder's geometry file; nullopt when missing or malformed.
std::optional<DisketteGeometry> read_diskette_geometry(const std::string& folder);

// Cluster-rounded bytes used by a diskette folder's files and directories
// (the geometry file excluded), as clusters of the given size.
uint32_t diskette_used_clusters(const std::string& folder, uint32_t cluster_bytes);

// Makes `folder` a freshly formatted, empty diskette: creates it when
// missing, removes everything in it, writes the geometry file. To protect a
// folder that is not a diskette, an existing folder is formatted only when
// it is empty or already holds a geometry file. False with *why on failure.
bool format_diskette(const std::string& folder, const DisketteGeometry& geometry,
                     std::string* why = nullptr);

}  // namespace virn
