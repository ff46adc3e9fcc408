// The directory search of a backup: the files matching one pattern, by name
// without directory and with their sizes, however many there are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"

namespace virn::saverest {

struct FoundFile {
  std::string name;  // "NAME.EXT", no directory
  int64_t size = 0;
};

// Normal files matching the DOS pattern ("C:\DATA\MTXTFILE\*.*"), in the
// order of the search; directories, volume labels and hidden or system
// files are not listed. *status: 0, or the DOS code of a failed search
// other than "no match" (18) and "no such directory" (3), which are an
// empty list.
std::vector<FoundFile> DIRECT(Runtime& rt, std::string_view pattern, int* status = nullptr);

}  // namespace virn::saverest
