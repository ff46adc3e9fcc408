#include "logmend/structure_check.h"

#include <set>
#include <vector>

#include "core/numtext.h"
#include "logmend/logsheet_walk.h"
#include "logmend/rewrite_files.h"
#include "startup/opener.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/numbered_files.h"

namespace virn::logmend {

namespace {

// "ERROR DETECTED AT RECORD: 4 1": the numbers after the text, set off by
// single blanks.
std::string numbers_line(std::string_view text, long a, long b) {
  return std::string(text) + std::to_string(a) + " " + std::to_string(b);
}

// --- the walk in check mode -------------------------------------------------------
// The walk runs over the old records in order. A removal in place would move
// the records after it one position up; here the removed record is left out
// of the new file, so the walk's record number r (as the file in place would
// number it) and the old record number differ by the removals so far.

class CheckEvents {
 public:
  virtual ~CheckEvents() = default;
  // Old record src is written with these bytes; false ends the walk.
  virtual bool changed(long src, const std::string& record) = 0;
  // Old record src is removed; false ends the walk.
  virtual bool removed(long src, const std::string& record) = 0;
  virtual void line(const std::string& text) = 0;
};

void check_walk(RecordSource& log, const RecordRange& range, CheckEvents& events) {
  const long count = log.count();
  long src = range.start;  // the old record at the walk's position r
  long r = range.start;
  int errors = 0;
  // The walk ends at the end of the data: after removals the fixed end
  // record can lie past the last record.
  while (r <= range.end && src <= count) {
    std::string header = log.read(src);
    const int stated = leg_count(header);
    const int legs = (has_a_slash(header) && stated >= 1) ? legs_present(log, src, count) : 0;
    if (legs >= 1) {
      if (legs < stated) {
        put_int(header, logsheet::kLegCount, legs);
        events.line(numbers_line("LEG COUNT ERROR DETECTED AT RECORD: ", r, legs));
        if (!events.changed(src, header)) return;
      }
      for (int u = 1; u <= legs; ++u) {
        std::string leg = log.read(src + u);
        const int type = field_int(leg, logsheet::kFlightType);
        if (type >= 1 && type <= leg_type::kTypes) continue;
        put_int(leg, logsheet::kFlightType, 1);
        put_int(leg, logsheet::kPassengerCount, 0);
        events.line(numbers_line("FLIGHT TYPE ERROR DETECTED AT RECORD: ", r, errors));
        if (!events.changed(src + u, leg)) return;
      }
      src += legs + 1;
      r += legs + 1;
      errors = 0;
      continue;
    }
    // Record r cannot start a logsheet.
    ++errors;
    events.line(numbers_line("ERROR DETECTED AT RECORD: ", r, errors));
    if (!events.removed(src, header)) return;
    ++src;
    if (errors >= kStepAfterRemovals) {
      ++r;
      ++src;
    }
  }
}

// The first pass only asks whether the check would change anything.
class FindsChange : public CheckEvents {
 public:
  bool changed(long, const std::string&) override { return !(found = true); }
  bool removed(long, const std::string&) override { return !(found = true); }
  void line(const std::string&) override {}
  bool found = false;
};

// --- new files beside the old ones --------------------------------------------------


// The bytes of an open record file past its last whole record.
std::string partial_tail(Runtime& rt, int file_number, int record_length) {
  Dos& dos = *rt.dos;
  const int handle = rt.files->handle(file_number);
  const uint32_t length = rt.files->lof(file_number);
  const uint32_t whole = length - length % uint32_t(record_length);
  std::string tail(length - whole, '\0');
  if (tail.empty()) return tail;
  uint32_t at = 0;
  uint32_t got = 0;
  if (dos.seek(handle, int32_t(whole), 0, &at) != 0 || dos.read(handle, tail.data(), uint32_t(tail.size()), &got) != 0)
    return {};
  tail.resize(got);
  return tail;
}

// One of the pair's new files: the old records in the walk's order, cut at
// the old file's physical record count, then the old file's partial record.
//
// A partial last record inside the data is a torn record: the walk reads it
// as a whole one, NUL-padded, and what the walk decides about it is what the
// new file holds. Kept where it stood, its bytes stay as they are; changed,
// or moved up by a removal before it, it is written whole; removed, its
// bytes go with it. So a second check finds nothing left to correct.
class PairOutput {
 public:
  PairOutput(Runtime& rt, int file_number, int record_length, std::string name)
      : records(rt, file_number, record_length),
        file(*rt.dos, std::move(name)),
        limit_(long(rt.files->lof(file_number) / uint32_t(record_length))),
        tail_(partial_tail(rt, file_number, record_length)) {}

