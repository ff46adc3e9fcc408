/*
 * Packs a DOS file into a gzip member and unpacks it again, a chunk at a time, so file size does
 * not drive memory use. pack_file and unpack_file open the handles, wrap them as a reader and a
 * writer, run pack_stream or unpack_stream between them, and let hand_over rewind the work file or
 * discard it. Unpacker takes its input in pieces of whatever size: it gathers the header first,
 * then inflates the body, then refuses what follows. Errors travel in an ArchiveResult that keeps
 * the byte counts reached.
 */
#include "saverest/archiver.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "virn/platform/dos.h"

namespace virn::saverest {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// The deflater's level 2: on flight log records it packs within two percent
// of the slower deflaters' smallest fast levels at about four times their
// speed (the measurement is in the benchmarks' notes).
constexpr int kPackLevel = 2;
constexpr char kFlagName = 0x08;
// A header longer than this (its extra field and comment) is refused.
constexpr std::size_t kLongestHeader = 70 * 1024;
constexpr int kOsUnix = 3;
constexpr int kDiskFull = 39;
constexpr int kNoMemory = 8;
// Applied on both sides: pack_stream cuts the name it writes, gzip_header_length the name it
// reads.
constexpr std::size_t kLongestStoredName = 255;

// Copies the result so far, so the byte counts and stored name survive next to the error.
ArchiveResult fail(ArchiveError error, int dos_code, const ArchiveResult& sofar) {
  ArchiveResult r = sofar;
  r.error = error;
  r.dos_code = dos_code;
  return r;
}

// The lambda holds dos by reference, so the reader must not outlive it; the same goes for
// handle_writer.
ByteReader handle_reader(Dos& dos, int handle) {
  return [&dos, handle](uint8_t* buffer, std::size_t count, std::size_t* got) {
    uint32_t n = 0;
    const int rc = dos.read(handle, buffer, uint32_t(count), &n);
    *got = n;
    return rc;
  };
}

int rewind(Dos& dos, int handle) {
  uint32_t position = 0;
  return dos.seek(handle, 0, 0, &position);
}

// The finished work file, rewound for the caller; discarded (-1) when the
// work failed, so nothing is left behind.
int hand_over(Dos& dos, int work, ArchiveResult* result) {
  // A failed rewind turns a good result into a write error, which is why success is tested again
  // below before the handle is given out.
  if (result->ok()) {
    if (int rc = rewind(dos, work)) *result = fail(ArchiveError::kWrite, rc, *result);
  }
  if (result->ok()) return work;
  dos.discard_work_file(work);
  return -1;
}

}  // namespace

ByteWriter handle_writer(Dos& dos, int handle) {
  return [&dos, handle](const uint8_t* bytes, std::size_t count) {
    if (count == 0) return 0;  // a write of 0 bytes would cut the file
    uint32_t put = 0;
    if (int rc = dos.write(handle, bytes, uint32_t(count), &put)) return rc;
    // DOS can report success yet write fewer bytes than asked when the disk is full, so a short
    // count becomes an error here.
    return put == count ? 0 : kDiskFull;
  };
}

// Folder and marker are joined with nothing between them, so a separator has to be part of one of
// them.
ArchiverPresence archiver_presence(Dos& dos, std::string_view folder) {
  auto present = [&](std::string_view marker) {
    FindState state;
    return dos.find_first(std::string(folder) + std::string(marker), 0, &state) == 0;
  };
  return {present(kPackerMarker), present(kUnpackerMarker)};
}

// Rounds down: 1000 bytes packed to 333 give 66700 / 1000 = 66. The early return avoids dividing
// by zero and the unsigned wrap when packing made the data larger.
int reduced_by_percent(uint64_t size, uint64_t packed) {
  if (size == 0 || packed >= size) return 0;
  return int((100 * (size - packed)) / size);
}

std::string_view archive_error_text(ArchiveError error) {
  switch (error) {
    case ArchiveError::kNone: return "";
    case ArchiveError::kNotGzip: return "NOT A PACKED FILE";
    case ArchiveError::kCorrupt: return "PACKED FILE DAMAGED";
    case ArchiveError::kTruncated: return "PACKED FILE INCOMPLETE";
    case ArchiveError::kTrailing: return "PACKED FILE HAS EXTRA DATA";
    case ArchiveError::kRead: return "READ ERROR";
    case ArchiveError::kWrite: return "WRITE ERROR";
  }
  return "";
}

