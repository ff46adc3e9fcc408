/*
 * Moves bytes between open DOS handles, either as a chunked copy or as a write at a chosen offset,
 * and returns the first failing DOS code unchanged.
 */
#include "saverest/file_bytes.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "virn/platform/dos.h"

namespace virn::saverest {

namespace {
constexpr int kDiskFull = 39;
constexpr int kSeekError = 25;
constexpr std::size_t kChunk = 64 * 1024;
}  // namespace

int copy_to_end(Dos& dos, int source, int destination) {
  for (;;) {
    uint32_t copied = 0;
    if (int rc = dos.copy(source, destination, kChunk, &copied)) return rc;
    // A successful copy of 0 bytes marks the end of the source.
    if (copied == 0) return 0;
  }
}

int write_at(Dos& dos, int handle, uint64_t offset, std::string_view bytes) {
  if (bytes.empty()) return 0;  // a write of 0 bytes would cut the file there
  // The seek takes a signed 32-bit offset, so anything above 2147483647 is turned away before the
  // cast.
  if (offset > std::numeric_limits<int32_t>::max()) return kSeekError;
  uint32_t position = 0;
  if (int rc = dos.seek(handle, int32_t(offset), 0, &position)) return rc;
  uint32_t put = 0;
  if (int rc = dos.write(handle, bytes.data(), uint32_t(bytes.size()), &put)) return rc;
  return put == bytes.size() ? 0 : kDiskFull;
}

}  // namespace virn::saverest
