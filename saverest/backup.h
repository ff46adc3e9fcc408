// The backup to diskettes: a module's files matched by its patterns in the
// data folder, or an archive request's byte ranges, copied into \VVIRN of the
// diskettes in the backup drive. A file that fits is copied whole; one that
// does not is split over as many diskettes as it needs, and every diskette
// ends with a VIRNDIR.SYS record describing exactly the bytes of each file on
// it, so the set always joins back. Files may be packed first with the
// built-in packer. Everything the user sees or answers goes through BackupUi.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"
#include "saverest/backup_ui.h"
#include "saverest/directory_file.h"
#include "saverest/request_file.h"

namespace virn::saverest {

// The diskettes' folder for a backup.
inline constexpr std::string_view kDisketteFolder = "VVIRN";
// Kept free on a diskette for its directory file while a file is split.
inline constexpr int64_t kDirectoryReserve = 1024;
// A file whose size SIZE cannot hold is not backed up.
inline constexpr int64_t kTooLarge = kLargestRecordedSize + 1;

struct BackupPattern {
  std::string prefix;   // the folder prefix split off the catalogue pattern ("MTXTFILE\"), or ""
  std::string pattern;  // "*.MDF"
};

struct BackupModule {
  int number = 0;      // the catalogue row: DB of every record
  std::string label;   // trimmed
  std::vector<BackupPattern> patterns;
};

// What the program holds for the backup across its passes.
struct BackupSettings {
  std::string data_folder;   // the data folder as a DOS prefix ("C:\DATA\")
  std::string mode_word = "Backup";
  char drive = 'A';          // the backup drive letter
  bool packer_present = false;
  bool pack_switch = false;  // F3 at a prompt flips it; the program keeps it
  // The catalogue's labels by row (index 0 = row 1), for the question about
  // a diskette of another module.
  std::vector<std::string> module_labels;
  // How long a data file another station holds is tried again quietly
  // before the error window asks (LOGMEND holds an aircraft's files for
  // moments while it works on them).
  long in_use_wait_ms = 3000;
  // The drive query (drive_information unless set): a test's fake drive.
  std::function<DriveReport(Runtime&, std::string_view drive_string)> drive_query;
};

enum class BackupOutcome {
  kComplete,       // every file was done (or logged SKIPPED) and the complete prompt answered
  kAbandoned,      // ESC at a diskette prompt: records already written stay
  kDriveRefused,   // the user declined erasing a fixed disk: back to the drive question
};

struct BackupResult {
  BackupOutcome outcome = BackupOutcome::kComplete;
  int not_backed_up = 0;  // files logged SKIPPED and request entries refused
  int backed_up = 0;      // files (or entries) whose last portion is on a diskette
};

// Row 24's closing line after a pass: mode word + " Complete", or mode word
// + " INCOMPLETE: " + count + " File(s) NOT Backed Up" when files were left.
std::string closing_line(std::string_view mode_word, int not_backed_up);

// One pass of the backup: one module, or every module of the "all" entry.
// It remembers the records it wrote, so a diskette of this pass put back
// after "DISK FULL!" is refused instead of being erased.
class BackupPass {
 public:
  BackupPass(Runtime& rt, BackupUi& ui, BackupSettings& settings);
  ~BackupPass();
  BackupPass(const BackupPass&) = delete;
  BackupPass& operator=(const BackupPass&) = delete;

  // A catalogue module's backup. Throws RestartRequested after ESC in the
  // error window (every file it opened closed first).
  BackupResult backup_module(const BackupModule& module);

  // An archive request's backup of `module`: each entry not yet done, its
  // byte range under its diskette name. An entry is marked "Y" in the
  // request file (DOS name) and in `request` once its last portion is on a
  // diskette; invalid or out-of-range entries are refused and counted.
  BackupResult backup_archive(const BackupModule& module, Request& request,
                              std::string_view request_file);

 private:
  struct Run;
  Runtime& rt_;
  BackupUi& ui_;
  BackupSettings& settings_;
  std::set<std::string> written_;  // every record of this pass, as written
};

}  // namespace virn::saverest