// The name ends at its first NUL, since a NUL inside it would end the header field early and shift
// what follows into the deflate data. An empty name still writes its NUL, because the flag
// announces the field.
ArchiveResult pack_stream(const ByteReader& in, const ByteWriter& out, std::string_view stored_name,
                          uint32_t mtime) {
  ArchiveResult r;
  // The header: deflate, FNAME, the time, OS Unix; the member's trailer
  // (CRC32 and ISIZE) comes from the deflater.
  const std::string name(stored_name.substr(0, std::min(stored_name.find('\0'), kLongestStoredName)));
  std::string header = {char(0x1F), char(0x8B), 8, kFlagName};
  // Lowest byte first, as gzip stores it: 0x12345678 goes out as 78 56 34 12.
  for (int i = 0; i < 4; ++i) header += char(mtime >> (8 * i));
  header += {char(0), char(kOsUnix)};
  header += name;
  header += '\0';
  if (int rc = out(reinterpret_cast<const uint8_t*>(header.data()), header.size()))
    return fail(ArchiveError::kWrite, rc, r);
  r.out_bytes = header.size();

  auto z = std::make_unique<isal_zstream>();
  std::vector<uint8_t> level_buffer(ISAL_DEF_LVL2_DEFAULT);
  isal_deflate_init(z.get());
  // These settings come after isal_deflate_init, which resets the stream to its defaults. The
  // level buffer must live until the last isal_deflate call.
  z->level = kPackLevel;
  z->level_buf = level_buffer.data();
  z->level_buf_size = uint32_t(level_buffer.size());
  z->gzip_flag = IGZIP_GZIP_NO_HDR;
  std::vector<uint8_t> input(kChunk), output(kChunk);
  do {
    std::size_t got = 0;
    if (int rc = in(input.data(), input.size(), &got)) return fail(ArchiveError::kRead, rc, r);
    r.in_bytes += got;
    z->next_in = input.data();
    z->avail_in = uint32_t(got);
    // The end is a read of 0 bytes; a short read just means another round. An empty source
    // therefore still runs the deflater once and yields a complete member.
    z->end_of_stream = got == 0;
    do {
      z->next_out = output.data();
      z->avail_out = uint32_t(output.size());
      if (isal_deflate(z.get()) != COMP_OK) return fail(ArchiveError::kWrite, kNoMemory, r);
      const std::size_t have = output.size() - z->avail_out;
      if (int rc = out(output.data(), have)) return fail(ArchiveError::kWrite, rc, r);
      r.out_bytes += have;
    } while (z->avail_in > 0 || (z->end_of_stream && z->internal_state.state != ZSTATE_END));
  } while (!z->end_of_stream);
  return r;
}

