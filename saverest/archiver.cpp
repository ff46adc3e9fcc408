#include "saverest/archiver.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "virn/platform/dos.h"

namespace virn::saverest {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// The fastest deflate level: backups are bound by the copy to the diskette
// drive, and level 1 packs text records nearly as small as the default level
// at two to three times its speed.
constexpr int kPackLevel = 1;
constexpr int kOsUnix = 3;
constexpr int kDiskFull = 39;
constexpr int kNoMemory = 8;
constexpr std::size_t kLongestStoredName = 255;

ArchiveResult fail(ArchiveError error, int dos_code, const ArchiveResult& sofar) {
  ArchiveResult r = sofar;
  r.error = error;
  r.dos_code = dos_code;
  return r;
}

ByteReader handle_reader(Dos& dos, int handle) {
  return [&dos, handle](uint8_t* buffer, std::size_t count, std::size_t* got) {
    uint32_t n = 0;
    const int rc = dos.read(handle, buffer, uint32_t(count), &n);
    *got = n;
    return rc;
  };
}

ByteWriter handle_writer(Dos& dos, int handle) {
  return [&dos, handle](const uint8_t* bytes, std::size_t count) {
    if (count == 0) return 0;  // a write of 0 bytes would cut the file
    uint32_t put = 0;
    if (int rc = dos.write(handle, bytes, uint32_t(count), &put)) return rc;
    return put == count ? 0 : kDiskFull;
  };
}

int rewind(Dos& dos, int handle) {
  uint32_t position = 0;
  return dos.seek(handle, 0, 0, &position);
}

// The finished work file, rewound for the caller; discarded (-1) when the
// work failed, so nothing is left behind.
int hand_over(Dos& dos, int work, ArchiveResult* result) {
  if (result->ok()) {
    if (int rc = rewind(dos, work)) *result = fail(ArchiveError::kWrite, rc, *result);
  }
  if (result->ok()) return work;
  dos.discard_work_file(work);
  return -1;
}

}  // namespace

ArchiverPresence archiver_presence(Dos& dos, std::string_view folder) {
  auto present = [&](std::string_view marker) {
    FindState state;
    return dos.find_first(std::string(folder) + std::string(marker), 0, &state) == 0;
  };
  return {present(kPackerMarker), present(kUnpackerMarker)};
}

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

ArchiveResult pack_stream(const ByteReader& in, const ByteWriter& out, std::string_view stored_name,
                          uint32_t mtime) {
  ArchiveResult r;
  z_stream z{};
  if (deflateInit2(&z, kPackLevel, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return fail(ArchiveError::kWrite, kNoMemory, r);
  std::string name(stored_name.substr(0, stored_name.find('\0')));
  gz_header header{};
  header.time = mtime;
  header.os = kOsUnix;
  header.name = reinterpret_cast<Bytef*>(name.data());
  deflateSetHeader(&z, &header);

  std::vector<uint8_t> input(kChunk), output(kChunk);
  int flush = Z_NO_FLUSH;
  do {
    std::size_t got = 0;
    if (int rc = in(input.data(), input.size(), &got)) {
      deflateEnd(&z);
      return fail(ArchiveError::kRead, rc, r);
    }
    r.in_bytes += got;
    flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
    z.next_in = input.data();
    z.avail_in = uInt(got);
    do {
      z.next_out = output.data();
      z.avail_out = uInt(output.size());
      deflate(&z, flush);
      const std::size_t have = output.size() - z.avail_out;
      if (int rc = out(output.data(), have)) {
        deflateEnd(&z);
        return fail(ArchiveError::kWrite, rc, r);
      }
      r.out_bytes += have;
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return r;
}

ArchiveResult unpack_stream(const ByteReader& in, const ByteWriter& out) {
  ArchiveResult r;
  std::vector<uint8_t> input(kChunk), output(kChunk);
  std::size_t got = 0;
  if (int rc = in(input.data(), input.size(), &got)) return fail(ArchiveError::kRead, rc, r);
  r.in_bytes = got;
  if (got < 2 || input[0] != 0x1F || input[1] != 0x8B) return fail(ArchiveError::kNotGzip, 0, r);

  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return fail(ArchiveError::kWrite, kNoMemory, r);
  std::vector<char> name(kLongestStoredName + 1, '\0');
  gz_header header{};
  header.name = reinterpret_cast<Bytef*>(name.data());
  header.name_max = uInt(kLongestStoredName);
  inflateGetHeader(&z, &header);
  z.next_in = input.data();
  z.avail_in = uInt(got);

  int ret = Z_OK;
  for (;;) {
    if (z.avail_in == 0) {
      if (int rc = in(input.data(), input.size(), &got)) {
        inflateEnd(&z);
        return fail(ArchiveError::kRead, rc, r);
      }
      r.in_bytes += got;
      if (got == 0) {
        inflateEnd(&z);
        return fail(ArchiveError::kTruncated, 0, r);
      }
      z.next_in = input.data();
      z.avail_in = uInt(got);
    }
    z.next_out = output.data();
    z.avail_out = uInt(output.size());
    ret = inflate(&z, Z_NO_FLUSH);
    const std::size_t have = output.size() - z.avail_out;
    if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
      inflateEnd(&z);
      return fail(ret == Z_MEM_ERROR ? ArchiveError::kWrite : ArchiveError::kCorrupt,
                  ret == Z_MEM_ERROR ? kNoMemory : 0, r);
    }
    if (int rc = out(output.data(), have)) {
      inflateEnd(&z);
      return fail(ArchiveError::kWrite, rc, r);
    }
    r.out_bytes += have;
    if (ret == Z_STREAM_END) break;
  }
  const bool trailing = z.avail_in != 0;
  inflateEnd(&z);
  if (header.done == 1) {
    r.stored_name = name.data();
    r.mtime = uint32_t(header.time);
  }
  if (trailing) return fail(ArchiveError::kTrailing, 0, r);
  if (int rc = in(input.data(), input.size(), &got)) return fail(ArchiveError::kRead, rc, r);
  if (got != 0) return fail(ArchiveError::kTrailing, 0, r);
  return r;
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
  const auto mtime = uint32_t(std::max<std::time_t>(0, to_host_time(date, time)));
  out.result = pack_stream(handle_reader(dos, in), handle_writer(dos, work), stored_name, mtime);
  dos.close(in);
  out.handle = hand_over(dos, work, &out.result);
  return out;
}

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
