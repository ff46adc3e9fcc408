// Whole-file reads over the DOS file services, for the programs' small
// outside files (tables, notes, requests) that are read at once. Results are
// DOS function codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace virn {

class Dos;

// Reads a file, opened shared for reading (never created): all of it, or
// its first `limit` bytes.
int read_whole_file(Dos& dos, std::string_view name, std::string* bytes, uint64_t limit = UINT64_MAX);
// Reads from the handle's position to the end, or `limit` bytes at most.
int read_to_end(Dos& dos, int handle, std::string* bytes, uint64_t limit = UINT64_MAX);

}  // namespace virn
