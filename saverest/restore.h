// The restore from diskettes: the first diskette of a set read into the
// restore list VIRNDIR.TMP, then the wanted files copied back into the data
// folder, split files joined over the following diskettes and packed ones
// unpacked by the built-in unpacker.
//
// A file counts as restored only when the whole of it is in place: its
// portions go into a private work file beside the target, the result is
// checked against the recorded size (and a packed member against its CRC),
// and only then does it replace the target in one step. Anything that stops
// a file on the way leaves the old target exactly as it was and the log
// says "NOT RESTORED: " + name + " (" + reason + ")". Names on a diskette
// come from outside and are taken only when they are plain DOS names under
// the data folder.
//
// Everything the user sees or answers goes through RestoreUi, so the
// engine runs without a screen in its tests and in the benchmark.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"
#include "saverest/backup_ui.h"
#include "saverest/directory_file.h"
#include "saverest/request_file.h"

namespace virn::saverest {

// What a row-24 line of the restore says; each waits for a key.
enum class RestoreNotice {
  kNoFiles,      // "NO VIRN " + mode word + " FILES FOUND" (prompt colour)
  kDriveFull,    // "System Hard-drive is full.  Remove files and try again!"
  kNoUnpacker,   // "Cannot Restore Packed File...Unpacking Utility Not on Disk!"
  kRestored,     // "Files Have Been Restored"
  kIncomplete,   // "Restore INCOMPLETE: " + count + " File(s) NOT Restored"
  kNoEntries,    // the status window's "No VIRN ... Files Found": only the key wait
};

class RestoreUi : public DriveErrorUi, public StatusUi {
 public:
  // The message window of the right-diskette test and the join ("DISK IS
  // NOT ..." or "Insert Disk#..."), with "Press ANY KEY when READY or ESC
  // to ABORT" below: false for ESC.
  virtual bool diskette_window(const std::string& line) = 0;
  // "Disk contains intermediate portion of file.." + name and the line
  // asking for the previous disk; any key.
  virtual void intermediate_window(const std::string& name, int previous_disk) = 0;
  // A row-24 line and its key wait.
  virtual void notice(RestoreNotice kind, const std::string& text) = 0;
};

struct RestoreSettings {
  std::string data_folder;    // "C:\DATA\": VIRNDIR.TMP's folder, and the target unless one is set
  // Where the files go, "D:\OLDLOGS\" (restore_target.h checks it); empty:
  // the data folder.
  std::string target_folder;
  std::string mode_word = "Backup";
  char drive = 'A';           // the source drive letter
  bool unpacker_present = false;
  // The status window's "Options On: PACK" (else "None"): the pack switch,
  // with the packer present, as the backup shows it.
  bool pack_option = false;
  std::vector<std::string> module_labels;  // by catalogue row (index 0 = row 1)
  // The drive query (drive_information unless set): a test's fake drive.
  std::function<DriveReport(Runtime&, std::string_view drive_string)> drive_query;
  // Restored files wait in their work files and replace their targets
  // together, in one commit, before any key is waited for and when this
  // many files or bytes wait.
  std::size_t commit_files = 256;
  int64_t commit_bytes = 64 << 20;

  const std::string& target() const { return target_folder.empty() ? data_folder : target_folder; }
};

// FILENAME and PATHNAME of a record may be restored: a plain DOS name under
// a relative prefix of plain names, and neither the open list VIRNDIR.TMP
// nor the request file of the data folder itself.
bool is_restorable_name(std::string_view file_name, std::string_view path_name);

// The first diskette as step 3 reads it.
struct FirstDiskette {
  bool old_format = false;
  int module = -1;                       // DB of record 4
  int entries = 0;                       // the entry records
  // The files of this diskette that a restore of all would begin here: on
  // it, under a name that may be restored, not the end of an earlier file.
  int restorable = 0;
  // The set goes on on later diskettes: a file of this one is split.
  bool continues = false;
  std::vector<std::string> list;         // VIRNDIR.TMP's records, sorted by name
};

// The question before a pass (on row 25, right-aligned): the count of the
// files marked; for a restore of all, the count of the diskette's files
// when the set is this diskette alone, else no count (the later diskettes
// are not at hand); and when nothing on the diskette can be restored, that.
std::string restore_question(bool all, const FirstDiskette& first, int selected);

enum class ReadOutcome {
  kRead,          // *out holds the diskette; VIRNDIR.TMP written (new format)
  kNoFiles,       // no \VVIRN or no VIRNDIR.SYS
  kIntermediate,  // the intermediate-portion window was shown: read again
};

// A restore pass's end.
enum class RestoreEnd {
  kFinished,   // the last record was reached
  kAbandoned,  // ESC at a diskette window
  kStopped,    // the data drive full, or a packed file without the unpacker
};

struct RestoreResult {
  RestoreEnd end = RestoreEnd::kFinished;
  int restored = 0;
  int not_restored = 0;  // refused or not finished
};

class RestoreEngine {
 public:
  RestoreEngine(Runtime& rt, RestoreUi& ui, RestoreSettings& settings);

  // Step 3: \VVIRN of the source drive made current, VIRNDIR.SYS read;
  // for a new-format diskette the restore list built by the keep-and-size
  // rule, written to VIRNDIR.TMP of the data folder and sorted there.
  ReadOutcome read_first(FirstDiskette* out);

  // Step 6 for `disk`: the module's diskette, no record of another disk
  // number; false for ESC. *read, when given, gets the diskette's
  // VIRNDIR.SYS as the test read it (nothing when it could not be read).
  bool right_diskette(int module, int disk, std::optional<DirectoryListing>* read = nullptr);

  // Steps 7 and 8 without the closing line: every wanted record restored.
  // all: restore-all; otherwise the records whose FILENAME is in `names`
  // (trimmed, compared as DOS names). request: "Y" written into the request
  // file (DOS name request_file) for each entry whose diskette name was
  // restored. Throws RestartRequested after ESC in the error window, every
  // work file removed first.
  RestoreResult restore_pass(int module, bool all, const std::vector<std::string>& names,
                             Request* request = nullptr, std::string_view request_file = {});

  // The closing line of a pass (INCOMPLETE, or "Files Have Been Restored"
  // for a complete normal restore that reached the end), with its key wait.
  void closing(const RestoreResult& result, bool request);

 private:
  struct Pass;
  Runtime& rt_;
  RestoreUi& ui_;
  RestoreSettings& settings_;
};

// The texts.
std::string insert_disk_text(int disk, std::string_view label);
std::string not_this_disk_text(std::string_view label);
std::string not_restored_line(std::string_view name, std::string_view reason);
std::string incomplete_line(int count);
// Why a diskette is not taken at an "Insert Disk#" window (the window asks again).
std::string other_disk_text(int held, std::string_view label);
std::string not_continued_text(std::string_view name);

}  // namespace virn::saverest
