// The packed screen image loader over an open file of the operating system.
#include <cstdint>
#include <limits>

#include "screen/screen.h"
#include "virn/platform/dos.h"

namespace virn {

void SCRLOAD(Runtime& rt, int handle, long position) {
  if (rt.dos == nullptr) return;
  if (position < 0 || position > std::numeric_limits<int32_t>::max()) return;
  Dos& dos = *rt.dos;
  uint32_t at = 0;
  if (dos.seek(handle, static_cast<int32_t>(position), 0, &at) != 0) return;
  SCRLOAD(rt, [&dos, handle](uint8_t* buffer, std::size_t count) -> std::size_t {
    uint32_t got = 0;
    if (dos.read(handle, buffer, static_cast<uint32_t>(count), &got) != 0) return 0;
    return got;
  });
}

}  // namespace virn
