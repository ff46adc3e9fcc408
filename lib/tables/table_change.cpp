// The change lock of a code table and the one step that changes its records.
#include "tables/table_change.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "startup/opener.h"
#include "tables/code_tables.h"
#include "virn/platform/dos.h"
#include "virn/platform/errors.h"
#include "virn/platform/numbered_files.h"

namespace virn {

namespace {

using SteadyClock = std::chrono::steady_clock;
constexpr auto kPollEvery = std::chrono::milliseconds(5);

bool sharing_conflict(Runtime& rt) {
  const int dos = rt.files->dos().last_error().dos;
  return dos == dos_error::kSharingViolation || dos == dos_error::kLockViolation;
}

bool end_marker(const std::string& record) {
  const auto c = record.empty() ? 0 : static_cast<uint8_t>(record[0]);
  return c == 0 || c == 26;
}

// The data file as it stands under the lock: its data records, and the two
// records after them (the end marker and the one behind it; NULs past the
// physical end).
struct TableImage {
  int length = 0;
  std::vector<std::string> records;
  std::string after;      // the record after the data
  std::string beyond;     // the record after that
  uint64_t physical = 0;  // the file's length in bytes
};

void read_at(Dos& dos, int handle, uint64_t at, std::string& bytes) {
  uint32_t position = 0, got = 0;
  std::fill(bytes.begin(), bytes.end(), '\0');
  if (dos.seek(handle, static_cast<int32_t>(at), 0, &position) != 0) return;
  dos.read(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &got);
}

TableImage read_image(Runtime& rt, int file) {
  NumberedFiles& files = *rt.files;
  TableImage image;
  image.length = files.record_length(file);
  image.physical = files.lof(file);
  const int handle = files.handle(file);
  Dos& dos = files.dos();
  const long count = LASTREC(rt, image.length, file);
  const auto length = static_cast<std::size_t>(image.length);
  std::string all(static_cast<std::size_t>(count + 2) * length, '\0');
  read_at(dos, handle, 0, all);
  for (long n = 0; n < count; ++n) {
    image.records.push_back(all.substr(static_cast<std::size_t>(n * image.length),
                                       static_cast<std::size_t>(image.length)));
  }
  image.after = all.substr(static_cast<std::size_t>(count) * length, length);
  image.beyond = all.substr(static_cast<std::size_t>(count + 1) * length, length);
  return image;
}

// Writes bytes at record `first` (from 1) in one write; false when not all
// of them could be written.
bool write_records(Runtime& rt, int file, long first, const std::string& bytes) {
  NumberedFiles& files = *rt.files;
  Dos& dos = files.dos();
  const int handle = files.handle(file);
  uint32_t position = 0, put = 0;
  const uint64_t at = static_cast<uint64_t>(first - 1) * static_cast<uint64_t>(files.record_length(file));
  if (dos.seek(handle, static_cast<int32_t>(at), 0, &position) != 0) return false;
  return dos.write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &put) == 0 && put == bytes.size();
}

void cut_at(Runtime& rt, int file, uint64_t length) {
  Dos& dos = rt.files->dos();
  const int handle = rt.files->handle(file);
  uint32_t position = 0, put = 0;
  if (dos.seek(handle, static_cast<int32_t>(length), 0, &position) == 0) dos.write(handle, "", 0, &put);
}

// Where QF2 places the sort value among the records (BINSRCH's answer).
long sorted_place(const TableSlot& slot, const std::vector<std::string>& records, const std::string& s) {
  const int offset = field_offset(slot.field_widths, slot.sort_field);
  const SortSearch found = search_sorted(s, static_cast<long>(records.size()), [&](long n) {
    const std::string& r = records[static_cast<std::size_t>(n - 1)];
    return offset < static_cast<int>(r.size()) ? r.substr(static_cast<std::size_t>(offset), s.size())
                                               : std::string();
  });
  return found.position;
}

// The record holding exactly the seen bytes, the nearest to where it was
// seen; 0 when none does.
long locate(const std::vector<std::string>& records, const std::string& seen, long seen_at) {
  long best = 0;
  for (long n = 1; n <= static_cast<long>(records.size()); ++n) {
    if (records[static_cast<std::size_t>(n - 1)] != seen) continue;
    if (best == 0 || std::labs(n - seen_at) < std::labs(best - seen_at)) best = n;
  }
  return best;
}

bool key_taken(const TableSlot& slot, const std::vector<std::string>& records, const std::string& key,
               long except) {
  for (long n = 1; n <= static_cast<long>(records.size()); ++n) {
    if (n != except && key_of_record(slot, records[static_cast<std::size_t>(n - 1)]) == key) return true;
  }
  return false;
}

// The records first..last of the new data as one block; a record past the
// new data is the record that followed the old data.
std::string block_of(const std::vector<std::string>& records, const std::string& after, long first, long last) {
  std::string bytes;
  for (long n = first; n <= last; ++n) {
    bytes += n <= static_cast<long>(records.size()) ? records[static_cast<std::size_t>(n - 1)] : after;
  }
  return bytes;
}

// The change worked out on the image: the new records, and the range of
// record positions whose bytes change.
struct Plan {
  ChangeResult result;
  std::vector<std::string> records;
  long first = 0, last = 0;
};

Plan plan_change(const TableSlot& slot, const TableImage& image, const TableChange& change) {
  Plan plan;
  plan.records = image.records;
  std::vector<std::string>& records = plan.records;
  const long count = static_cast<long>(records.size());
  ChangeResult& result = plan.result;

  long was = 0;
  if (change.action != 3) {
    was = locate(records, change.seen, change.seen_at);
    if (was == 0) {
      result.outcome = ChangeOutcome::kRecordChanged;
      return plan;
    }
  }
  if (change.action != 4 && change.check_key) {
    const std::string key = key_of_record(slot, change.record);
    const bool own_key = change.action == 5 && key == key_of_record(slot, change.seen);
    if (!own_key && key_taken(slot, records, key, was)) {
      result.outcome = ChangeOutcome::kKeyExists;
      return plan;
    }
  }

  if (change.action == 4) {
    records.erase(records.begin() + (was - 1));
    result.removed = was;
    plan.first = was;
    plan.last = count;  // the last old position takes the record after the data
    return plan;
  }
  long place = was;
  if (!(change.action == 5 && change.keep_place)) {
    place = sorted_place(slot, records, change.sort_text);
    if (change.action == 5 && place != was) {
      // A revise that moves takes the record out and places it anew.
      records.erase(records.begin() + (was - 1));
      result.removed = was;
      place = sorted_place(slot, records, change.sort_text);
    }
  }
  if (change.action == 3 || result.removed != 0) {
    records.insert(records.begin() + (place - 1), change.record);
  } else {
    records[static_cast<std::size_t>(place - 1)] = change.record;
  }
  result.stored = place;
  if (change.action == 3) {
    plan.first = place;
    plan.last = count + 1;
  } else {
    plan.first = std::min(place, result.removed != 0 ? result.removed : place);
    plan.last = std::max(place, result.removed);
  }
  return plan;
}

// Writes the planned records in one write. A disk too full for a growing
// table takes the part that fits; the old bytes then go back (they need no
// new room) and the file its old length.
ChangeOutcome write_plan(Runtime& rt, int file, const TableImage& image, const Plan& plan) {
  const auto length = static_cast<uint64_t>(image.length);
  const long count = static_cast<long>(plan.records.size());
  std::string bytes = block_of(plan.records, image.after, plan.first, plan.last);
  // Bytes left behind the old end marker would become data after the new
  // last record: the data gets an end marker of its own.
  if (count > static_cast<long>(image.records.size()) && image.physical > static_cast<uint64_t>(count) * length &&
      !end_marker(image.beyond)) {
    bytes += std::string(image.length, '\0');
  }
  const uint64_t at = static_cast<uint64_t>(plan.first - 1) * length;
  std::string old(static_cast<std::size_t>(std::min<uint64_t>(bytes.size(), image.physical > at ? image.physical - at : 0)),
                  '\0');
  read_at(rt.files->dos(), rt.files->handle(file), at, old);
  if (write_records(rt, file, plan.first, bytes)) return ChangeOutcome::kDone;
  const FileError error = rt.files->dos().last_error();
  if (error.dos != dos_error::kDiskFull) throw RuntimeError(error.runtime);
  write_records(rt, file, plan.first, old);
  cut_at(rt, file, image.physical);
  return ChangeOutcome::kDiskFull;
}

}  // namespace

