/*
 * Walks a DOS file search to its end, unpacking each raw find record into a name and size.
 */
#include "saverest/direct.h"

#include <array>
#include <cstring>

#include "screen/files.h"

namespace virn::saverest {

std::vector<FoundFile> DIRECT(Runtime& rt, std::string_view pattern, int* status) {
  std::vector<FoundFile> files;
  std::array<char, kFindRecordBytes> record{};
  int rc = FFIRST(rt, record, pattern, 0);
  for (; rc == 0; rc = FNEXT(rt, record)) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
    if (bytes[21] & 0x10) continue;  // directories are never asked for; be sure
    uint32_t size = 0;
    // The size is stored low byte first, so it is built from byte 29 down to 26.
    for (int i = 3; i >= 0; --i) size = size << 8 | bytes[26 + i];
    const char* name = record.data() + 30;
    files.push_back({std::string(name, strnlen(name, 13)), int64_t(size)});
  }
  // Code 18 also ends every successful search.
  if (status) *status = rc == 18 || rc == 3 ? 0 : rc;
  return files;
}

}  // namespace virn::saverest
