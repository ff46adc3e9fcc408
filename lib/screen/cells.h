// The screen services' own access to the cell memory and the adapter decision.
#pragma once

#include <cstdint>

#include "core/runtime.h"

namespace virn::screen_detail {

// Linear cell number of (row, col); rows and columns past the edge run on
// into the neighbouring cells, as they did in the adapter's memory.
constexpr long cell_of(int row, int col) {
  return (static_cast<long>(row) - 1) * Display::kCols + (static_cast<long>(col) - 1);
}
constexpr bool on_screen(long cell) { return cell >= 0 && cell < Display::kCells; }

// Writes one cell; a cell outside the screen is dropped.
inline void put(Runtime& rt, long cell, uint8_t ch, uint8_t attr) {
  if (!on_screen(cell)) return;
  auto& mem = rt.display.memory();
  mem[cell * 2] = ch;
  mem[cell * 2 + 1] = attr;
}

// Decides the adapter from the equipment word now.
VideoAdapter decide_adapter(Runtime& rt);
// The adapter, decided on first use.
inline VideoAdapter adapter(Runtime& rt) {
  return rt.screen.adapter == VideoAdapter::kUndecided ? decide_adapter(rt) : rt.screen.adapter;
}

}  // namespace virn::screen_detail
