// The packed screen image loader, from memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "screen_fixture.h"

namespace virn::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes words(std::initializer_list<uint16_t> ws) {
  Bytes out;
  for (uint16_t w : ws) {
    out.push_back(static_cast<uint8_t>(w & 0xFF));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  return out;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A reader over bytes that hands out at most `most` bytes per call, so the
// loader meets words and repeat pairs split across reads.
ImageReader reader(const Bytes& data, std::size_t most = 1 << 20) {
  auto pos = std::make_shared<std::size_t>(0);
  return [&data, most, pos](uint8_t* buffer, std::size_t count) {
    const std::size_t n = std::min({count, most, data.size() - *pos});
    if (n != 0) std::memcpy(buffer, data.data() + *pos, n);
    *pos += n;
    return n;
  };
}

constexpr int kKeep = -1;  // the cell keeps what it showed

struct LoadCase {
  const char* name;
  Bytes image;
  bool mono;
  // (character, attribute) of the first cells, kKeep for untouched; every
  // later cell must be untouched.
  std::vector<std::pair<int, int>> cells;
};

class ScrloadTest : public ScreenTest, public ::testing::WithParamInterface<LoadCase> {
 protected:
  void expect_painted(const Cells& before, const std::vector<std::pair<int, int>>& cells) {
    const Cells after = snapshot();
    Cells expected = before;
    for (size_t i = 0; i < cells.size(); ++i) {
      if (cells[i].first == kKeep) continue;
      expected[i * 2] = static_cast<uint8_t>(cells[i].first);
      expected[i * 2 + 1] = static_cast<uint8_t>(cells[i].second);
    }
    EXPECT_EQ(differences(expected, after), "");
  }
};

TEST_P(ScrloadTest, PaintsTheImage) {
  const LoadCase& c = GetParam();
  SCHEME(rt, c.mono ? 1 : 0);
  for (std::size_t most : {std::size_t{1} << 20, std::size_t{1}, std::size_t{7}}) {
    fill_pattern();
    const Cells before = snapshot();
    SCRLOAD(rt, reader(c.image, most));
    expect_painted(before, c.cells);
  }
}

std::vector<std::pair<int, int>> repeated(int n, int ch, int attr) {
  return std::vector<std::pair<int, int>>(n, {ch, attr});
}

INSTANTIATE_TEST_SUITE_P(
    Images, ScrloadTest,
    ::testing::Values(
        LoadCase{"EndWordOnly", words({0xFFFF, 0x1F41}), false, {}},
        LoadCase{"RepeatFiveA", words({0x05FF, 0x1F41, 0xFFFF}), false, repeated(5, 'A', 0x1F)},
        LoadCase{"RepeatFiveAMonochrome", words({0x05FF, 0x1F41, 0xFFFF}), true,
                 repeated(5, 'A', 0x70)},
        LoadCase{"SingleCells", words({0x1F41, 0x4E42, 0xFFFF}), false, {{'A', 0x1F}, {'B', 0x4E}}},
        LoadCase{"Transparent",
                 words({0x1F41, 0x0701, 0x1E42, 0x03FF, 0x0701, 0x1F43, 0xFFFF}), false,
                 {{'A', 0x1F}, {kKeep, 0}, {'B', 0x1E}, {kKeep, 0}, {kKeep, 0}, {kKeep, 0},
                  {'C', 0x1F}}},
        // After a repeat count the next word is a cell, whatever its low byte.
        LoadCase{"RepeatedCellMayBeFFh", words({0x02FF, 0x1FFF, 0xFFFF}), false,
                 repeated(2, 0xFF, 0x1F)},
        LoadCase{"RepeatCountZeroPaintsNothing", words({0x00FF, 0x1F41, 0x1F42, 0xFFFF}), false,
                 {{'B', 0x1F}}},
        // Truncated images paint what they hold.
        LoadCase{"NoEndWord", words({0x1F41, 0x1F42}), false, {{'A', 0x1F}, {'B', 0x1F}}},
        LoadCase{"OddLastByte", words({0x1F41}) + Bytes{0x42}, false, {{'A', 0x1F}}},
        LoadCase{"RepeatWithoutItsCell", words({0x1F41, 0x05FF}), false, {{'A', 0x1F}}},
        LoadCase{"Empty", Bytes{}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenTest, MonochromeSchemeMapsEveryAttribute) {
  SCHEME(rt, 1);
  for (int attr = 0; attr < 256; ++attr) {
    const Bytes image = words({static_cast<uint16_t>((attr << 8) | 'X'), 0xFFFF});
    SCRLOAD(rt, reader(image));
    const int want = (attr >= 0x10 && attr <= 0x7F) ? 0x70 : 0x07;
    EXPECT_EQ(h.display.attr_at(1, 1), want) << std::hex << attr;
  }
}

TEST_F(ScreenTest, MonochromeMappingFollowsThePromptAttribute) {
  const Bytes image = words({0x4E41, 0xFFFF});
  SCRLOAD(rt, reader(image));  // before SCHEME the prompt attribute is 0Eh
  EXPECT_EQ(h.display.attr_at(1, 1), 0x70);
  SCHEME(rt, 0);
  SCRLOAD(rt, reader(image));
  EXPECT_EQ(h.display.attr_at(1, 1), 0x4E);
}

// An image that claims more cells than the screen has stops at the last cell.
TEST_F(ScreenTest, ImageNeverPaintsPastTheLastCell) {
  SCHEME(rt, 0);
  Bytes runs;
  for (int i = 0; i < 10; ++i) runs = runs + words({0xFEFF, 0x1F41});  // 254 x 'A'
  SCRLOAD(rt, reader(runs + words({0x1F42, 0xFFFF})));
  for (int cell = 0; cell < Display::kCells; ++cell) {
    ASSERT_EQ(h.display.memory()[cell * 2], 'A') << cell;
  }

  Bytes singles;
  for (int i = 0; i < 2100; ++i) singles = singles + words({static_cast<uint16_t>(0x1E00 | ('a' + i % 26))});
  SCRLOAD(rt, reader(singles));
  EXPECT_EQ(h.display.char_at(25, 80), 'a' + 1999 % 26);
  EXPECT_EQ(h.display.attr_at(25, 80), 0x1E);
}

TEST_F(ScreenTest, RepeatPairSplitAcrossTheReadChunk) {
  SCHEME(rt, 0);
  Bytes image;
  for (int i = 0; i < 249; ++i) image = image + words({0x1F2E});  // bytes 0-497
  image = image + words({0x03FF, 0x1F44, 0xFFFF});                // FFh 03h at 498-499, cell at 500
  SCRLOAD(rt, reader(image));
  EXPECT_EQ(h.display.char_at(4, 9), '.');  // cell 248
  EXPECT_EQ(text(4, 10, 13), "DDD ");       // cells 249-251, then the old screen
}

}  // namespace
}  // namespace virn::test
