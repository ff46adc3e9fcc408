// Opening a code table into a slot, its key index in memory and on disk, the
// lookup with its self-repair, and the index-maintaining write and drop.
#include <algorithm>
#include <cmath>

#include "core/numtext.h"
#include "screen/files.h"
#include "screen/screen.h"
#include "startup/opener.h"
#include "tables/code_tables.h"
#include "tables/table_change.h"
#include "virn/platform/dos.h"
#include "virn/platform/exit.h"
#include "virn/platform/numbered_files.h"

namespace virn {

namespace {

constexpr int kRecordOpen = opener_option::kShared;

bool end_marker(char first_byte) {
  const auto c = static_cast<uint8_t>(first_byte);
  return c == 0 || c == 26;
}

// The block of the current table; null for table 5 and unknown numbers.
IndexBlock* current_block(TableState& ts) {
  if (ts.table < 1 || ts.table > TableState::kTables || ts.table == code_table::kAircraft) {
    return nullptr;
  }
  return &ts.blocks[ts.table - 1];
}

// Where the key lies in the current table's records. The key of the
// aircraft-type table is not at the start of the record; every routine that
// takes a key from a record takes it from there, whichever entry point ran.
int key_offset(const TableState& ts) { return table_constants(ts.table).key_offset; }

long index_file_length(Runtime& rt, const std::string& name, bool& exists) {
  exists = false;
  if (!rt.dos) return 0;
  int handle = 0;
  if (rt.dos->open(name, open_mode::kRead | open_mode::kDenyNone, &handle) != 0) return 0;
  uint32_t bytes = 0;
  const int rc = rt.dos->length(handle, &bytes);
  rt.dos->close(handle);
  exists = rc == 0;
  return exists ? static_cast<long>(bytes) : 0;
}

// Whether the block holds the key of every data record, in record order,
// followed by the terminator.
bool index_matches_data(Runtime& rt, std::span<const uint8_t> block, int key_length, int offset,
                        int file_number) {
  NumberedFiles& files = *rt.files;
  const long capacity = static_cast<long>(block.size()) / key_length;
  for (long i = 0; i < capacity; ++i) {
    files.get(file_number, i + 1);
    const std::string& record = files.buffer(file_number);
    const uint8_t* entry = block.data() + i * key_length;
    if (end_marker(record[0])) return entry[0] == 0;
    for (int b = 0; b < key_length; ++b) {
      const std::size_t at = static_cast<std::size_t>(offset + b);
      const uint8_t byte = at < record.size() ? static_cast<uint8_t>(record[at]) : 0;
      if (entry[b] != byte) return false;
    }
  }
  return false;
}

// Clears the block from the terminator on. A lookup compares the code with
// every entry of the block, so an entry left behind by an older or longer
// index file could otherwise answer a record past the data's end.
void clear_after(std::span<uint8_t> block, long terminator) {
  const auto from = static_cast<std::size_t>(std::clamp<long>(terminator, 0, static_cast<long>(block.size())));
  std::fill(block.begin() + static_cast<std::ptrdiff_t>(from), block.end(), 0);
}

// Writes the entries over the index file held open as file_number, then
// cuts it there: a kill in between leaves the new entries and their
// terminator in front of old ones, which the next load cuts off.
bool write_index(Runtime& rt, int file_number, std::span<const uint8_t> block, long bytes) {
  Dos& dos = rt.files->dos();
  const int handle = rt.files->handle(file_number);
  uint32_t position = 0, put = 0;
  if (dos.seek(handle, 0, 0, &position) != 0) return false;
  if (dos.write(handle, block.data(), static_cast<uint32_t>(bytes), &put) != 0 || put != bytes) return false;
  return dos.write(handle, "", 0, &put) == 0;
}

}  // namespace

TableSlot& table_slot(Runtime& rt, int slot) {
  if (slot < 0 || slot >= TableState::kSlots) slot = 0;
  return rt.tables.slots[slot];
}

std::string slot_field(Runtime& rt, int slot, int field) {
  const TableSlot& s = table_slot(rt, slot);
  if (field < 1 || field > static_cast<int>(s.fields.size())) return {};
  return s.fields[field - 1].get();
}

int SLOTOF(Runtime& rt, int file_number) {
  for (int k = 0; k < TableState::kSlots; ++k) {
    if (rt.tables.slots[k].file_number == file_number) return k;
  }
  return 0;
}

void OPENCODE(Runtime& rt, int slot_number, int file_number) {
  OPENCODE(rt, slot_number, file_number, table_constants(rt.tables.table).data_name);
}

void OPENCODE(Runtime& rt, int slot_number, int file_number, const std::string& data_name) {
  TableState& ts = rt.tables;
  if (slot_number < 0 || slot_number >= TableState::kSlots) slot_number = 0;
  const TableDefinition& def = table_definition(ts.table);
  ts.key_offset = table_constants(ts.table).key_offset;

  TableSlot& slot = ts.slots[slot_number];
  slot = TableSlot{};
  slot.table = ts.table;
  slot.file_number = file_number;
  slot.record_length = def.record_length;
  slot.data_name = data_name;
  slot.index_name = def.name + ".IDX";

  std::string name = slot.data_name;
  OPENER(rt, "R", file_number, name, slot.record_length, kRecordOpen);
  slot.open = true;

  static_cast<TableLayout&>(slot) = def;
  int offset = 0;
  for (int w : def.field_widths) {
    slot.fields.push_back(rt.files->field(file_number, offset, w));
    offset += w;
  }
  slot.fields.push_back(rt.files->field(file_number, def.record_length - 1, 1));

  for (const TableQuestion& q : def.questions) {
    slot.type_codes.push_back(q.type_code);
    slot.questions.push_back(ts.question_prefix ? std::string(kQuestionPrefix) + q.text : q.text);
  }

  if (slot.has_index) {
    // Another station may have changed the table since the block was filled:
    // a code the block lacks is compared with the data again before it
    // counts as not there.
    if (IndexBlock* block = current_block(ts)) block->verified = false;
    PREPIDX(rt, file_number, false, slot_number);
  }
  ts.key_offset = 0;
}

void IDXBLOCK(Runtime& rt, long units) {
  IndexBlock* block = current_block(rt.tables);
  if (block == nullptr) return;
  if (units != -1) {
    const std::size_t bytes = static_cast<std::size_t>(std::max(0L, units)) * 4;
    if (!block->exists) {
      block->bytes.assign(bytes, 0);
      block->exists = true;
    } else if (block->bytes.size() < bytes) {
      block->bytes.assign(bytes, 0);  // a block that grows starts empty
      block->verified = false;
    }
  }
  block->size = static_cast<long>(block->bytes.size());
}

std::span<uint8_t> index_block(Runtime& rt) {
  IndexBlock* block = current_block(rt.tables);
  if (block == nullptr) return {};
  return {block->bytes.data(), block->bytes.size()};
}

void PREPIDX(Runtime& rt, int file_number, bool force, int slot_number) {
  TableState& ts = rt.tables;
  IndexBlock* block = current_block(ts);
  if (block == nullptr || ts.key_length < 1) return;
  const TableSlot& slot = table_slot(rt, slot_number);
  const long key_length = ts.key_length;
  const long n = LASTREC(rt, slot.record_length, file_number);

  // The block must hold an entry for every record and the terminator after
  // them; a block one entry short would lose the last record's code.
  if (!block->exists || (n + 1) * key_length > block->size) {
    const long available = ts.free_memory - 16 + block->size;
    long units = 0;
    if ((n + 10) * key_length < available) {
      units = static_cast<long>(round_half_even(static_cast<double>((n + 10) * key_length) / 4));
    }
    if (available > 0) IDXBLOCK(rt, units);
    block->size = units * 4;
    if (block->size / key_length < n || block->size > kMaxIndexBlock) {
      PRINTAT(rt, 24, 1, rt.settings.colour(Colour::Message), "Cannot Load VIRN Index File");
      rt.display.keep_rows_at_end(24, 24);
      ANYKEY(rt);
      throw ProgramExit(exit_status::kFatal, "Cannot Load VIRN Index File");
    }
  }
  IDXBLOCK(rt, -1);
  LOADIDX(rt, block->size, index_block(rt), static_cast<int>(key_length), slot.index_name, force,
          file_number);
}

void RELOADIX(Runtime& rt, int file_number, bool force) {
  PREPIDX(rt, file_number, force, SLOTOF(rt, file_number));
}

// The index file is taken only when it covers the data: one entry for each
// record up to the data's end, then its end (or a terminator entry). One that
// is short or longer than the data is rebuilt, so no entry is missing for a
// record that exists.
void LOADIDX(Runtime& rt, long bytes, std::span<uint8_t> block, int key_length,
             const std::string& index_name, bool force, int file_number) {
  if (!force && !block.empty() && block[0] != 0) return;
  if (key_length < 1) return;
  bytes = std::min<long>(bytes, static_cast<long>(block.size()));
  int result = 0;
  FILELOAD(rt, index_name, block, bytes, result);
  IndexBlock* own = current_block(rt.tables);
  if (own != nullptr && own->bytes.data() == block.data()) own->verified = false;

  bool covers = false;
  long terminator = 0;
  if (result == 0 && !block.empty() && block[0] != 0) {
    bool exists = false;
    const long length = index_file_length(rt, index_name, exists);
    const long n = LASTREC(rt, rt.files->record_length(file_number), file_number);
    terminator = n * key_length;
    if (exists && length >= terminator) {
      if (length >= terminator + key_length) {
        covers = terminator < static_cast<long>(block.size()) && block[terminator] == 0;
      } else {
        covers = true;
        if (terminator < static_cast<long>(block.size())) block[terminator] = 0;
      }
    }
  }
  if (force || block.empty() || block[0] == 0 || !covers) {
    BUILDIDX(rt, key_length, block, index_name, file_number);
  } else {
    clear_after(block, terminator);
  }
}

void BUILDIDX(Runtime& rt, int key_length, std::span<uint8_t> block, const std::string& index_name,
              int file_number) {
  if (key_length < 1) return;
  NumberedFiles& files = *rt.files;
  const int offset = key_offset(rt.tables);
  LINESAVE(rt, 25);
  PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Prompt),
          "Reading codes and creating index." + spaces(47));
  PLSWAIT(rt);

  // Read and written under the table's change lock, so that no other
  // station's change comes between the data read and the index written.
  TableChangeLock lock(rt, index_name, key_length, files.freefile(), TableChangeLock::Busy::kGiveUp);
  // Entries past the block's end are left out (the block holds the last one
  // as its terminator); the next sizing makes room for them.
  const long capacity = static_cast<long>(block.size()) / key_length;
  long entries = 0;
  for (long i = 0; i < capacity; ++i) {
    files.get(file_number, i + 1);
    const std::string& record = files.buffer(file_number);
    uint8_t* entry = block.data() + i * key_length;
    const bool last = end_marker(record[0]) || i + 1 == capacity;
    for (int b = 0; b < key_length; ++b) {
      const std::size_t at = static_cast<std::size_t>(offset + b);
      entry[b] = at < record.size() ? static_cast<uint8_t>(record[at]) : 0;
    }
    entries = i + 1;
    if (last) {
      entry[0] = 0;
      break;
    }
  }
  clear_after(block, entries * key_length);
  if (lock.held()) write_index(rt, lock.file_number(), block, entries * key_length);
  // Entries read while another station held the lock may be half its
  // change: a code they lack is looked for in the data again.
  IndexBlock* own = current_block(rt.tables);
  if (own != nullptr && own->bytes.data() == block.data()) own->verified = lock.held();
  LINEREST(rt);
}

