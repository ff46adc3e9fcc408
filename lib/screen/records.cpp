// The work buffer, and the record shift and in-memory record sort that move
// whole blocks of an open file through it.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "screen/files.h"
#include "screen/screen.h"
#include "virn/platform/dos.h"

namespace virn {

// The buffer only grows: a smaller or zero request lowers work_size but keeps the memory. Growing
// may move the storage, so spans taken earlier from work_buffer must not be used afterwards.
void SETWORKBUF(Runtime& rt, long units) {
  LibraryState& lib = rt.library;
  const long bytes = units > 0 ? units * 4 : 0;
  if (lib.work_buffer.size() < static_cast<std::size_t>(bytes)) lib.work_buffer.resize(static_cast<std::size_t>(bytes));
  lib.work_size = bytes;
}

// The span covers work_size bytes, cut to what is allocated. RECSHIFT can lower work_size, so take
// the span anew after it.
std::span<uint8_t> work_buffer(Runtime& rt) {
  LibraryState& lib = rt.library;
  const std::size_t size = std::min(lib.work_buffer.size(), static_cast<std::size_t>(std::max(lib.work_size, 0L)));
  return {lib.work_buffer.data(), size};
}

namespace {

// Reads count bytes at offset into memory; what lies past the end of the
// file reads as NUL bytes, as in the record files.
int read_block(Runtime& rt, int handle, int64_t offset, uint8_t* memory, uint32_t count, uint32_t* got) {
  *got = 0;
  if (rt.library.block_read) rt.library.block_read(static_cast<uint32_t>(offset), count);
  if (int e = rt.dos->seek(handle, static_cast<int32_t>(offset), 0, nullptr)) return e;
  return rt.dos->read(handle, memory, count, got);
}

int write_block(Runtime& rt, int handle, int64_t offset, const uint8_t* memory, uint32_t count) {
  if (int e = rt.dos->seek(handle, static_cast<int32_t>(offset), 0, nullptr)) return e;
  uint32_t put = 0;
  return rt.dos->write(handle, memory, count, &put);
}

// Offsets are computed in 64 bits but narrowed to 32 for the seek, hence this test on a shift's
// end position.
bool fits_in_position(int64_t offset) { return offset >= 0 && offset <= INT32_MAX; }

}  // namespace

// Copies records first..last (1-based, inclusive) by distance records, down the file when
// positive. Vacated records keep their old bytes. An error midway leaves the blocks already
// written in place.
int RECSHIFT(Runtime& rt, int handle, long last, int record_length, long first, long distance) {
  if (record_length <= 0) return dos_error::kInvalidFunction;
  LibraryState& lib = rt.library;
  const int64_t R = record_length;
  // The rounding down to whole records is stored, so it outlasts the call: 1000 bytes with
  // 300-byte records leaves work_size at 900.
  lib.work_size = std::max(lib.work_size, 0L) / record_length * record_length;
  const int64_t B = std::min<int64_t>(lib.work_size, int64_t(lib.work_buffer.size()) / R * R);
  // Without room for one record the passes would never advance.
  if (B < R) return dos_error::kInsufficientMemory;
  if (!rt.dos) return dos_error::kInvalidFunction;
  int64_t L = last, F = first;
  const int64_t D = distance;
  if (D == 0 || F < 1 || L < F) return 0;
  if (F + D < 1 || !fits_in_position((L + D) * R)) return dos_error::kSeekError;

  uint8_t* buffer = lib.work_buffer.data();
  for (;;) {
    int64_t start = (F - 1) * R;
    bool from_end = false;
    // Moving towards the end must start with the last block, or a write would overwrite records
    // not yet read. With room for 4 records, moving 1..10 by 2 takes 7-10, then 3-6, then 1-2.
    if (D > 0 && L * R - start > B) {
      start = (L - B / R) * R;
      from_end = true;
    }
    int64_t n = L * R - start;
    bool partial = false;
    // Only moves towards the start get here, and they run from the front for the same reason:
    // 3..10 by -2 takes 3-6, then 7-10.
    if (n > B) {
      n = B;
      partial = true;
    }
    if (n <= 0) break;
    uint32_t got = 0;
    if (int e = read_block(rt, handle, start, buffer, static_cast<uint32_t>(n), &got)) return e;
    std::fill(buffer + got, buffer + n, uint8_t{0});
    if (int e = write_block(rt, handle, start + D * R, buffer, static_cast<uint32_t>(n))) return e;
    if (D > 0 && from_end) {
      L -= n / R;
    } else if (D <= 0 && partial) {
      F += n / R;
    } else {
      break;
    }
  }
  return 0;
}

namespace {

constexpr std::string_view kSortBar = "SORT: 0% |----|----|----|----|----|----|----|----|----|----| 100%";

// First differing byte decides: ascending compares the bytes as 0-255,
// descending as -128..127.
int compare_unsigned(const uint8_t* a, const uint8_t* b, int k) { return std::memcmp(a, b, std::size_t(k)); }

// Bytes from 80h up are negative here, so in a descending sort they come after 00h-7Fh.
int compare_signed(const uint8_t* a, const uint8_t* b, int k) {
  for (int i = 0; i < k; ++i) {
    const int x = static_cast<int8_t>(a[i]);
    const int y = static_cast<int8_t>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

// The top bit of key_length's low 16 bits selects descending order, the other 15 give the length:
// -32764 is 8004h, a descending 4-byte key. Records are read from the start of the file, and it
// stays unchanged until the final write.
int RECSORT(Runtime& rt, int handle, long count, int record_length, int key_start, int key_length) {
  LibraryState& lib = rt.library;
  const uint16_t key_word = static_cast<uint16_t>(key_length);
  const bool descending = (key_word & 0x8000) != 0;
  const int k = key_word & 0x7FFF;
  const int64_t N = count;
  const int64_t R = record_length;
  if (N < 1 || R < 1 || R > LibraryState::kExchangeBytes) return dos_error::kInvalidFunction;
  if (key_start < 1 || k < 1 || key_start - 1 + k > R) return dos_error::kInvalidFunction;
  const int64_t bytes = N * R;
  if (bytes > 65535 || bytes > std::max(lib.work_size, 0L) || bytes > int64_t(lib.work_buffer.size()))
    return dos_error::kInsufficientMemory;
  if (!rt.dos) return dos_error::kInvalidFunction;

  uint8_t* records = lib.work_buffer.data();
  uint32_t got = 0;
  if (int e = read_block(rt, handle, 0, records, static_cast<uint32_t>(bytes), &got)) return e;
  // Sorting a short read would write stale memory back as records.
  if (got < bytes) return dos_error::kReadFault;

  PRINTAT(rt, 25, 1, rt.screen.notice_attr, kSortBar);
  uint8_t* exchange = lib.exchange.data();
  const int offset = key_start - 1;
  for (int64_t i = 0; i + 1 < N; ++i) {
    // The mark runs from the bar's first stroke at column 10 to its last at column 60: with 11
    // records it lands on 15, 20, up to 60. A single record skips the loop, so N - 1 is never zero
    // here.
    PRINTAT(rt, 25, static_cast<int>(10 + (i + 1) * 50 / (N - 1)), rt.screen.prompt_attr, ">");
    rt.display.present_if_due();
    uint8_t* a = records + i * R;
    for (int64_t j = i + 1; j < N; ++j) {
      uint8_t* b = records + j * R;
      // Equal keys are exchanged too when descending, so A, B, C with one key come out as C, B, A.
      // Ascending leaves equal pairs alone but is still not stable: 2a, 2b, 1 becomes 1, 2b, 2a.
      const bool exchange_them = descending ? compare_signed(a + offset, b + offset, k) <= 0
                                            : compare_unsigned(a + offset, b + offset, k) > 0;
      if (!exchange_them) continue;
      std::memcpy(exchange, a, std::size_t(R));
      std::memcpy(a, b, std::size_t(R));
      std::memcpy(b, exchange, std::size_t(R));
    }
  }
  return write_block(rt, handle, 0, records, static_cast<uint32_t>(bytes));
}

}  // namespace virn
