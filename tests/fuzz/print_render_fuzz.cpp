// Arbitrary printer bytes through the renderer and its plain text: a capture
// from any program reaches virn-print and the pdf: devices.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virn/print/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const virn::print::Document document = virn::print::render(bytes);
  for (const auto& page : document.pages) {
    if (page.lines.size() > static_cast<size_t>(virn::print::kLinesPerPage)) __builtin_trap();
    for (const auto& line : page.lines)
      for (const auto& glyph : line.glyphs)
        if (glyph.x < 0 || glyph.x + glyph.width() > virn::print::kPrintableWidth) __builtin_trap();
  }
  (void)virn::print::to_text(document);
  return 0;
}