// The gzip header (RFC 1952) at the start of bytes: its length, 0 while more
// bytes are needed, -1 when it is no valid header.
long gzip_header_length(std::string_view bytes, std::string* name, uint32_t* mtime) {
  // Keeps no state: the caller passes the header from its first byte again each time more arrives.
  // Wrong leading bytes are refused before all ten fixed ones are there. With just the name flag
  // and the name A.DAT the length is 10 + 5 + 1 = 16. The outputs are set on success alone.
  if (bytes.size() >= 1 && uint8_t(bytes[0]) != 0x1F) return -1;
  if (bytes.size() >= 2 && uint8_t(bytes[1]) != 0x8B) return -1;
  if (bytes.size() >= 3 && bytes[2] != 8) return -1;
  if (bytes.size() < 10) return 0;
  const uint8_t flags = uint8_t(bytes[3]);
  if (flags & 0xE0) return -1;  // reserved flags
  std::size_t at = 10;
  if (flags & 0x04) {  // FEXTRA
    if (bytes.size() < at + 2) return 0;
    // This may move the position past the bytes at hand; the checks further down then ask for
    // more.
    at += 2 + (uint8_t(bytes[at]) | std::size_t(uint8_t(bytes[at + 1])) << 8);
  }
  std::string stored;
  for (const uint8_t field : {uint8_t(0x08), uint8_t(0x10)}) {  // FNAME, FCOMMENT
    if (!(flags & field)) continue;
    // When the position lies past the end, the search starts at the end, finds nothing and the
    // answer is 0, so the substr below is reached with a valid position.
    const std::size_t zero = bytes.find('\0', std::min(at, bytes.size()));
    if (zero == std::string_view::npos) return 0;
    if (field == 0x08) stored = std::string(bytes.substr(at, std::min(zero - at, kLongestStoredName)));
    at = zero + 1;
  }
  if (flags & 0x02) {  // FHCRC: the low 16 bits of the header's CRC32
    if (bytes.size() < at + 2) return 0;
    const uint32_t crc = crc32_gzip_refl(0, reinterpret_cast<const uint8_t*>(bytes.data()), at);
    if ((crc & 0xFFFF) != (uint8_t(bytes[at]) | uint32_t(uint8_t(bytes[at + 1])) << 8)) return -1;
    at += 2;
  }
  // Catches an extra field that is still incomplete when no name, comment or checksum follows it.
  if (bytes.size() < at) return 0;
  *name = std::move(stored);
  *mtime = uint8_t(bytes[4]) | uint32_t(uint8_t(bytes[5])) << 8 | uint32_t(uint8_t(bytes[6])) << 16 |
           uint32_t(uint8_t(bytes[7])) << 24;
  return long(at);
}

// The phase moves from header to body to done and does not go back. The inflater gets the bytes
// after the header and checks the member's trailer itself.
struct Unpacker::State {
  explicit State(ByteWriter w) : out(std::move(w)), output(kChunk) {
    isal_inflate_init(&inflate);
    inflate.crc_flag = ISAL_GZIP_NO_HDR_VER;
  }
  ByteWriter out;
  ArchiveResult result;
  enum class Phase { kHeader, kBody, kDone } phase = Phase::kHeader;
  std::string header;  // the header's bytes so far
  inflate_state inflate;
  std::vector<uint8_t> output;

  // The bytes so far begin as a gzip member does.
  bool gzip_magic() const { return header.size() >= 2 && uint8_t(header[0]) == 0x1F && uint8_t(header[1]) == 0x8B; }
  // Returns false so that callers can record the error and leave in one statement.
  bool failed(ArchiveError error, int dos_code = 0) {
    result.error = error;
    result.dos_code = dos_code;
    return false;
  }
  // The member's data: false on a failure.
  bool body(const uint8_t* bytes, std::size_t count) {
    inflate.next_in = const_cast<uint8_t*>(bytes);
    inflate.avail_in = uint32_t(count);
    for (;;) {
      const uint32_t before = inflate.avail_in;
      inflate.next_out = output.data();
      inflate.avail_out = uint32_t(output.size());
      const int ret = isal_inflate(&inflate);
      const std::size_t have = output.size() - inflate.avail_out;
      // Input offered but neither consumed nor turned into output means no progress; without this
      // test the loop would spin forever.
      if (ret < 0 || (have == 0 && before > 0 && inflate.avail_in == before)) return failed(ArchiveError::kCorrupt);
      if (int rc = out(output.data(), have)) return failed(ArchiveError::kWrite, rc);
      result.out_bytes += have;
      if (inflate.block_state == ISAL_BLOCK_FINISH) {
        phase = Phase::kDone;
        // Even a second gzip member counts as extra data. The output before it has already been
        // written.
        if (inflate.avail_in > 0) return failed(ArchiveError::kTrailing);
        return true;
      }
      // A full output buffer may mean the inflater holds more, so the loop runs again even with no
      // input left.
      if (inflate.avail_in == 0 && have < output.size()) return true;
    }
  }
};

Unpacker::Unpacker(ByteWriter out) : s_(std::make_unique<State>(std::move(out))) {}
Unpacker::~Unpacker() = default;

