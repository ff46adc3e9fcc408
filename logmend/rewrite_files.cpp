#include "logmend/rewrite_files.h"

#include <set>

#include "core/numtext.h"
#include "logmend/formats.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/errors.h"
#include "virn/platform/numbered_files.h"

namespace virn::logmend {

namespace {

// The whole content of an open file, read through its handle.
std::string file_bytes(Runtime& rt, int number) {
  Dos& dos = *rt.dos;
  const int handle = rt.files->handle(number);
  std::string bytes(rt.files->lof(number), '\0');
  uint32_t position = 0, got = 0;
  if (dos.seek(handle, 0, 0, &position) != 0 ||
      dos.read(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &got) != 0)
    throw RuntimeError(dos.last_error().runtime, rt.files->name(number));
  bytes.resize(got);
  return bytes;
}

void write_bytes(Runtime& rt, int number, std::string_view bytes) {
  Dos& dos = *rt.dos;
  const int handle = rt.files->handle(number);
  uint32_t position = 0, put = 0;
  if (dos.seek(handle, 0, 0, &position) != 0 ||
      dos.write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), &put) != 0 ||
      put != bytes.size() || dos.write(handle, nullptr, 0, &put) != 0)
    throw RuntimeError(dos.last_error().runtime != 0 ? dos.last_error().runtime : 61,
                       rt.files->name(number));
}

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

}  // namespace

bool file_exists(Dos& dos, std::string_view name) {
  uint8_t attr = 0;
  return dos.get_attributes(name, &attr) == 0;
}

namespace {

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
  if (file_exists(dos, name) && !held_elsewhere(dos, name)) dos.remove(name);
}

// A new file that no note named when the notes were looked at: a leftover
// of a killed run, or the file of a rewrite at work at another station that
// has written its note since. That rewrite holds the old file it replaces
// (`guard`: the logsheet for the structure check's files, the accumulation
// file for R.LMA) from before it makes its new files until its note is
// gone. So the new file is removed only while this start holds the guard
// itself and no note has come meanwhile: a rewrite can then be neither at
// work nor begin.
void remove_leftover(Dos& dos, const std::string& name, const std::string& guard, const std::string& note) {
  if (!file_exists(dos, name) || held_elsewhere(dos, name)) return;
  int held = -1;
  if (dos.open(guard, open_mode::kRead | open_mode::kCompatibility, &held) != 0 &&
      dos.last_error().dos != dos_error::kFileNotFound)
    return;  // at work elsewhere (or not to be looked at now): left for later
  if (!file_exists(dos, note)) dos.remove(name);
  if (held >= 0) dos.close(held);
}

}  // namespace

Placing put_in_place(Dos& dos, const std::string& note_name, const std::vector<Replacement>& files) {
  Placing placing;
  std::vector<PendingFile> pending;
  for (const Replacement& r : files) {
    if (!r.file->commit()) return {Placing::kNotWritten, r.file, {}};
    pending.push_back({r.file->name(), r.target, r.file->bytes()});
  }
  // The note says the new files are complete; from here on a kill leaves
  // a rewrite that the next start completes.
  NewFile note(dos, note_name);
  note.put(note_text(pending));
  if (!note.create() || !note.commit()) {
    note.discard();
    return {Placing::kNotWritten, nullptr, {}};
  }
  for (const Replacement& r : files) {
    if (!r.file->close()) {
      note.discard();
      return {Placing::kNotWritten, r.file, {}};
    }
  }
  std::size_t placed = 0;
  for (const Replacement& r : files) {
    if (dos.replace(r.file->name(), r.target, r.held) != 0) {
      if (placed == 0) {
        note.discard();
        return {Placing::kNotReplaced, r.file, r.target};
      }
      // Some of the rewrite is in place: the note and the rest wait for the
      // next start, which completes them.
      note.keep();
      for (const Replacement& rest : files) rest.file->keep();
      return {Placing::kPartlyReplaced, r.file, r.target};
    }
    r.file->placed();
    ++placed;
  }
  note.close();
  note.discard();
  return placing;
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
      if (file_exists(dos, p.new_name) && (!file_length(dos, p.new_name, bytes) || bytes != p.bytes)) intact = false;
    }
    if (!intact) {
      report.failure("AIRCRAFT " + stem + " REPAIR LEFT UNFINISHED: " + note + " DOES NOT MATCH ITS FILES");
      outcome.failed = true;
      continue;
    }
    bool done = true;
    for (const PendingFile& p : pending) {
      if (!file_exists(dos, p.new_name)) continue;  // already in place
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
      const std::string stem = stem_of(name);
      if (handled.count(stem) != 0) continue;
      const AircraftFiles files = aircraft_files(stem);
      remove_leftover(dos, name, ext == kNewAccumulationExt ? files.accumulation : files.logsheet, files.pending_note);
    }
  }
}

Rewrite::Rewrite(Runtime& rt, int number, std::string name, int old_number, int record_length)
    : rt_(rt), old_number_(old_number), name_(std::move(name)), number_(number) {
  old_bytes_ = file_bytes(rt, old_number);
  rt.dos->remove(name_);
  try {
    rt.files->open_record(number_, name_, record_length, false);
    // A torn last record is made whole with NUL bytes (as it reads), so
    // that the sort can take every record the record count sees.
    std::string copy = old_bytes_;
    const std::size_t length = std::size_t(record_length);
    copy.resize((copy.size() + length - 1) / length * length, '\0');
    write_bytes(rt, number_, copy);
  } catch (const RuntimeError&) {
    abandon();
    throw;
  }
}

bool Rewrite::finish() {
  const std::string new_bytes = file_bytes(rt_, number_);
  if (new_bytes == old_bytes_) {
    rt_.files->close(number_);
    rt_.dos->remove(name_);
    return false;
  }
  const int handle = rt_.files->handle(number_);
  if (rt_.dos->commit(handle) != 0) throw RuntimeError(rt_.dos->last_error().runtime, name_);
  rt_.files->close(number_);
  const std::string old_name = rt_.files->name(old_number_);
  if (rt_.dos->replace(name_, old_name, rt_.files->handle(old_number_)) != 0)
    throw RuntimeError(rt_.dos->last_error().runtime, old_name);
  return true;
}

void Rewrite::abandon() {
  rt_.files->close(number_);
  rt_.dos->remove(name_);
}

}  // namespace virn::logmend
