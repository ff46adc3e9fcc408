// A fresh runtime whose screen is filled with a pattern, so that every cell a
// routine should leave alone can be checked.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "screen/screen.h"
#include "support/harness.h"
#include "virn/platform/cp437.h"

namespace virn::test {

using Cells = std::array<uint8_t, Display::kBytes>;

class ScreenTest : public ::testing::Test {
 protected:
  // Every cell distinct in character or attribute from its neighbours.
  void fill_pattern() {
    auto& mem = h.display.memory();
    for (int cell = 0; cell < Display::kCells; ++cell) {
      mem[cell * 2] = static_cast<uint8_t>('a' + cell % 26);
      mem[cell * 2 + 1] = static_cast<uint8_t>((cell * 7 + 1) % 256);
    }
  }
  Cells snapshot() const { return h.display.memory(); }

  // Columns col1..col2 of a row as UTF-8.
  std::string text(int row, int col1, int col2) const {
    return cp437_to_utf8(h.row(row).substr(col1 - 1, col2 - col1 + 1));
  }
  // Cells that differ from a snapshot, as "(row,col)" texts (at most a few).
  static std::string differences(const Cells& a, const Cells& b) {
    std::string out;
    int shown = 0;
    for (int cell = 0; cell < Display::kCells; ++cell) {
      if (a[cell * 2] != b[cell * 2] || a[cell * 2 + 1] != b[cell * 2 + 1]) {
        if (++shown > 8) return out + " ...";
        out += "(" + std::to_string(cell / 80 + 1) + "," + std::to_string(cell % 80 + 1) + ")";
      }
    }
    return out;
  }

  Harness h;
  Runtime& rt = h.rt;
};

}  // namespace virn::test
