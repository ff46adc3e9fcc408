// Feeds the diskette shelf's state reader arbitrary state files.
//
// A text is refused with a line number inside it, or read into a shelf whose
// every diskette has a valid name and a known type and whose drives hold
// diskettes of the shelf, no diskette in both; written out again, that shelf
// reads back to the same text.
//
// A reader that read another text before reads the same state from a text,
// or refuses it for the same reason, as one that reads it alone: the input's
// first byte says how much of the text before (up to a NUL in the rest) the
// next one starts with; what follows the NUL ends it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "virn/platform/shelf.h"

namespace {

using namespace virn;

void check_alone(const std::string& text) {
  ShelfState state;
  std::string why;
  if (!ShelfState::parse(text, &state, &why)) {
    if (why.compare(0, 5, "line ") != 0) __builtin_trap();
    return;
  }
  for (const ShelfDiskette& d : state.diskettes) {
    if (!valid_diskette_name(d.name)) __builtin_trap();
    if (d.formatted() && canonical_diskette_type(d.type) != d.type) __builtin_trap();
  }
  for (char letter : {'A', 'B'}) {
    const std::string& slot = state.slot(letter);
    if (!slot.empty() && (!state.find(slot) || state.drive_of(slot) != letter)) __builtin_trap();
  }
  ShelfState back;
  if (!ShelfState::parse(state.text(), &back, &why) || back.text() != state.text()) __builtin_trap();
}

// What the reader gives for the text, as reading it alone gives it.
void check_read_on(ShelfReader& reader, const std::string& text) {
  std::string why, alone_why;
  ShelfState alone;
  const bool read_alone = ShelfState::parse(text, &alone, &alone_why);
  const auto state = reader.read(text, &why);
  if (bool(state) != read_alone) __builtin_trap();
  if (state ? state->text() != alone.text() : why != alone_why) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  check_alone(rest);
  const std::size_t nul = std::min(rest.find('\0'), rest.size());
  const std::string first = rest.substr(0, nul);
  const std::string next =
      first.substr(0, data[0] * (first.size() + 1) / 256) + (nul < rest.size() ? rest.substr(nul + 1) : "");
  ShelfReader reader;
  check_read_on(reader, first);
  check_read_on(reader, next);
  check_read_on(reader, first);
  return 0;
}
