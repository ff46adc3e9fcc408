// A fresh runtime with the colour set's message colour, and the row-25 line
// the entry conversions write their messages on.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/harness.h"

namespace virn::test {

constexpr uint8_t kMessageColour = 0x4F;

class DatesTest : public ::testing::Test {
 protected:
  DatesTest() { h.rt.settings.colours[static_cast<int>(Colour::Message)] = kMessageColour; }

  std::string row25() const { return h.row(25); }
  bool row25_blank() const { return row25() == std::string(80, '\0') || row25() == std::string(80, ' '); }
  // Every cell of the first n columns of row 25 in the message colour.
  bool message_coloured(int n) const {
    for (int c = 1; c <= n; ++c)
      if (h.display.attr_at(25, c) != kMessageColour) return false;
    return true;
  }
  size_t beeps() const { return h.speaker.tones.size(); }
  void set_today(int year, int month, int day, int hour = 10, int minute = 30) {
    h.clock.set(DateTime{year, month, day, hour, minute, 0, 0});
  }

  Harness h;
};

}  // namespace virn::test
