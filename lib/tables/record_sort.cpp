// The record file sort: the in-memory path through the screen library's
// RECSORT and the disk sort that exchanges records through the file.
#include "tables/record_sort.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/numtext.h"
#include "core/settings.h"
#include "input/keys.h"
#include "screen/files.h"
#include "screen/screen.h"
#include "tables/code_tables.h"
#include "virn/platform/exit.h"
#include "virn/platform/numbered_files.h"

namespace virn {

namespace {

constexpr std::string_view kDiskSortLine =
    "QUIKSORT: (Disk File Sort in Progress)  SWAPS COMPLETED:          (ESC TO ABORT)";
constexpr int kSwapCountColumn = 58;

// The range stack's depth counter goes up by 2 for each pending range; past
// 48 (25 ranges waiting) the sort gives up. Sorting the smaller part first
// keeps the stack at about log2 of the record count, so only a file far
// beyond any record number the system uses could reach it.
constexpr int kStackCounterLimit = 48;

// The largest in-memory sort: one 16-bit read, one record in the exchange area.
constexpr long kInMemoryBytes = 65535;

class DiskSort {
 public:
  DiskSort(Runtime& rt, int file_number, int key_start, int key_length)
      : rt_(rt), files_(*rt.files), f_(file_number), s_(key_start), k_(key_length) {}

  // Reads records 1..n into the image when they fit its bound; the sort
  // then runs there, as it would through the file, and written_back() puts
  // what it changed into the file.
  void take_image(long n, int record_length, long most_bytes);
  void written_back();

  // 0 sorted, -1 stopped by Esc.
  int ascending(long n);
  int descending(long n);

 private:
  std::string key(long record) {
    if (imaged()) {
      last_ = record;
      return image_.substr(offset(record) + std::size_t(s_ - 1), std::size_t(k_));
    }
    files_.get(f_, record);
    return files_.buffer(f_).substr(std::size_t(s_ - 1), std::size_t(k_));
  }
  // Reads both records and writes each in the other's place.
  void exchange(long a, long b);
  bool escape_pressed() { return (KEYPEEK(rt_) & 0xFF) == keycode::kEsc; }
  bool imaged() const { return length_ > 0; }
  std::size_t offset(long record) const { return std::size_t(record - 1) * std::size_t(length_); }

  Runtime& rt_;
  NumberedFiles& files_;
  int f_;
  int s_;
  int k_;
  float swaps_ = 0;
  // The image: records 1.. of length_ bytes (0: no image), the first and
  // last record an exchange changed, and the record the last read or
  // exchange left in the record buffer.
  int length_ = 0;
  std::string image_;
  long changed_first_ = 0;
  long changed_last_ = 0;
  long last_ = 0;
};

void DiskSort::take_image(long n, int record_length, long most_bytes) {
  if (record_length < 1 || n * long(record_length) > most_bytes) return;
  files_.get_block(f_, 1, n, image_);
  length_ = record_length;
}

// The changed records written in one piece, and the record buffer and LOC
// left on the record the sort through the file would have left them on.
void DiskSort::written_back() {
  if (!imaged()) return;
  const std::string image = std::move(image_);
  length_ = 0;  // from here on the file is the sort's
  if (changed_first_ >= 1) {
    const std::size_t from = std::size_t(changed_first_ - 1) * std::size_t(files_.record_length(f_));
    const std::size_t to = std::size_t(changed_last_) * std::size_t(files_.record_length(f_));
    files_.put_block(f_, changed_first_, std::string_view(image).substr(from, to - from));
  }
  if (last_ >= 1) files_.get(f_, last_);
}

void DiskSort::exchange(long a, long b) {
  if (imaged()) {
    std::swap_ranges(image_.begin() + std::ptrdiff_t(offset(a)), image_.begin() + std::ptrdiff_t(offset(a + 1)),
                     image_.begin() + std::ptrdiff_t(offset(b)));
    changed_first_ = changed_first_ == 0 ? std::min(a, b) : std::min({changed_first_, a, b});
    changed_last_ = std::max({changed_last_, a, b});
    last_ = b;
  } else {
    files_.get(f_, a);
    std::string record_a = files_.buffer(f_);
    files_.get(f_, b);
    std::string record_b = files_.buffer(f_);
    files_.buffer(f_) = std::move(record_b);
    files_.put(f_, a);
    files_.buffer(f_) = std::move(record_a);
    files_.put(f_, b);
  }
  swaps_ += 1;
  if (std::fmod(swaps_, 10.0f) == 0)
    PRINTAT(rt_, 25, kSwapCountColumn, rt_.settings.colour(Colour::Window), str_single(swaps_));
}

int DiskSort::ascending(long n) {
  long lo = 1, hi = n;
  std::vector<std::pair<long, long>> stack;
  int counter = 0;
  for (;;) {
    if (escape_pressed()) return -1;
    std::string klo = key(lo), khi = key(hi);
    if (klo > khi) {
      exchange(lo, hi);
      std::swap(klo, khi);
    }
    if (hi - lo <= 1) {
      if (stack.empty()) break;
      std::tie(lo, hi) = stack.back();
      stack.pop_back();
      counter -= 2;
      continue;
    }

    const std::string p = disk_sort_pivot(klo, khi);
    long i = lo, j = hi;
    bool crossed = false;
    for (;;) {
      while (key(i) < p) {
        if (j < ++i) {
          crossed = true;
          break;
        }
      }
      if (crossed) break;
      while (key(j) > p) {
        if (--j < i) {
          crossed = true;
          break;
        }
      }
      if (crossed || i == j) break;
      exchange(i, j);
      if (i + 1 == j) break;
      ++i;
      --j;
    }
    if (crossed) i = j;
    j = i + 1;

    if (counter > kStackCounterLimit) {
      written_back();  // the file as the exchanges so far left it
      rt_.display.tty_write(" STACK OVERFLOW ON SORTING ARRAY OF SIZE " + str_int(n) + " \r\n");
      throw ProgramExit(exit_status::kFatal, "sort range stack overflow");
    }
    // The larger part waits; the smaller one is sorted first.
    if (i - lo <= hi - j) {
      stack.emplace_back(j, hi);
      hi = i;
    } else {
      stack.emplace_back(lo, i);
      lo = j;
    }
    counter += 2;
  }

  // A last check from the start; any record found below its predecessor is
  // exchanged with it and the check begins again.
  for (bool exchanged = true; exchanged;) {
    exchanged = false;
    std::string previous = key(1);
    for (long r = 2; r <= n; ++r) {
      std::string current = key(r);
      if (current < previous) {
        exchange(r - 1, r);
        exchanged = true;
        break;
      }
      previous = std::move(current);
    }
  }
  return 0;
}

// A shell sort over gaps n/2, n/4, ... 1: at each gap every chain of records
// a gap apart is swept until a sweep exchanges nothing.
int DiskSort::descending(long n) {
  long gap = static_cast<long>(round_half_even(n / 2.0));
  while (gap > 0) {
    if (escape_pressed()) return -1;
    for (long start = 1; start <= gap; ++start) {
      for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (long i = start; i <= n - gap; i += gap) {
          if (key(i + gap) > key(i)) {
            exchange(i, i + gap);
            exchanged = true;
          }
        }
      }
    }
    gap /= 2;
  }
  return 0;
}

}  // namespace

