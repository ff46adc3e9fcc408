/*
 * Caches one block of numbered records for each reader, and on top of it finds the logsheets of a
 * period and runs an action over their legs. A view loads the block that holds the record; a write
 * changes that block and either goes to the file at once or widens one pending span of records.
 * That span has to go out before the block is replaced, so loading and forgetting both send it
 * first. The period is found by scanning back from the last record, and the pointer walk then goes
 * forward through it, with logsheet and companion records matched by number.
 */
#include "logmend/logsheet_walk.h"

#include <algorithm>
#include <exception>

#include "logmend/date_keys.h"
#include "logmend/formats.h"
#include "tables/code_tables.h"
#include "virn/platform/numbered_files.h"

namespace virn::logmend {

NumberedRecords::NumberedRecords(Runtime& rt, int file_number, int record_length)
    : rt_(rt),
      file_number_(file_number),
      record_length_(record_length),
      block_records_(std::max<long>(1, kWalkBlockBytes / std::max(1, record_length))) {}

long NumberedRecords::count() {
  // -2 marks a count not taken yet. Records added after the first call do not change the answer.
  if (count_ == -2) count_ = LASTREC(rt_, record_length_, file_number_);
  return count_;
}

void NumberedRecords::load(long first) {
  // The pending span exists only in the block, so it is sent before the read overwrites it. While
  // the read runs no block counts as loaded: if it throws, the next view reads again instead of
  // trusting half-filled bytes.
  send_held();
  first_ = 0;
  rt_.files->get_block(file_number_, first, block_records_, block_);
  first_ = first;
  std::fill(sent_.begin(), sent_.end(), 0);
}

std::string NumberedRecords::read(long n) { return std::string(view(n)); }

std::string_view NumberedRecords::view(long n) {
  if (n < 1) {
    rt_.files->get(file_number_, n);  // the error GET gives
    return rt_.files->buffer(file_number_);
  }
  // Blocks start at fixed records, so reading backwards also fills a whole block. With 100 records
  // a block, record 250 gives 249 / 100 * 100 + 1 = 201, and the block holds 201 to 300.
  const long first = (n - 1) / block_records_ * block_records_ + 1;
  if (first != first_) load(first);
  return std::string_view(block_).substr(std::size_t((n - first_) * record_length_), std::size_t(record_length_));
}

void NumberedRecords::forget() {
  send_held();
  first_ = 0;
}

void NumberedRecords::join_writes(JoinedWrites& joined, WriteOrder order) {
  joined_ = &joined;
  order_ = order;
  if (order == WriteOrder::kHeld) {
    joined.held_.push_back(this);
    // One mark for each record of a block, indexed by its distance from the block's first record.
    // Only readers that hold writes need the marks.
    sent_.assign(std::size_t(block_records_), 0);
  }
}

void NumberedRecords::write(long n, std::string_view record) {
  const bool in_block = first_ >= 1 && n >= first_ && n < first_ + block_records_;
  if (joined_ != nullptr && order_ == WriteOrder::kHeld && in_block) {
    into_block(n, record);
    hold(n);
    return;
  }
  if (joined_ != nullptr && order_ == WriteOrder::kInOrder) joined_->flush();
  // The file comes first: if the put throws, the block still shows the old record.
  put_at_once(n, record);
  if (in_block) into_block(n, record);
}

void NumberedRecords::into_block(long n, std::string_view record) {
  // The record as PUT writes it: cut or padded with NULs to the length.
  char* to = block_.data() + (n - first_) * record_length_;
  const std::size_t length = std::size_t(record_length_);
  const std::size_t copied = std::min(record.size(), length);
  std::copy_n(record.data(), copied, to);
  std::fill(to + copied, to + length, '\0');
}

void NumberedRecords::put_at_once(long n, std::string_view record) {
  std::string& buffer = rt_.files->buffer(file_number_);
  buffer = record;
  buffer.resize(std::size_t(record_length_), '\0');
  rt_.files->put(file_number_, n);
}

void NumberedRecords::hold(long n) {
  // With 5 to 7 held, record 10 widens the span to 5 to 10 unless 8 or 9 was already sent; then 5
  // to 7 goes out and 10 starts a new span.
  if (held_first_ != 0 && !reaches(n)) send_held();
  if (held_first_ == 0) {
    held_first_ = held_last_ = n;
    return;
  }
  held_first_ = std::min(held_first_, n);
  held_last_ = std::max(held_last_, n);
}

bool NumberedRecords::reaches(long n) const {
  // Only the gap is examined, not n itself, which may be sent again with its new bytes. For n
  // inside the span the gap is empty and the answer is true.
  const long from = n > held_last_ ? held_last_ + 1 : n + 1;
  const long to = n > held_last_ ? n : held_first_;
  for (long r = from; r < to; ++r)
    if (sent_[std::size_t(r - first_)] != 0) return false;
  return true;
}

void NumberedRecords::send_held() {
  if (held_first_ == 0) return;
  const long first = held_first_;
  const long records = held_last_ - held_first_ + 1;
  // Cleared first: a failed write is not tried again at the end.
  held_first_ = held_last_ = 0;
  const std::size_t at = std::size_t((first - first_) * record_length_);
  std::fill_n(sent_.begin() + (first - first_), records, 1);
  rt_.files->put_block(file_number_, first,
                       std::string_view(block_).substr(at, std::size_t(records * record_length_)));
}

JoinedWrites::~JoinedWrites() {
  if (std::uncaught_exceptions() == 0) {
    flush();
    return;
  }
  try {
    flush();
  } catch (...) {
  }
}

void JoinedWrites::flush() {
  // Readers send in the order they joined. If one throws, those after it keep their spans for a
  // later flush.
  for (NumberedRecords* reader : held_) reader->send_held();
}

namespace {
std::string date_key(std::string_view header) { return read_key(field_text(header, logsheet::kDateKey)); }
}  // namespace

// Stops at the first older header, so it relies on headers standing in date order. With headers at
// 1, 4 and 9 and only record 1 older than the key, 9 and then 4 are remembered and 4 is returned.
long start_record(RecordSource& log, std::string_view start_key) {
  const long n = log.count();
  if (n <= 0) return -1;
  long remembered = -1;
  for (long r = n; r >= 1; --r) {
    const std::string_view record = log.view(r);
    if (!is_header(record)) continue;
    if (key_less(date_key(record), start_key)) return remembered;
    remembered = r;
  }
  return 1;
}

long end_record(RecordSource& log, std::string_view end_key) {
  for (long r = log.count(); r >= 1; --r) {
    const std::string_view record = log.view(r);
    if (is_header(record) && !key_less(end_key, date_key(record))) return r;
  }
  return -1;
}

// A period that falls between two logsheets gives a start after the end, such as 4 and 1. That
// range is not empty(), but a walk over it visits nothing.
RecordRange record_range(RecordSource& log, std::string_view start_key, std::string_view end_key) {
  RecordRange range;
  range.start = start_record(log, start_key);
  range.end = end_record(log, end_key);
  return range;
}

int legs_present(RecordSource& log, long header, long count) {
  const int legs = leg_count(log.view(header));
  for (int u = 1; u <= legs; ++u) {
    // With a header at 10, a leg count of 3 and 12 records, position 13 lies past the end and the
    // answer is 2.
    if (header + u > count) return u - 1;
    const std::string_view leg = log.view(header + u);
    if (is_header(leg) || is_end_marker(leg)) return u - 1;
  }
  return legs;
}

bool pointer_walk(Runtime& rt, int logsheet_file, int companion_file, std::string_view start_key,
                  std::string_view end_key, LegAction& action) {
  NumberedRecords log(rt, logsheet_file, logsheet::kLength);
  NumberedRecords companion(rt, companion_file, companion::kLength);
  // Each leg's pointers are cleared on their own records only, so the
  // writes are held in the blocks (a kill leaves some of them; the next
  // run clears the rest). After the readers: what they hold goes out first.
  JoinedWrites joined;
  log.join_writes(joined, WriteOrder::kHeld);
  companion.join_writes(joined, WriteOrder::kHeld);
  const RecordRange range = record_range(log, start_key, end_key);
  if (range.empty()) return false;
  for_each_logsheet(log, range, [&](long r, std::string& header, int legs) {
    std::string header_companion = companion.read(r);
    bool header_changed = false;
    for (int u = 1; u <= legs; ++u) {
      std::string leg = log.read(r + u);
      std::string leg_companion = companion.read(r + u);
      LegContext context{r, header, header_companion, u, r + u, leg, leg_companion};
      action.leg(context);
      // The context is new for each leg, so the flag is gathered here; the header strings are
      // shared, and a later leg sees what an earlier one changed.
      header_changed = header_changed || context.header_changed;
      if (context.leg_changed) {
        log.write(r + u, leg);
        companion.write(r + u, leg_companion);
      }
    }
    // Written after the legs, the header widens their span downwards: legs 11 and 12, then header
    // 10, can go out as one write. If the legs moved the block on, the header is written at once.
    if (header_changed) {
      log.write(r, header);
      companion.write(r, header_companion);
    }
  });
  // Sent here so that a failed write reaches the caller before true is returned.
  joined.flush();
  return true;
}

}  // namespace virn::logmend
