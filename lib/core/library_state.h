// State of the library's file, disk and memory routines (lib/screen/files.h):
// the open mode of the files the library opens itself, the registered work
// buffer, the record exchange area of the in-memory sort and the directory
// searches in progress.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "virn/platform/dos.h"

namespace virn {

// One directory search started by FFIRST. The find record carries the
// search's serial number in its reserved bytes, so each record continues its
// own search, as the operating system's transfer area does.
struct DirectorySearch {
  FindState state;
  std::array<uint8_t, 13> reserved{};  // bytes 0-12 of the record as FFIRST wrote them
  uint16_t entry = 0;                  // matches delivered so far
};

struct LibraryState {
  // Access and sharing byte for the existing files FILELOAD and FCOPY open.
  uint8_t open_mode = virn::open_mode::kPlainReadWrite;

  // The program's work buffer: the memory behind it, and the size in bytes
  // SETWORKBUF registered (0: none). RECSHIFT rounds the registered size
  // down to whole records, and it stays rounded.
  std::vector<uint8_t> work_buffer;
  long work_size = 0;

  // RECSORT exchanges two records through this area, so it serves records
  // up to this length.
  static constexpr int kExchangeBytes = 1024;
  std::array<uint8_t, kExchangeBytes> exchange{};

  // Directory searches in progress by serial number. Only the latest few are
  // kept; a record whose search was dropped finds nothing more.
  static constexpr std::size_t kMaxSearches = 32;
  using SearchMap = std::map<uint32_t, DirectorySearch>;
  SearchMap searches;
  uint32_t next_search = 1;

  // Sees every block that RECSHIFT and RECSORT read from a file (byte
  // offset, byte count); empty in the programs.
  std::function<void(uint32_t offset, uint32_t bytes)> block_read;
};

}  // namespace virn
