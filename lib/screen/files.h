// The library's file, disk and memory routines: the operating-system
// version, drive geometry and free space, whole-file loads and saves of
// memory blocks, the block copy with date and time stamps, the directory
// search, the record shift and in-memory sort inside an open file, the key
// scan over a memory table, the packed-decimal digit routines and the
// wrap-around addition.
//
// The system's "segment:offset" memory is a byte span here; no routine reads
// or writes outside the span it is given. A count larger than its span is
// refused with kBadMemoryBlock where the routine reports errors, and cut to
// the span where it reports nothing. Names may end in NUL (the callers append
// CHR$(0)): a name ends at its first NUL. Byte counts and block sizes are the
// 16-bit words the callers form, so -32768..-1 stand for 32768..65535.
//
// Results are DOS function codes (virn/platform/errors.h). Routines whose
// callers judge success by the values they get still return the DOS code of
// what went wrong, for callers that want it; ignoring it is what the system's
// own callers do.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/runtime.h"

namespace virn {

// DOS's "invalid memory block address": a count runs past its span, or a
// find record is shorter than kFindRecordBytes.
inline constexpr int kBadMemoryBlock = 9;

// The operating system's directory-search record.
inline constexpr std::size_t kFindRecordBytes = 43;

// The bytes of a text used as a memory block.
inline std::span<uint8_t> memory_of(std::string& text) {
  return {reinterpret_cast<uint8_t*>(text.data()), text.size()};
}
inline std::span<const uint8_t> memory_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// --- machine facts -------------------------------------------------------------

// The DOS version of the machine-fact setting (6.22 unless set). Only the low
// byte of each integer is written; the callers pass variables that are 0.
void DOSVER(Runtime& rt, int& major, int& minor);

// Drive geometry and free space; the counts are the queries' 16-bit words
// (0-65535). Drive "@" is the current drive, "A" drive A:, and so on; the
// letter must be upper case. A drive of 4 259 840 bytes or more, or with
// clusters of 64 KB or more, reports media F8h whatever its own descriptor
// is. On a failed query the values are left as they were and the DOS code
// comes back (15 invalid drive, 21 not ready, 31 unformatted diskette).
int DRVINFO(Runtime& rt, std::string_view drive, int& media, int& sectors_per_cluster,
            int& total_clusters, int& bytes_per_sector, int& free_clusters);

struct DriveInfo {
  int status = 0;  // DOS code of the query; the figures are 0 unless it is 0
  int media = 0;
  int sectors_per_cluster = 0;
  int total_clusters = 0;
  int bytes_per_sector = 0;
  int free_clusters = 0;
  uint64_t free_bytes() const { return uint64_t(free_clusters) * sectors_per_cluster * bytes_per_sector; }
  uint64_t total_bytes() const { return uint64_t(total_clusters) * sectors_per_cluster * bytes_per_sector; }
};
DriveInfo DRVINFO(Runtime& rt, std::string_view drive);

// Sets the open mode (access and sharing byte) to the low byte of mode.
void OPENMODE(Runtime& rt, int mode);

// --- whole-file loads and saves ---------------------------------------------------

// Opens the file with the open mode, reads up to count bytes into memory,
// closes it. result 0 (a short file is no error) or the DOS code; a failed
// open leaves memory as it was. A count beyond the span: kBadMemoryBlock,
// nothing opened or read.
void FILELOAD(Runtime& rt, std::string_view name, std::span<uint8_t> memory, long count, int& result);
// Creates the file (an existing one is emptied), writes count bytes from
// memory, closes it. result 0 or the DOS code. A count beyond the span:
// kBadMemoryBlock before anything is created.
void FILESAVE(Runtime& rt, std::string_view name, std::span<const uint8_t> memory, long count,
              int& result);

// --- block copy with date and time stamps ------------------------------------------

// Copies between files in blocks of block_size bytes through buffer.
//   mode 0, 1 and every value but 2-4: opens the source by name with the
//     open mode and creates the destination by name (an empty name means
//     the handle given), copies to the end of the source, closes both;
//   mode 2: copies between the open handles to the end of the source;
//   mode 3: copies one block; result = the bytes written;
//   mode 4: copies nothing, closes both.
// Before copying, a non-zero position or seek method moves that file's
// position (method 0 from the start, 1 from the current position, 2 from
// the end). Afterwards the positions and methods carry the stamps: source
// position = the source's date word, source method = its time word, and
// likewise for the destination (high words 0; 0 when a stamp cannot be had).
// result: 0, the DOS code of what failed, or kBadMemoryBlock when block_size
// exceeds the buffer. A source that cannot be opened puts its code into
// source_handle (and result) and ends the routine; a destination that cannot
// be created closes the source the routine opened.
void FCOPY(Runtime& rt, int mode, std::string_view source, std::string_view destination,
           int& source_handle, int& destination_handle, int32_t& source_position,
           int32_t& destination_position, int32_t& source_method, int32_t& destination_method,
           std::span<uint8_t> buffer, long block_size, int& result);

// --- directory search -----------------------------------------------------------------

// Starts a search for the pattern with the attribute mask and fills the find
// record (attribute at byte 21, time 22, date 24, size 26, name + NUL at 30;
// bytes 0-20 hold the search itself, so each record continues its own search).
// Without a match the record keeps what it held. Returns 0, or the DOS code
// (18 no match, 3 path not found, kBadMemoryBlock for a record shorter than
// 43 bytes).
int FFIRST(Runtime& rt, std::span<char> record, std::string_view pattern, int attributes);
// The next match into the same record; the record is unchanged (and 18
// returned) when the search is used up.
int FNEXT(Runtime& rt, std::span<char> record);

// --- work buffer and records inside an open file ----------------------------------------

// Registers the work buffer: units x 4 bytes of rt.library.work_buffer, which
// grows to hold them (its memory is kept and reused).
void SETWORKBUF(Runtime& rt, long units);
// The registered part of the work buffer.
std::span<uint8_t> work_buffer(Runtime& rt);

// Moves records first..last (from 1) of the open file by distance records
// through the work buffer: towards the end from the last chunk backwards,
// towards the start from the first chunk forwards, so no record is
// overwritten before it has been read. The registered buffer size is rounded
// down to whole records first and stays so. A read that ends early gives
// NUL bytes, as the record files do past their end. Nothing moves without a
// buffer of one record at least (8) or when a target lies before the file
// (25); the first read, seek or write that fails stops the shift with its code.
int RECSHIFT(Runtime& rt, int handle, long last, int record_length, long first, long distance);

// Sorts the count records of the open file in memory by the key of
// key_length & 7FFFh bytes at key_start (from 1); bit 15 of key_length set
// sorts descending. Shows the "SORT:" bar on row 25 while it works. Nothing
// is sorted or written when the records do not fit the work buffer or 64 KB
// (8), a record exceeds the exchange area or the key exceeds the record (1),
// or the file holds fewer than count records (30).
int RECSORT(Runtime& rt, int handle, long count, int record_length, int key_start, int key_length);

// --- memory tables and numbers --------------------------------------------------------

// Compares key with count successive entries of the table, each key.size()
// bytes long; count becomes the number (from 1) of the first equal entry, or
// 0. Only whole entries inside the table are compared; an empty key finds
// nothing.
void KEYSCAN(std::string_view key, std::span<const uint8_t> table, int& count);

// result = (a + b) modulo 65536 as a 16-bit integer, without overflow check.
void ADDWRAP(int a, int b, int16_t& result);
void ADDWRAP(int a, int b, int& result);

// --- packed decimal digits ------------------------------------------------------------

// Splits a packed single: sign -1 or 1 (bit 7 of byte 0), exponent (bits 0-4,
// less 32 unless bit 6 is set), and the six half-bytes of bytes 1-3 as the
// characters 30h OR value at positions 2-7 of digits (position 1 is left
// alone). No digit is checked. Only the bytes the texts hold are used.
void UNPACKS(std::string_view packed, int& sign, int& exponent, std::string& digits);
// Builds a packed single into packed (4 bytes, written in place): byte 0 from
// the exponent and the sign character at digits position 1 ("-"), bytes 1-3
// from the digit characters at positions 2-7 (their low four bits).
void PACKS(int exponent, std::string_view digits, std::string& packed);
// As PACKS with six digit bytes (bytes 1-6, digits 2-13); byte 7 is left alone.
void PACKD(int exponent, std::string_view digits, std::string& packed);

}  // namespace virn
