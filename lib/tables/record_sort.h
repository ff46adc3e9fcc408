// The record file sort: puts the records of an open fixed-length record file
// into the order of one text key, in place, ascending or descending. A file
// that fits the work buffer is sorted in memory (RECSORT); a larger one by
// the disk sort, which exchanges records one pair at a time through the file,
// shows its swap count on row 25 and stops when Esc is pressed.
//
// The caller has written the file completely before and reads its records
// again afterwards: both sorts bypass what the file's record buffer held.
#pragma once

#include <string>
#include <string_view>

#include "core/runtime.h"

namespace virn {

// Sorts the count records of open record file file_number by the key of
// |key_length| bytes at key_start (from 1); a negative key_length sorts
// descending; a key is cut at the record's end. result: 1 sorted in memory;
// otherwise QSORT's result; 0 when there are fewer than two records or no
// key byte lies inside the record; -1 when the in-memory sort could not read
// the records (nothing is then changed). Records longer than the in-memory
// sort's exchange area go to the disk sort. The name is not used.
void SORT(Runtime& rt, int file_number, std::string_view name, long count, int record_length,
          int key_start, int key_length, int& result);

// The disk sort: ascending by partitioning around a pivot made from each
// range's end keys, descending by a shell sort; keys compare as text. Records
// are exchanged whole. result 0: sorted (or nothing to do); -1: stopped by
// Esc, the file left partly sorted with every exchange complete. Ends the
// program when more than 25 ranges wait on its range stack.
//
// A file of at most image_bytes is read once into an image of its records,
// sorted there by the same steps (the same exchanges, swap counts, Esc
// checks and row-25 marks) and written back once: the records an exchange
// changed, also when Esc or the range stack ends the sort. A larger file is
// sorted through the file itself.
inline constexpr long kDiskSortImageBytes = 16L * 1024 * 1024;
void QSORT(Runtime& rt, int file_number, long count, int record_length, int key_start,
           int key_length, int& result, long image_bytes = kDiskSortImageBytes);

// The disk sort's pivot for a range whose end keys are klo <= khi (of equal
// length): their common prefix up to the first difference within all but
// the last two bytes (else the last two bytes), then the mean of the two
// two-byte numbers there (first byte x 256 + second), then the rest of klo;
// kept inside [klo, khi]. It is made from the end keys rather than read from
// a middle record, so a range costs no extra reads.
std::string disk_sort_pivot(std::string_view klo, std::string_view khi);

}  // namespace virn
