// What the DOS services' files share: the error codes they give, the host
// facts they read, and the handle and name records. Private to the platform.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/printers.h"

namespace virn {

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

// fsync of a host folder: its new entries on the disk.
void sync_host_folder(const std::string& folder);

// The host's local time of a moment, to the second.
DateTime local_date_time(std::time_t when);
void host_stamp(std::time_t when, uint16_t* date, uint16_t* time);
DateTime host_now();
// The entry's attribute byte as DOS would keep it: files carry the archive
// bit (DOS sets it on every change) and read-only when the owner cannot write.
uint8_t attributes_of(const struct stat& st);
uint32_t size_of(const struct stat& st);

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
  std::time_t host_time = -1;  // set_host_time's stamp to the second; -1: date and time
  // A work file's stamp is on the host and nothing was written since: nobody
  // else writes a work file (it is private and write-locked), so applying
  // the stamp again would change nothing.
  bool stamp_on_host = false;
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

}  // namespace virn
