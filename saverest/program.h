// SAVEREST, the program: start-up, the module catalogue, the main menu, the
// backup selection screen with its drive question, request mode for another
// suite program, and the exit that hands control back to it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/runtime.h"
#include "saverest/archiver.h"
#include "saverest/backup.h"
#include "saverest/catalogue.h"
#include "saverest/backup_screens.h"
#include "saverest/error_window.h"
#include "saverest/request_file.h"
#include "saverest/restore.h"

namespace virn::saverest {

inline constexpr std::string_view kRejectedRequestName = "SAVEREST.BAD";
inline constexpr std::string_view kRejectedRequestLine = "SAVEREST.SYS REJECTED - KEPT AS SAVEREST.BAD";

class Saverest {
 public:
  explicit Saverest(Runtime& rt);
  ~Saverest();
  Saverest(const Saverest&) = delete;
  Saverest& operator=(const Saverest&) = delete;

  // The whole program; returns its exit status (4: the return program could
  // not be started).
  int run();

  // What the program holds across its restarts.
  const std::string& mode_word() const { return mode_word_; }
  const std::string& data_folder() const { return data_folder_; }
  const Catalogue& catalogue() const { return catalogue_; }

 private:
  enum class Next { kMenu, kRequest, kExit };
  Next start_up();             // steps 2-8
  void main_menu();
  void selection_screen();
  // The drive question; false for ESC. boxed: the request's box over rows 21-23.
  bool drive_question(bool boxed);
  void show_drive_line(int label_attr, int letter_attr);
  // The backup of pick-list entry `picked` (the last: every installed
  // module, stopping at the first not completed); left_out counts the files
  // not backed up.
  BackupOutcome back_up(int picked, int* left_out);
  void banner();
  // The restore of the main menu's "R" and the "RESTORE" word: source drive,
  // diskette, selection, question, pass, closing line, again until ESC.
  void restore_interactive();
  // A restore request (its entries loaded): one pass over its valid entries
  // not yet done, "Y" marked into the request file for what it restored.
  void restore_request(Request& request);
  RestoreSettings restore_settings() const;
  // VIRN_RESTORE_TO taken as the target at the first restore that finds it
  // usable; false when it is refused (its line shown) or its folder not made.
  bool target_from_setting();
  // The first diskette read (after any intermediate-portion windows); false
  // when it holds no backup, its line shown.
  bool read_first_diskette(RestoreEngine& engine, RestoreUi& ui, FirstDiskette* first);
  std::string no_files_line() const;
  // A first diskette of a module outside 1..last_module holds nothing to
  // restore: false, its line shown.
  bool known_module(RestoreUi& ui, int module, int last_module);
  // Steps 6 to 8 and the closing line.
  void run_restore_pass(RestoreEngine& engine, int module, bool all, const std::vector<std::string>& names,
                        Request* request);
  void request_mode();
  void reject_request();
  int exit_program();
  void answer_error();
  void close_everything();
  std::string data_name(std::string_view name) const { return data_folder_ + std::string(name); }
  BackupSettings backup_settings() const;
  void not_available_line();
  // The error window for SAVEREST's own file operations in the data folder;
  // ESC unwinds as in the backup.
  void data_error(int dos_code);

  Runtime& rt_;
  ErrorWindow errors_;  // the FORMAT directory is found at every start-up
  std::unique_ptr<BackupUi> screens_;
  // Working values that outlive a restart.
  std::string mode_word_ = "Backup";
  std::string return_program_;
  bool error_flag_ = false;
  bool in_request_ = false;
  bool request_seen_ = false;  // SAVEREST.SYS existed: it is removed on exit
  std::optional<Request> request_;
  // Held from the first start.
  std::string data_folder_;  // "C:\DATA\"
  std::string start_dir_;    // C:'s directory at start ("\DATA")
  // Reset by every start-up.
  char drive_ = 0;           // backup drive letter; 0: none chosen yet
  bool pack_switch_ = false;
  ArchiverPresence archiver_;
  std::vector<std::string> programs_;
  Catalogue catalogue_;
  bool first_pass_ = true;
  bool no_programs_ = false;  // "No VIRN Programs Available" is on the screen
  // Where the menu's restores put their files (F3, VIRN_RESTORE_TO), for the
  // rest of the run; empty: the data folder.
  std::string restore_target_;
  bool restore_setting_taken_ = false;
};

// Runs SAVEREST on the runtime; returns the exit status.
int run_saverest(Runtime& rt);

}  // namespace virn::saverest
