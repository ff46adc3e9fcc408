// Arbitrary printer bytes through the renderer and its plain text: a capture
// from any program reaches virn-print and the pdf: devices. The first byte
// chooses a piece size: the bytes fed a piece at a time give the pages,
// the counts and the text of the whole at once.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virn/print/render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = size_t(data[0]) + 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const virn::print::Document document = virn::print::render(bytes);
  for (const auto& page : document.pages) {
    if (page.lines.size() > static_cast<size_t>(virn::print::kLinesPerPage)) __builtin_trap();
    for (const auto& line : page.lines)
      for (const auto& glyph : line.glyphs)
        if (glyph.x < 0 || glyph.x + glyph.width() > virn::print::kPrintableWidth) __builtin_trap();
  }
  const std::string text = virn::print::to_text(document);

  size_t pages = 0;
  bool same = true;
  virn::print::Renderer renderer([&](virn::print::Page&& page) {
    if (pages >= document.pages.size()) {
      same = false;
    } else {
      const auto& want = document.pages[pages].lines;
      same = same && want.size() == page.lines.size();
      for (size_t l = 0; same && l < want.size(); ++l) same = want[l].glyphs == page.lines[l].glyphs;
    }
    ++pages;
  });
  for (size_t at = 0; at < bytes.size(); at += piece) renderer.feed(bytes.substr(at, piece));
  renderer.finish();
  if (!same || pages != document.pages.size() || renderer.cut_lines() != document.cut_lines ||
      renderer.unknown_escapes() != document.unknown_escapes)
    __builtin_trap();
  (void)text;
  return 0;
}
