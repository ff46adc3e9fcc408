// The code table editor: add, delete and revise through a question-by-question
// entry form on rows 24 and 25, keeping the data file in sort-field order.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/numtext.h"
#include "dates/date_forms.h"
#include "input/field_editor.h"
#include "input/keys.h"
#include "screen/screen.h"
#include "tables/code_tables.h"
#include "tables/coords.h"
#include "tables/table_change.h"
#include "tables/table_hooks.h"
#include "tables/table_window.h"

namespace virn {

namespace {

constexpr std::string_view kFormHelp =
    " Type Entry and Press ENTER.   Use shift/TAB for prev entry.  Press F10 to QUIT ";

int data_file(const TableSlot& s) { return s.file_number < 1 ? 1 : s.file_number; }

int width_of(const TableSlot& s, int k) {
  if (k < 1 || k > static_cast<int>(s.field_widths.size())) return 0;
  return s.field_widths[static_cast<size_t>(k - 1)];
}

std::string field_of(const TableSlot& s, int k) {
  if (k < 1 || k > static_cast<int>(s.fields.size())) return {};
  return s.fields[static_cast<size_t>(k - 1)].get();
}

std::string type_code_of(const TableSlot& s, int k) {
  if (k < 1 || k > static_cast<int>(s.type_codes.size())) return {};
  return s.type_codes[static_cast<size_t>(k - 1)];
}

std::string& form_value(Runtime& rt, int k) {
  auto& form = rt.tables.form;
  if (static_cast<int>(form.size()) < k) form.resize(static_cast<size_t>(k));
  return form[static_cast<size_t>(k - 1)];
}

void wait_key(Runtime& rt) {
  std::string text;
  GETKEY(rt, text);
}

// Row 24 as it was before the editor wrote on it. The saved row is one
// buffer, and a hook that rebuilds an index saves row 25 in it meanwhile, so
// the editor keeps its own copy and gives it back through the saved row.
class SavedRow24 {
 public:
  explicit SavedRow24(Runtime& rt) : rt_(rt) {
    LINESAVE(rt_, 24);
    cells_ = rt_.screen.saved_row;
  }
  void restore() {
    rt_.screen.saved_row = cells_;
    rt_.screen.saved_row_number = 24;
    LINEREST(rt_);
  }

 private:
  Runtime& rt_;
  std::array<uint8_t, 160> cells_{};
};

class TableEditor {
 public:
  TableEditor(Runtime& rt, int& action, int& record, std::string& caller)
      : rt_(rt),
        s_(table_slot(rt, rt.tables.current_slot)),
        action_(action),
        record_(record),
        caller_(caller),
        f_(data_file(s_)) {}

  void run();

 private:
  // The record the user highlighted, as the list showed it.
  std::string seen_record();
  void remove();
  // The form, then the change; once more after a code that another station
  // stored meanwhile.
  void add_or_revise();
  // The questions; false when the form was quit.
  bool ask();
  // Converts a date or coordinate answer; false when it is invalid (the
  // message is shown and a key has been read).
  bool convert(int field, std::string& answer);
  // Scans the data file for a record whose field equals the answer.
  bool exists(int field, const std::string& answer);
  void say_duplicate();
  // Changes the table in one step; the outcome says whether it was made.
  ChangeOutcome store();
  // Row 25 says why nothing was changed; the list shown next keeps it.
  void say_unchanged(ChangeOutcome outcome);
  void show_row(int row, Colour role, std::string_view text) {
    PRINTAT(rt_, row, 1, rt_.settings.colour(role), pad_right(text, 80));
  }

