// Feeds the code tables an arbitrary data file and key index file.
//
// Input layout:
//   byte 0      bits 0-2: the table (value mod 6, plus 1); bits 3-5: the
//               slot (mod 7); bit 6: the key index file is there; bit 7: the
//               table is opened a second time, into the next slot under the
//               next file number, and looked up again; before that, the
//               records added (below) are put in at the data's end, as
//               another station adding records to the table would
//   byte 1      bits 0-2: the data file's number less 1; bit 3: the data
//               records are sorted on the sort field before they are written;
//               bit 4: the index file is the data's own keys with the index
//               bytes of the input laid over them by exclusive or (a stale
//               index); bit 5: memory is short (bits 6-7 say how short)
//   bytes 2-7   lengths of the data file, of the index file and of the records
//               added (little-endian)
//   then        the data file, the index file, the records added, and codes
//               to look up, each a length byte (mod 12) and that many bytes.
// Besides the sanitizers' checks, against the data as written: the record
// count is where the data ends; a lookup that answers a record names one that
// holds the code it hands back; a lookup that repairs its index finds every
// key the data holds and answers "not found" only for a code no record holds;
// the binary search stays inside the records, and on sorted data finds the
// first and last record that starts with the text, else the first greater.
// Only short memory may end the run ("Cannot Load VIRN Index File").
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "core/numtext.h"
#include "core/runtime.h"
#include "screen/screen.h"
#include "tables/code_tables.h"
#include "virn/platform/dos.h"
#include "virn/platform/drives.h"
#include "virn/platform/exit.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/numbered_files.h"
#include "virn/platform/recording.h"

namespace {

constexpr int kKeys = 4;          // key waits a run may make (the index report)
constexpr int kDataKeys = 6;      // keys of the first records looked up (and the last)
constexpr int kInputCodes = 12;   // codes of the input looked up, at most

virn::fuzz::FuzzFolder& folder() {
  static virn::fuzz::FuzzFolder f("codetable");
  return f;
}

// The data file as records, the last one filled with NULs as a read past
// the end gives it.
std::vector<std::string> records_of(const std::string& bytes, int length) {
  std::vector<std::string> records;
  for (size_t at = 0; at < bytes.size(); at += length) {
    std::string r = bytes.substr(at, length);
    r.resize(length, '\0');
    records.push_back(r);
  }
  return records;
}

// Records before the first whose first byte is NUL or 26.
long data_count(const std::vector<std::string>& records) {
  long n = 0;
  for (const std::string& r : records) {
    const auto c = static_cast<uint8_t>(r[0]);
    if (c == 0 || c == 26) break;
    ++n;
  }
  return n;
}

// The open entry point of each table.
void open(virn::Runtime& rt, int table, int slot, int file_number) {
  using namespace virn;
  switch (table) {
    case code_table::kAirports: OPENAPT(rt, slot, file_number); break;
    case code_table::kPassengers: OPENPAX(rt, slot, file_number); break;
    case code_table::kCrew: OPENCREW(rt, slot, file_number); break;
    case code_table::kClients: OPENCLI(rt, slot, file_number); break;
    case code_table::kAircraft: OPENACFT(rt, slot, file_number); break;
    default: OPENTYPE(rt, slot, file_number); break;
  }
}

void lookup(virn::Runtime& rt, int table, int file_number, std::string& code, int& result) {
  using namespace virn;
  switch (table) {
    case code_table::kAirports: FINDAPT(rt, file_number, code, result); break;
    case code_table::kPassengers: FINDPAX(rt, file_number, code, result); break;
    case code_table::kCrew: FINDCREW(rt, 0, file_number, code, result); break;
    case code_table::kClients: FINDCLI(rt, file_number, code, result); break;
    case code_table::kAircraftTypes: FINDTYPE(rt, file_number, code, result); break;
    default: result = 0; break;
  }
}

struct Run {
  virn::Runtime& rt;
  int table;
  const std::vector<std::string>& records;
  long n;  // data records
  int record_length, key_length, key_offset, sort_offset;
  bool sorted;

  std::string key_of(long record) const { return records[record - 1].substr(key_offset, key_length); }

  // A lookup of code: what it answers must hold up against the data.
  void find(int file_number, const std::string& asked) const {
    using namespace virn;
    std::string code = asked;
    int result = -1;
    lookup(rt, table, file_number, code, result);
    if (result < 0 || result > n) __builtin_trap();
    if (result > 0 && (static_cast<int>(code.size()) != key_length || key_of(result) != code))
      __builtin_trap();
    // The aircraft-type lookup never repairs its index: a stale one may miss.
    if (table == code_table::kAircraftTypes || result > 0) return;
    if (static_cast<int>(asked.size()) > key_length && !trim(asked.substr(key_length)).empty()) return;
    const std::string padded = pad_right(asked, key_length);
    if (!(padded > spaces(key_length))) return;
    for (long k = 1; k <= n; ++k)
      if (key_of(k) == padded) __builtin_trap();
  }

