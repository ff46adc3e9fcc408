// Feeds the packed screen image loader arbitrary images from memory.
//
// Byte 0 of the input picks the message scheme (bit 0: monochrome) and how
// many bytes the reader hands out per call (bits 1-7: 1-128, 0 = as many as
// asked), so words and repeat pairs also arrive split across reads. The rest
// is the image. Besides the sanitizers' checks: under the monochrome scheme
// every painted cell must carry 07h or 70h.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/runtime.h"
#include "screen/screen.h"

namespace {

constexpr uint8_t kUntouched = 0x5A;  // neither 07h nor 70h

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  using namespace virn;
  Display display;
  display.clear(kUntouched);
  ScriptKeySource keys{{}};
  RecordingSpeaker speaker;
  FixedClock clock{DateTime{}};
  Runtime rt{display, keys, speaker, clock};

  const bool mono = (data[0] & 1) != 0;
  const std::size_t most = data[0] >> 1;
  SCHEME(rt, mono ? 1 : 0);

  const uint8_t* image = data + 1;
  const std::size_t length = size - 1;
  std::size_t pos = 0;
  SCRLOAD(rt, [&](uint8_t* buffer, std::size_t count) {
    std::size_t n = std::min(count, length - pos);
    if (most != 0) n = std::min(n, most);
    std::memcpy(buffer, image + pos, n);
    pos += n;
    return n;
  });

  if (mono) {
    for (int cell = 0; cell < Display::kCells; ++cell) {
      const uint8_t attr = display.memory()[cell * 2 + 1];
      if (attr != kUntouched && attr != 0x07 && attr != 0x70) __builtin_trap();
    }
  }
  return 0;
}
