// LOGMEND's whole-file rewrites: a new file is written beside the old one
// under a name of LOGMEND's own and put in its place in one step
// (Dos::replace, over the handle that holds the old file), so that a kill,
// a full disk or another station at any moment sees the old file or the
// new one, never a mix.
//
// The files and their order:
// - The structure check rewrites the logsheet and companion pair (and the
//   rejects file): R.LMN, R.LMC and R.LMR are written and committed, then
//   the note R.LMP naming each new file, its target and its length is
//   written and committed, the new files are closed, the targets replaced in
//   that order, and the note removed. The note is held open until the
//   replaces are done, so another station's start never takes a rewrite in
//   progress.
// - The accumulation rebuild and deletion change a copy R.LMA of the
//   accumulation file (held exclusively the whole time), commit it and
//   replace the old file with it; a copy equal to the old bytes replaces
//   nothing. The accumulation file is one file: it needs no note.
//
// What a kill leaves, and what the next start does (complete_pending,
// before any aircraft is touched):
// - before the note is complete: the old files, and new files that no note
//   names (or a torn note): the new files and the torn note are removed;
// - with a complete note: some targets replaced, the others still beside:
//   the rest is put in place and the note removed; a note whose new files do
//   not have the lengths it names is left alone and reported;
// - an R.LMA: removed (its old file is still in place).
// Files another running station holds are left to it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"
#include "logmend/run_state.h"
#include "virn/platform/dos.h"

namespace virn::logmend {

// The chunk new files are written in.
inline constexpr std::size_t kNewFileChunk = 32 * 1024;

bool file_exists(Dos& dos, std::string_view name);

// A new file beside an old one: created, written in chunks, committed,
// closed, then put in place or discarded (removed unless placed or kept).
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
    if (buffer_.size() >= kNewFileChunk) flush();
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

// One new file and the old file it takes the place of, with the handle
// that holds the old file open (-1: none).
struct Replacement {
  NewFile* file = nullptr;
  std::string target;
  int held = -1;
};

// How putting new files in place ended.
struct Placing {
  enum Outcome {
    kDone,            // every target replaced, the note removed
    kNotWritten,      // a new file or the note could not be committed or closed: nothing replaced
    kNotReplaced,     // the first replace failed: nothing replaced, the new files still to discard
    kPartlyReplaced,  // a later replace failed: the note and the rest wait for the next start
  } outcome = kDone;
  const NewFile* file = nullptr;  // kNotWritten: the file that failed (null: the note)
  std::string target;             // the target whose replace failed
};

// Commits the new files, writes and commits the note naming them, closes
// them and replaces the targets in order, then removes the note.
Placing put_in_place(Dos& dos, const std::string& note_name, const std::vector<Replacement>& files);

// The next start's completion of rewrites a kill interrupted, over the
// current folder, before any aircraft is touched: a complete commit note
// has its remaining new files put in place and is removed; new files
// without a complete note, and torn notes, are removed. Files another
// running station holds are left to it. A note whose new files do not match
// it is left alone and reported as a failure.
void complete_pending(Dos& dos, Report& report, RunOutcome& outcome);

// A new record file made beside an open one from a copy of its bytes (a
// torn last record made whole with NUL bytes, as it reads), open under
// `number` for the change; the old file stays open (and held) until the new
// one replaces it.
class Rewrite {
 public:
  Rewrite(Runtime& rt, int number, std::string name, int old_number, int record_length);
  int number() const { return number_; }
  const std::string& name() const { return name_; }
  // Puts the new file in place of the old one when they differ. Returns
  // false (and removes the new file) when nothing changed.
  bool finish();
  // After a failure: the new file goes, the old one stays as it was.
  void abandon();

 private:
  Runtime& rt_;
  int old_number_;
  std::string name_;
  int number_ = 0;
  std::string old_bytes_;
};

}  // namespace virn::logmend
