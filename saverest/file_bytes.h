// Copies and positioned writes over the DOS file services, shared by
// SAVEREST's file formats (whole-file reads: virn/platform/file_reads.h).
// Results are DOS function codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "virn/platform/file_reads.h"

namespace virn {
class Dos;
}

namespace virn::saverest {

// Copies everything from the source handle's position to the end onto the
// destination handle's position.
int copy_to_end(Dos& dos, int source, int destination);
// Writes the bytes at a byte offset of the open file; a short write is
// DOS's disk-full code 39.
int write_at(Dos& dos, int handle, uint64_t offset, std::string_view bytes);

}  // namespace virn::saverest
