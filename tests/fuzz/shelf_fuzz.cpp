// Feeds the diskette shelf's state reader arbitrary state files.
//
// A text is refused with a line number inside it, or read into a shelf whose
// every diskette has a valid name and a known type and whose drives hold
// diskettes of the shelf, no diskette in both; written out again, that shelf
// reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "virn/platform/shelf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace virn;
  const std::string text(reinterpret_cast<const char*>(data), size);
  ShelfState state;
  std::string why;
  if (!ShelfState::parse(text, &state, &why)) {
    if (why.compare(0, 5, "line ") != 0) __builtin_trap();
    return 0;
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
  return 0;
}
