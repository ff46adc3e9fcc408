// The BASIC runtime's files by number (1..255), as the system's routines use
// them: record files read and written a record at a time through a record
// buffer with field views over it, sequential output, append and input, and
// printer devices opened by name ("LPT1", "LPT1:"). Every failure throws
// RuntimeError with the runtime error number (53 not found, 55 already
// open, 70 in use elsewhere, 61 disk full, 62 input past end, ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "virn/platform/dos.h"
#include "virn/platform/errors.h"

namespace virn {

enum class FileMode { kRecord, kOutput, kAppend, kInput };

// A window of a record buffer (BASIC's FIELD variable). It stays valid as
// long as the view exists, and always shows the buffer's current contents
// (the record last read or about to be written). Views of a closed file
// keep the last buffer and no longer reach the file.
class FieldView {
 public:
  FieldView() = default;
  FieldView(std::shared_ptr<std::string> buffer, int offset, int width)
      : buffer_(std::move(buffer)), offset_(offset), width_(width) {}
  int offset() const { return offset_; }
  int width() const { return width_; }
  std::string get() const;                // the field's bytes
  void lset(std::string_view text);       // left-justify: pad with blanks on the right, cut
  void rset(std::string_view text);       // right-justify: pad with blanks on the left, cut
  void set_bytes(std::string_view bytes);  // exactly width bytes (shorter: rest left as it is)

 private:
  std::shared_ptr<std::string> buffer_;
  int offset_ = 0;
  int width_ = 0;
};

class NumberedFiles {
 public:
  static constexpr int kMaxNumber = 255;
  static constexpr int kDefaultRecordLength = 128;

  explicit NumberedFiles(Dos& dos);
  ~NumberedFiles();  // closes every file
  NumberedFiles(const NumberedFiles&) = delete;
  NumberedFiles& operator=(const NumberedFiles&) = delete;

  Dos& dos() { return dos_; }

  // Record mode (OPEN ... FOR RANDOM AS #n LEN = record_length): creates the
  // file when missing. shared: read/write deny-none (the network form);
  // plain: the default sharing, falling back to read-only access for a file
  // that cannot be written. 55 when n is in use.
  void open_record(int n, std::string_view name, int record_length, bool shared);
  // What a work file is for: to be put in place of a file (it must lie in
  // that file's folder), or the run's own scratch, never put in place (a
  // list's sort), which goes elsewhere when that folder cannot be written.
  enum class WorkFileUse { kPutInPlace, kScratch };
  // Record mode on a private work file of this run (Dos::create_work_file,
  // or Dos::create_scratch_file for kScratch) in the folder of the DOS name
  // `beside`, which names it in messages: no other program reaches it, and
  // closing the number removes it.
  void open_work_record(int n, std::string_view beside, int record_length,
                        WorkFileUse use = WorkFileUse::kPutInPlace);
  // Sequential output: created or emptied (55 when the file is open in this
  // program). buffer_length is the output buffer (OPEN ... LEN =).
  void open_output(int n, std::string_view name, int buffer_length = 512);
  // Sequential append: created when missing, written at its end.
  void open_append(int n, std::string_view name, int buffer_length = 512);
  // Sequential input of an existing file (53 when missing).
  void open_input(int n, std::string_view name);
  // Opens in a mode chosen by the caller (the opener's mode letters).
  void open(int n, std::string_view name, FileMode mode, int record_length, bool shared);

  void close(int n);  // a number that is not open is no error
  void close_all();
  // KILL: removes a file; 53 when missing, 55 when open in this program.
  void kill(std::string_view name);

  bool is_open(int n) const;
  FileMode mode(int n) const;
  // The lowest number not in use (FREEFILE); 67 when all are.
  int freefile() const;
  // The operating-system handle behind the number (any output still held in
  // the buffer is written first).
  int handle(int n);
  // The DOS name the file was opened under.
  std::string name(int n) const;
  // File length in bytes (LOF).
  uint32_t lof(int n);

  // --- record mode ---
  int record_length(int n) const;
  // GET: record `record` (from 1; 0 = the one after the last GET/PUT) into
  // the buffer. Beyond the end the buffer is NUL bytes.
  void get(int n, long record = 0);
  // The bytes of `records` records from `first` on in one read, into out
  // (records x record length bytes, NUL bytes beyond the end), errors as
  // GET's. The record buffer and LOC are left as they were.
  void get_block(int n, long first, long records, std::string& out);
  // The bytes (whole records) written as the records from `first` on in one
  // write, errors as PUT's. The record buffer and LOC are left as they were.
  void put_block(int n, long first, std::string_view bytes);
  // PUT: the buffer to record `record` (0 = next); past the end the file
  // grows (a gap reads as NUL bytes).
  void put(int n, long record = 0);
  // The record buffer itself (record_length bytes).
  std::string& buffer(int n);
  FieldView field(int n, int offset, int width);
  // The record number of the last GET/PUT (LOC).
  long loc(int n) const;

  // --- sequential output ---
  void print(int n, std::string_view text);       // PRINT #n, text;
  void print_line(int n, std::string_view text);  // PRINT #n, text   (CR LF)

  // --- sequential input ---
  // LINE INPUT #n: up to CR LF (CR, LF or CR LF end a line); 62 at the end.
  std::string line_input(int n);
  // INPUT$(count, #n); 62 when fewer bytes remain.
  std::string input_chars(int n, int count);
  // EOF(n): no more data (the end, or a Ctrl-Z next).
  bool eof(int n);

 private:
  struct File;
  File& file(int n) const;
  File* slot(int n) const;
  [[noreturn]] void raise(int number, std::string_view name) const;
  [[noreturn]] void raise_dos(std::string_view name) const;
  void flush(File& f);
  bool fill(File& f);
  void do_open(int n, std::string_view name, FileMode mode, int length, bool shared);

  Dos& dos_;
  std::unique_ptr<File> files_[kMaxNumber + 1];
};

}  // namespace virn
