#include "logmend/structure_check.h"

#include <set>
#include <vector>

#include "core/numtext.h"
#include "logmend/logsheet_walk.h"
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

constexpr std::size_t kWriteChunk = 32 * 1024;

class NewFile {
 public:
  NewFile(Dos& dos, std::string name) : dos_(dos), name_(std::move(name)) {}
  ~NewFile() { discard(); }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  const std::string& name() const { return name_; }
  bool created() const { return handle_ >= 0 || kept_; }
  int error() const { return error_; }
  uint64_t bytes() const { return bytes_; }

  bool create() {
    if (dos_.create(name_, 0, &handle_) != 0) {
      handle_ = -1;
      return fail();
    }
    return true;
  }
  void put(std::string_view bytes) {
    if (error_ != 0) return;
    buffer_.append(bytes);
    bytes_ += bytes.size();
    if (buffer_.size() >= kWriteChunk) flush();
  }
  bool flush() {
    if (error_ != 0 || handle_ < 0) return error_ == 0;
    if (!buffer_.empty()) {
      uint32_t put = 0;
      if (dos_.write(handle_, buffer_.data(), uint32_t(buffer_.size()), &put) != 0 || put != buffer_.size())
        return fail();
      buffer_.clear();
    }
    return true;
  }
  bool commit() { return flush() && (dos_.commit(handle_) == 0 || fail()); }
  // Closes the handle; the file stays (it is the pending new file now).
  bool close() {
    const int rc = handle_ >= 0 ? dos_.close(handle_) : 0;
    handle_ = -1;
    kept_ = true;
    return rc == 0 || fail();
  }
  // The new file is in place of the old one: nothing left to remove.
  void placed() { kept_ = false; }
  // Closes and removes what was written.
  void discard() {
    if (handle_ >= 0) dos_.close(handle_);
    if (handle_ >= 0 || kept_) dos_.remove(name_);
    handle_ = -1;
    kept_ = false;
  }
  // Forgets the file without removing it (it waits for the next start).
  void keep() {
    if (handle_ >= 0) dos_.close(handle_);
    handle_ = -1;
    kept_ = false;
  }

 private:
  bool fail() {
    if (error_ == 0) error_ = dos_.last_error().dos != 0 ? dos_.last_error().dos : 31;
    return false;
  }
  Dos& dos_;
  std::string name_;
  int handle_ = -1;
  bool kept_ = false;
  int error_ = 0;
  uint64_t bytes_ = 0;
  std::string buffer_;
};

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
  // The rejects file keeps what it held; removed records go after it.
  bool start_rejects() {
    if (!rejects_.create()) return false;
    Dos& dos = *rt_.dos;
    uint8_t attr = 0;
    if (dos.get_attributes(files_.rejects, &attr) != 0) return true;
    int handle = -1;
    if (dos.open(files_.rejects, open_mode::kRead | open_mode::kDenyWrite, &handle) != 0) {
      return fail_rejects();
    }
    std::string chunk(kWriteChunk, '\0');
    uint32_t got = 0;
    bool good = true;
    while ((good = dos.read(handle, chunk.data(), uint32_t(chunk.size()), &got) == 0) && got > 0)
      rejects_.put(std::string_view(chunk.data(), got));
    dos.close(handle);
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

// --- the commit note ---------------------------------------------------------------------

constexpr std::string_view kNoteTitle = "VIRN LOGMEND PENDING REPLACE";
constexpr std::string_view kNoteEnd = "END";
constexpr std::size_t kMaxNoteBytes = 4096;

struct PendingFile {
  std::string new_name;
  std::string target;
  uint64_t bytes = 0;
};

std::string note_text(const std::vector<PendingFile>& pending) {
  std::string text = std::string(kNoteTitle) + "\r\n";
  for (const PendingFile& p : pending)
    text += p.new_name + " " + p.target + " " + std::to_string(p.bytes) + "\r\n";
  return text + std::string(kNoteEnd) + "\r\n";
}

// The pairs of a note, checked against the names its own stem gives; false
// for a torn note or one LOGMEND did not write.
bool read_note(std::string_view text, const AircraftFiles& files, std::vector<PendingFile>& pending) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) return false;
    lines.emplace_back(text.substr(at, end - at));
    at = end + 2;
  }
  if (lines.size() < 2 || lines.front() != kNoteTitle || lines.back() != kNoteEnd) return false;
  const std::pair<const std::string*, const std::string*> allowed[] = {
      {&files.new_logsheet, &files.logsheet},
      {&files.new_companion, &files.companion},
      {&files.new_rejects, &files.rejects}};
  std::size_t next_allowed = 0;
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::vector<std::string> words = split_blanks(lines[i]);
    if (words.size() != 3 || words[2].empty() || words[2].size() > 12 ||
        words[2].find_first_not_of("0123456789") != std::string::npos)
      return false;
    bool matched = false;
    for (; next_allowed < std::size(allowed) && !matched; ++next_allowed) {
      matched = dos_upper(words[0]) == dos_upper(*allowed[next_allowed].first) &&
                dos_upper(words[1]) == dos_upper(*allowed[next_allowed].second);
    }
    if (!matched) return false;
    pending.push_back({words[0], words[1], std::stoull(words[2])});
  }
  return !pending.empty();
}

