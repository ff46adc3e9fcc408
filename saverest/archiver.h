// The built-in archiver: a file packed for a diskette is one gzip member
// (RFC 1952) that carries the file's name on the diskette and its
// modification time, so the system's `gunzip -N` opens it as well. The
// packer and unpacker run in this process, on private work files: a failure
// at any point leaves no file behind, and nothing is ever written under a
// name taken from inside a member.
//
// Offered as the outside archiver was: the packer when PKARC.COM is in the
// data folder, the unpacker when PKXARC.COM is; those files are only looked
// for, never run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace virn {
class Dos;
}

namespace virn::saverest {

inline constexpr std::string_view kPackerMarker = "PKARC.COM";
inline constexpr std::string_view kUnpackerMarker = "PKXARC.COM";

struct ArchiverPresence {
  bool packer = false;
  bool unpacker = false;
};
// folder: the data folder as a DOS prefix ("C:\DATA\", or "" for the current
// directory). Any file of the marker's name counts.
ArchiverPresence archiver_presence(Dos& dos, std::string_view folder);

// "REDUCED BY" n "PERCENT": (100 x (size - packed)) div size when the packed
// copy is smaller, else 0.
int reduced_by_percent(uint64_t size, uint64_t packed);

// Byte streams the packer reads and writes. A reader puts up to `count`
// bytes into buffer and sets *got (0 at the end); both return a DOS code,
// 0 when all went well.
using ByteReader = std::function<int(uint8_t* buffer, std::size_t count, std::size_t* got)>;
using ByteWriter = std::function<int(const uint8_t* bytes, std::size_t count)>;
// A writer to an open file handle: 39 when the disk took less.
ByteWriter handle_writer(Dos& dos, int handle);

// Why an unpack or a pack did not finish.
enum class ArchiveError {
  kNone,
  kNotGzip,    // no gzip member at all (another archiver's file, or no packed file)
  kCorrupt,    // a damaged member: bad header, data, CRC32 or length
  kTruncated,  // the member ends early
  kTrailing,   // bytes after the member (a second member included)
  kRead,       // the source could not be read (dos_code says why)
  kWrite,      // the result could not be written (dos_code says why; 39 no room)
};
// A short text for the error, for the program's log line.
std::string_view archive_error_text(ArchiveError error);

struct ArchiveResult {
  ArchiveError error = ArchiveError::kNone;
  int dos_code = 0;          // for kRead / kWrite
  uint64_t in_bytes = 0;     // bytes read
  uint64_t out_bytes = 0;    // bytes written
  std::string stored_name;   // unpack: the name in the member's header (never used for a file)
  uint32_t mtime = 0;        // unpack: the member's MTIME (seconds since 1970; 0: none stored)
  bool ok() const { return error == ArchiveError::kNone; }
};

// One member: header 1F 8B 08, FLG 08h, MTIME, XFL, OS 03h, the stored name,
// the deflated data, CRC32 and ISIZE, nothing after it.
ArchiveResult pack_stream(const ByteReader& in, const ByteWriter& out, std::string_view stored_name,
                          uint32_t mtime);
// Exactly one member of any gzip writer (with or without a name, any
// optional header fields); CRC32 and ISIZE are checked, and anything after
// the member is refused. On failure part of the data may have been written:
// callers write into work files they discard.
ArchiveResult unpack_stream(const ByteReader& in, const ByteWriter& out);

// The same as the member's bytes come, in pieces of any size (the portions
// of a packed file straight from the diskettes): feed() each piece in order,
// false once the member failed (later pieces are then ignored), and
// finish() after the last for the result.
class Unpacker {
 public:
  explicit Unpacker(ByteWriter out);
  ~Unpacker();
  Unpacker(const Unpacker&) = delete;
  Unpacker& operator=(const Unpacker&) = delete;
  bool feed(const uint8_t* bytes, std::size_t count);
  ArchiveResult finish();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// A packed copy in a private work file, open for the caller to copy to the
// diskette and then discard. handle is -1 when packing failed (nothing left).
struct PackedFile {
  int handle = -1;
  ArchiveResult result;  // in_bytes = the source's size, out_bytes = the packed length
};
// Packs the file `source` (DOS name) into a work file in the folder of the
// DOS name `work_beside` (on the data drive; in the scratch folder where that
// folder cannot be written, Dos::create_scratch_file), storing `stored_name`
// and the source's modification time. The work file is left at its start.
PackedFile pack_file(Dos& dos, std::string_view source, std::string_view stored_name,
                     std::string_view work_beside);

// The unpacked file in a private work file beside `target`, open for the
// caller to check (result.out_bytes is its length) and put in place with
// Dos::finish_work_file, or to discard. handle is -1 when unpacking failed
// (nothing left). The packed member is read from the open handle's start.
struct UnpackedFile {
  int handle = -1;
  ArchiveResult result;
};
UnpackedFile unpack_file(Dos& dos, int packed_handle, std::string_view target);

}  // namespace virn::saverest
