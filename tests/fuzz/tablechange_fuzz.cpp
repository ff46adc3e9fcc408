// Feeds a code table change (the editor's one step under the change lock) an
// arbitrary data file, the record a user saw and the record to store.
//
// Input layout:
//   byte 0      bits 0-2: the table (value mod 6, plus 1); bits 3-4: the
//               change (0 add, 1 delete, 2 revise, 3 revise in its place);
//               bit 5: the code is checked; bit 6: the record seen is one of
//               the data's (byte 1 says which), else it is the input's
//   byte 1      the data record seen (mod the record count, plus 1)
//   bytes 2-3   length of the data file (little-endian)
//   then        the data file, the record to store, the record seen (each a
//               record length long, blank-padded when the input ends first).
// Besides the sanitizers' checks, against the data as written: a change that
// is made adds, removes or replaces exactly the one record; one that is not
// made leaves the file byte for byte, and was refused for a reason the data
// shows (no record as seen, or the code held by another); the key index is
// the data's keys after the change.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "core/runtime.h"
#include "tables/code_tables.h"
#include "tables/table_change.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/numbered_files.h"
#include "virn/platform/recording.h"

namespace {

virn::fuzz::FuzzFolder& folder() {
  static virn::fuzz::FuzzFolder f("tablechange");
  return f;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The data records: those before the first whose first byte is NUL or 26, a
// short last one filled with NULs as a read past the end gives it.
std::vector<std::string> data_records(const std::string& bytes, int length) {
  std::vector<std::string> out;
  for (size_t at = 0; at < bytes.size(); at += length) {
    std::string r = bytes.substr(at, length);
    r.resize(length, '\0');
    if (r[0] == '\0' || r[0] == '\x1A') break;
    out.push_back(r);
  }
  return out;
}

void open(virn::Runtime& rt, int table) {
  using namespace virn;
  switch (table) {
    case code_table::kAirports: OPENAPT(rt, 0, 1); break;
    case code_table::kPassengers: OPENPAX(rt, 0, 1); break;
    case code_table::kCrew: OPENCREW(rt, 0, 1); break;
    case code_table::kClients: OPENCLI(rt, 0, 1); break;
    case code_table::kAircraft: OPENACFT(rt, 0, 1); break;
    default: OPENTYPE(rt, 0, 1); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  using namespace virn;
  fuzz::FuzzFolder& f = folder();
  f.empty();

  const int table = (data[0] & 7) % 6 + 1;
  const int kind = (data[0] >> 3) & 3;
  const int action = kind == 0 ? 3 : kind == 1 ? 4 : 5;
  const bool check_key = data[0] & 0x20, seen_from_data = data[0] & 0x40;
  const TableDefinition& def = table_definition(table);
  const TableConstants& tc = table_constants(table);
  const int length = def.record_length;

  size_t pos = 4;
  auto part = [&](size_t want, char pad) {
    const size_t n = std::min(want, size - pos);
    std::string bytes(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
    bytes.resize(want, pad);
    return bytes;
  };
  const std::string before = part(data[2] | (data[3] << 8), '\0');
  const std::string record = part(length, ' ');
  std::string seen = part(length, ' ');
  const std::vector<std::string> old = data_records(before, length);
  if (seen_from_data && !old.empty()) seen = old[data[1] % old.size()];
  f.write(tc.data_name, before);

  Display display;
  ScriptKeySource keys{std::vector<ScriptedKey>(4, ScriptedKey{key::kEsc})};
  RecordingSpeaker speaker;
  FixedClock clock{DateTime{2026, 12, 23, 10, 30, 0, 0}};
  Runtime rt{display, keys, speaker, clock};
  NumberedFiles files{f.dos};
  rt.dos = &f.dos;
  rt.drives = &f.drives;
  rt.files = &files;
  open(rt, table);
  const TableSlot& slot = rt.tables.slots[0];

  TableChange change;
  change.action = action;
  change.seen = seen;
  change.seen_at = data[1];
  change.record = record;
  const int sort_offset = field_offset(def.field_widths, def.sort_field);
  change.sort_text = record.substr(sort_offset, def.field_widths[def.sort_field - 1]);
  change.check_key = check_key;
  change.keep_place = kind == 3;
  const ChangeResult done = change_table(rt, 0, change);
  files.close_all();

  const std::string after = read_file(f.path + "/" + tc.data_name);
  std::vector<std::string> now = data_records(after, length);
  const std::string key = key_of_record(slot, record);
  auto holds_key = [&](const std::vector<std::string>& records, const std::string* except) {
    bool skipped = false;
    for (const std::string& r : records) {
      if (except != nullptr && !skipped && r == *except) {
        skipped = true;
        continue;
      }
      if (key_of_record(slot, r) == key) return true;
    }
    return false;
  };
  const bool seen_there = std::find(old.begin(), old.end(), seen) != old.end();

  if (done.outcome != ChangeOutcome::kDone) {
    if (after != before) __builtin_trap();
    if (done.outcome == ChangeOutcome::kRecordChanged && (action == 3 || seen_there)) __builtin_trap();
    if (done.outcome == ChangeOutcome::kKeyExists &&
        (!check_key || action == 4 || !holds_key(old, action == 5 ? &seen : nullptr)))
      __builtin_trap();
    if (done.outcome == ChangeOutcome::kDiskFull) __builtin_trap();
    return 0;
  }
  if (action != 3 && !seen_there) __builtin_trap();
  std::vector<std::string> expected = old;
  if (action != 3) expected.erase(std::find(expected.begin(), expected.end(), seen));
  if (action != 4) expected.push_back(record);
  // A record to store that ends the data (first byte NUL or 26) hides those
  // after it; the counts then say nothing more.
  if (action != 4 && (record[0] == '\0' || record[0] == '\x1A')) return 0;
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> sorted_now = now;
  std::sort(sorted_now.begin(), sorted_now.end());
  if (sorted_now != expected) __builtin_trap();
  if (done.stored != 0 && (done.stored > static_cast<long>(now.size()) || now[done.stored - 1] != record))
    __builtin_trap();
  if (check_key && action != 4 && !(action == 5 && key_of_record(slot, seen) == key) &&
      holds_key(old, action == 5 ? &seen : nullptr))
    __builtin_trap();

  if (def.has_index && tc.key_length > 0) {
    std::string index;
    for (const std::string& r : now) index += r.substr(tc.key_offset, tc.key_length);
    const std::string got = read_file(f.path + "/" + def.name + ".IDX");
    if (got.size() != index.size() + tc.key_length || got.compare(0, index.size(), index) != 0 ||
        got[index.size()] != '\0')
      __builtin_trap();
  }
  return 0;
}