bool exists(Dos& dos, std::string_view name) {
  uint8_t attr = 0;
  return dos.get_attributes(name, &attr) == 0;
}

// Held by another running station (its locks keep a plain opening out).
bool held_elsewhere(Dos& dos, std::string_view name) {
  int handle = -1;
  if (dos.open(name, open_mode::kRead | open_mode::kCompatibility, &handle) != 0)
    return dos.last_error().dos == 32 || dos.last_error().dos == 33;  // sharing or lock violation
  dos.close(handle);
  return false;
}

bool file_length(Dos& dos, std::string_view name, uint64_t& bytes) {
  int handle = -1;
  if (dos.open(name, open_mode::kRead | open_mode::kCompatibility, &handle) != 0) return false;
  uint32_t length = 0;
  const bool got = dos.length(handle, &length) == 0;
  dos.close(handle);
  bytes = length;
  return got;
}

std::string read_small(Dos& dos, std::string_view name, bool& held) {
  held = false;
  int handle = -1;
  if (dos.open(name, open_mode::kRead | open_mode::kCompatibility, &handle) != 0) {
    held = true;  // unreadable now: left for later
    return {};
  }
  std::string text(kMaxNoteBytes + 1, '\0');
  uint32_t got = 0;
  if (dos.read(handle, text.data(), uint32_t(text.size()), &got) != 0) got = 0;
  dos.close(handle);
  text.resize(got);
  return text;
}

std::string stem_of(const std::string& name) { return name.substr(0, name.find('.')); }

void remove_if_free(Dos& dos, const std::string& name) {
  if (exists(dos, name) && !held_elsewhere(dos, name)) dos.remove(name);
}

}  // namespace

