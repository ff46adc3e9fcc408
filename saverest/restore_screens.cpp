// The restore's screens: the source drive question, the diskette boxes, the
// selection screen over VIRNDIR.TMP in the code-table list window, the
// count question, and the engine's windows.
#include "saverest/restore_screens.h"

#include <algorithm>

#include "core/numtext.h"
#include "input/keys.h"
#include "saverest/error_window.h"
#include "saverest/directory_file.h"
#include "saverest/restore.h"
#include "saverest/restore_target.h"
#include "input/field_editor.h"
#include "screen/screen.h"
#include "tables/table_window.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/numbered_files.h"

namespace virn::saverest {

namespace {

constexpr std::string_view kSourceQuestion = "Select Drive To Restore From (A,B,C,E,F,G,H) or Press ESC to ABORT";
constexpr std::string_view kWindowKeys = "Press ANY KEY when READY or ESC to ABORT";
constexpr int kListFile = 1;
constexpr int kListSlot = 1;

uint8_t colour(Runtime& rt, Colour role) { return rt.settings.colour(role); }

// Hands over the key's code, and its text only when a caller asks: letters are told apart by text,
// ESC and ENTER by code.
int key_of(Runtime& rt, std::string* text = nullptr) {
  std::string t;
  const int code = read_key(rt, t);
  if (text) *text = t;
  return code;
}

// "Y" (true), "N" or ESC (false); any other key beeps.
bool yes_or_no(Runtime& rt) {
  for (;;) {
    std::string text;
    const int key = key_of(rt, &text);
    // A key whose text is empty or longer than one character gives 0, which matches neither letter
    // and so ends at the ESC test or the beep. dos_upper lets a small y or n count as well.
    const char c = text.size() == 1 ? dos_upper(text[0]) : 0;
    if (c == 'Y') return true;
    if (c == 'N' || key == keycode::kEsc) return false;
    BEEP(rt);
  }
}

// The engine's windows over the backup's status and error windows.
class RestoreScreens : public RestoreUi {
 public:
  // Keeps plain references and owns neither object, so the runtime and the backup's screens must
  // outlive it.
  RestoreScreens(Runtime& rt, BackupUi& backup) : rt_(rt), backup_(backup) {}

  ErrorAnswer drive_error(const DriveError& error) override {
    // The error comes in const, so a copy carries the changed flag to the backup's window.
    DriveError e = error;
    e.format_allowed = false;  // F1 acts as any other key
    return backup_.drive_error(e);
  }
  // A restore formats nothing: the request is answered here and does not reach the backup's
  // screens.
  int format_diskette(char) override { return 0; }
  void diskette_refused(std::string_view why) override { backup_.diskette_refused(why); }
  void status_open(const StatusHeading& h) override { backup_.status_open(h); }
  void status_drive(const DriveReport& r) override { backup_.status_drive(r); }
  void status_file(int64_t free_bytes, std::string_view name, int percent, int64_t size) override {
    backup_.status_file(free_bytes, name, percent, size);
  }
  void status_log(std::string_view line) override { backup_.status_log(line); }
  void progress_line(std::string_view text) override { backup_.progress_line(text); }

  bool diskette_window(const std::string& line) override {
    BEEP(rt_);
    const uint8_t attr = colour(rt_, Colour::Message);
    // The other module's window centres over columns 16-66, the disk number's
    // over 16-63. The other module's line is longer than the window with any
    // label, so the whole rows are saved: closing leaves nothing of it.
    const int width = line.rfind("DISK IS NOT ", 0) == 0 ? 51 : 48;
    WINSAVE(rt_, 11, 1, 14, 80);
    DRAWBOX(rt_, 3, 1, attr, 11, 15, 14, 64, 1, 0, 0, "");
    // A line wider than the window would centre to a column left of the screen, hence the lower
    // bound of 1; the cut at 80 keeps it to one row.
    PRINTAT(rt_, 12, std::max(1, centred_column(int(line.size()), width, 16)), attr, line.substr(0, 80));
    PRINTAT(rt_, 13, centred_column(int(kWindowKeys.size()), width, 16), attr, kWindowKeys);
    const int code = key_of(rt_);
    // Once the window is answered, an empty reason is handed on in place of the last one
    // diskette_refused passed.
    backup_.diskette_refused({});
    WINREST(rt_);
    return code != keycode::kEsc;
  }

