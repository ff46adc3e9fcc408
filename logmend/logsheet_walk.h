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
#include <vector>

#include "core/runtime.h"
#include "logmend/formats.h"

namespace virn::logmend {

class NumberedRecords;

// The writes of a walk's readers, held back and joined. A reader that holds
// its writes (WriteOrder::kHeld) keeps them in its block: the changed records
// and the records between them that the walk left as it read them form one
// span, sent as one write when the reader's block moves on, when the span
// cannot reach the next changed record (a record between them was sent
// already), and at flush() (a walk calls it at its end; the destructor sends
// what is left when a walk ends with an error). A write outside the reader's
// block goes out at once. A reader whose writes keep their place
// (WriteOrder::kInOrder) sends every held span first and then its own write
// at once.
//
// What a kill leaves: of each held file, the spans sent so far (a part of
// the walk's changes to it, in another order across the files than the
// walk made them); before each in-order write, every change made before it.
// The charge walk holds the flight log's and companion's writes: a leg's
// charge depends only on its purpose record, its passenger slots and its
// stored "U" amounts, never on what the walk stored in other records, so the
// next run completes any mix of them. The department file's appends and the
// purpose file's writes keep their place: a department is on disk before
// any companion record that names it, and a purpose record the walk changes
// (an input of the charge) is on disk with everything computed before it.
class JoinedWrites {
 public:
  JoinedWrites() = default;
  JoinedWrites(const JoinedWrites&) = delete;
  JoinedWrites& operator=(const JoinedWrites&) = delete;
  // What is held is written; when the program is already ending with an
  // error, an error of these writes is dropped.
  ~JoinedWrites();
  // Every held span is sent.
  void flush();

 private:
  friend class NumberedRecords;
  std::vector<NumberedRecords*> held_;
};

// How a reader joined to JoinedWrites writes.
enum class WriteOrder {
  kHeld,     // in the block, sent a span at a time
  kInOrder,  // at once, after every held span
};

// A walk reads about this many bytes of records at a time (whole records,
// at least one). 64 KB rather than 16: on the fleet benchmark a repeated ALL
// took 4% less time, ALL CHECK 15%, a first ALL 8% (its held spans are a
// quarter as many writes); the blocks of a walk's three or four readers
// cost about 0.15 MB more memory.
inline constexpr long kWalkBlockBytes = 64 * 1024;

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
// logsheet's records again after storing into them). A write goes into the
// block and through at once, or held (JoinedWrites), so the block always
// equals the file as this program wrote it or will write it; forget() sends
// what is held and drops the block after a change made past this reader
// (MOVEREC, another reader's writes).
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
  void write(long n, std::string_view record);
  // Written only when its bytes differ from what the file holds.
  void write_if_changed(long n, const std::string& record) {
    if (view(n) != record) write(n, record);
  }
  // What this reader holds is sent and its block dropped.
  void forget();
  // Writes go through `joined` (which must outlive this reader's writes).
  void join_writes(JoinedWrites& joined, WriteOrder order);

 private:
  friend class JoinedWrites;
  void load(long first);
  // The held span goes out as one write.
  void send_held();
  // Record n of the block joins the held span, or starts a new one.
  void hold(long n);
  // No record between the held span and record n of the block was sent.
  bool reaches(long n) const;
  void put_at_once(long n, std::string_view record);
  // Record n of the block takes the record's bytes.
  void into_block(long n, std::string_view record);
  Runtime& rt_;
  int file_number_;
  int record_length_;
  long block_records_;
  long count_ = -2;
  long first_ = 0;  // the first record of the block; 0: none loaded
  std::string block_;
  JoinedWrites* joined_ = nullptr;
  WriteOrder order_ = WriteOrder::kInOrder;
  // The held span (records of the block), 0: none; which records of the
  // block were sent since it was read.
  long held_first_ = 0;
  long held_last_ = 0;
  std::vector<char> sent_;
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
// for each of its legs; changed records are written in place, held in the
// readers' blocks (JoinedWrites: a leg's pointers are its own records' only).
// Returns false when the range is empty.
bool pointer_walk(Runtime& rt, int logsheet_file, int companion_file, std::string_view start_key,
                  std::string_view end_key, LegAction& action);

}  // namespace virn::logmend