  void emit(long src, const std::string* bytes) {
    if (is_torn(src)) {
      tail_taken_ = true;
      const bool in_place = written_ == limit_ && bytes == nullptr;
      file.put(in_place ? tail_ : bytes != nullptr ? *bytes : records.read(src));
      ++written_;
      return;
    }
    if (written_ >= limit_) return;
    file.put(bytes != nullptr ? *bytes : records.read(src));
    ++written_;
  }
  // The records of the logsheet file's data: only there is a partial
  // record torn (after the data it is kept as it is).
  void set_data_count(long count) { data_count_ = count; }
  // Old record src is removed: a torn record leaves nothing behind.
  void drop(long src) {
    if (is_torn(src)) tail_taken_ = true;
  }
  void finish() {
    if (!tail_taken_) file.put(tail_);
    file.flush();
  }

  NumberedRecords records;
  NewFile file;

 private:
  bool is_torn(long src) const {
    return src == limit_ + 1 && src <= data_count_ && !tail_.empty() && !tail_taken_;
  }

  long limit_;
  long data_count_ = 0;
  long written_ = 0;
  std::string tail_;
  bool tail_taken_ = false;
};

// The second pass: writes the repaired pair and the rejects file. A record
// removed in place moves every later record up, the freed records at the end
// taking the record that followed the data (MOVEREC, record by record); the
// companion file moves in step so that record n still belongs to record n.
class PairWriter : public CheckEvents {
 public:
  PairWriter(Runtime& rt, const AircraftFiles& files, Report& report)
      : rt_(rt),
        files_(files),
        report_(report),
        log_(rt, kLogsheetFile, logsheet::kLength, files.new_logsheet),
        companion_(rt, kCompanionFile, companion::kLength, files.new_companion),
        rejects_(*rt.dos, files.new_rejects),
        count_(log_.records.count()) {
    log_.set_data_count(count_);
    companion_.set_data_count(count_);
  }

  bool start() { return log_.file.create() && companion_.file.create(); }

  bool changed(long src, const std::string& record) override {
    copy_until(src);
    log_.emit(src, &record);
    companion_.emit(src, nullptr);
    next_ = src + 1;
    return ok();
  }
  bool removed(long src, const std::string& record) override {
    copy_until(src);
    if (!rejects_.created() && !start_rejects()) return false;
    rejects_.put(record);
    rejects_.put(companion_.records.read(src));
    log_.drop(src);
    companion_.drop(src);
    ++removals_;
    next_ = src + 1;
    return ok();
  }
  void line(const std::string& text) override { report_.batch_line(text); }

  void finish() {
    copy_until(count_ + 1);
    for (long k = 0; k < removals_; ++k) {
      log_.emit(count_ + 1, nullptr);
      companion_.emit(count_ + 1, nullptr);
    }
    // The records after the data, as they were, then any partial record.
    for (long src = count_ + 1; src <= std::max(log_limit(), companion_limit()); ++src) {
      log_.emit(src, nullptr);
      companion_.emit(src, nullptr);
    }
    log_.finish();
    companion_.finish();
    rejects_.flush();
  }

  // The first of the new files that failed, or null.
  const NewFile* failed() const {
    for (const NewFile* f : {&log_.file, &companion_.file, &rejects_}) {
      if (f->error() != 0) return f;
    }
    return nullptr;
  }
  bool ok() const { return failed() == nullptr; }
  // The old rejects file is there but could not be read: it is not replaced.
  bool rejects_unreadable() const { return rejects_unreadable_; }

  std::vector<NewFile*> new_files() {
    std::vector<NewFile*> all = {&log_.file, &companion_.file};
    if (rejects_.created()) all.push_back(&rejects_);
    return all;
  }
  // The old file each new file takes the place of.
  std::string target_of(const NewFile* f) const {
    if (f == &log_.file) return files_.logsheet;
    if (f == &companion_.file) return files_.companion;
    return files_.rejects;
  }

 private:
  long log_limit() const { return long(rt_.files->lof(kLogsheetFile) / logsheet::kLength); }
  long companion_limit() const { return long(rt_.files->lof(kCompanionFile) / companion::kLength); }