  Runtime& rt_;
  TableSlot& s_;
  int& action_;
  int& record_;
  std::string& caller_;
  int f_;
  bool revise_ = false;
  bool sort_read_only_ = false;
  // The key's duplicate check is made (a TBLSEARCH result below 0 skips it).
  bool check_key_ = true;
  std::string seen_;
};

void TableEditor::run() {
  if (record_ < 1) record_ = 1;
  // A line with no record behind it (an empty table) has nothing to remove
  // or revise: a delete there only beeps, and a revise enters a new record,
  // so that no bytes past the data are written back as the record.
  if ((action_ == table_action::kDelete || action_ == table_action::kRevise) &&
      record_ > LASTREC(rt_, s_.record_length, f_)) {
    if (action_ == table_action::kDelete) {
      rt_.tables.last_action = action_;
      BEEP(rt_);
      return;
    }
    action_ = table_action::kAdd;
  }
  rt_.tables.last_action = action_;
  SavedRow24 row24(rt_);
  if (action_ == table_action::kDelete) {
    seen_ = seen_record();
    remove();
  } else if (action_ == table_action::kAdd || action_ == table_action::kRevise) {
    revise_ = action_ == table_action::kRevise;
    sort_read_only_ = s_.disabled_keys.find('S') != std::string::npos;
    if (revise_) seen_ = seen_record();
    add_or_revise();
  }
  row24.restore();
}

std::string TableEditor::seen_record() {
  const TableState& ts = rt_.tables;
  if (ts.shown_slot == ts.current_slot && ts.shown_record == record_ &&
      static_cast<int>(ts.shown_bytes.size()) == rt_.files->record_length(f_)) {
    return ts.shown_bytes;
  }
  rt_.files->get(f_, record_);
  return rt_.files->buffer(f_);
}

void TableEditor::add_or_revise() {
  for (;;) {
    if (s_.prompt_count_used >= 1 && !ask()) {
      rt_.tables.last_action = table_action::kQuit;
      return;
    }
    show_row(24, Colour::Prompt, "Inserting New Data.");
    PLSWAIT(rt_);
    const ChangeOutcome outcome = store();
    if (outcome == ChangeOutcome::kKeyExists && s_.prompt_count_used >= 1) {
      // Another station stored the code while the form was filled in: as
      // for a code found at its question, the form starts again.
      say_duplicate();
      continue;
    }
    if (outcome != ChangeOutcome::kDone) say_unchanged(outcome);
    return;
  }
}

void TableEditor::say_unchanged(ChangeOutcome outcome) {
  std::string text;
  if (outcome == ChangeOutcome::kRecordChanged) {
    text = "RECORD CHANGED AT ANOTHER STATION - NOTHING CHANGED";
  } else if (outcome == ChangeOutcome::kKeyExists) {
    const std::string caption = s_.key_caption.empty() ? "CODE" : s_.key_caption;
    text = caption + " " + trim(form_value(rt_, s_.key_field)) + " IS IN THE TABLE ALREADY - NOTHING CHANGED";
  } else {
    text = "DISK FULL - NOTHING CHANGED";
  }
  BEEP(rt_);
  show_row(25, Colour::Message, text);
  rt_.tables.row25_kept = true;
}

void TableEditor::remove() {
  rt_.files->buffer(f_) = seen_;
  const std::string name = field_of(s_, s_.sort_field);
  show_row(24, Colour::Prompt, "");
  PRINTAT(rt_, 24, 1, rt_.settings.colour(Colour::Prompt), "Delete " + name + " from Table (Y/N)?");
  if (INCHAR(rt_, 24, width_of(s_, s_.sort_field) + 27, "YN") != "Y") return;
  PRINTAT(rt_, 24, 1, rt_.settings.colour(Colour::Prompt),
          "Deleting " + name + " from file.          ");
  PLSWAIT(rt_);
  const int kept = record_;
  table_hooks(rt_).TBLBEFDEL(rt_, caller_, record_);
  if (record_ == 0) {
    record_ = kept;
    return;
  }
  TableChange change;
  change.action = table_action::kDelete;
  change.seen = seen_;
  change.seen_at = record_;
  const ChangeResult done = change_table(rt_, rt_.tables.current_slot, change);
  if (done.outcome != ChangeOutcome::kDone) {
    say_unchanged(done.outcome);
    return;
  }
  record_ = static_cast<int>(done.removed);
  table_hooks(rt_).TBLDELETED(rt_, caller_, record_);
}

bool TableEditor::convert(int field, std::string& answer) {
  const double type = parse_entry_type(type_code_of(s_, field)).field_type;
  const int kind = static_cast<int>(type + 0.0001);
  if (kind == 4 && !trim(answer).empty()) {
    float value = 0;
    std::string shown;
    int16_t status = 0;
    DATESTR(rt_, answer, value, shown, status);
    if (status < 0) {
      wait_key(rt_);
      return false;
    }
    answer = shown;
  } else if ((kind == 14 || kind == 15) && answer.size() == 8) {
    std::string fixed;
    int error = 0;
    if (kind == 14) {
      LATFIX(answer, fixed, error);
    } else {
      LONFIX(answer, fixed, error);
    }
    if (error != 0) {
      BEEP(rt_);
      constexpr std::string_view kInvalid = "Invalid Coordinate Entry";
      PRINTAT(rt_, 24, 80 - static_cast<int>(kInvalid.size()) + 1,
              rt_.settings.colour(Colour::Message), kInvalid);
      wait_key(rt_);
      return false;
    }
    answer = fixed;
  }
  return true;
}

bool TableEditor::exists(int field, const std::string& answer) {
  const long count = LASTREC(rt_, s_.record_length, f_);
  for (long n = 1; n <= count; ++n) {
    rt_.files->get(f_, n);
    const std::string v = field_of(s_, field);
    if (v.empty() || v[0] == '\0' || v[0] == '\x1A') return false;
    if (v == answer) return true;
  }
  return false;
}

bool TableEditor::ask() {
  const int fields = s_.edit_field_count;
  const int questions = s_.prompt_count_used;
  for (;;) {  // once more from the first question after a duplicate code
    check_key_ = true;
    if (revise_) {
      rt_.files->buffer(f_) = seen_;
      for (int k = 1; k <= fields; ++k) form_value(rt_, k) = field_of(s_, k);
    } else {
      for (int k = 1; k <= fields; ++k) form_value(rt_, k) = spaces(width_of(s_, k));
    }
    bool duplicate = false;
    int exit_code = 1;
    // A read-only sort field that its own checks refuse is asked after all,
    // so that the user can put it right.
    bool ask_sort_field = false;
    int i = 1;
    while (i <= questions) {
      PRINTAT(rt_, 25, 1, rt_.settings.colour(Colour::Heading), kFormHelp);
      const bool skip = revise_ && sort_read_only_ && i == s_.sort_field && !ask_sort_field;
      std::string answer = form_value(rt_, i);
      if (!skip) {
        const std::string question = question_text(s_, i, rt_.tables.form);
        show_row(24, Colour::Heading, question);
        const int width = width_of(s_, i);
        if (answer.empty()) answer = spaces(width);
        const float type = static_cast<float>(parse_entry_type(type_code_of(s_, i)).field_type);
        FLDEDIT(rt_, 24, static_cast<int>(question.size()) + 1, width, type, answer, exit_code);
        if (exit_code == 0) return false;
        if (exit_code == -1 || exit_code == 75) {
          --i;
          if (revise_ && sort_read_only_ && i == s_.sort_field) --i;
          if (i < 1) {
            i = 1;
            BEEP(rt_);
            // A field of width 0 reads no key and keeps the last exit code:
            // question 1 of that kind must not step back again and again.
            exit_code = 1;
          }
          continue;
        }
      }
      if (!convert(i, answer)) {
        if (skip) ask_sort_field = true;
        continue;
      }
      FITFIELD(rt_, i, answer);
      int n = i;
      table_hooks(rt_).TBLFIELD(rt_, caller_, n, answer, action_);
      if (n < 0) {
        BEEP(rt_);
        if (skip) ask_sort_field = true;
        i = std::clamp(-n, 1, questions);
        continue;
      }
      if (answer == "QUIT") return false;
      if (!(revise_ && answer == form_value(rt_, i))) {
        form_value(rt_, i) = answer;
        if (i == s_.key_field) {
          show_row(25, Colour::Window, "");
          PRINTAT(rt_, 25, 1, rt_.settings.colour(Colour::Window),
                  "Searching for " + s_.key_caption);
          PLSWAIT(rt_);
          int found = 0;
          table_hooks(rt_).TBLSEARCH(rt_, caller_, answer, found);
          check_key_ = found >= 0;
          if (found == 0 && exists(i, answer)) found = 1;
          if (found > 0) {
            say_duplicate();
            duplicate = true;
            break;
          }
        }
      }
      ++i;
    }
    if (!duplicate) return true;
  }
}

void TableEditor::say_duplicate() {
  BEEP(rt_);
  show_row(25, Colour::Message, "This " + s_.key_caption + " Already Exists. Hit a key and enter Another.");
  wait_key(rt_);
}

ChangeOutcome TableEditor::store() {
  const int fields = s_.edit_field_count;
  // The record is built on the revised record as the user saw it, or on
  // blanks for a new one, so that bytes the form does not carry are kept
  // (revise) or blank (add), never taken over from another record.
  std::string& buffer = rt_.files->buffer(f_);
  buffer = revise_ ? seen_ : std::string(static_cast<size_t>(rt_.files->record_length(f_)), ' ');
  for (int k = 1; k <= fields && k <= static_cast<int>(s_.fields.size()); ++k) {
    s_.fields[static_cast<size_t>(k - 1)].lset(form_value(rt_, k));
  }
  TableChange change;
  change.action = action_;
  change.seen = seen_;
  change.seen_at = record_;
  change.record = buffer;
  change.sort_text = form_value(rt_, s_.sort_field);
  change.check_key = check_key_;
  change.keep_place = revise_ && sort_read_only_;
  const ChangeResult done = change_table(rt_, rt_.tables.current_slot, change);
  if (done.outcome != ChangeOutcome::kDone) return done.outcome;
  if (done.removed != 0) {
    // A revise that moved the record took it out and went on as an add.
    int removed = static_cast<int>(done.removed);
    table_hooks(rt_).TBLDELETED(rt_, caller_, removed);
    action_ = table_action::kAdd;
  }
  record_ = static_cast<int>(done.stored);
  table_hooks(rt_).TBLSTORED(rt_, caller_, record_, action_);
  return ChangeOutcome::kDone;
}

}  // namespace

void TABLEDIT(Runtime& rt, int& action, std::string& /*scratch*/, int& record,
              std::string& caller) {
  TableEditor(rt, action, record, caller).run();
}

void FITFIELD(Runtime& rt, int field, std::string& value) {
  const TableSlot& s = table_slot(rt, rt.tables.current_slot);
  const std::string code = type_code_of(s, field);
  const int w = width_of(s, field);
  if (code.size() >= 2) {
    value = trim(value);
    if (code[1] != '1' && !value.empty()) std::erase(value, ' ');
  }
  value = !code.empty() && code[0] == 'R' ? pad_left(value, w) : pad_right(value, w);
}

}  // namespace virn
