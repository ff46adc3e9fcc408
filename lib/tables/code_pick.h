// The F2 pick list of a code field: the code table's list window and editor
// (TABLE) for the field's slot, from which the user picks a code.
#pragma once

#include <string>

#include "core/runtime.h"

namespace virn {

// Runs TABLE on the slot, starting at the record that holds code (the first
// record when code is blank or not in the table). True when a record was
// selected: code then holds its key field as stored. False, with code
// unchanged, when the slot holds no open table, the list was left without
// selecting, or the selected line holds no record. The current slot is the
// same afterwards as before.
bool code_field_pick(Runtime& rt, int slot, std::string& code);

}  // namespace virn