  void search(int file_number, int slot, const std::string& s) const {
    using namespace virn;
    long count = 0, position = 0, low = 0, last = 0;
    int status = -1;
    QF2(rt, record_length, file_number, s, sort_offset, count, position, low, last, status);
    if (count != n) __builtin_trap();
    if (status == 0) {
      if (position != 1 || (n >= 1 && !trim(s).empty())) __builtin_trap();
    } else if (status == 1) {
      if (position < 1 || last < position || last > n) __builtin_trap();
      for (long k = position; k <= last; ++k)
        if (records[k - 1].substr(sort_offset, s.size()) != s) __builtin_trap();
    } else if (status == 2) {
      if (position < 1 || position > n + 1 || last != position) __builtin_trap();
    } else {
      __builtin_trap();
    }

    if (sorted && status != 0) {
      long first = 0, final = 0, greater = n + 1;
      for (long k = n; k >= 1; --k) {
        const std::string v = records[k - 1].substr(sort_offset, s.size());
        if (v == s) {
          first = k;
          if (final == 0) final = k;
        }
        if (v > s) greater = k;
      }
      if (first != 0 ? (status != 1 || position != first || last != final)
                     : (status != 2 || position != greater))
        __builtin_trap();
    }

    rt.tables.current_slot = slot;
    long bcount = 0, bposition = 0;
    BINSRCH(rt, file_number, s, bcount, bposition);
    if (bcount != n || bposition != position) __builtin_trap();
  }

  void round(int file_number, int slot, const std::vector<std::string>& codes) const {
    using namespace virn;
    if (LASTREC(rt, 0, file_number) != n) __builtin_trap();
    if (key_length > 0) {
      std::vector<long> known;
      for (long k = 1; k <= std::min<long>(n, kDataKeys); ++k) known.push_back(k);
      if (n > kDataKeys) known.push_back(n);
      for (long k : known) {
        std::string code = key_of(k);
        int result = 0;
        lookup(rt, table, file_number, code, result);
        // Every key the data holds is found, unless it is no code at all.
        const bool is_code = key_of(k) > spaces(key_length);
        if (table != code_table::kAircraftTypes && is_code && result == 0) __builtin_trap();
        if (result > 0 && key_of(result) != code) __builtin_trap();
      }
      for (const std::string& c : codes) find(file_number, c);
    }
    for (const std::string& c : codes) search(file_number, slot, c);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  using namespace virn;
  virn::fuzz::FuzzFolder& f = folder();
  f.empty();

  const int table = (data[0] & 7) % 6 + 1;
  const int slot = ((data[0] >> 3) & 7) % 7;
  const bool index_there = data[0] & 0x40, reopen = data[0] & 0x80;
  const int file_number = (data[1] & 7) + 1;
  const bool sort = data[1] & 0x08, stale = data[1] & 0x10, short_memory = data[1] & 0x20;
  const long memory = 40 + 150L * (data[1] >> 6);

  const TableDefinition& def = table_definition(table);
  const TableConstants& tc = table_constants(table);
  const int length = def.record_length;
  const int sort_offset = field_offset(def.field_widths, def.sort_field);

  size_t pos = 8;
  auto part = [&](size_t want) {
    const size_t n = std::min(want, size - pos);
    std::string bytes(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
    return bytes;
  };
  std::string data_bytes = part(data[2] | (data[3] << 8));
  std::string index_bytes = part(data[4] | (data[5] << 8));
  const std::string added = part(data[6] | (data[7] << 8));
  std::vector<std::string> codes;
  while (pos < size && static_cast<int>(codes.size()) < kInputCodes) codes.push_back(part(data[pos++] % 12));

  std::vector<std::string> records = records_of(data_bytes, length);
  const long n = data_count(records);
  if (sort) {
    std::sort(records.begin(), records.begin() + n, [&](const std::string& a, const std::string& b) {
      return a.compare(sort_offset, std::string::npos, b, sort_offset, std::string::npos) < 0;
    });
    data_bytes.clear();
    for (const std::string& r : records) data_bytes += r;
  }
  f.write(tc.data_name, data_bytes);
  if (index_there && tc.key_length > 0) {
    if (stale) {
      std::string own;
      for (long k = 0; k < n; ++k) own += records[k].substr(tc.key_offset, tc.key_length);
      own += std::string(tc.key_length, '\0');
      for (size_t k = 0; k < std::min(own.size(), index_bytes.size()); ++k) own[k] ^= index_bytes[k];
      index_bytes = own;
    }
    f.write(def.name + ".IDX", index_bytes);
  }

  Display display;
  std::vector<ScriptedKey> keys(kKeys, ScriptedKey{key::kEsc});
  ScriptKeySource key_source{keys};
  RecordingSpeaker speaker;
  FixedClock clock{DateTime{2026, 12, 23, 10, 30, 0, 0}};
  Runtime rt{display, key_source, speaker, clock};
  NumberedFiles files{f.dos};
  rt.dos = &f.dos;
  rt.drives = &f.drives;
  rt.files = &files;
  if (short_memory) rt.tables.free_memory = memory;

  const Run run{rt, table, records, n, length, tc.key_length, tc.key_offset, sort_offset, sort};
  // The data after records were added at its end.
  std::string grown;
  for (long k = 0; k < n; ++k) grown += records[k];
  grown += added;
  for (size_t k = n; k < records.size(); ++k) grown += records[k];
  const std::vector<std::string> records2 = records_of(grown, length);
  const Run run2{rt, table, records2, data_count(records2), length, tc.key_length, tc.key_offset,
                 sort_offset, sort && added.empty()};
  try {
    open(rt, table, slot, file_number);
    run.round(file_number, slot, codes);
    if (reopen) {
      if (!added.empty()) f.write(tc.data_name, grown);
      const int again = (slot + 1) % TableState::kSlots;
      if (table == code_table::kAircraftTypes)
        OPENTYPX(rt, again, file_number + 1);
      else
        open(rt, table, again, file_number + 1);
      run2.round(file_number + 1, again, codes);
    }
  } catch (const ProgramExit& e) {
    // Only an index that memory cannot hold ends the run.
    if (e.status() != exit_status::kFatal || !short_memory) __builtin_trap();
    if (display.row_text(24).compare(0, 27, "Cannot Load VIRN Index File") != 0) __builtin_trap();
  }
  files.close_all();
  return 0;
}
