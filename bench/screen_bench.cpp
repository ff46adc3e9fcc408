// Screen services: painting a packed full screen (SCRLOAD) from a screen
// file and from memory, the exploding window of DRAWBOX (with no pauses, as
// all three programs run it), a whole pop-up (save, explode, frame, title,
// restore), and WINSAVE/WINREST on their own.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "bench_world.h"
#include "fixtures.h"
#include "screen/screen.h"
#include "virn/platform/dos.h"

namespace virn::bench {
namespace {

// The cells the image must leave: the frame's corner, the key-help line and
// the shaded edge.
bool painted_whole(const Display& d) {
  return d.char_at(2, 3) == 0xC9 && d.attr_at(2, 3) == 0x1F && d.char_at(25, 2) == 'F' &&
         d.attr_at(25, 80) == 0x70 && d.char_at(23, 80) == 0xB2 && d.char_at(1, 1) == 0xB0;
}

void BM_SCRLOAD_File(benchmark::State& state) {
  BenchWorld w;
  const std::string image = full_screen_image();
  w.write("BENCH.OUT", image);
  int handle = -1;
  if (w.dos->open("BENCH.OUT", open_mode::kRead | open_mode::kDenyNone, &handle) != 0) {
    state.SkipWithError("cannot open the screen file");
    return;
  }
  for (auto _ : state) {
    SCRLOAD(w.rt, handle, 0);
    benchmark::DoNotOptimize(w.display.memory().data());
  }
  w.dos->close(handle);
  if (!painted_whole(w.display)) state.SkipWithError("the image did not paint the whole screen");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_SCRLOAD_File)->Unit(benchmark::kMicrosecond);

void BM_SCRLOAD_Memory(benchmark::State& state) {
  BenchWorld w;
  const std::string image = full_screen_image();
  for (auto _ : state) {
    std::size_t at = 0;
    SCRLOAD(w.rt, [&](uint8_t* buffer, std::size_t count) {
      const std::size_t n = std::min(count, image.size() - at);
      std::memcpy(buffer, image.data() + at, n);
      at += n;
      return n;
    });
    benchmark::DoNotOptimize(w.display.memory().data());
  }
  if (!painted_whole(w.display)) state.SkipWithError("the image did not paint the whole screen");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(image.size()));
}
BENCHMARK(BM_SCRLOAD_Memory)->Unit(benchmark::kMicrosecond);

// Window sizes: a small question box, a menu, and the whole screen above
// row 25.
struct Box {
  int row1, col1, row2, col2;
};
constexpr Box kBoxes[] = {{11, 25, 14, 55}, {5, 20, 19, 60}, {1, 1, 24, 80}};
constexpr const char* kBoxNames[] = {"4x31 question box", "15x41 menu", "24x80 whole screen"};

void set_up_popups(BenchWorld& w) {
  DRAWBOX(w.rt, 0, 16384, 0, 0, 0, 0, 0, 0, 0, 0, "");
  w.rt.screen.delay_factor = 0;
  SCRLOAD(w.rt, [image = full_screen_image(), at = std::size_t(0)](uint8_t* buffer, std::size_t count) mutable {
    const std::size_t n = std::min(count, image.size() - at);
    std::memcpy(buffer, image.data() + at, n);
    at += n;
    return n;
  });
}

// The exploding window drawn (action 3, style 2, double border, title).
void BM_DRAWBOX_Explode(benchmark::State& state) {
  const Box b = kBoxes[state.range(0)];
  state.SetLabel(kBoxNames[state.range(0)]);
  BenchWorld w;
  set_up_popups(w);
  for (auto _ : state) {
    DRAWBOX(w.rt, 3, 2, 0x1F, b.row1, b.col1, b.row2, b.col2, 2, b.col1 + 3, 0x1E, "SELECT");
    benchmark::DoNotOptimize(w.display.memory().data());
  }
  if (w.display.char_at(b.row1, b.col1) != 0xC9 || w.display.char_at(b.row2, b.col2) != 0xBC)
    state.SkipWithError("the window's frame is not there");
}
BENCHMARK(BM_DRAWBOX_Explode)->ArgName("box")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A whole pop-up: saved and drawn (action 4, exploding), then given back
// (action 2); the screen must be as before.
void BM_DRAWBOX_PopUp(benchmark::State& state) {
  const Box b = kBoxes[state.range(0)];
  state.SetLabel(kBoxNames[state.range(0)]);
  BenchWorld w;
  set_up_popups(w);
  const auto before = w.display.memory();
  for (auto _ : state) {
    DRAWBOX(w.rt, 4, 2, 0x1F, b.row1, b.col1, b.row2, b.col2, 2, b.col1 + 3, 0x1E, "SELECT");
    DRAWBOX(w.rt, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, "");
  }
  if (w.display.memory() != before) state.SkipWithError("the pop-up did not give the screen back");
}
BENCHMARK(BM_DRAWBOX_PopUp)->ArgName("box")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// WINSAVE and WINREST alone, three windows deep as nested pop-ups stack.
void BM_WINSAVE_WINREST(benchmark::State& state) {
  const Box b = kBoxes[state.range(0)];
  state.SetLabel(std::string(kBoxNames[state.range(0)]) + ", 3 deep");
  BenchWorld w;
  set_up_popups(w);
  const auto before = w.display.memory();
  for (auto _ : state) {
    for (int level = 0; level < 3; ++level) {
      WINSAVE(w.rt, b.row1, b.col1, b.row2, b.col2);
      PRINTAT(w.rt, b.row1, b.col1, 0x4E, "X");
    }
    for (int level = 0; level < 3; ++level) WINREST(w.rt);
  }
  if (w.display.memory() != before) state.SkipWithError("the windows did not give the screen back");
}
BENCHMARK(BM_WINSAVE_WINREST)->ArgName("box")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace virn::bench