TableChangeLock::TableChangeLock(Runtime& rt, const std::string& index_name, int key_length, int file_number,
                                 Busy busy)
    : rt_(rt), file_number_(file_number) {
  NumberedFiles& files = *rt.files;
  const int length = std::max(1, key_length);
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(rt.tables.change_wait_ms);
  for (;;) {
    files.close(file_number);
    try {
      files.open_record(file_number, index_name, length, false);
      held_ = true;
      return;
    } catch (const RuntimeError&) {
      if (!sharing_conflict(rt) || SteadyClock::now() >= deadline) break;
    }
    std::this_thread::sleep_for(kPollEvery);
  }
  if (busy == Busy::kGiveUp) return;
  std::string name = index_name;
  OPENER(rt, "R", file_number, name, length, opener_option::kPlain);
  held_ = true;
}

TableChangeLock::TableChangeLock(Runtime& rt, const TableSlot& slot, Busy busy)
    : TableChangeLock(rt, slot.index_name, table_constants(slot.table).key_length, rt.files->freefile(), busy) {}

TableChangeLock::~TableChangeLock() {
  if (held_) rt_.files->close(file_number_);
}

std::string key_of_record(const TableSlot& slot, const std::string& record) {
  const int offset = field_offset(slot.field_widths, slot.key_field);
  int width = 0;
  if (slot.key_field >= 1 && slot.key_field <= static_cast<int>(slot.field_widths.size())) {
    width = slot.field_widths[static_cast<std::size_t>(slot.key_field - 1)];
  }
  if (offset >= static_cast<int>(record.size())) return {};
  return record.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(width));
}

ChangeResult change_table(Runtime& rt, int slot_number, const TableChange& change) {
  TableSlot& slot = table_slot(rt, slot_number);
  const int file = slot.file_number < 1 ? 1 : slot.file_number;
  TableChangeLock lock(rt, slot, TableChangeLock::Busy::kAsk);

  const TableImage image = read_image(rt, file);
  Plan plan = plan_change(slot, image, change);
  if (plan.result.outcome != ChangeOutcome::kDone) return plan.result;
  plan.result.outcome = write_plan(rt, file, image, plan);
  if (plan.result.outcome != ChangeOutcome::kDone) return plan.result;

  if (slot.has_index) {
    // The index is rebuilt from the data just written, while the lock is
    // still held, so no other station's rebuild can come in between.
    TableState& ts = rt.tables;
    ts.table = slot.table;
    ts.key_length = table_constants(slot.table).key_length;
    PREPIDX(rt, file, true, slot_number);
  }
  return plan.result;
}

}  // namespace virn