  void intermediate_window(const std::string& name, int previous) override {
    const uint8_t attr = colour(rt_, Colour::Message);
    // The first argument is 4 here and WINREST closes the box with no WINSAVE in this method,
    // while diskette_window passes 3 and calls WINSAVE itself. Keep each form whole when copying
    // one.
    DRAWBOX(rt_, 4, 1, attr, 11, 5, 14, 75, 1, 0, 0, "");
    const std::string one = "       Disk contains intermediate portion of file.." + name;
    const std::string two = "  Insert previous Backup Disk # " + str_int(previous) + " and press any key to Continue";
    // Both lines end at column 74, just inside the right border at 75. With a 12-character name
    // the first is 63 long and starts at 75 - 63 = 12. The bound of 6 and the cut at 69 hold a
    // longer text to columns 6-74, so the frame stays unbroken.
    PRINTAT(rt_, 12, std::max(6, 75 - int(one.size())), attr, one.substr(0, 69));
    PRINTAT(rt_, 13, std::max(6, 75 - int(two.size())), attr, two.substr(0, 69));
    key_of(rt_);
    WINREST(rt_);
  }

  void notice(RestoreNotice kind, const std::string& text) override {
    switch (kind) {
      // The status window already carries this text, so nothing is painted and only the shared key
      // wait after the switch is left.
      case RestoreNotice::kNoEntries: break;
      case RestoreNotice::kDriveFull:
        BEEP(rt_);
        // 12 blanks, the 55 characters of the message and 13 blanks fill the 80 columns, which
        // wipes whatever stood on the row. A change to the message's length needs other margins.
        PRINTAT(rt_, 24, 1, colour(rt_, Colour::Message), std::string(12, ' ') + text + std::string(13, ' '));
        break;
      case RestoreNotice::kNoUnpacker:
        PRINTAT(rt_, 24, 1, colour(rt_, Colour::Message), pad_right(text, 80));
        break;
      case RestoreNotice::kRestored:
        BEEP(rt_);
        PRINTAT(rt_, 24, 1, colour(rt_, Colour::Prompt), pad_right(text, 80));
        break;
      case RestoreNotice::kIncomplete:
        BEEP(rt_);
        PRINTAT(rt_, 24, 1, colour(rt_, Colour::Message), pad_right(text, 80));
        break;
      case RestoreNotice::kNoFiles:
        PRINTAT(rt_, 24, 1, colour(rt_, Colour::Prompt), pad_right(text, 80));
        break;
    }
    key_of(rt_);
  }

