// SAVEREST's program flow: start-up, main menu, backup selection, request
// mode and the exit.
#include "saverest/program.h"

#include "core/numtext.h"
#include "input/keys.h"
#include "input/menu.h"
#include "saverest/archiver.h"
#include "saverest/drive_checks.h"
#include "saverest/file_bytes.h"
#include "saverest/opener.h"
#include "saverest/restore_screens.h"
#include "screen/screen.h"
#include "startup/setcolor.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/errors.h"
#include "virn/platform/exit.h"
#include "virn/platform/settings.h"
#include "virn/platform/shell.h"

namespace virn::saverest {

namespace {

// Codes 0x18 and 0x19 show as up and down arrows in the PC character set; the blank between them
// also ends the first hex escape.
constexpr std::string_view kArrows = "\x18 \x19";
constexpr std::string_view kDriveQuestion =
    "Select Drive A,B,C,D,E,F,G,H or Press Enter to continue, or ESC to ABORT";
constexpr long kWindowStack = 8192;

std::string pad80(std::string_view text) { return pad_right(text, 80); }

// A plain, case-sensitive substring search, so a word also matches inside a longer one.
bool tail_has(const Runtime& rt, std::string_view word) {
  return rt.settings.CommandTail.find(word) != std::string::npos;
}

}  // namespace

// errors_ is declared before screens_ in the class and so is built first; make_backup_screens
// needs it alive. The empty FORMAT directory is filled in by start_up.
Saverest::Saverest(Runtime& rt) : rt_(rt), errors_(rt, ""), screens_(make_backup_screens(rt, errors_)) {}

Saverest::~Saverest() = default;

// The title carries mode_word_, so it has to be redrawn after request mode changes that word.
void Saverest::banner() {
  const int frame = rt_.settings.colour(Colour::Text);
  const int bright = rt_.settings.colour(Colour::Bright);
  BOXDBL(rt_, 1, 1, 4, 80, frame);
  const std::string title = "VIRN " + mode_word_ + "/Restore Utility";
  const std::string version = rt_.platform ? rt_.platform->version_line : std::string(kDefaultVersionLine);
  PRINTAT(rt_, 2, centred_column(static_cast<int>(title.size())), bright, title);
  PRINTAT(rt_, 3, centred_column(static_cast<int>(version.size())), bright, version);
}

// The record files are closed through their own layer before the DOS handles beneath them go;
// rt_.files can be null.
void Saverest::close_everything() {
  if (rt_.files) rt_.files->close_all();
  rt_.dos->close_all();
}

// Builds a fresh copy of the working values for one pass. Changes made to the copy do not reach
// the members unless the caller carries them back, as back_up does for the pack switch.
BackupSettings Saverest::backup_settings() const {
  BackupSettings s;
  s.data_folder = data_folder_;
  s.mode_word = mode_word_;
  s.drive = drive_;
  s.packer_present = archiver_.packer;
  s.pack_switch = pack_switch_;
  s.module_labels = catalogue_.labels();
  return s;
}

// Runs at the start and again after every restart, so it sets the drive and the pack switch back
// to their opening values. The FORMAT directory is set before the first file access here that can
// raise the error window. A valid request file wins over the menu.
Saverest::Next Saverest::start_up() {
  Dos& dos = *rt_.dos;
  program_startup(rt_, StartValues{1, static_cast<int>(kWindowStack)});
  WININIT(rt_, kWindowStack);
  errors_.set_format_directory(locate_format(dos, rt_.platform ? rt_.platform->dos_path : "Z:\\DOS"));
  pack_switch_ = tail_has(rt_, "PACK");
  drive_ = 0;
  archiver_ = archiver_presence(dos, data_folder_);
  catalogue_ = load_catalogue(dos, data_folder_, mode_word_);

  // The request file: looked at, never created by the look.
  const std::string request_name = data_name(kRequestFileName);
  std::string bytes;
  for (;;) {
    // Record 1 and the most entries a two-column N can name.
    const int rc = read_whole_file(dos, request_name, &bytes, 100 * kRequestRecordLength);
    // DOS codes 2 and 3 mean that the file or its path does not exist, which counts as no request.
    // Any other failure goes to data_error, which either returns for another try or throws.
    if (rc == 0 || rc == 2 || rc == 3) {
      if (rc != 0) bytes.clear();
      break;
    }
    data_error(rc);
  }
  if (!bytes.empty()) {
    Request request = parse_request(bytes);
    if (request.valid()) {
      request_ = std::move(request);
      return Next::kRequest;
    }
    // A file that does not parse is set aside under another name, and start-up carries on towards
    // the menu.
    reject_request();
  } else {
    // An empty request file is no request; it goes, so it cannot be taken
    // for one later.
    int handle = -1;
    saverest_open(rt_, OpenKind::kRemove, request_name, &handle);
  }

  // Looked up only when no request is served, so a request does not depend on any program being
  // installed.
  programs_ = program_list(dos, data_folder_);
  if (programs_.empty()) {
    rt_.display.clear();
    PRINTAT(rt_, 1, 1, rt_.settings.colour(Colour::Prompt), "No VIRN Programs Available");
    // Tells exit_program to leave the message on the screen instead of clearing it.
    no_programs_ = true;
    return Next::kExit;
  }
  return Next::kMenu;
}

// Returning at all means "try again", so callers put this in a loop around the failing operation.
// ESC throws instead, which run() catches to restart the program or to end an abandoned request.
void Saverest::data_error(int dos_code) {
  const int runtime = runtime_error_from_dos(dos_code);
  if (errors_.drive_error({runtime, 'C', false, dos_code, ErrorSide::kDataFolder}) == ErrorAnswer::kAbort)
    throw RestartRequested{runtime};
}

void Saverest::reject_request() {
  Dos& dos = *rt_.dos;
  const std::string from = data_name(kRequestFileName);
  const std::string to = data_name(kRejectedRequestName);
  for (;;) {
    const int rc = dos.replace(from, to);
    // Code 2 means the request file is already gone, so there is nothing left to keep.
    if (rc == 0 || rc == 2) break;
    data_error(rc);
  }
  // Row 25 is saved before the message and put back after the key, so the two calls must stay
  // paired.
  LINESAVE(rt_, 25);
  PRINTAT(rt_, 25, 1, rt_.settings.colour(Colour::Message), pad80(kRejectedRequestLine));
  std::string text;
  read_key(rt_, text);
  LINEREST(rt_);
}

// The letter follows directly after the label: "Backup DRIVE: " has 14 characters, so from column
// 45 the letter lands in column 59. With no drive chosen a blank is shown.
void Saverest::show_drive_line(int label_attr, int letter_attr) {
  const std::string label = mode_word_ + " DRIVE: ";
  PRINTAT(rt_, 7, 45, label_attr, label);
  PRINTAT(rt_, 7, 45 + static_cast<int>(label.size()), letter_attr, std::string(1, drive_ ? drive_ : ' '));
}

// Changes drive_ only when a letter from A to H is typed. Enter keeps the drive already chosen,
// and ESC returns false and leaves drive_ as it was.
bool Saverest::drive_question(bool boxed) {
  BEEP(rt_);
  const int window = rt_.settings.colour(Colour::Window);
  const int len = static_cast<int>(kDriveQuestion.size());
  if (boxed) {
    // Two columns are added on each side for border and blank. The question has 72 characters, so
    // the box is 76 wide, spans columns 2 to 77 and holds the text from column 4 to 75.
    const int width = len + 4;
    const int left = centred_column(width);
    DRAWBOX(rt_, 4, 1, window, 21, left, 23, left + width - 1, 1, 0, 0, "");
    PRINTAT(rt_, 22, left + 2, window, kDriveQuestion);
  } else {
    PRINTAT(rt_, 25, 1, window, std::string(80, ' '));
    PRINTAT(rt_, 25, centred_column(len), window, kDriveQuestion);
  }
  show_drive_line(0x8E, 0x0F);
  // The 8 is the length of " DRIVE: ", which keeps the cursor on the letter that show_drive_line
  // prints; the two must change together.
  const int letter_col = 45 + static_cast<int>(mode_word_.size() + 8);
  bool chosen = true;
  for (;;) {
    rt_.display.set_cursor(7, letter_col);
    std::string text;
    const int key = read_key(rt_, text);
    if (key == keycode::kEsc) {
      chosen = false;
      break;
    }
    if (key == keycode::kEnter) {
      // Nothing chosen yet: there is no drive to keep.
      if (drive_ == 0) {
        BEEP(rt_);
        continue;
      }
      break;
    }
    // Keys whose text is not exactly one character become 0, which fails the range test and ends
    // in the beep.
    const char c = text.size() == 1 ? dos_upper(text[0]) : 0;
    if (c >= 'A' && c <= 'H') {
      drive_ = c;
      break;
    }
    BEEP(rt_);
  }
  if (boxed) DRAWBOX(rt_, 2, 0, 0, 21, 1, 23, 80, 0, 0, 0, "");
  show_drive_line(rt_.settings.colour(Colour::Text), rt_.settings.colour(Colour::Bright));
  return chosen;
}

void Saverest::not_available_line() {
  BEEP(rt_);
  const std::string phone = rt_.platform ? rt_.platform->support_phone : std::string(kDefaultSupportPhone);
  PRINTAT(rt_, 24, 1, rt_.settings.colour(Colour::Message),
          pad80("PROGRAM NOT AVAILABLE, CONTACT TARNWICK SOFTWARE AT " + phone));
  std::string text;
  read_key(rt_, text);
  // The caller returns straight to the list without redrawing its prompt, so row 25 is written
  // here.
  PRINTAT(rt_, 25, 1, rt_.settings.colour(Colour::Window),
          pad80("    Move Cursor with (" + std::string(kArrows) +
                ")  and press ENTER, OR  Press F10 or ESC key to EXIT   "));
}

// The outer loop redraws the whole screen after a backup has ended; the inner loop goes back to
// the list on the screen as it stands. Choosing nothing in the list leads back to the main menu.
void Saverest::selection_screen() {
  const int prompt = rt_.settings.colour(Colour::Prompt);
  const int heading = rt_.settings.colour(Colour::Heading);
  const int window = rt_.settings.colour(Colour::Window);
  for (;;) {  // step 1
    rt_.display.clear();
    banner();
    BOXSNGL(rt_, 6, 1, 23, 38, prompt);
    BOXSNGL(rt_, 6, 42, 23, 80, prompt);
    PRINTAT(rt_, 7, 7, prompt, "SELECT DATABASE TO " + mode_word_);
    PRINTAT(rt_, 25, 1, heading, std::string(80, ' '));
    const std::string esc_line = "PRESS 'ESC' KEY TO EXIT";
    PRINTAT(rt_, 25, centred_column(static_cast<int>(esc_line.size())), heading, esc_line);
    bool step2 = true;
    int picked = -1;
    for (;;) {
      // Needed on entry and after ESC at the drive question, which has overwritten row 25 with its
      // own text.
      if (step2) {
        show_drive_line(rt_.settings.colour(Colour::Text), rt_.settings.colour(Colour::Bright));
        PRINTAT(rt_, 25, 1, window,
                pad80("    Move Cursor with (" + std::string(kArrows) +
                      ")  and press ENTER, OR  Press ESC key to ABORT     "));
        step2 = false;
      }
      std::vector<std::string> items = catalogue_.pick_lines();
      MEMWIND2(rt_, items, 8, 6, catalogue_.rows(), 24, heading, picked);
      if (picked < 1) return;
      // The last row stands for all modules, the others for one each. With 13 rows, pick 13 means
      // all and pick 5 reads modules[4]. The installed test is skipped for "all" because back_up
      // passes over missing modules itself.
      const bool all = picked == catalogue_.rows();
      if (!all && !is_installed(catalogue_.modules[std::size_t(picked) - 1], programs_)) {
        not_available_line();
        continue;
      }
      // The drive question, then the backup; a refused fixed disk asks for
      // another drive.
      BackupOutcome outcome = BackupOutcome::kDriveRefused;
      int left_out = 0;
      // Starting from kDriveRefused makes the question come up at least once. The loop can end
      // with that value only when ESC was pressed, which the test below relies on.
      while (outcome == BackupOutcome::kDriveRefused && drive_question(false)) {
        // Cleared for each attempt because back_up adds to the count, and a refused attempt must
        // not swell the next one's total.
        left_out = 0;
        outcome = back_up(picked, &left_out);
      }
      if (outcome == BackupOutcome::kDriveRefused) {  // ESC at the drive question
        step2 = true;
        continue;
      }
      if (outcome == BackupOutcome::kComplete) {
        PRINTAT(rt_, 14, 44, rt_.settings.colour(Colour::Text), std::string(35, ' '));
        BEEP(rt_);
        const std::string closing = closing_line(mode_word_, left_out);
        // Starting at 81 minus the length makes the text end in column 80: a line of 30 characters
        // begins in column 51.
        PRINTAT(rt_, 24, 81 - static_cast<int>(closing.size()), rt_.settings.colour(Colour::Text), closing);
        ANYKEY(rt_);
        PRINTAT(rt_, 24, 1, rt_.settings.colour(Colour::Text), std::string(80, ' '));
      }
      break;  // back to step 1
    }
  }
}

// One BackupPass serves all the chosen modules. A single pick is matched by module number rather
// than by position, and the first outcome other than kComplete ends the run, so later modules are
// not tried. left_out is added to, not set, so the caller must zero it.
BackupOutcome Saverest::back_up(int picked, int* left_out) {
  const bool all = picked == catalogue_.rows();
  BackupSettings settings = backup_settings();
  BackupPass pass(rt_, *screens_, settings);
  BackupOutcome outcome = BackupOutcome::kComplete;
  for (const Catalogue::Module& m : catalogue_.modules) {
    if (!all && m.backup.number != picked) continue;
    if (all && !is_installed(m, programs_)) continue;
    const BackupResult r = pass.backup_module(m.backup);
    *left_out += r.not_backed_up;
    outcome = r.outcome;
    if (outcome != BackupOutcome::kComplete) break;
  }
  // F3 at a prompt flips the switch for the rest of the run.
  pack_switch_ = settings.pack_switch;
  return outcome;
}

void Saverest::main_menu() {
  for (;;) {
    // The tail words act once only. The flag is cleared before the work begins and start_up does
    // not set it again, so a restart in the middle of a backup comes back to the menu. If both
    // words are given, BACKUP is taken.
    if (first_pass_) {
      first_pass_ = false;
      if (tail_has(rt_, "BACKUP")) {
        selection_screen();
        continue;
      }
      if (tail_has(rt_, "RESTORE")) {
        restore_interactive();
        continue;
      }
    }
    rt_.display.clear();
    banner();
    const std::string text = "Press 'B' to " + mode_word_ + ", 'R' to Restore, or ESC to EXIT";
    // With "Backup" the text has 51 characters, so the box is 54 wide and runs from column 13 to
    // 66. The text fills columns 15 to 65, and the cursor rests on its last letter.
    const int width = static_cast<int>(text.size()) + 3;
    const int left = centred_column(width);
    BOXSNGL(rt_, 11, left, 13, left + width - 1, rt_.settings.colour(Colour::Window));
    PRINTAT(rt_, 12, left + 2, rt_.settings.colour(Colour::Heading), text);
    rt_.display.set_cursor(12, left + width - 2);
    // Wrong keys beep without a redraw; breaking out after B or R lets the outer loop paint the
    // menu again.
    for (;;) {
      std::string key_text;
      const int key = read_key(rt_, key_text);
      if (key == keycode::kEsc) return;
      const char c = key_text.size() == 1 ? dos_upper(key_text[0]) : 0;
      if (c == 'B') {
        selection_screen();
        break;
      }
      if (c == 'R') {
        restore_interactive();
        break;
      }
      BEEP(rt_);
    }
  }
}

RestoreSettings Saverest::restore_settings() const {
  RestoreSettings settings;
  settings.data_folder = data_folder_;
  settings.mode_word = mode_word_;
  settings.unpacker_present = archiver_.unpacker;
  // Packing is offered only when the switch is on and the packer was found at start-up.
  settings.pack_option = pack_switch_ && archiver_.packer;
  settings.module_labels = catalogue_.labels();
  settings.drive = drive_;
  return settings;
}

std::string Saverest::no_files_line() const { return "NO VIRN " + mode_word_ + " FILES FOUND"; }

bool Saverest::read_first_diskette(RestoreEngine& engine, RestoreUi& ui, FirstDiskette* first) {
  ReadOutcome read = ReadOutcome::kIntermediate;
  // An intermediate portion is not the start of a set, so reading goes on until the engine reports
  // something else. Only kNoFiles counts as failure here.
  while ((read = engine.read_first(first)) == ReadOutcome::kIntermediate) {
  }
  if (read != ReadOutcome::kNoFiles) return true;
  ui.notice(RestoreNotice::kNoFiles, no_files_line());
  return false;
}

// Callers test this before the pass starts, so an unknown module number ends in the same notice as
// an empty diskette.
bool Saverest::known_module(RestoreUi& ui, int module, int last_module) {
  if (module >= 1 && module <= last_module) return true;
  ui.notice(RestoreNotice::kNoFiles, no_files_line());
  return false;
}

void Saverest::run_restore_pass(RestoreEngine& engine, int module, bool all, const std::vector<std::string>& names,
                                Request* request) {
  const RestoreResult result = engine.restore_pass(module, all, names, request, data_name(kRequestFileName));
  // The request pointer also tells the closing step which kind of restore ran: it is null for
  // restores from the menu.
  engine.closing(result, request != nullptr);
}

bool Saverest::target_from_setting() {
  const std::string setting = rt_.platform ? rt_.platform->restore_to : std::string();
  // Once taken, the setting is not read again, so a target chosen later in the file selection is
  // not overwritten. A refused setting is not marked as taken and is tried again at the next
  // restore.
  if (restore_setting_taken_ || setting.empty()) return true;
  rt_.display.clear();
  banner();
  if (!take_target(rt_, setting, data_folder_, &restore_target_)) return false;
  restore_setting_taken_ = true;
  return true;
}

// Each round asks for the drive and diskette again and uses a new engine. An unreadable set, an
// unknown module or a declined question starts the next round, while ESC at the drive or disk box
// returns to the menu.
void Saverest::restore_interactive() {
  if (!target_from_setting()) return;
  const std::unique_ptr<RestoreUi> ui = make_restore_screens(rt_, *screens_);
  RestoreSettings settings = restore_settings();
  const std::string list_name = data_name(kRestoreListName);
  for (;;) {
    settings.target_folder = restore_target_;
    rt_.display.clear();
    banner();
    if (!source_drive_question(rt_, &drive_)) return;
    settings.drive = drive_;
    rt_.display.clear();
    banner();
    if (!place_disk_box(rt_, drive_)) return;
    RestoreEngine engine(rt_, *ui, settings);
    FirstDiskette first;
    if (!read_first_diskette(engine, *ui, &first)) continue;
    bool all = true;
    int selected = 0;
    std::vector<std::string> names;
    // An old-format set skips the file selection: all stays true and names stays empty, so the
    // whole set is restored.
    if (!first.old_format) {
      // The module number comes from the diskette and has not been checked yet, so it is bounded
      // before indexing; module 3 reads module_labels[2].
      const std::string label = first.module >= 1 && std::size_t(first.module) <= settings.module_labels.size()
                                    ? trim(settings.module_labels[std::size_t(first.module) - 1]) : std::string();
      rt_.display.clear();
      banner();
      RestoreChoice choice =
          select_files(rt_, std::string(1, drive_) + ":", first, label, list_name, data_folder_, &restore_target_);
      // select_files can change restore_target_ through its pointer, so the settings have to
      // follow before the pass runs.
      settings.target_folder = restore_target_;
      if (choice.kind == RestoreChoice::Kind::kLeave) {
        rt_.dos->remove(list_name);
        return;
      }
      all = choice.kind == RestoreChoice::Kind::kAll;
      selected = int(choice.names.size());
      names = std::move(choice.names);
    }
    // The module is tested first, so no confirmation is asked for a set that cannot be restored.
    if (!known_module(*ui, first.module, 12) || !confirm_restore(rt_, restore_question(all, first, selected)))
      continue;
    run_restore_pass(engine, first.module, all, names, nullptr);
  }
}

void Saverest::restore_request(Request& request) {
  const std::unique_ptr<RestoreUi> ui = make_restore_screens(rt_, *screens_);
  RestoreSettings settings = restore_settings();
  // The request's module is a valid entry: two rows past it, empty labels
  // past the catalogue.
  const int rows = request.header.module.value_or(0) + 2;
  // The floor of 0 keeps a negative module number from turning into a huge size.
  settings.module_labels.resize(std::size_t(std::max(rows, 0)));
  const char d = dos_upper(request.header.drive);
  // Any other letter leaves drive_ as start_up set it, with no drive chosen.
  if (d >= 'A' && d <= 'H') drive_ = d;
  std::vector<std::string> names;
  // Entries already marked as done are left out, so a request served in part does not restore them
  // twice.
  for (const RequestEntry& e : request.entries)
    if (e.valid && !e.done) names.push_back(e.disk_name);
  for (;;) {
    if (!source_drive_question(rt_, &drive_)) return;
    settings.drive = drive_;
    if (!request_disk_box(rt_, request, drive_)) return;
    RestoreEngine engine(rt_, *ui, settings);
    FirstDiskette first;
    if (!read_first_diskette(engine, *ui, &first)) continue;
    if (!known_module(*ui, first.module, std::max(rows, 12))) continue;
    // An old-format set is restored whole, hence old_format passed as "all"; otherwise only the
    // names collected above are wanted.
    run_restore_pass(engine, first.module, first.old_format, names, &request);
    return;
  }
}

void Saverest::request_mode() {
  // Set before any work, so that a restart thrown from here on is answered with an error record by
  // run() instead of leading to the menu.
  in_request_ = true;
  request_seen_ = true;
  Request& request = *request_;
  return_program_ = request.header.return_program;
  if (!return_program_.empty()) {
    SCRSAVE(rt_);
    // The new word shows in the banner, the drive line and the exit line, and it outlives a
    // restart.
    mode_word_ = "Archive";
  } else {
    rt_.display.clear();
    banner();
  }
  if (request.archive()) {
    banner();
    const char d = dos_upper(request.header.drive);
    // A letter outside A to H gives 0, and drive_question then refuses Enter until a drive is
    // typed.
    drive_ = (d >= 'A' && d <= 'H') ? d : 0;
    if (!drive_question(true)) return;
    const int number = request.header.module.value_or(0);
    BackupModule module;
    module.number = number;
    // A number outside the catalogue leaves the label empty, but the archive still runs under that
    // number.
    if (number >= 1 && number <= static_cast<int>(catalogue_.modules.size()))
      module.label = catalogue_.modules[std::size_t(number) - 1].backup.label;
    BackupSettings settings = backup_settings();
    BackupPass pass(rt_, *screens_, settings);
    pass.backup_archive(module, request, data_name(kRequestFileName));
  } else if (request.restore()) {
    restore_request(request);
  }
}

void Saverest::answer_error() {
  int handle = -1;
  // Opened, never created: a request file that is gone gets no answer.
  if (rt_.dos->open(data_name(kRequestFileName), saverest_open_mode(rt_, true), &handle) == 0) {
    write_error_record(*rt_.dos, handle);
    rt_.dos->close(handle);
  }
}

// Ends in one of two ways: with a return program it leaves the answer and starts that program,
// otherwise it removes a served request and shows the exit line. Everything is closed first, so no
// handle of this program is still open on the files copied or removed here.
int Saverest::exit_program() {
  close_everything();
  Dos& dos = *rt_.dos;
  const std::string request_name = data_name(kRequestFileName);
  if (!return_program_.empty()) {
    bool answered = false;
    if (const auto answer = answer_copy_name(return_program_)) {
      for (;;) {
        const int rc = write_answer_copy(dos, request_name, data_name(*answer));
        if (rc == 0) answered = true;
        // Success skips the error window. ESC only ends the attempts and does not throw as
        // data_error does: run() also calls this from its catch block, where a throw would leave
        // run() altogether.
        if (rc == 0 || errors_.drive_error({runtime_error_from_dos(rc), 'C', false, rc, ErrorSide::kDataFolder}) ==
                           ErrorAnswer::kAbort)
          break;
      }
    }
    // Without its copy the answer stays where it is rather than be lost.
    int handle = -1;
    if (answered) saverest_open(rt_, OpenKind::kRemove, request_name, &handle);
    const std::string name = dos_upper(return_program_);
    const std::string line = "RETURNING TO " + name;
    PRINTAT(rt_, 25, 81 - static_cast<int>(line.size()), rt_.settings.colour(Colour::Prompt), line);
    // The program starts where SAVEREST stands: in the data folder.
    dos.set_drive('C');
    dos.chdir(start_dir_);
    // Control comes back here only if the program could not be started, so the lines below are the
    // failure path. The name is passed as the request gave it; upper case is for display only.
    rt_.shell->exec_in_place({return_program_});
    PRINTAT(rt_, 25, 1, rt_.settings.colour(Colour::Message), pad80("CANNOT START " + name));
    rt_.display.keep_rows_at_end(25, 25);
    rt_.display.present_now();
    return exit_status::kCannotStartReturn;
  }
  // A request without a return program goes too: it would run again at the
  // next start.
  if (request_seen_) {
    int handle = -1;
    saverest_open(rt_, OpenKind::kRemove, request_name, &handle);
  }
  // The reason for ending without a menu stays readable beside the exit line.
  if (!no_programs_) rt_.display.clear();
  const std::string line = "VIRN " + mode_word_ + " Exit";
  PRINTAT(rt_, 1, 81 - static_cast<int>(line.size()), rt_.settings.colour(Colour::Prompt), line);
  rt_.display.keep_rows_at_end(1, 1);
  return exit_status::kNormal;
}

int Saverest::run() {
  Dos& dos = *rt_.dos;
  // The data folder: drive C: and its directory at start, held for the run.
  std::string dir = "\\";
  dos.getcwd('C', &dir);
  // Ensures a leading backslash, so dir is never empty when back() is called below. "DATA" becomes
  // "\DATA" and gives the folder "C:\DATA\", while the root stays "C:\" without a second
  // backslash.
  if (dir.empty() || dir[0] != '\\') dir = "\\" + dir;
  start_dir_ = dir;
  data_folder_ = "C:" + dir + (dir.back() == '\\' ? "" : "\\");
  // Work files of a killed run that no program holds any more.
  dos.remove_stale_work_files(data_folder_);
  // Each turn is one complete start of the program. start_up is inside the try as well, so ESC at
  // one of its file errors also restarts.
  for (;;) {
    try {
      const Next next = start_up();
      if (next == Next::kRequest) request_mode();
      if (next == Next::kMenu) main_menu();
      return exit_program();
    } catch (const RestartRequested&) {
      // Files left open by the interrupted work must not carry over into the next start-up.
      close_everything();
      if (!return_program_.empty()) error_flag_ = true;
      // An abandoned request is answered "ERROR", with or without a return
      // program, and never served again.
      if (in_request_) {
        // The error record has to be in the request file before exit_program makes the answer copy
        // from it.
        answer_error();
        return exit_program();
      }
    }
  }
}

int run_saverest(Runtime& rt) {
  Saverest program(rt);
  return program.run();
}

}  // namespace virn::saverest
