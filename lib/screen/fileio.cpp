// Whole-file loads and saves of memory blocks, and the block copy between
// files that reports both files' date and time stamps.
#include <cstdint>

#include "screen/files.h"
#include "screen/files_detail.h"
#include "virn/platform/dos.h"

namespace virn {

using files_detail::dos_text;
using files_detail::word_count;

void FILELOAD(Runtime& rt, std::string_view name, std::span<uint8_t> memory, long count, int& result) {
  // Counts arrive as 16-bit words, so -1 asks for 65535 bytes. The conversion has to come before
  // the size test, or a negative count would be compared as a huge unsigned number.
  const long bytes = word_count(count);
  if (static_cast<unsigned long>(bytes) > memory.size()) {
    result = kBadMemoryBlock;
    return;
  }
  if (!rt.dos) {
    result = dos_error::kInvalidFunction;
    return;
  }
  Dos& dos = *rt.dos;
  int handle = 0;
  if (int e = dos.open(dos_text(name), rt.library.open_mode, &handle)) {
    result = e;
    return;
  }
  uint32_t got = 0;
  // Only the read's code is reported. The byte count in got is dropped, so a caller can't learn
  // from here how much of the block was filled.
  result = dos.read(handle, memory.data(), static_cast<uint32_t>(bytes), &got);
  dos.close(handle);
}

void FILESAVE(Runtime& rt, std::string_view name, std::span<const uint8_t> memory, long count,
              int& result) {
  const long bytes = word_count(count);
  if (static_cast<unsigned long>(bytes) > memory.size()) {
    result = kBadMemoryBlock;
    return;
  }
  if (!rt.dos) {
    result = dos_error::kInvalidFunction;
    return;
  }
  Dos& dos = *rt.dos;
  int handle = 0;
  if (int e = dos.create(dos_text(name), 0, &handle)) {
    result = e;
    return;
  }
  // A count of 0 writes nothing: the emptied file stays empty.
  uint32_t put = 0;
  result = bytes > 0 ? dos.write(handle, memory.data(), static_cast<uint32_t>(bytes), &put) : 0;
  const int closed = dos.close(handle);
  // The first failure wins: a close error is reported only when the write itself gave 0.
  if (result == 0) result = closed;
}

namespace {

// The stamp of an open file as the two 32-bit values FCOPY hands back.
void report_stamp(Dos& dos, int handle, int32_t& date, int32_t& time) {
  uint16_t d = 0, t = 0;
  // A failed query clears both words, so a half-filled stamp never reaches the caller.
  if (dos.get_stamp(handle, &d, &t) != 0) d = t = 0;
  date = d;
  time = t;
}

}  // namespace

void FCOPY(Runtime& rt, int mode, std::string_view source, std::string_view destination,
           int& source_handle, int& destination_handle, int32_t& source_position,
           int32_t& destination_position, int32_t& source_method, int32_t& destination_method,
           std::span<uint8_t> buffer, long block_size, int& result) {
  if (!rt.dos) {
    result = dos_error::kInvalidFunction;
    return;
  }
  Dos& dos = *rt.dos;
  const bool by_name = mode < 2 || mode > 4;
  // Modes 2 and 3 leave the files open so that the caller can go on with the same handles. The
  // positions and methods then hold stamps and must be set to 0 again before the next call, or the
  // date word would be taken for a seek distance.
  const bool close_both = mode != 2 && mode != 3;

  if (mode != 4) {
    if (by_name) {
      bool opened_source = false;
      if (std::string_view name = dos_text(source); !name.empty()) {
        int h = 0;
        if (int e = dos.open(name, rt.library.open_mode, &h)) {
          // The code goes where the handle would have gone; result carries
          // it too, so a caller testing result does not take it for success.
          source_handle = e;
          result = e;
          return;
        }
        source_handle = h;
        opened_source = true;
      }
      if (std::string_view name = dos_text(destination); !name.empty()) {
        int h = 0;
        if (int e = dos.create(name, dos_attr::kArchive, &h)) {
          result = e;
          // A source given by handle stays the caller's to close.
          if (opened_source) dos.close(source_handle);
          return;
        }
        destination_handle = h;
        result = h;
      }
    }

    bool positioned = true;
    // Either value alone calls for a seek: method 2 with position 0 goes to the end of the file.
    // Method 0 with position 0 is no rewind; the handle stays where it is, which lets repeated
    // mode 3 calls walk through the source.
    if (source_method != 0 || source_position != 0) {
      if (int e = dos.seek(source_handle, source_position, int(source_method), nullptr)) {
        result = e;
        positioned = false;
      }
    }
    // After a failed source seek the destination is not moved, and result keeps the source's code.
    if (positioned && (destination_method != 0 || destination_position != 0)) {
      if (int e = dos.seek(destination_handle, destination_position, int(destination_method), nullptr)) {
        result = e;
        positioned = false;
      }
    }

    if (positioned) {
      const long block = word_count(block_size);
      if (static_cast<unsigned long>(block) > buffer.size()) {
        result = kBadMemoryBlock;
      } else {
        // The end is a read of no bytes, not a short block. With 2500 bytes left and blocks of
        // 1000, the reads give 1000, 1000, 500 and 0, and each write takes got bytes, so the last
        // block is not padded.
        for (;;) {
          uint32_t got = 0;
          if (int e = dos.read(source_handle, buffer.data(), static_cast<uint32_t>(block), &got)) {
            result = e;
            break;
          }
          if (got == 0) {
            result = 0;
            break;
          }
          uint32_t put = 0;
          if (int e = dos.write(destination_handle, buffer.data(), got, &put)) {
            result = e;
            break;
          }
          // One block per call; a later call at the end of the source leaves through the empty
          // read above with result 0.
          if (mode == 3) {
            result = static_cast<int>(put);
            break;
          }
        }
      }
    }
  }

  // The stamps are queried through the handles, so this must come before the closes. A failed seek
  // or copy also gets here and keeps its result.
  report_stamp(dos, source_handle, source_position, source_method);
  report_stamp(dos, destination_handle, destination_position, destination_method);

  // This closes handles the caller supplied through an empty name as well as those opened here.
  // The close codes do not reach result.
  if (close_both) {
    dos.close(destination_handle);
    dos.close(source_handle);
  }
}

}  // namespace virn
