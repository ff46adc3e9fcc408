// The F2 pick list of a code field.
#include "tables/code_pick.h"

#include "core/numtext.h"
#include "tables/code_tables.h"
#include "tables/table_window.h"

namespace virn {

namespace {

// The record whose key field holds the code, or 1.
int record_of(Runtime& rt, TableSlot& s, const std::string& code) {
  const int f = s.file_number < 1 ? 1 : s.file_number;
  if (s.key_field < 1 || s.key_field > static_cast<int>(s.fields.size())) return 1;
  FieldView& key = s.fields[static_cast<size_t>(s.key_field - 1)];
  const std::string wanted = pad_right(code, key.width());
  if (trim(wanted).empty()) return 1;
  // The count stops the search at the data's end; a leftover record after the end marker could
  // still hold the same key and would start the list outside the data.
  const long count = LASTREC(rt, s.record_length, f);
  for (long n = 1; n <= count; ++n) {
    rt.files->get(f, n);
    if (key.get() == wanted) return static_cast<int>(n);
  }
  return 1;
}

}  // namespace

bool code_field_pick(Runtime& rt, int slot, std::string& code) {
  if (slot < 0 || slot >= TableState::kSlots) return false;
  TableSlot& s = rt.tables.slots[static_cast<size_t>(slot)];
  if (!s.open || rt.files == nullptr) return false;
  const int current = rt.tables.current_slot;
  int record = record_of(rt, s, code);
  std::string result;
  std::string caller;
  TABLE(rt, slot, result, record, caller);
  // Restored before the result is tested, so leaving the list without a choice puts the current
  // slot back too.
  rt.tables.current_slot = current;
  // A result starting with NUL is refused as well as a blank one, and code is not touched until
  // both tests pass.
  if (trim(result).empty() || result[0] == '\0') return false;
  code = result;
  return true;
}

}  // namespace virn
