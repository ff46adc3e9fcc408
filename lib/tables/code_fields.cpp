// The code tables' side of the field editor's code fields.
#include "tables/code_fields.h"

#include "core/numtext.h"
#include "tables/code_tables.h"
#include "virn/platform/numbered_files.h"

namespace virn {

namespace {

// Serves the field editor with a slot's caption and echo widths, and finds the record a typed code
// names. A lookup either reads the data file in order or asks the table's key index; the echo is
// then taken through the slot's field views, which read the file's record buffer. The search must
// therefore leave the found record in that buffer, and nothing may read another record before the
// echo is copied.
bool end_marker(char c) {
  const auto u = static_cast<uint8_t>(c);
  return u == 0 || u == 26;
}

// The data file read from record 1 until a record's key field equals the code.
bool read_until_found(Runtime& rt, const TableSlot& slot, const std::string& code) {
  if (slot.key_field < 1 || slot.key_field > static_cast<int>(slot.fields.size())) return false;
  const FieldView& key = slot.fields[slot.key_field - 1];
  const std::string wanted = rtrim(code);
  // Trailing blanks are already gone, so only real characters count: at key width 4, "ABC  " is
  // compared as "ABC ", while "ABCDE" is refused before a record is read.
  if (static_cast<int>(wanted.size()) > key.width()) return false;
  const std::string padded = pad_right(wanted, key.width());
  for (long record = 1;; ++record) {
    rt.files->get(slot.file_number, record);
    const std::string& data = rt.files->buffer(slot.file_number);
    const std::string value = key.get();
    // This is the loop's only stop besides a match, so it has to come first. A key starting with
    // NUL or 26 ends the search too, even when the record's first byte is ordinary.
    if (data.empty() || end_marker(data[0]) || value.empty() || end_marker(value[0])) return false;
    if (value == padded) return true;
  }
}

// The table's own lookup through its key index.
bool find_in_index(Runtime& rt, const TableSlot& slot, const std::string& code) {
  // The lookups take the key by reference and may rewrite it, so they get a copy.
  std::string key = rtrim(code);
  int result = 0;
  switch (slot.table) {
    case code_table::kAirports: FINDAPT(rt, slot.file_number, key, result); break;
    case code_table::kPassengers: FINDPAX(rt, slot.file_number, key, result); break;
    case code_table::kCrew: FINDCREW(rt, 0, slot.file_number, key, result); break;
    case code_table::kClients: FINDCLI(rt, slot.file_number, key, result); break;
    case code_table::kAircraftTypes: FINDTYPE(rt, slot.file_number, key, result); break;
    default: return read_until_found(rt, slot, code);
  }
  return result > 0;
}

}  // namespace

bool code_slot_info(Runtime& rt, int slot_number, FieldServices::CodeSlot& info) {
  if (slot_number < 0 || slot_number >= TableState::kSlots) return false;
  const TableSlot& slot = rt.tables.slots[slot_number];
  if (!slot.open || rt.files == nullptr || !rt.files->is_open(slot.file_number)) return false;
  info.key_caption = slot.key_caption;
  info.echo_widths.clear();
  // Field k is element k - 1, and field 1 is skipped.
  for (int k = 2; k <= slot.echo_fields && k <= slot.field_count; ++k) {
    info.echo_widths.push_back(slot.field_widths[k - 1]);
  }
  return true;
}

bool code_field_lookup(Runtime& rt, int slot_number, int mode, const std::string& code,
                       std::vector<std::string>& echo) {
  echo.clear();
  if (slot_number < 0 || slot_number >= TableState::kSlots) return false;
  const TableSlot& slot = rt.tables.slots[slot_number];
  if (!slot.open || rt.files == nullptr || !rt.files->is_open(slot.file_number)) return false;
  if (trim(code).empty()) return false;
  const bool found = (mode == 0 || !slot.has_index) ? read_until_found(rt, slot, code)
                                                    : find_in_index(rt, slot, code);
  if (!found) return false;
  for (int k = 2; k <= slot.echo_fields && k <= slot.field_count; ++k) {
    echo.push_back(slot.fields[k - 1].get());
  }
  return true;
}

}  // namespace virn