bool SAMEAPT(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const std::string ta = trim(a), tb = trim(b);
  return (ta.size() < 4 && "K" + ta == tb) || (tb.size() < 4 && "K" + tb == ta);
}

void FINDCODE(Runtime& rt, int file_number, std::string& code, int& result) {
  TableState& ts = rt.tables;
  result = 0;
  const int key_length = ts.key_length;
  if (key_length < 1) return;
  // A longer code cannot be one of the table's; a shorter one is padded. A
  // blank code, however long, is no code.
  if (static_cast<long>(code.size()) > key_length && !trim(code.substr(key_length)).empty()) return;
  if (!(pad_right(code, key_length) > spaces(key_length))) return;
  code = pad_right(code, key_length);

  const int data_file = std::abs(file_number);
  const int offset = key_offset(ts);
  int tries = -3;
  bool retry_used = false;
  for (;;) {
    IDXBLOCK(rt, -1);
    if (tries == 0) return;
    const std::span<uint8_t> block = index_block(rt);
    result = static_cast<int>(
        round_to_long(static_cast<double>(block.size()) / static_cast<double>(key_length)));
    KEYSCAN(code, block, result);
    // An index loaded from its file may lack codes that the data holds (a
    // file left stale by another program); before its "not found" is
    // believed, it is compared with the data once and rebuilt if it differs.
    IndexBlock* own = current_block(ts);
    if (result == 0 && file_number >= 1 && own != nullptr && !own->verified) {
      if (!index_matches_data(rt, block, key_length, offset, data_file)) {
        RELOADIX(rt, file_number, true);
      }
      own->verified = true;
      continue;
    }
    // A failed confirmation repairs the index and looks the same code up
    // again, so a stale entry never turns into "not found".
    bool repaired = false;
    if (result > 0) {
      rt.files->get(data_file, result);
      if (mid(rt.files->buffer(data_file), offset + 1, key_length) == code) {
        tries = 0;
      } else {
        if (file_number < 1) {
          result = 0;
          return;
        }
        if (tries == -3) {
          if (!block.empty()) block[0] = 0;
          RELOADIX(rt, file_number, false);
        } else if (tries == -2) {
          RELOADIX(rt, file_number, true);
        }
        ++tries;
        result = 0;
        repaired = true;
      }
    }
    if (repaired) continue;
    if (result == 0 && ts.table == code_table::kAirports && !retry_used) {
      const std::string t = trim(code);
      if (t.size() == 4) {
        if (t[0] == 'K') {
          code = code.substr(1, 3) + " ";
          retry_used = true;
        } else {
          tries = 0;
        }
      } else {
        code = left("K" + t + "   ", 4);
      }
    } else if (result == 0) {
      tries = 0;
    }
  }
}

