/*
 * Reads an open DOS handle, or a file opened by name, into a string in chunks of up to 64 KB until
 * the data ends or the limit is reached.
 */
#include "virn/platform/file_reads.h"

#include <algorithm>
#include <vector>

#include "virn/platform/dos.h"

namespace virn {

namespace {
constexpr std::size_t kChunk = 64 * 1024;
}  // namespace

int read_to_end(Dos& dos, int handle, std::string* bytes, uint64_t limit) {
  bytes->clear();
  std::vector<char> buffer(kChunk);
  while (bytes->size() < limit) {
    // The last request shrinks to what the limit leaves: with 100000 and full reads, 65536 and
    // then 34464.
    const auto want = uint32_t(std::min<uint64_t>(buffer.size(), limit - bytes->size()));
    uint32_t got = 0;
    if (int rc = dos.read(handle, buffer.data(), want, &got)) return rc;
    if (got == 0) break;
    bytes->append(buffer.data(), got);
  }
  return 0;
}

int read_whole_file(Dos& dos, std::string_view name, std::string* bytes, uint64_t limit) {
  int handle = -1;
  if (int rc = dos.open(name, open_mode::kRead | open_mode::kDenyNone, &handle)) return rc;
  const int rc = read_to_end(dos, handle, bytes, limit);
  dos.close(handle);
  return rc;
}

}  // namespace virn
