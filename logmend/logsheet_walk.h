// LOGMEND: the logsheets of a period as a range of logsheet file records,
// and the record walk that the structure check and the pointer and
// block-time operations share.
//
// A logsheet is a header followed by its legs. Wherever the logsheets are
// walked, a logsheet ends at its leg count, or earlier at a leg position
// that holds a header (both slashes) or an end marker, or past the last
// record: the next logsheet is never read as a leg of the one before.
#pragma once

#include <string>
#include <string_view>

#include "core/runtime.h"
#include "logmend/formats.h"

namespace virn::logmend {

class NumberedRecords;

// Writes of several readers joined where they follow each other: a write to
// the record next to the last one written (either side) of the same file
// waits and goes out with it as one write; a write to another record or
// another file, a block read, and flush() send what waits first. So the
// files change in the same order as with single writes, only a run of
// back-to-back adjacent records goes out at once (what a kill then leaves
// is what it would leave before the first of them or after the last).
class JoinedWrites {
 public:
  JoinedWrites() = default;
  JoinedWrites(const JoinedWrites&) = delete;
  JoinedWrites& operator=(const JoinedWrites&) = delete;
  // What waits is written; when the program is already ending with an
  // error, an error of this write is dropped.
  ~JoinedWrites();
  void flush();

 private:
  friend class NumberedRecords;
  // Record n of the file (its bytes, the record length), joined to what
  // waits when it is next to it.
  void write(NumberedRecords& file, long n, std::string_view record);
  NumberedRecords* file_ = nullptr;
  long first_ = 0;
  long records_ = 0;
  std::string bytes_;
};

// Records of an open record file, numbered from 1.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // The record count (LASTREC: the records before the end of the data).
  virtual long count() = 0;
  // Record n; past the end NUL bytes.
  virtual std::string read(long n) = 0;
  // The same without a copy where the source holds its records: valid
  // until the next read or view.
  virtual std::string_view view(long n) {
    held_ = read(n);
    return held_;
  }

 private:
  std::string held_;
};

// A record file open under a number of the runtime, read a block of
// records at a time (the walks read in order, forwards or back, and read a
// logsheet's records again after storing into them). A write goes through
// at once and into the block, so the block always equals the file as this
// program wrote it; forget() drops the block after a change made past this
// reader (MOVEREC, another reader's writes).
class NumberedRecords : public RecordSource {
 public:
  NumberedRecords(Runtime& rt, int file_number, int record_length);
  long count() override;  // counted once, at the first call
  std::string read(long n) override;
  // Record n (1 or more) in the block, without a copy: valid until the next
  // read, view or write of this reader.
  std::string_view view(long n) override;
  // Record n into a string the caller keeps (its room is reused).
  void read_into(long n, std::string& record) { record.assign(view(n)); }
  void write(long n, const std::string& record);
  // Written only when its bytes differ from what the file holds.
  void write_if_changed(long n, const std::string& record) {
    if (view(n) != record) write(n, record);
  }
  void forget() { first_ = 0; }
  // Writes go through `joined` (which must outlive this reader's writes).
  void join_writes(JoinedWrites* joined) { joined_ = joined; }

 private:
  friend class JoinedWrites;
  void load(long first);
  Runtime& rt_;
  int file_number_;
  int record_length_;
  long block_records_;
  long count_ = -2;
  long first_ = 0;  // the first record of the block; 0: none loaded
  std::string block_;
  JoinedWrites* joined_ = nullptr;
};

// The oldest header not older than the start key, found by scanning from
// the last record back; 1 when the scan reaches record 1; -1 for an empty
// file or when the newest header is already older. Headers need both slashes.
long start_record(RecordSource& log, std::string_view start_key);
// The newest header whose date key is not after the end key; -1 when none.
long end_record(RecordSource& log, std::string_view end_key);

struct RecordRange {
  long start = -1;
  long end = -1;
  bool empty() const { return start < 1 || end < 1; }
};
RecordRange record_range(RecordSource& log, std::string_view start_key, std::string_view end_key);

// How many legs follow the header at record `header` (of the count records
// of the data): its leg count, or fewer when a leg position holds a header
// or an end marker or lies past the count.
int legs_present(RecordSource& log, long header, long count);

// Visits the logsheets of the range in record order: for a header (a slash
// and a leg count of 1 or more) with legs present after it,
// visit(r, header, legs), then the walk moves on past those legs; any other
// record is stepped over.
template <class Visit>
void for_each_logsheet(RecordSource& log, const RecordRange& range, Visit&& visit) {
  const long count = log.count();
  long r = range.start;
  while (r <= range.end && r <= count) {
    std::string header = log.read(r);
    const int legs = (has_a_slash(header) && leg_count(header) >= 1) ? legs_present(log, r, count) : 0;
    if (legs == 0) {
      ++r;
      continue;
    }
    visit(r, header, legs);
    r += legs + 1;
  }
}

// What pointer mode does with each leg of a logsheet (the block time and
// pointer operations supply it).
struct LegContext {
  long header_record = 0;
  std::string& header;
  std::string& header_companion;
  int leg_number = 0;  // 1..legs
  long leg_record = 0;
  std::string& leg;
  std::string& leg_companion;
  // Set by the action: the leg and its companion record are written back;
  // the header and its companion record are written back once after the
  // logsheet's last leg.
  bool leg_changed = false;
  bool header_changed = false;
};
class LegAction {
 public:
  virtual ~LegAction() = default;
  virtual void leg(LegContext& context) = 0;
};

// The walk in pointer mode over the logsheet and companion files open under
// the numbers: every logsheet of the range (a header needs one slash and a
// leg count of at least 1; any other record is stepped over) gets the action
// for each of its legs; changed records are written in place. Returns false
// when the range is empty.
bool pointer_walk(Runtime& rt, int logsheet_file, int companion_file, std::string_view start_key,
                  std::string_view end_key, LegAction& action);

}  // namespace virn::logmend
