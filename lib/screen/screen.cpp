#include "screen/screen.h"

namespace virn {

void PRINTAT(Runtime& rt, int row, int col, int attr, std::string_view text) {
  auto& mem = rt.display.memory();
  int cell = (row - 1) * Display::kCols + (col - 1);
  for (unsigned char ch : text) {
    if (cell < 0 || cell >= Display::kCells) break;  // never past the screen
    mem[cell * 2] = ch;
    mem[cell * 2 + 1] = static_cast<uint8_t>(attr);
    ++cell;
  }
}

}  // namespace virn
