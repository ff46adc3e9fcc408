/*
 * Implements BASIC-style numbered files on top of Dos handles. An open call fills a slot with a
 * File, and later calls find it by number and check its mode before they act. Record files move
 * whole records between the handle and a shared buffer that FieldView objects edit in place.
 * Sequential output gathers in memory until flush() hands it on, and sequential input is drawn in
 * chunks by fill(). Failures surface as RuntimeError, mostly translated from the last Dos error.
 */
#include "virn/platform/numbered_files.h"

#include <algorithm>

#include "virn/platform/dos_names.h"

namespace virn {

namespace {
// Ends sequential input wherever it stands; the readers stop in front of it and leave it
// unconsumed.
constexpr char kCtrlZ = 26;
constexpr uint32_t kInputChunk = 4096;

// DOS seeks take a signed 32-bit offset: positions above 2 GB are reached
// from the start in two steps.
int seek_to(Dos& dos, int handle, uint64_t pos) {
  // Position 3,000,000,000 becomes a seek to 2,147,483,647 and then 852,516,353 further. The
  // callers' limit, position plus at least one byte within 0xFFFFFFFF, keeps the second step
  // inside a signed 32-bit value.
  if (pos <= 0x7FFFFFFFull) return dos.seek(handle, int32_t(pos), 0, nullptr);
  if (int rc = dos.seek(handle, 0x7FFFFFFF, 0, nullptr)) return rc;
  return dos.seek(handle, int32_t(pos - 0x7FFFFFFFull), 1, nullptr);
}
}  // namespace

std::string FieldView::get() const {
  if (!buffer_ || width_ <= 0) return {};
  return buffer_->substr(std::size_t(offset_), std::size_t(width_));
}

// Left-justifies within the field, so the record around it keeps its length: with width 5, "AB"
// becomes "AB" and three spaces, and "ABCDEFG" becomes "ABCDE".
void FieldView::lset(std::string_view text) {
  if (!buffer_ || width_ <= 0) return;
  std::string v(text.substr(0, std::size_t(width_)));
  v.resize(std::size_t(width_), ' ');
  buffer_->replace(std::size_t(offset_), std::size_t(width_), v);
}

// Pads on the left instead: with width 5, "AB" becomes three spaces and "AB". Text that is too
// long still loses its right end, as in lset().
void FieldView::rset(std::string_view text) {
  if (!buffer_ || width_ <= 0) return;
  std::string v(text.substr(0, std::size_t(width_)));
  v.insert(v.begin(), std::size_t(width_) - v.size(), ' ');
  buffer_->replace(std::size_t(offset_), std::size_t(width_), v);
}

// Overwrites without padding: two bytes put into a field of width 4 leave its last two bytes as
// they were.
void FieldView::set_bytes(std::string_view bytes) {
  if (!buffer_ || width_ <= 0) return;
  std::size_t n = std::min(bytes.size(), std::size_t(width_));
  buffer_->replace(std::size_t(offset_), n, bytes.substr(0, n));
}

// State of one open number. A slot without a File means the number is free; which group of fields
// is in use depends on the mode.
struct NumberedFiles::File {
  FileMode mode = FileMode::kRecord;
  int handle = -1;
  std::string name;
  bool device = false;
  // Record mode.
  int record_length = 0;
  std::shared_ptr<std::string> buffer;
  // Zero until the first GET or PUT, so that a request for "the next record" then starts at record
  // 1.
  long last_record = 0;
  bool past_end = false;  // the last GET found no whole record
  // Sequential output: bytes not yet handed to the operating system.
  std::string out;
  // A threshold for flushing, not a limit: one long PRINT may grow the pending bytes past it
  // first.
  std::size_t out_capacity = 512;
  // Counts bytes the handle has accepted; for APPEND it starts at the existing file size.
  uint64_t written = 0;
  // Sequential input.
  std::string in;
  std::size_t in_pos = 0;
  bool in_end = false;  // the operating system has no more
  // Counts bytes the program has taken, not those read ahead, so LOC does not jump by a whole
  // chunk.
  uint64_t consumed = 0;
};

NumberedFiles::NumberedFiles(Dos& dos) : dos_(dos) {}

NumberedFiles::~NumberedFiles() {
  for (int n = 1; n <= kMaxNumber; ++n) {
    if (!files_[n]) continue;
    try {
      close(n);
    } catch (const RuntimeError&) {
      // Nothing can report it any more; the file is closed all the same.
    }
  }
}

void NumberedFiles::raise(int number, std::string_view name) const {
  throw RuntimeError(number, std::string(name));
}

// Reads the error of the latest Dos call, so it must run before another call can replace it. A
// runtime number already present there is preferred to translating the DOS code.
void NumberedFiles::raise_dos(std::string_view name) const {
  const FileError& e = dos_.last_error();
  throw RuntimeError(e.runtime ? e.runtime : runtime_error_from_dos(e.dos), std::string(name), e.dos);
}

// Gives null both for a number out of range and for one not open; file() turns either into a bad
// file number error.
NumberedFiles::File* NumberedFiles::slot(int n) const {
  if (n < 1 || n > kMaxNumber) return nullptr;
  return files_[n].get();
}

NumberedFiles::File& NumberedFiles::file(int n) const {
  File* f = slot(n);
  if (!f) raise(rt_error::kBadFileNumber, "#" + std::to_string(n));
  return *f;
}

void NumberedFiles::open_record(int n, std::string_view name, int record_length, bool shared) {
  do_open(n, name, FileMode::kRecord, record_length, shared);
}

// Opens a scratch or work file as a record file. The File carries the name of the file it was made
// beside, so later errors report that name.
void NumberedFiles::open_work_record(int n, std::string_view beside, int record_length, WorkFileUse use) {
  if (n < 1 || n > kMaxNumber) raise(rt_error::kBadFileNumber, beside);
  if (files_[n]) raise(rt_error::kFileAlreadyOpen, beside);
  if (record_length < 1 || record_length > 32767) raise(rt_error::kIllegalFunctionCall, beside);
  int handle = -1;
  const int rc = use == WorkFileUse::kScratch ? dos_.create_scratch_file(beside, &handle)
                                              : dos_.create_work_file(beside, &handle);
  if (rc != 0) raise_dos(beside);
  auto f = std::make_unique<File>();
  f->mode = FileMode::kRecord;
  f->name = std::string(beside);
  f->handle = handle;
  f->record_length = record_length;
  f->buffer = std::make_shared<std::string>(std::size_t(record_length), '\0');
  files_[n] = std::move(f);
}

void NumberedFiles::open_output(int n, std::string_view name, int buffer_length) {
  do_open(n, name, FileMode::kOutput, buffer_length, false);
}

void NumberedFiles::open_append(int n, std::string_view name, int buffer_length) {
  do_open(n, name, FileMode::kAppend, buffer_length, false);
}

void NumberedFiles::open_input(int n, std::string_view name) {
  do_open(n, name, FileMode::kInput, 0, false);
}

void NumberedFiles::open(int n, std::string_view name, FileMode mode, int record_length, bool shared) {
  do_open(n, name, mode, record_length, shared);
}

// Common path of the named openings. The slot is filled only at the very end, so a failed opening
// leaves the number free.
void NumberedFiles::do_open(int n, std::string_view name, FileMode mode, int length, bool shared) {
  if (n < 1 || n > kMaxNumber) raise(rt_error::kBadFileNumber, name);
  if (files_[n]) raise(rt_error::kFileAlreadyOpen, name);
  auto f = std::make_unique<File>();
  f->mode = mode;
  f->name = std::string(name);
  f->device = !device_name(name).empty();
  int handle = -1;
  switch (mode) {
    case FileMode::kRecord: {
      if (length == 0) length = kDefaultRecordLength;
      if (length < 1 || length > 32767) raise(rt_error::kIllegalFunctionCall, name);
      if (f->device) raise(rt_error::kBadFileMode, name);
      const int action = open_action::kIfExistsOpen | open_action::kIfMissingCreate;
      uint8_t mode_byte = shared ? open_mode::kSharedReadWrite : open_mode::kPlainReadWrite;
      if (dos_.extended_open(name, mode_byte, 0, action, &handle) != 0) {
        // A file this user may only read, or one on a read-only file
        // system, is still read as the runtime did: it falls back to read
        // access; a PUT then fails with 70.
        // A missing file that could not be made keeps that refusal as its
        // cause rather than "not found".
        const FileError e = dos_.last_error();
        if (!(is_read_only_refusal(e.dos) && e.runtime == rt_error::kPermissionDenied)) raise_dos(name);
        // Clearing the low three bits drops the access part of the mode and keeps the sharing
        // part.
        if (dos_.extended_open(name, uint8_t(mode_byte & ~7), 0, open_action::kIfExistsOpen, &handle) != 0) {
          // The second attempt has replaced the last error, so the first refusal is raised from
          // the copy saved above.
          if (dos_.last_error().dos == dos_error::kFileNotFound)
            throw RuntimeError(e.runtime, std::string(name), e.dos);
          raise_dos(name);
        }
      }
      f->record_length = length;
      f->buffer = std::make_shared<std::string>(std::size_t(length), '\0');
      break;
    }
    case FileMode::kOutput:
    case FileMode::kAppend: {
      if (length <= 0) length = 512;
      // A requested length of 0 gives 512, and 40000 is cut to 32767.
      f->out_capacity = std::size_t(std::min(length, 32767));
      // APPEND refuses a disk file that this Dos already has open; devices are exempt.
      if (mode == FileMode::kAppend && !f->device && dos_.is_open(name))
        raise(rt_error::kFileAlreadyOpen, name);
      int action = mode == FileMode::kOutput ? open_action::kIfExistsTruncate : open_action::kIfExistsOpen;
      if (dos_.extended_open(name, open_mode::kWrite, 0, action | open_action::kIfMissingCreate, &handle) != 0)
        raise_dos(name);
      if (mode == FileMode::kAppend) {
        uint32_t pos = 0;
        // Moves to the end so that new output follows the old, and yields the size from which LOC
        // goes on counting.
        dos_.seek(handle, 0, 2, &pos);
        f->written = pos;
      }
      break;
    }
    case FileMode::kInput:
      // Input only reads, so it lets other readers in: a deny-none read
      // opening, which still keeps out any station holding the file
      // exclusively.
      if (dos_.open(name, open_mode::kRead | open_mode::kDenyNone, &handle) != 0) raise_dos(name);
      break;
  }
  f->handle = handle;
  files_[n] = std::move(f);
}

// Hands pending output to Dos and removes what was accepted. After an error the rest is discarded,
// so a later flush or close does not fail again on the same bytes.
void NumberedFiles::flush(File& f) {
  if (f.out.empty()) return;
  uint32_t put = 0;
  int rc = dos_.write(f.handle, f.out.data(), uint32_t(f.out.size()), &put);
  f.written += put;
  f.out.erase(0, put);
  if (rc != 0) {
    f.out.clear();
    raise_dos(f.name);
  }
}

// Closing a number that is not open does nothing. The File leaves its slot first, so the number is
// free again even when an error is raised below.
void NumberedFiles::close(int n) {
  File* f = slot(n);
  if (!f) return;
  std::unique_ptr<File> owned = std::move(files_[n]);
  bool flush_failed = false;
  int flush_error = 0;
  try {
    // A failed flush must not skip the close of the handle, so its error number is kept until
    // afterwards. It then takes precedence over an error from the close itself.
    flush(*owned);
  } catch (const RuntimeError& e) {
    flush_failed = true;
    flush_error = e.number();
  }
  int rc = dos_.close(owned->handle);
  if (flush_failed) raise(flush_error, owned->name);
  if (rc != 0) raise_dos(owned->name);
}

// Goes on after a failure so that the remaining files are closed too, then raises the first error
// met.
void NumberedFiles::close_all() {
  int first_error = 0;
  std::string first_name;
  for (int n = 1; n <= kMaxNumber; ++n) {
    if (!files_[n]) continue;
    // Copied beforehand, since close() destroys the File that holds the name.
    std::string name = files_[n]->name;
    try {
      close(n);
    } catch (const RuntimeError& e) {
      if (!first_error) {
        first_error = e.number();
        first_name = name;
      }
    }
  }
  if (first_error) raise(first_error, first_name);
}

void NumberedFiles::kill(std::string_view name) {
  if (dos_.remove(name) != 0) raise_dos(name);
}

bool NumberedFiles::is_open(int n) const { return slot(n) != nullptr; }

FileMode NumberedFiles::mode(int n) const { return file(n).mode; }

// Returns the lowest free number without reserving it: a second call before an opening gives the
// same one.
int NumberedFiles::freefile() const {
  for (int n = 1; n <= kMaxNumber; ++n)
    if (!files_[n]) return n;
  raise(rt_error::kTooManyFiles, "FREEFILE");
}

int NumberedFiles::handle(int n) {
  File& f = file(n);
  // Whoever writes through the raw handle must land after the text already printed, so pending
  // output goes out first.
  flush(f);
  return f.handle;
}

std::string NumberedFiles::name(int n) const { return file(n).name; }

uint32_t NumberedFiles::lof(int n) {
  File& f = file(n);
  // Pending output is written first, so that the length includes it.
  flush(f);
  uint32_t bytes = 0;
  if (dos_.length(f.handle, &bytes) != 0) raise_dos(f.name);
  return bytes;
}

int NumberedFiles::record_length(int n) const { return file(n).record_length; }

// Reads a record into the shared buffer, which FieldViews then look into. Record 0 means the one
// after the last GET or PUT.
void NumberedFiles::get(int n, long record) {
  File& f = file(n);
  if (f.mode != FileMode::kRecord) raise(rt_error::kBadFileMode, f.name);
  if (record == 0) record = f.last_record + 1;
  // Records count from 1: record 3 of length 128 starts at byte 256. A record below 1 makes this
  // value meaningless, but the next line rejects it before any seek.
  uint64_t pos = uint64_t(record - 1) * uint64_t(f.record_length);
  if (record < 1 || pos + uint64_t(f.record_length) > 0xFFFFFFFFull) raise(rt_error::kBadRecordNumber, f.name);
  std::string& buf = *f.buffer;
  if (seek_to(dos_, f.handle, pos) != 0) raise_dos(f.name);
  uint32_t got = 0;
  if (dos_.read(f.handle, buf.data(), uint32_t(f.record_length), &got) != 0) raise_dos(f.name);
  // Beyond the physical end a record reads as NUL bytes.
  std::fill(buf.begin() + got, buf.end(), '\0');
  // In a file of 300 bytes with records of 128, record 3 gets 44 bytes, is filled up with NULs and
  // makes EOF true.
  f.past_end = got < uint32_t(f.record_length);
  f.last_record = record;
}

// Reads consecutive records into the caller's string, leaving the record buffer, the last record
// number and the EOF state alone. A count of zero yields an empty string without touching the
// file.
void NumberedFiles::get_block(int n, long first, long records, std::string& out) {
  File& f = file(n);
  if (f.mode != FileMode::kRecord) raise(rt_error::kBadFileMode, f.name);
  const uint64_t pos = uint64_t(first - 1) * uint64_t(f.record_length);
  const uint64_t bytes = uint64_t(records) * uint64_t(f.record_length);
  if (first < 1 || records < 0 || pos + bytes > 0xFFFFFFFFull) raise(rt_error::kBadRecordNumber, f.name);
  // The room is reused (a reader's block keeps its size); only what the
  // file does not hold is set to NUL below.
  out.resize(std::size_t(bytes));
  if (bytes == 0) return;
  if (seek_to(dos_, f.handle, pos) != 0) raise_dos(f.name);
  uint32_t got = 0;
  if (dos_.read(f.handle, out.data(), uint32_t(bytes), &got) != 0) raise_dos(f.name);
  std::fill(out.begin() + got, out.end(), '\0');
}

// Writes the bytes from the start of record first on; their length need not be a multiple of the
// record length. Like get_block(), it does not move the current record.
void NumberedFiles::put_block(int n, long first, std::string_view bytes) {
  File& f = file(n);
  if (f.mode != FileMode::kRecord) raise(rt_error::kBadFileMode, f.name);
  const uint64_t pos = uint64_t(first - 1) * uint64_t(f.record_length);
  if (first < 1 || pos + bytes.size() > 0xFFFFFFFFull) raise(rt_error::kBadRecordNumber, f.name);
  if (bytes.empty()) return;
  if (seek_to(dos_, f.handle, pos) != 0) raise_dos(f.name);
  uint32_t put = 0;
  if (dos_.write(f.handle, bytes.data(), uint32_t(bytes.size()), &put) != 0) raise_dos(f.name);
}

// Writes the whole buffer, including bytes no field covers, and numbers records as get() does.
void NumberedFiles::put(int n, long record) {
  File& f = file(n);
  if (f.mode != FileMode::kRecord) raise(rt_error::kBadFileMode, f.name);
  if (record == 0) record = f.last_record + 1;
  uint64_t pos = uint64_t(record - 1) * uint64_t(f.record_length);
  if (record < 1 || pos + uint64_t(f.record_length) > 0xFFFFFFFFull) raise(rt_error::kBadRecordNumber, f.name);
  if (seek_to(dos_, f.handle, pos) != 0) raise_dos(f.name);
  uint32_t put = 0;
  if (dos_.write(f.handle, f.buffer->data(), uint32_t(f.record_length), &put) != 0) raise_dos(f.name);
  f.last_record = record;
  f.past_end = false;
}

// Callers may change the contents but not the size: get() and put() move record_length bytes
// through its data pointer.
std::string& NumberedFiles::buffer(int n) {
  File& f = file(n);
  if (f.mode != FileMode::kRecord) raise(rt_error::kBadFileMode, f.name);
  return *f.buffer;
}

FieldView NumberedFiles::field(int n, int offset, int width) {
  File& f = file(n);
  if (f.mode != FileMode::kRecord) raise(rt_error::kBadFileMode, f.name);
  // Offsets count from 0: in a record of 128, offset 120 with width 8 just fits and width 9 is
  // refused.
  if (offset < 0 || width < 0 || offset + width > f.record_length) raise(rt_error::kFieldOverflow, f.name);
  return FieldView(f.buffer, offset, width);
}

// Record files report a record number, the others whole blocks of 128 bytes: 300 bytes give 2.
// Output still pending is counted.
long NumberedFiles::loc(int n) const {
  const File& f = file(n);
  switch (f.mode) {
    case FileMode::kRecord: return f.last_record;
    case FileMode::kInput: return long(f.consumed / 128);
    default: return long((f.written + f.out.size()) / 128);
  }
}

void NumberedFiles::print(int n, std::string_view text) {
  File& f = file(n);
  if (f.mode != FileMode::kOutput && f.mode != FileMode::kAppend) raise(rt_error::kBadFileMode, f.name);
  f.out.append(text);
  // A device gets what is printed at once (a printer that fails says so at
  // the PRINT, not at the close).
  if (f.device || f.out.size() >= f.out_capacity) flush(f);
}

// Joins text and line end before printing, so a device gets both in one flush.
void NumberedFiles::print_line(int n, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  print(n, line);
}

// Makes sure an unread byte stands at in_pos, reading a new chunk only once the old one is used
// up. False means the end of the file, which in_end remembers so that no further read is tried.
bool NumberedFiles::fill(File& f) {
  if (f.in_pos < f.in.size()) return true;
  if (f.in_end) return false;
  f.in.resize(kInputChunk);
  f.in_pos = 0;
  uint32_t got = 0;
  if (dos_.read(f.handle, f.in.data(), kInputChunk, &got) != 0) {
    f.in.clear();
    raise_dos(f.name);
  }
  f.in.resize(got);
  if (got == 0) f.in_end = true;
  return got > 0;
}

// For record files this reflects the last GET, and for output files it is constantly true. On
// input it may have to read a chunk to find out, but it consumes nothing.
bool NumberedFiles::eof(int n) {
  File& f = file(n);
  switch (f.mode) {
    case FileMode::kRecord: return f.past_end;
    case FileMode::kOutput:
    case FileMode::kAppend: return true;
    case FileMode::kInput: break;
  }
  if (!fill(f)) return true;
  return f.in[f.in_pos] == kCtrlZ;
}

// A line ends at CR, LF, CR LF, Ctrl-Z or the end of the file, and the line end is not returned.
// "AB", CR, LF gives "AB" and consumes four bytes.
std::string NumberedFiles::line_input(int n) {
  File& f = file(n);
  if (f.mode != FileMode::kInput) raise(rt_error::kBadFileMode, f.name);
  if (eof(n)) raise(rt_error::kInputPastEnd, f.name);
  std::string line;
  while (fill(f)) {
    char c = f.in[f.in_pos];
    if (c == kCtrlZ) break;  // the data ends here; EOF is true from now on
    ++f.in_pos;
    ++f.consumed;
    if (c == '\n') break;
    if (c == '\r') {
      // The LF may be the first byte of the next chunk, so fill() is called again before looking
      // at it.
      if (fill(f) && f.in[f.in_pos] == '\n') {
        ++f.in_pos;
        ++f.consumed;
      }
      break;
    }
    line += c;
  }
  return line;
}

// Returns exactly count characters, line ends included, or raises an error; characters taken
// before that error stay consumed.
std::string NumberedFiles::input_chars(int n, int count) {
  File& f = file(n);
  if (f.mode != FileMode::kInput) raise(rt_error::kBadFileMode, f.name);
  if (count < 0) raise(rt_error::kIllegalFunctionCall, f.name);
  std::string out;
  while (int(out.size()) < count) {
    if (!fill(f) || f.in[f.in_pos] == kCtrlZ) raise(rt_error::kInputPastEnd, f.name);
    std::size_t take = std::min(f.in.size() - f.in_pos, std::size_t(count) - out.size());
    std::size_t z = f.in.find(kCtrlZ, f.in_pos);
    // Stops the piece in front of a Ctrl-Z. Asked for 5 from "ABC" and Ctrl-Z, this takes 3 and
    // the next round raises input past end. The test above ensures at least one character is taken
    // each round.
    if (z != std::string::npos) take = std::min(take, z - f.in_pos);
    out.append(f.in, f.in_pos, take);
    f.in_pos += take;
    f.consumed += take;
  }
  return out;
}

}  // namespace virn
