// State of the screen services: adapter kind, library message attributes,
// window stack, saved row, saved screen, and the seams the screen services
// offer to the modules above them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace virn {

class Runtime;

// Which adapter the equipment word announced. The decision is made on the
// first operation that needs the screen and then stays (LINESAVE, SCRSAVE and
// SCRREST make it again each time they run).
enum class VideoAdapter : uint8_t { kUndecided, kColour, kMono };

// The pop-up windows' saved rectangles. Each level in the buffer is a header
// of four 16-bit little-endian words (row1, col1, row2, col2) followed by the
// rectangle's cells, row by row, two bytes per cell (character, attribute).
struct WindowStack {
  static constexpr int kLevels = 12;  // the depth the system's windows need

  std::vector<uint8_t> buffer;  // the pop-up buffer; a save that does not fit grows it
  long size = 0;                // the size WININIT was given (recorded, not enforced)
  int depth = 0;                // open levels
  std::size_t fill = 0;         // bytes in use
  // Fill position noted when each open level was saved. It holds kLevels
  // entries and is lengthened if a program ever nests deeper, so a deep
  // nesting restores correctly instead of writing past the table.
  std::vector<std::size_t> index = std::vector<std::size_t>(kLevels, 0);
};

struct ScreenState {
  VideoAdapter adapter = VideoAdapter::kUndecided;

  // Library message attributes (SCHEME); before the first SCHEME call the
  // prompt and notice attributes are 0Eh and the wait attribute 00h.
  uint8_t wait_attr = 0x00;
  uint8_t prompt_attr = 0x0E;
  uint8_t notice_attr = 0x0E;

  WindowStack windows;
  bool popup_allocated = false;  // DRAWBOX action 0 has allocated the pop-up buffer
  // What DRAWBOX action 0 takes as the memory left free (far memory less
  // string memory). There is no small memory here, so it is a generous figure
  // that only tests lower.
  long free_memory = 256 * 1024;

  // Saved row (LINESAVE): the 80 cells and the row they came from (0: none yet).
  std::array<uint8_t, 160> saved_row{};
  int saved_row_number = 0;

  // Saved screen (SCRSAVE): the whole cell memory; empty until the first save.
  std::vector<uint8_t> saved_screen;

  // Slows the exploding window; 0 in all three programs.
  int delay_factor = 0;

  // The key wait behind ANYKEY and F1ORF10: returns a key code (the character,
  // or minus the scan code for an extended key). Empty: the key word from
  // rt.wait_key() is decoded directly, serving no hot keys. The key wait
  // module may set it to route these pauses through its hot keys.
  std::function<int(Runtime&)> key_wait;

  // Called after each frame of an exploding window is drawn, with the frame's
  // rectangle, while the screen shows it (the frame's pause).
  std::function<void(int row1, int col1, int row2, int col2)> explode_frame;
};

}  // namespace virn
