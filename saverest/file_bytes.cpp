#include "saverest/file_bytes.h"

#include <limits>
#include <vector>

#include "virn/platform/dos.h"

namespace virn::saverest {

namespace {
constexpr int kDiskFull = 39;
constexpr int kSeekError = 25;
}  // namespace

int read_to_end(Dos& dos, int handle, std::string* bytes) {
  bytes->clear();
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    uint32_t got = 0;
    if (int rc = dos.read(handle, buffer.data(), uint32_t(buffer.size()), &got)) return rc;
    if (got == 0) return 0;
    bytes->append(buffer.data(), got);
  }
}

int read_whole_file(Dos& dos, std::string_view name, std::string* bytes) {
  int handle = -1;
  if (int rc = dos.open(name, open_mode::kRead | open_mode::kDenyNone, &handle)) return rc;
  const int rc = read_to_end(dos, handle, bytes);
  dos.close(handle);
  return rc;
}

int write_at(Dos& dos, int handle, uint64_t offset, std::string_view bytes) {
  if (bytes.empty()) return 0;  // a write of 0 bytes would cut the file there
  if (offset > std::numeric_limits<int32_t>::max()) return kSeekError;
  uint32_t position = 0;
  if (int rc = dos.seek(handle, int32_t(offset), 0, &position)) return rc;
  uint32_t put = 0;
  if (int rc = dos.write(handle, bytes.data(), uint32_t(bytes.size()), &put)) return rc;
  return put == bytes.size() ? 0 : kDiskFull;
}

}  // namespace virn::saverest
