// What the backup (and the restore) asks of the user and shows to the user,
// as one small interface: the diskette prompt in its three forms, the erase
// questions of a diskette's preparation, the status window with its log, and
// the error window of a failed drive operation. The program's
// implementation draws the screens and reads keys (backup_screens.h); the
// engine's tests and the benchmark answer it without a screen.
//
// The engine decides what every answer means; an implementation only shows
// the texts it is given (built by the functions below, so a test without a
// screen sees the same texts) and reports the key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "saverest/drive_checks.h"

namespace virn::saverest {

// --- the error window --------------------------------------------------------------

// Where the failed operation was: on the backup drive (the diskette), or on
// the data folder's side (a source file, the request file, VIRNDIR.TMP, a
// restored file).
enum class ErrorSide { kBackupDrive, kDataFolder };

// A drive or file operation failed with a runtime error number (70 write
// protected, 71 not ready, 68 not available, 61 disk full, 57 or 72 not
// formatted, anything else "Check Disk Drive X !! n"). The DOS code and the
// side tell the causes the runtime number folds together: a file another
// station holds (DOS 32, 33) is no write protection, and a full or read-only
// data folder is no diskette to change.
struct DriveError {
  int runtime = 0;
  char drive = 'A';             // the backup (or restore) drive letter
  bool format_allowed = false;  // F1 may format the diskette in that drive
  int dos = 0;                  // the DOS code behind runtime; 0: none known
  ErrorSide side = ErrorSide::kBackupDrive;
};

enum class ErrorAnswer {
  kRetry,   // any key: the failing operation is tried again
  kFormat,  // F1 (only when format_allowed): the engine formats, then retries
  kAbort,   // ESC: the engine unwinds (RestartRequested) and the program restarts
};

// Thrown by the engine after ESC in the error window. Every file and work
// file the engine had open is closed (and work files removed) by the time it
// reaches the program, which then restarts from its start-up (a request: the
// "ERROR" answer and the exit).
struct RestartRequested {
  int runtime = 0;  // the error that was being shown
};

// The error window's first line: the fixed texts of 70, 71, 68, 61 and
// 57/72, else "Check Disk Drive " + drive + " !! " + number text; a file in
// use at another station, a full data drive and a read-only data folder have
// texts of their own.
std::string error_window_text(const DriveError& error);
inline constexpr std::string_view kErrorWindowKeys = "Press ANY KEY when READY or ESC to ABORT";

// --- the status window and its log ---------------------------------------------------

struct StatusHeading {
  std::string title;    // mode word + " Status", or "Restore Status"
  bool packing = false; // "Options On: PACK" / "Options On: None"
  std::string mode_word;  // for the label mode word + " File:"
};

// Log lines are padded or cut to this width; the log scrolls below row 20.
inline constexpr int kLogWidth = 61;

// --- the diskette prompt ---------------------------------------------------------------

enum class PromptForm {
  kFirst,     // before the first diskette of a module (or of an archive request)
  kDiskFull,  // "DISK FULL!": label the full diskette, insert another
  kComplete,  // "....Backup COMPLETE....": label the last diskette; any key ends it
};

struct DiskettePrompt {
  PromptForm form = PromptForm::kFirst;
  bool archive = false;       // an archive request: its window and label lines
  std::string mode_word;      // "Backup" or "Archive"
  char drive = 'A';
  int disk_number = 1;        // the diskette to label (disk full and complete forms)
  std::string label;          // the module's label, trimmed
  std::string first_text;     // an archive request's two description texts, trimmed
  std::string second_text;
  bool packer_present = false;  // the F3 key is offered
  bool pack_on = false;         // the pack switch as it stands

  // What is drawn, every text as shown (built by prompt_texts).
  std::string title;                // first form of an archive: " ARCHIVE " + first text + " "
  std::vector<std::string> lines;   // first form: row 11 and row 13 at column 44 (module) or the
                                    // centred row 15 line (archive); other forms rows 11-14
  std::string key_line;             // row 25, padded by the implementation to 80 columns
};

// Fills title, lines and key_line from the other fields.
void prompt_texts(DiskettePrompt& prompt);

enum class PromptKey {
  kGoOn,      // any other key
  kAbandon,   // ESC (the complete form never gives it)
  kFormat,    // F1 (not in the complete form)
  kFlipPack,  // F3, only while the packer is present (not in the complete form)
};

// --- the erase questions of a diskette's preparation ----------------------------------------

enum class EraseKind {
  kOtherModule,  // the diskette holds a backup of another catalogue module
  kForeign,      // it holds files that are no backup of a module
  kFixedDisk,    // the backup drive is a fixed disk (F8h)
};

struct EraseQuestion {
  EraseKind kind = EraseKind::kForeign;
  std::string text;  // row 25, the whole question (erase_question_text)
};

// label: the other module's label (kOtherModule); drive: the backup drive.
std::string erase_question_text(EraseKind kind, std::string_view label, char drive);

// --- the interface -----------------------------------------------------------------------

class DriveErrorUi {
 public:
  virtual ~DriveErrorUi() = default;
  // The error window (beep, window, a key). Never kFormat unless allowed.
  virtual ErrorAnswer drive_error(const DriveError& error) = 0;
  // Formats the diskette in the drive (F1 at a prompt or in the error window):
  // the formatting dialogue and the operating system's FORMAT. Returns 0, or
  // the DOS code of the drive query that failed before anything was asked
  // (21 for an empty drive), which the engine shows in the error window.
  virtual int format_diskette(char drive) = 0;
  // One line saying why the diskette in the drive was not taken at a prompt
  // or window that then asks again (a diskette of this backup, another
  // set's); that prompt takes it away ("" for why) once it has its key.
  virtual void diskette_refused(std::string_view why) { (void)why; }
};

class StatusUi {
 public:
  virtual ~StatusUi() = default;
  // Draws the window, its divider and labels (values blank).
  virtual void status_open(const StatusHeading& heading) = 0;
  // The diskette's type, free bytes and percentage used.
  virtual void status_drive(const DriveReport& report) = 0;
  // The counters of one file: free bytes, name, percentage used, size.
  virtual void status_file(int64_t free_bytes, std::string_view name, int percent_used,
                           int64_t size) = 0;
  // The next log line (the implementation pads or cuts it to kLogWidth).
  virtual void status_log(std::string_view line) = 0;
  // Row 25 in the window colour, padded to 80: the progress line or "Press
  // any key to Continue...".
  virtual void progress_line(std::string_view text) = 0;
};

class BackupUi : public DriveErrorUi, public StatusUi {
 public:
  // The diskette prompt: beep, draw the prompt's texts, read one key.
  virtual PromptKey diskette_prompt(const DiskettePrompt& prompt) = 0;
  // An erase question on row 25 (beep, the text, "Y", "N" or ESC): true
  // for "Y" only.
  virtual bool confirm_erase(const EraseQuestion& question) = 0;
};

}  // namespace virn::saverest