  void copy_until(long src) {
    for (; next_ < src; ++next_) {
      log_.emit(next_, nullptr);
      companion_.emit(next_, nullptr);
    }
  }
  // The rejects file keeps what it held (read through the check's hold on
  // it); removed records go after it.
  bool start_rejects() {
    if (!rejects_.create()) return false;
    if (!rt_.files->is_open(kRejectsFile)) return true;
    Dos& dos = *rt_.dos;
    const int handle = rt_.files->handle(kRejectsFile);
    std::string chunk(kNewFileChunk, '\0');
    uint32_t at = 0, got = 0;
    bool good = dos.seek(handle, 0, 0, &at) == 0;
    while (good && (good = dos.read(handle, chunk.data(), uint32_t(chunk.size()), &got) == 0) && got > 0)
      rejects_.put(std::string_view(chunk.data(), got));
    return good || fail_rejects();
  }
  bool fail_rejects() {
    rejects_unreadable_ = true;
    return false;
  }

  Runtime& rt_;
  const AircraftFiles& files_;
  Report& report_;
  PairOutput log_;
  PairOutput companion_;
  NewFile rejects_;
  long count_;
  long next_ = 1;
  long removals_ = 0;
  bool rejects_unreadable_ = false;
};

}  // namespace

void structure_check(Runtime& rt, const AircraftFiles& files, std::string_view start_key,
                     std::string_view end_key, Report& report, RunOutcome& outcome) {
  Dos& dos = *rt.dos;
  if (!file_exists(dos, files.logsheet)) return;
  std::string log_name = files.logsheet;
  OPENER(rt, "R", kLogsheetFile, log_name, logsheet::kLength, opener_option::kPlain);
  std::string companion_name = files.companion;
  OPENER(rt, "R", kCompanionFile, companion_name, companion::kLength, opener_option::kPlain);
  struct CloseAll {
    Runtime& rt;
    ~CloseAll() {
      rt.files->close(kLogsheetFile);
      rt.files->close(kCompanionFile);
      rt.files->close(kRejectsFile);
    }
  } close_all{rt};

  NumberedRecords log(rt, kLogsheetFile, logsheet::kLength);
  const RecordRange range = record_range(log, start_key, end_key);
  if (range.empty()) return;
  report.batch_status(numbers_line("STARTING/ENDING RECORD: ", range.start, range.end));
  FindsChange probe;
  check_walk(log, range, probe);
  if (!probe.found) return;
  // The rejects file is held for the rewrite as the pair is: a station that
  // has it open (a backup reading it) is met here, as a file in use, before
  // anything is written, rather than at its replace.
  std::string rejects_name = files.rejects;
  if (file_exists(dos, rejects_name))
    OPENER(rt, "R", kRejectsFile, rejects_name, kRejectLength, opener_option::kPlain);

  const std::string& r = files.registration;
  AircraftFiles names = files;
  names.logsheet = log_name;
  names.companion = companion_name;
  names.rejects = rejects_name;
  PairWriter writer(rt, names, report);
  // Nothing of the old files changed: the new ones go, the failure is told.
  auto not_corrected = [&](const std::string& what) {
    for (NewFile* n : writer.new_files()) n->discard();
    report.failure("AIRCRAFT " + r + " NOT CORRECTED: " + what);
    outcome.failed = true;
  };
  auto not_written = [&](const NewFile* f) {
    not_corrected(writer.rejects_unreadable() ? "CANNOT READ " + dos_upper(files.rejects)
                  : "CANNOT WRITE " + dos_upper(f != nullptr ? f->name() : files.pending_note));
  };
  if (!writer.start()) return not_written(writer.failed());
  check_walk(log, range, writer);
  if (writer.rejects_unreadable()) return not_written(nullptr);
  writer.finish();
  // A write that failed ended the walk early: nothing half-done is put in place.
  if (const NewFile* f = writer.failed()) return not_written(f);
  const int held[] = {rt.files->handle(kLogsheetFile), rt.files->handle(kCompanionFile),
                      rt.files->is_open(kRejectsFile) ? rt.files->handle(kRejectsFile) : -1};
  std::vector<Replacement> replacements;
  for (NewFile* f : writer.new_files())
    replacements.push_back({f, writer.target_of(f), held[replacements.size()]});
  const Placing placing = put_in_place(dos, files.pending_note, replacements);
  switch (placing.outcome) {
    case Placing::kDone:
      outcome.errors_corrected = true;
      return;
    case Placing::kNotWritten:
      return not_written(placing.file);
    case Placing::kNotReplaced:
      return not_corrected("CANNOT REPLACE " + dos_upper(placing.target));
    case Placing::kPartlyReplaced:
      report.failure("AIRCRAFT " + r + " NOT CORRECTED: CANNOT REPLACE " + dos_upper(placing.target));
      outcome.failed = true;
      return;
  }
}

}  // namespace virn::logmend