 private:
  Runtime& rt_;
  BackupUi& backup_;
};

}  // namespace

// The caller owns the result, but it goes on using rt and backup by reference and must be dropped
// before either of them.
std::unique_ptr<RestoreUi> make_restore_screens(Runtime& rt, BackupUi& backup) {
  return std::make_unique<RestoreScreens>(rt, backup);
}

// --- the source drive and the diskette --------------------------------------------------------

bool source_drive_question(Runtime& rt, char* drive) {
  const uint8_t window = colour(rt, Colour::Window);
  const int width = int(kSourceQuestion.size()) + 3;
  const int left = centred_column(width);
  BOXSNGL(rt, 13, left, 15, left + width - 1, window);
  PRINTAT(rt, 14, left + 2, colour(rt, Colour::Heading), kSourceQuestion);
  rt.display.set_cursor(14, left + width - 2);
  for (;;) {
    std::string text;
    const int key = key_of(rt, &text);
    if (key == keycode::kEsc) return false;
    if (key == keycode::kEnter) {
      // 0 means that no letter has been chosen yet, so ENTER has nothing to keep and the question
      // stays open. ESC leaves *drive as it came in.
      if (*drive == 0) {
        BEEP(rt);
        continue;
      }
      return true;
    }
    const char c = text.size() == 1 ? dos_upper(text[0]) : 0;
    if (c >= 'A' && c <= 'H') {
      *drive = c;
      return true;
    }
    BEEP(rt);
  }
}

bool place_disk_box(Runtime& rt, char drive) {
  const std::string text =
      "Place Disk in Drive " + std::string(1, drive) + " and Press Any Key to Continue or ESC to ABORT";
  // Two columns on each side, the border and a blank, which is why the text starts at left + 2.
  // The box stays on the screen after the key; nothing here puts back what it covered.
  const int width = int(text.size()) + 4;
  const int left = centred_column(width);
  BOXSNGL(rt, 11, left, 13, left + width - 1, colour(rt, Colour::Prompt));
  PRINTAT(rt, 12, left + 2, colour(rt, Colour::Alert), text);
  return key_of(rt) != keycode::kEsc;
}

bool request_disk_box(Runtime& rt, const Request& request, char drive) {
  const std::string title = " " + trim(request.header.first_text) + " RESTORE ";
  // The title is centred over the box's own 40 columns, 21 to 60, not over the screen.
  DRAWBOX(rt, 3, 1, colour(rt, Colour::Menu), 12, 21, 17, 60, 1, centred_column(int(title.size()), 40, 21),
          colour(rt, Colour::Menu), title);
  BOXSNGL(rt, 14, 22, 16, 59, colour(rt, Colour::MenuBar));
  const std::string text = "INSERT A DISK IN DRIVE " + std::string(1, drive);
  PRINTAT(rt, 15, centred_column(int(text.size())), colour(rt, Colour::Prompt), text);
  return key_of(rt) != keycode::kEsc;
}

bool confirm_restore(Runtime& rt, const std::string& question) {
  const uint8_t window = colour(rt, Colour::Window);
  PRINTAT(rt, 25, 1, window, pad_right("", 80));
  // Right-aligned to column 80: a question of 30 characters starts at 81 - 30 = 51. The row is
  // blanked first because the question covers only its own length.
  PRINTAT(rt, 25, 81 - int(question.size()), window, question);
  // On N or ESC the question is left standing on row 25; only Y clears it.
  if (!yes_or_no(rt)) return false;
  // Answered: the restore's own lines follow, not the question.
  PRINTAT(rt, 25, 1, window, pad_right("", 80));
  return true;
}

// --- the selection screen ------------------------------------------------------------------

namespace {

namespace L = directory_layout;

// The names in the order picked and the sum of their sizes. toggle_record changes both together
// with the mark in the list file, so the three stay in step.
struct Selection {
  std::vector<std::string> names;
  int64_t bytes = 0;
};

void draw_target(Runtime& rt, const std::string& data_folder, const std::string& target_folder) {
  // Padding to 20 lets a short text wipe a longer one before it and ends at column 79, short of
  // the box's border at 80. restore_to_text keeps its result within that width.
  PRINTAT(rt, 6, 60, colour(rt, Colour::Bright), pad_right(restore_to_text(target_folder, data_folder), 20));
}

void draw_selection_frame(Runtime& rt, const std::string& drive_string, const std::vector<std::string>& list,
                          const std::string& label) {
  const uint8_t prompt = colour(rt, Colour::Prompt);
  const uint8_t window = colour(rt, Colour::Window);
  BOXSNGL(rt, 5, 1, 23, 45, prompt);
  BOXSNGL(rt, 17, 2, 19, 44, prompt);
  BOXSNGL(rt, 5, 46, 17, 80, prompt);
  PRINTAT(rt, 25, 1, window,
          pad_right(" [F1]-Restore All  [F2]-Begin Restore  [F3]-Change Target Drive/Path  [F10]-exit", 80));
  PRINTAT(rt, 5, 8, prompt, "\xB4 FILES  Available to Restore \xC3");
  PRINTAT(rt, 5, 54, prompt, "\xB4 FILES Selected \xC3");
  PRINTAT(rt, 6, 2, window, "   FILENAME    Created   Size   Bk.up Date ");
  PRINTAT(rt, 18, 2, prompt, "\xC3\xB4 Use \x18 \x19 and [ENTER] to select/de-select \xC3\xB4");
  const uint8_t text = colour(rt, Colour::Text);
  const uint8_t bright = colour(rt, Colour::Bright);
  PRINTAT(rt, 20, 2, text, " Source Path:");
  PRINTAT(rt, 20, 16, bright, drive_string + "\\VVIRN");
  PRINTAT(rt, 21, 2, text, " Disk#:");
  // The disk number is taken from the first record of the list; an empty list leaves the place
  // blank.
  const std::string fn = list.empty() ? std::string() : trim(field_bytes(list.front(), directory_layout::kDisk));
  PRINTAT(rt, 21, 9, bright, fn);
  PRINTAT(rt, 21, 13, text, " Files:");
  PRINTAT(rt, 21, 20, bright, str_int(long(list.size())));
  // Only the label: draw_selected writes the number behind it at column 33 and renews it after
  // each change.
  PRINTAT(rt, 21, 26, text, " Bytes:");
  PRINTAT(rt, 22, 2, text, " Type.:");
  PRINTAT(rt, 22, 10, bright, "- " + label + " -");
  PRINTAT(rt, 6, 48, text, "Restore to:");
}

void draw_selected(Runtime& rt, const Selection& sel) {
  const uint8_t text = colour(rt, Colour::Text);
  const uint8_t bright = colour(rt, Colour::Bright);
  // Sixteen cells in two columns of eight: name 0 stands at row 7, column 48, and name 9 at row 8,
  // column 63. Cells without a name are painted blank, so a name taken back disappears. From the
  // 17th on, names count in the totals but are not shown.
  for (int k = 0; k < 16; ++k) {
    const std::string name = std::size_t(k) < sel.names.size() ? sel.names[std::size_t(k)] : std::string();
    PRINTAT(rt, 7 + k % 8, k < 8 ? 48 : 63, bright, pad_right(name, 12));
  }
  PRINTAT(rt, 15, 48, text, "Total Files:");
  PRINTAT(rt, 15, 61, bright, pad_right(str_int(long(sel.names.size())), 10));
  PRINTAT(rt, 16, 48, text, "Total Bytes:");
  PRINTAT(rt, 16, 61, bright, pad_right(str_int(long(sel.bytes)), 12));
  PRINTAT(rt, 21, 33, bright, pad_right(str_int(long(sel.bytes)), 11));
}

// The list window's fields: Name, Created, Size, Bk.up Date and the mark,
// then the start of the record.
constexpr Field kListFields[] = {L::kFileName, L::kSourceDate, L::kSize, L::kBackupDate, L::kMark, Field{1, 43}};

// Fills the table slot that WINDOW works from and opens the list file under it. The slot is reset
// first so that nothing of an earlier table remains, and the file must be open before its fields
// can be bound. close_list_window undoes both.
void open_list_window(Runtime& rt, const std::string& list_name) {
  TableSlot& slot = rt.tables.slots[kListSlot];
  slot = TableSlot{};
  slot.open = true;
  slot.file_number = kListFile;
  slot.data_name = std::string(kRestoreListName);
  slot.record_length = int(kRecordLength);
  slot.field_count = int(std::size(kListFields));
  for (const Field& f : kListFields) slot.field_widths.push_back(f.width);
  slot.list_row = 8;
  slot.list_column = 3;
  slot.list_rows = 9;
  slot.list_fields = 5;
  slot.edit_field_count = 6;
  slot.key_field = 1;
  slot.sort_field = 1;
  slot.key_caption = "FILE NAME";
  rt.files->open_record(kListFile, list_name, int(kRecordLength), false);
  // Layout columns count from 1 and the file's fields from 0, hence the - 1. Widths and fields are
  // both taken from kListFields in the same order, so entry k of one belongs to entry k of the
  // other.
  for (const Field& f : kListFields) slot.fields.push_back(rt.files->field(kListFile, f.column - 1, f.width));
  // One more field after the six of the table, the first byte of the record; field_count and
  // field_widths do not include it.
  slot.fields.push_back(rt.files->field(kListFile, 0, 1));
}

void close_list_window(Runtime& rt) {
  rt.files->close(kListFile);
  rt.tables.slots[kListSlot] = TableSlot{};
}

// ENTER on a record: its mark turned over, the selection following it.
void toggle_record(Runtime& rt, long record, Selection& sel) {
  rt.files->get(kListFile, record);
  std::string& buf = rt.files->buffer(kListFile);
  const std::string name = field_trimmed(buf, L::kFileName);
  // A size that cannot be read counts as 0, both when the file is picked and when it is taken
  // back, so the total still balances.
  const int64_t size = read_count(field_bytes(buf, L::kSize)).value_or(0);
  // Read before the mark is turned, since the branch below needs the old state. A \">\" in the
  // record means that its name is in sel.names, and the erase relies on that: marks and selection
  // must not be changed apart while the screen is in use.
  const bool selected = field_bytes(buf, L::kMark) == ">";
  set_selection_mark(buf, !selected);
  if (selected) {
    sel.bytes -= size;
    sel.names.erase(std::find(sel.names.begin(), sel.names.end(), name));
  } else {
    sel.bytes += size;
    sel.names.push_back(name);
  }
  rt.files->put(kListFile, record);
}

// Marks the records in the file only and leaves the selection alone, which is enough for a restore
// of all because that goes by no names.
void mark_every_record(Runtime& rt, long records) {
  for (long r = 1; r <= records; ++r) {
    rt.files->get(kListFile, r);
    set_selection_mark(rt.files->buffer(kListFile), true);
    rt.files->put(kListFile, r);
  }
}

void nothing_selected_window(Runtime& rt) {
  BEEP(rt);
  const uint8_t attr = colour(rt, Colour::Message);
  DRAWBOX(rt, 4, 1, attr, 16, 10, 18, 70, 1, 0, 0, "");
  PRINTAT(rt, 17, 11, attr, " No items have been Selected...Press any Key...");
  key_of(rt);
  WINREST(rt);
}

// The field between its brackets in columns 24 and 80.
constexpr std::string_view kTargetPrompt = " Restore to Drive/Path:";
// The prompt has 23 characters, so the field starts at column 25, and 80 - 25 = 55 columns take it
// to 79, between the brackets.
constexpr int kTargetColumn = int(kTargetPrompt.size()) + 2;
constexpr int kTargetWidth = 80 - kTargetColumn;

// A row-24 line and its key wait.
void row24_line(Runtime& rt, Colour role, const std::string& text) {
  PRINTAT(rt, 24, 1, colour(rt, role), pad_right(text, 80).substr(0, 80));
  key_of(rt);
}

// "... does not exist...Create it? (Y/N)" on row 24: true for Y.
bool create_question(Runtime& rt, const std::string& level) {
  BEEP(rt);
  PRINTAT(rt, 24, 1, colour(rt, Colour::Prompt), pad_right(" " + level + " does not exist...Create it? (Y/N)", 80));
  return yes_or_no(rt);
}

// Drops the closing backslash, \"C:\\DATA\\\" to \"C:\\DATA\", but keeps the one of a root:
// \"C:\\\" is just 3 characters long.
std::string folder_shown(const std::string& folder) {
  return folder.size() > 3 ? folder.substr(0, folder.size() - 1) : folder;
}

}  // namespace

void change_target(Runtime& rt, const std::string& data_folder, std::string* target_folder) {
  // Saved once before the loop, since the prompt, the create question and the refusals all write
  // over row 24; both ways out of the loop lead to LINEREST.
  LINESAVE(rt, 24);
  std::string text = folder_shown(target_folder->empty() ? data_folder : *target_folder);
  for (;;) {
    PRINTAT(rt, 24, 1, colour(rt, Colour::Prompt), pad_right(kTargetPrompt, 80));
    int code = 0;
    // The text outlives each round, so a refused path comes back for correction instead of being
    // typed anew. The padding does no harm: check_restore_target trims it.
    text = pad_right(text, std::size_t(kTargetWidth));
    FLDEDIT(rt, 24, kTargetColumn, kTargetWidth, 2.1f, text, code);
    if (code != 1) break;  // ESC (or any key that leaves the field) keeps the target
    if (take_target(rt, text, data_folder, target_folder)) break;
  }
  LINEREST(rt);
  draw_target(rt, data_folder, *target_folder);
}

bool take_target(Runtime& rt, std::string_view text, const std::string& data_folder, std::string* target_folder) {
  // The check itself creates nothing. *target_folder is written only after the folder is known to
  // exist or has been made, so each return of false leaves the old target in force.
  const RestoreTarget t = check_restore_target(rt, text);
  if (t.verdict == TargetVerdict::kMissing) {
    // The question names the first missing level, yet Y makes all of them: for D:\NEW\LOGS with no
    // D:\NEW it asks about D:\NEW and then makes both. N returns without a further line or key
    // wait.
    if (!create_question(rt, t.blocker)) return false;
    if (make_target_folder(*rt.dos, t.folder) != 0) {
      BEEP(rt);
      row24_line(rt, Colour::Message, " Cannot create " + t.blocker + "...Press any key...");
      return false;
    }
  } else if (t.verdict != TargetVerdict::kReady) {
    BEEP(rt);
    row24_line(rt, Colour::Message, " " + target_refusal_text(t) + "...Press any key...");
    return false;
  }
  *target_folder = t.folder == data_folder ? std::string() : t.folder;
  // Work files a killed restore left there go, as the data folder's do at start.
  rt.dos->remove_stale_work_files(t.folder);
  return true;
}


// Draws the frame, the target and the empty totals, then lets WINDOW run the list until a key
// decides. Each way out of the loop passes close_list_window, so the list file is not left open.
RestoreChoice select_files(Runtime& rt, const std::string& drive_string, const FirstDiskette& first,
                           const std::string& label, const std::string& list_name,
                           const std::string& data_folder, std::string* target_folder) {
  draw_selection_frame(rt, drive_string, first.list, label);
  draw_target(rt, data_folder, *target_folder);
  Selection sel;
  draw_selected(rt, sel);
  open_list_window(rt, list_name);
  const long n = long(first.list.size());
  RestoreChoice choice;
  int record = 1;
  for (;;) {
    int action = 0;
    std::string result;
    WINDOW(rt, kListSlot, action, result, record);
    if (action == 0) {
      // ENTER with no record under it, as in an empty list, is ignored; this also keeps the % n
      // below from dividing by zero.
      if (record < 1 || record > n) continue;
      toggle_record(rt, record, sel);
      draw_selected(rt, sel);
      // Steps to the next record and wraps at the end: of 12 records, 3 leads to 4 and 12 back to
      // 1.
      record = int(record % n + 1);
    } else if (action == 1) {
      mark_every_record(rt, n);
      // choice.names then holds just what was picked by hand before F1, so a caller must go by
      // kind and not by the names.
      choice.kind = RestoreChoice::Kind::kAll;
      break;
    } else if (action == 2) {
      if (sel.names.empty()) {
        nothing_selected_window(rt);
        continue;
      }
      choice.kind = RestoreChoice::Kind::kSelected;
      break;
    } else if (action == 3) {
      change_target(rt, data_folder, target_folder);
    } else if (action == 10) {
      // F10 leaves kind at its initial kLeave. A target already changed with F3 stays changed.
      break;
    }
  }
  close_list_window(rt);
  choice.names = std::move(sel.names);
  return choice;
}

}  // namespace virn::saverest