void structure_check(Runtime& rt, const AircraftFiles& files, std::string_view start_key,
                     std::string_view end_key, Report& report, RunOutcome& outcome) {
  Dos& dos = *rt.dos;
  if (!exists(dos, files.logsheet)) return;
  std::string log_name = files.logsheet;
  OPENER(rt, "R", kLogsheetFile, log_name, logsheet::kLength, opener_option::kPlain);
  std::string companion_name = files.companion;
  OPENER(rt, "R", kCompanionFile, companion_name, companion::kLength, opener_option::kPlain);
  struct CloseBoth {
    Runtime& rt;
    ~CloseBoth() {
      rt.files->close(kLogsheetFile);
      rt.files->close(kCompanionFile);
    }
  } close_both{rt};

  NumberedRecords log(rt, kLogsheetFile, logsheet::kLength);
  const RecordRange range = record_range(log, start_key, end_key);
  if (range.empty()) return;
  report.batch_status(numbers_line("STARTING/ENDING RECORD: ", range.start, range.end));
  FindsChange probe;
  check_walk(log, range, probe);
  if (!probe.found) return;

  const std::string& r = files.registration;
  AircraftFiles names = files;
  names.logsheet = log_name;
  names.companion = companion_name;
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
  std::vector<PendingFile> pending;
  for (NewFile* f : writer.new_files()) {
    if (!f->commit()) return not_written(f);
    pending.push_back({f->name(), writer.target_of(f), f->bytes()});
  }

  // The note says the new files are complete; from here on a kill leaves
  // a rewrite that the next start completes.
  NewFile note(dos, files.pending_note);
  note.put(note_text(pending));
  if (!note.create() || !note.commit()) {
    note.discard();
    return not_written(nullptr);
  }
  for (NewFile* f : writer.new_files()) {
    if (!f->close()) {
      note.discard();
      return not_written(f);
    }
  }
  const int held[] = {rt.files->handle(kLogsheetFile), rt.files->handle(kCompanionFile), -1};
  std::size_t placed = 0;
  for (NewFile* f : writer.new_files()) {
    if (dos.replace(f->name(), writer.target_of(f), held[placed]) != 0) {
      if (placed == 0) {
        note.discard();
        return not_corrected("CANNOT REPLACE " + dos_upper(writer.target_of(f)));
      }
      // Part of the rewrite is in place: the note and the rest wait for the
      // next start, which completes them.
      note.keep();
      for (NewFile* rest : writer.new_files()) rest->keep();
      report.failure("AIRCRAFT " + r + " NOT CORRECTED: CANNOT REPLACE " + dos_upper(writer.target_of(f)));
      outcome.failed = true;
      return;
    }
    f->placed();
    ++placed;
  }
  note.close();
  note.discard();
  outcome.errors_corrected = true;
}

void complete_pending(Dos& dos, Report& report, RunOutcome& outcome) {
  std::set<std::string> handled;
  for (const std::string& note : dos.find_names(std::string("*") + std::string(kPendingNoteExt))) {
    const std::string stem = stem_of(note);
    handled.insert(stem);
    const AircraftFiles files = aircraft_files(stem);
    bool held = false;
    const std::string text = read_small(dos, note, held);
    if (held) continue;  // another station is at work on this aircraft
    std::vector<PendingFile> pending;
    if (!read_note(text, files, pending)) {
      // Torn: the rewrite never reached the old files.
      for (const std::string* name : {&files.new_logsheet, &files.new_companion, &files.new_rejects})
        remove_if_free(dos, *name);
      dos.remove(note);
      continue;
    }
    bool intact = true;
    for (const PendingFile& p : pending) {
      uint64_t bytes = 0;
      if (exists(dos, p.new_name) && (!file_length(dos, p.new_name, bytes) || bytes != p.bytes)) intact = false;
    }
    if (!intact) {
      report.failure("AIRCRAFT " + stem + " REPAIR LEFT UNFINISHED: " + note + " DOES NOT MATCH ITS FILES");
      outcome.failed = true;
      continue;
    }
    bool done = true;
    for (const PendingFile& p : pending) {
      if (!exists(dos, p.new_name)) continue;  // already in place
      if (dos.replace(p.new_name, p.target) != 0) {
        report.failure("AIRCRAFT " + stem + " REPAIR LEFT UNFINISHED: CANNOT REPLACE " + dos_upper(p.target));
        outcome.failed = true;
        done = false;
        break;
      }
    }
    if (done) dos.remove(note);
  }
  for (std::string_view ext : {kNewLogsheetExt, kNewCompanionExt, kNewRejectsExt, kNewAccumulationExt}) {
    for (const std::string& name : dos.find_names("*" + std::string(ext))) {
      if (handled.count(stem_of(name)) == 0) remove_if_free(dos, name);
    }
  }
}

}  // namespace virn::logmend