void IDXWRITE(Runtime& rt, int index_file, long record, int action, const std::string& table_name) {
  TableState& ts = rt.tables;
  NumberedFiles& files = *rt.files;
  const TableSlot& slot = table_slot(rt, ts.current_slot);
  const int key_length = ts.key_length;
  const int data_file = slot.file_number;

  // The index file is the table's change lock: held for the whole of this
  // step, so no other station moves records between the read and the write.
  const std::string index_name = table_name + ".IDX";
  TableChangeLock lock(rt, index_name, key_length, index_file, TableChangeLock::Busy::kAsk);
  if (action == 3) {
    long count = 0, buffer_size = 0;
    bool fast = false;
    MOVEREC(rt, index_file, index_name, key_length, record, +1, count, buffer_size, fast);
  }

  files.get(data_file, record);
  std::string& data = files.buffer(data_file);
  data.back() = static_cast<char>(kChangeMark);
  files.put(data_file, record);

  std::string& entry = files.buffer(index_file);
  entry = mid(data, key_offset(ts) + 1, key_length);
  entry.resize(static_cast<std::size_t>(key_length), '\0');
  files.put(index_file, record);

  if (rt.settings.ChangeLogFlag == "Y") {
    std::string log_name = table_name + ".CHG";
    const int log_file = files.freefile();
    OPENER(rt, "R", log_file, log_name, slot.record_length, kRecordOpen);
    const long last = LASTREC(rt, slot.record_length, log_file);
    files.buffer(log_file) = files.buffer(data_file);
    files.put(log_file, last + 1);
    files.close(log_file);
  }

  IDXBLOCK(rt, -1);
  const std::span<uint8_t> block = index_block(rt);
  if (!block.empty()) block[0] = 0;
  RELOADIX(rt, data_file, false);
}

void IDXDROP(Runtime& rt, int index_file, long record, const std::string& table_name) {
  TableState& ts = rt.tables;
  const TableSlot& slot = table_slot(rt, ts.current_slot);
  const std::string index_name = table_name + ".IDX";
  {
    TableChangeLock lock(rt, index_name, ts.key_length, index_file, TableChangeLock::Busy::kAsk);
    long count = 0, buffer_size = 0;
    bool fast = false;
    MOVEREC(rt, index_file, index_name, ts.key_length, record + 1, -1, count, buffer_size, fast);
  }

  IDXBLOCK(rt, -1);
  const std::span<uint8_t> block = index_block(rt);
  if (!block.empty()) block[0] = 0;
  RELOADIX(rt, slot.file_number, false);
}

}  // namespace virn