// A one-byte key has no second byte: its pivot is the byte whose code is the
// integer part of the mean of the two end codes (the two-byte rule with a
// second byte of 0 in both keys).
std::string disk_sort_pivot(std::string_view klo, std::string_view khi) {
  const std::size_t k = std::min(klo.size(), khi.size());
  if (k == 0) return std::string(klo);
  const auto byte = [](std::string_view s, std::size_t i) { return long(static_cast<unsigned char>(s[i])); };
  std::string p;
  if (k == 1) {
    p.assign(1, static_cast<char>((byte(klo, 0) + byte(khi, 0)) / 2));
  } else {
    std::size_t at = k - 2;  // from 0: the first difference within the first k-2 bytes, else k-2
    for (std::size_t q = 0; q + 2 < k; ++q) {
      if (klo[q] != khi[q]) {
        at = q;
        break;
      }
    }
    const long a = byte(klo, at) * 256 + byte(klo, at + 1);
    const long b = byte(khi, at) * 256 + byte(khi, at + 1);
    const long mean = (a + b) / 2;  // its integer part
    p = klo.substr(0, at);
    p += static_cast<char>(mean / 256);
    p += static_cast<char>(mean % 256);
    p += klo.substr(at + 2, k - at - 2);
  }
  if (p < klo.substr(0, k)) p = klo.substr(0, k);
  if (p > khi.substr(0, k)) p = khi.substr(0, k);
  return p;
}

void QSORT(Runtime& rt, int file_number, long count, int record_length, int key_start,
           int key_length, int& result, long image_bytes) {
  result = 0;
  if (count < 2) return;
  const bool descending = key_length < 0;
  int k = std::abs(key_length);
  // The key never reaches past the record: a longer one is cut at its end,
  // and a key that starts outside the record orders nothing.
  const int record = std::min(record_length, rt.files->record_length(file_number));
  if (key_start < 1 || key_start > record) return;
  k = std::min(k, record - key_start + 1);
  if (k < 1) return;

  result = -1;
  PLSWAIT(rt);
  PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Window), kDiskSortLine);
  DiskSort sort(rt, file_number, key_start, k);
  sort.take_image(count, rt.files->record_length(file_number), image_bytes);
  result = descending ? sort.descending(count) : sort.ascending(count);
  // Sorted or stopped by Esc: the file holds every exchange made.
  sort.written_back();
}

void SORT(Runtime& rt, int file_number, std::string_view /*name*/, long count, int record_length,
          int key_start, int key_length, int& result) {
  result = 0;
  const bool descending = key_length < 0;
  // As in the disk sort, the key is cut at the record's end.
  if (count < 2 || record_length < 1 || key_start < 1 || key_start > record_length) return;
  const int k = std::min(std::abs(key_length), record_length - key_start + 1);
  if (k == 0) return;
  PLSWAIT(rt);
  const long buffer = WORKBUF(rt);
  const long bytes = count * long(record_length);
  // Records longer than the exchange area, or more than one read can take,
  // go to the disk sort as a file too large for the buffer does.
  if (bytes > buffer || bytes > kInMemoryBytes || record_length > LibraryState::kExchangeBytes) {
    QSORT(rt, file_number, count, record_length, key_start, descending ? -k : k, result);
    return;
  }
  result = 1;
  const int word = descending ? (k | 0x8000) : k;
  if (RECSORT(rt, rt.files->handle(file_number), count, record_length, key_start, word) != 0) result = -1;
}

}  // namespace virn