bool Unpacker::feed(const uint8_t* bytes, std::size_t count) {
  State& s = *s_;
  // The first error sticks: later calls change neither it nor the counts.
  if (!s.result.ok()) return false;
  s.result.in_bytes += count;
  if (count == 0) return true;
  switch (s.phase) {
    case State::Phase::kDone:
      return s.failed(ArchiveError::kTrailing);
    case State::Phase::kBody:
      return s.body(bytes, count);
    case State::Phase::kHeader: {
      s.header.append(reinterpret_cast<const char*>(bytes), count);
      const long length = gzip_header_length(s.header, &s.result.stored_name, &s.result.mtime);
      // With the two magic bytes right, a bad method, flag or checksum means damage; otherwise the
      // input is no gzip file.
      if (length < 0) return s.failed(s.gzip_magic() ? ArchiveError::kCorrupt : ArchiveError::kNotGzip);
      if (length == 0) {
        // Without a limit, a name or comment lacking its NUL would gather the whole input in
        // memory.
        if (s.header.size() > kLongestHeader) return s.failed(ArchiveError::kCorrupt);
        return true;
      }
      s.phase = State::Phase::kBody;
      const std::size_t rest = s.header.size() - std::size_t(length);
      // Copied out because the header string is cleared before the inflater reads these bytes.
      std::string keep = s.header.substr(std::size_t(length));
      s.header.clear();
      return rest == 0 || s.body(reinterpret_cast<const uint8_t*>(keep.data()), keep.size());
    }
  }
  return false;
}

ArchiveResult Unpacker::finish() {
  State& s = *s_;
  if (s.result.ok() && s.phase != State::Phase::kDone) {
    // Input that ends before two magic bytes, empty input included, is reported as not gzip rather
    // than incomplete.
    s.failed(s.phase == State::Phase::kBody || s.gzip_magic() ? ArchiveError::kTruncated : ArchiveError::kNotGzip);
  }
  return s.result;
}

ArchiveResult unpack_stream(const ByteReader& in, const ByteWriter& out) {
  Unpacker unpacker(out);
  std::vector<uint8_t> input(kChunk);
  for (;;) {
    std::size_t got = 0;
    if (int rc = in(input.data(), input.size(), &got)) {
      ArchiveResult r = unpacker.finish();
      // finish() may have called the input incomplete; the read error replaces that, as it is the
      // cause.
      return fail(ArchiveError::kRead, rc, r);
    }
    // Reading goes on after the member is done, so extra data in a later chunk is still found.
    if (got == 0 || !unpacker.feed(input.data(), got)) break;
  }
  return unpacker.finish();
}

PackedFile pack_file(Dos& dos, std::string_view source, std::string_view stored_name,
                     std::string_view work_beside) {
  PackedFile out;
  int in = -1;
  if (int rc = dos.open(source, open_mode::kRead | open_mode::kDenyNone, &in)) {
    out.result = fail(ArchiveError::kRead, rc, {});
    return out;
  }
  uint16_t date = 0, time = 0;
  dos.get_stamp(in, &date, &time);
  int work = -1;
  // Copied to the diskette, never put in place: a read-only data folder
  // sends it to the scratch folder.
  if (int rc = dos.create_scratch_file(work_beside, &work)) {
    dos.close(in);
    out.result = fail(ArchiveError::kWrite, rc, {});
    return out;
  }
  // A time before 1970 is held at 0, since a negative one would wrap to a date far ahead: -1 would
  // become 4294967295.
  const auto mtime = uint32_t(std::max<std::time_t>(0, to_host_time(date, time)));
  out.result = pack_stream(handle_reader(dos, in), handle_writer(dos, work), stored_name, mtime);
  dos.close(in);
  out.handle = hand_over(dos, work, &out.result);
  return out;
}

// The packed handle stays open and remains the caller's. It is rewound before the work file is
// created, so a failure there leaves nothing to discard.
UnpackedFile unpack_file(Dos& dos, int packed_handle, std::string_view target) {
  UnpackedFile out;
  int work = -1;
  if (int rc = rewind(dos, packed_handle)) {
    out.result = fail(ArchiveError::kRead, rc, {});
  } else if (int rc = dos.create_work_file(target, &work)) {
    out.result = fail(ArchiveError::kWrite, rc, {});
  } else {
    out.result = unpack_stream(handle_reader(dos, packed_handle), handle_writer(dos, work));
    out.handle = hand_over(dos, work, &out.result);
  }
  return out;
}

}  // namespace virn::saverest
