// Whole-file reads and positioned writes over the DOS file services, shared
// by SAVEREST's file formats. Results are DOS function codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace virn {
class Dos;
}

namespace virn::saverest {

// Reads a file, opened shared for reading (never created): all of it, or
// its first `limit` bytes.
int read_whole_file(Dos& dos, std::string_view name, std::string* bytes, uint64_t limit = UINT64_MAX);
// Reads from the handle's position to the end, or `limit` bytes at most.
int read_to_end(Dos& dos, int handle, std::string* bytes, uint64_t limit = UINT64_MAX);
// Copies everything from the source handle's position to the end onto the
// destination handle's position.
int copy_to_end(Dos& dos, int source, int destination);
// Writes the bytes at a byte offset of the open file; a short write is
// DOS's disk-full code 39.
int write_at(Dos& dos, int handle, uint64_t offset, std::string_view bytes);

}  // namespace virn::saverest
