// Record-file primitives of the code tables: the record count, the record
// shift, the work buffer, and the binary search on the sort field.
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "core/numtext.h"
#include "screen/files.h"
#include "tables/code_tables.h"
#include "virn/platform/dos.h"
#include "virn/platform/numbered_files.h"

namespace virn {

namespace {

bool end_marker(uint8_t first_byte) { return first_byte == 0 || first_byte == 26; }

}  // namespace

long WORKBUF(Runtime& rt) {
  TableState& ts = rt.tables;
  float limit = ts.work_limit_lasts ? ts.work_limit : 0.0f;
  if (limit == 0) limit = ts.default_work_limit;
  if (limit == 0) limit = static_cast<float>(kDefaultWorkLimit);
  if (limit == -1) return 0;
  if (!ts.work_created) {
    double available = static_cast<double>(ts.free_memory) - 16;
    available = std::max(0.0, std::min<double>(available, limit));
    ts.work_units = static_cast<long>(available / 4);
    ts.work_created = true;
  }
  SETWORKBUF(rt, ts.work_units);
  return ts.work_units * 4;
}

void SETWBUF(Runtime& rt, float limit) { rt.tables.work_limit = limit; }

// The data ends before the first record whose first byte is NUL or 26, and
// the physical end ends it too; records after the end marker are not data.
// The first bytes are read in blocks straight from the file, so a long file
// costs a few reads.
long LASTREC(Runtime& rt, int record_length, int file_number) {
  NumberedFiles& files = *rt.files;
  if (record_length < 1) record_length = files.record_length(file_number);
  if (record_length < 1) return 0;
  const uint64_t length = files.lof(file_number);
  const int handle = files.handle(file_number);
  Dos& dos = files.dos();

  const uint64_t records = (length + record_length - 1) / record_length;
  const uint64_t per_block = std::max<uint64_t>(1, 65536 / record_length);
  // Only the bytes read are looked at: the block is not cleared first.
  const auto block = std::make_unique_for_overwrite<uint8_t[]>(std::min(per_block, std::max<uint64_t>(records, 1)) * record_length);
  for (uint64_t first = 0; first < records; first += per_block) {
    const uint64_t count = std::min(per_block, records - first);
    const uint64_t start = first * record_length;
    const uint64_t bytes = std::min<uint64_t>(count * record_length, length - start);
    uint32_t position = 0, got = 0;
    if (dos.seek(handle, static_cast<int32_t>(start), 0, &position) != 0 ||
        dos.read(handle, block.get(), static_cast<uint32_t>(bytes), &got) != 0) {
      return static_cast<long>(first);
    }
    for (uint64_t k = 0; k < count; ++k) {
      const uint64_t at = k * record_length;
      if (at >= got || end_marker(block[at])) return static_cast<long>(first + k);
    }
  }
  return static_cast<long>(records);
}

void MOVEREC(Runtime& rt, int file_number, const std::string& name, int record_length, long first,
             long distance, long& count, long& buffer_size, bool& fast) {
  NumberedFiles& files = *rt.files;
  fast = false;
  count = LASTREC(rt, record_length, file_number);
  buffer_size = WORKBUF(rt);
  if (count < 1) return;
  const long n = count;

  if (!name.empty() && n > 10 && n - first > 10 && 5L * record_length <= buffer_size) {
    if (distance < 0) {
      // The records freed at the end become end markers.
      std::string& buffer = files.buffer(file_number);
      for (long k = 1; k <= -distance; ++k) {
        std::fill(buffer.begin(), buffer.end(), '\0');
        files.put(file_number, n + k);
      }
    }
    RECSHIFT(rt, files.handle(file_number), distance < 0 ? n - distance : n, record_length, first,
             distance);
    fast = true;
    return;
  }

  if (distance <= 0) {
    // Reading past the end gives NULs, so the last record becomes an end marker.
    for (long i = first; i <= n - distance; ++i) {
      files.get(file_number, i);
      files.put(file_number, i + distance);
    }
  } else {
    for (long i = n; i >= first; --i) {
      files.get(file_number, i);
      files.put(file_number, i + distance);
    }
  }
}

SortSearch search_sorted(const std::string& s, long count,
                         const std::function<std::string(long record)>& compared) {
  SortSearch r;
  if (count < 1 || trim(s).empty()) return r;
  long lo = 1, hi = count + 1, found = 0, step = 1;
  while (step > 0) {
    step = (hi - lo) / 2;
    r.position = lo + step;
    const std::string v = compared(r.position);
    if (s > v) lo = r.position;
    if (s <= v) hi = r.position;
    if (s == v) found = r.position;
  }
  r.low_bound = found != 0 ? found : lo;
  if (found > 0) {
    r.status = 1;
    long last = found;
    while (last + 1 <= count && compared(last + 1) == s) ++last;
    r.last_match = last;
    r.position = found;
  } else {
    r.status = 2;
    r.last_match = r.position = hi;
  }
  return r;
}

void QF2(Runtime& rt, int record_length, int file_number, const std::string& s, int offset,
         long& count, long& position, long& low_bound, long& last_match, int& status) {
  NumberedFiles& files = *rt.files;
  if (count <= 0) count = LASTREC(rt, record_length, file_number);
  const SortSearch r = search_sorted(s, count, [&](long record) {
    files.get(file_number, record);
    return mid(files.buffer(file_number), offset + 1, static_cast<long>(s.size()));
  });
  position = r.position;
  status = r.status;
  if (r.status != 0) {
    low_bound = r.low_bound;
    last_match = r.last_match;
  }
}

void BINSRCH(Runtime& rt, int file_number, const std::string& s, long& count, long& position) {
  const TableSlot& slot = table_slot(rt, rt.tables.current_slot);
  const int offset = field_offset(slot.field_widths, slot.sort_field);
  long low = 0, last = 0;
  int status = 0;
  QF2(rt, slot.record_length, file_number, s, offset, count, position, low, last, status);
}

}  // namespace virn
