// The field input editor (VIRNINP): one fixed-width field (FLDEDIT), a whole
// form of fields (FORMEDIT) with its checks and conversions (FLDCHECK) and
// its redraw (FLDSHOW).
//
// The editor's run-long state (preset and last cursor position, Tab mark,
// keep-tail flag, bracket flags) is Runtime::field_editor; the services it
// takes from the layers above (dates, times, money, code tables, calendar,
// help screens) are Runtime::field_services (field_services.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"

namespace virn {

// A field type is a single real: its integer part selects the kind of value,
// its first and second decimal digits refine it (a code field's table slot
// and lookup mode, a number field's refused characters, a date field's
// starting cursor position).
struct FieldKind {
  int kind = 2;  // T
  int d1 = 0;
  int d2 = 0;
};
FieldKind field_kind(float type);

// The character a key gives in a field of the type, after the case rule
// (a-z and the four accented lower-case letters become capitals, except in
// types 1.1 and 2.1), or -1 when the type refuses it. decimal_point is the
// installation's DecimalPoint (money fields).
int field_character(float type, int ch, std::string_view decimal_point);

// Edits text (made exactly width characters) at (row, col) with the type's
// character filter; returns the exit code and stores it in exit_code:
//   1 Enter or Tab, 0 F10, -1 Shift-Tab, otherwise minus the code of the key
//   that ended the edit (Up 72, Down 80, PgUp 73, PgDn 81, Home 71, End 79,
//   F1..F9 59..67, Left at the first position 75, Right at the last 77, Del
//   past the end 83, Backspace at the first position -8, control character c
//   -c).
// A width of 0 or less returns at once with exit_code unchanged; type 16
// returns 1 at once. The key code 0 (the Alt-S DOS command window has just
// closed) only redraws the field.
int FLDEDIT(Runtime& rt, int row, int col, int width, float type, std::string& text,
            int& exit_code);

// One field of a form.
struct FormField {
  std::string text;  // the value as text, width characters
  // The numeric value. The system keeps it as a single real; it is held
  // here as a double because a long date value (YYYYMMDD) does not fit a
  // single's 24-bit mantissa (19901231 would read back as 19901232). Long
  // durations keep the double their conversion gives; every other
  // conversion rounds it to single precision as the system does.
  double value = 0;
  int row = 0;
  int col = 0;
  int width = 0;
  float type = 2;
  std::string prompt;  // row-24 prompt, or "&" + the name of a help screen
};

// A form: up to kMaxFields fields numbered from 1, a status line for row 25
// and the options text.
class Form {
 public:
  static constexpr int kMaxFields = 50;

  // Appends a field; false (and nothing changes) when the form is full.
  bool add(FormField field);
  void clear() { fields_.clear(); }
  int count() const { return static_cast<int>(fields_.size()); }
  // Field n, 1 <= n <= count().
  FormField& field(int n) { return fields_.at(static_cast<size_t>(n - 1)); }
  const FormField& field(int n) const { return fields_.at(static_cast<size_t>(n - 1)); }

  std::string status_line;  // written padded to 80 on row 25 when a field is entered
  // Characters 1-10: F1..F10 ("0" check, leave hook and return; "1" check and
  // return; "2" return unchecked; "X" refused). 11: Enter on the last field
  // ("1" finish, "0" bell and hint, other bell). 12-15: "2" lets Up, Down,
  // Left at the start and Right at the end return -72/-80/-75/-77.
  std::string options;

 private:
  std::vector<FormField> fields_;
};

// The options text as FORMEDIT reads it: completed to ten characters with
// the tail of "0000000002", and to eleven with "0".
std::string complete_options(std::string_view options);

// Runs the form from field `current` until a function key, Enter on the last
// field (option 11 "1"), the end of a one-field form or an arrow key allowed
// by the options ends it. result: 1-10 the function key, 0 finished, or
// -72/-80/-75/-77. current is left at the field the form ended on. mode goes
// to FLDCHECK.
void FORMEDIT(Runtime& rt, Form& form, int& result, int mode, int& current);

// Redraws every field that has a text: in its brackets in InputColour, or
// between blanks in the bright colour while the brackets are hidden.
void FLDSHOW(Runtime& rt, const Form& form);

// Checks and converts field n after an edit; previous text and value are what
// the field held before it was edited. mode 0 shows messages and writes the
// converted text back into the field; mode -1 suppresses the "not found"
// message of code fields. Returns 0 (good) or -1 (rejected, the message is
// on row 25).
int FLDCHECK(Runtime& rt, Form& form, int n, const std::string& previous_text,
             double previous_value, int mode);

}  // namespace virn
