// State of the field input editor that lives for the whole run and that
// callers read or set around FLDEDIT and FORMEDIT.
#pragma once

namespace virn {

struct FieldEditorState {
  // Where the next edit puts the cursor, when above 0 (the caller sets it
  // back to 0; a position past the field is taken as just after its end).
  int preset_position = 0;
  // The cursor position of the last key read by FLDEDIT.
  int last_position = 0;
  // Tab (not Enter) ended the last edit; cleared when an edit starts.
  bool tab_mark = false;
  // Enter and Tab keep the text behind the cursor even when the text changed.
  bool keep_tail = false;
  // The form's fields are shown without brackets (Alt-B); survives between
  // forms.
  bool brackets_hidden = false;
  // Alt-B may toggle the brackets: only while FORMEDIT runs.
  bool bracket_toggle_allowed = false;
  // The Alt-S DOS command window is open (its own field must not open
  // another one).
  bool dos_window_open = false;
};

}  // namespace virn
