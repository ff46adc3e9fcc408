// The code table list window (WINDOW), the list-and-edit loop around it
// (TABLE) and the add, delete and revise editor (TABLEDIT), with the value
// normalisation of the entry form (FITFIELD).
//
// Everything comes from the open table slot (rt.tables, code_tables.h); the
// program takes part through its table hooks (table_hooks.h). The data file
// is kept in ascending order of the sort field: an added or revised record
// is put in its place by shifting the records after it.
//
// Action codes passed between the list window, the loop, the hooks and the
// editor: 0 no action yet (from WINDOW: Enter), 1 F1 leave, 2 F2 select,
// 3 F3 add, 4 F4 delete, 5 F5 revise, 6-9 F6-F9 for the program's action
// hook, 10 F10 leave (also the last-action value when an entry form is quit).
#pragma once

#include <string>

#include "core/runtime.h"

namespace virn {

namespace table_action {
constexpr int kNone = 0;  // from WINDOW: the Enter key
constexpr int kLeave = 1;
constexpr int kSelect = 2;
constexpr int kAdd = 3;
constexpr int kDelete = 4;
constexpr int kRevise = 5;
constexpr int kQuit = 10;
}  // namespace table_action

// The framed list of the slot's records, from record `record` (1 when below
// 2), moved by the cursor keys and by typing the start of a sort value.
// Returns when a function key or Enter is pressed: action is the function
// key's number (Enter 0), result the key field of the highlighted record
// (blanks for a line past the data), record its number. Makes the slot the
// current one.
void WINDOW(Runtime& rt, int slot, int& action, std::string& result, int& record);
void WINDOW0(Runtime& rt, int& action, std::string& result, int& record);

// The list-and-edit loop: the help line on row 25, the list window, the
// refused keys, the program's action hook and the editor, until an action
// ends the list. result: the code of the selected record when the list was
// left with F2 (or Enter), otherwise empty; record: the last highlighted or
// written record. The screen is given back as it was. caller is handed to
// every hook unchanged.
void TABLE(Runtime& rt, int slot, std::string& result, int& record, std::string& caller);
void TABLE0(Runtime& rt, std::string& result, int& record, std::string& caller);

// Add (3), delete (4) or revise (5) on the current slot's table, at record
// `record` for delete and revise; record is left at the record written. The
// last-action value is set to the action, or to 10 when the form is quit.
// scratch is not used by the editor itself.
void TABLEDIT(Runtime& rt, int& action, std::string& scratch, int& record, std::string& caller);

// A typed value normalised to field `field` of the current slot by its entry
// type code: trimmed (and inner blanks removed unless the code's second
// character is "1") when the code has two characters or more, then
// right-justified ("R") or left-justified in the field's width.
void FITFIELD(Runtime& rt, int field, std::string& value);

}  // namespace virn
