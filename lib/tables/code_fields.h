// The code tables' side of the field editor's code fields (field type 7):
// what the editor shows about a slot's table, and the lookup of a typed code.
#pragma once

#include <string>
#include <vector>

#include "core/runtime.h"
#include "input/field_services.h"

namespace virn {

// The key caption and the echo widths (fields 2..echo_fields) of the table
// open in the slot. False when no table is open there.
bool code_slot_info(Runtime& rt, int slot, FieldServices::CodeSlot& info);

// Looks the code up in the slot's table. mode 0: the data file is read from
// record 1 until a record's key field equals the code (at the key's width)
// or the data ends; any other mode: the table's key index lookup. True when
// found; echo then holds fields 2..echo_fields of the record as stored.
bool code_field_lookup(Runtime& rt, int slot, int mode, const std::string& code,
                       std::vector<std::string>& echo);

}  // namespace virn
