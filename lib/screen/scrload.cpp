// The packed screen image loader. An image is a run of 16-bit little-endian
// words painted from the top-left cell onwards:
//   FFFFh                 the end of the image
//   nnFFh, cell           the cell repeated nn times
//   cell                  one cell: character in the low byte, attribute high
// The cell 0701h is transparent: the screen keeps what it shows there.
//
// Images come from help files, which are outside data: an image that runs
// past the last cell stops there, and one that ends before its end word
// (a truncated file) paints what it holds.
#include <algorithm>

#include "screen/cells.h"
#include "screen/screen.h"

namespace virn {

using namespace screen_detail;

namespace {

constexpr uint16_t kEndWord = 0xFFFF;
constexpr uint16_t kTransparent = 0x0701;
constexpr std::size_t kChunk = 500;  // bytes read at a time

class WordSource {
 public:
  explicit WordSource(const ImageReader& read) : read_(read) {}

  // False when the data ends before a whole word.
  bool next(uint16_t& word) {
    uint8_t lo = 0, hi = 0;
    if (!next_byte(lo) || !next_byte(hi)) return false;
    word = static_cast<uint16_t>(lo | (hi << 8));
    return true;
  }

 private:
  bool next_byte(uint8_t& b) {
    if (pos_ == len_) {
      if (ended_) return false;
      // A reader that claims more than it was asked for is held to the chunk.
      len_ = std::min(read_(buf_, kChunk), kChunk);
      pos_ = 0;
      if (len_ == 0) {
        ended_ = true;
        return false;
      }
    }
    b = buf_[pos_++];
    return true;
  }

  const ImageReader& read_;
  uint8_t buf_[kChunk] = {};
  std::size_t len_ = 0;
  std::size_t pos_ = 0;
  bool ended_ = false;
};

// On the monochrome card any background colour shows as reverse video and
// everything else as normal text.
uint8_t mono_attribute(uint8_t attr) { return (attr >= 0x10 && attr <= 0x7F) ? 0x70 : 0x07; }

}  // namespace

void SCRLOAD(Runtime& rt, const ImageReader& read) {
  adapter(rt);
  if (!read) return;
  const bool mono = rt.screen.prompt_attr != 0x1F;
  WordSource words(read);
  long cell = 0;
  while (cell < Display::kCells) {
    uint16_t word = 0;
    if (!words.next(word)) break;
    long repeat = 1;
    if ((word & 0xFF) == 0xFF) {
      if (word == kEndWord) break;
      repeat = word >> 8;
      if (!words.next(word)) break;  // a repeat count without its cell
    }
    const long end = std::min(cell + repeat, long{Display::kCells});
    if (word == kTransparent) {
      cell = end;
      continue;
    }
    const auto ch = static_cast<uint8_t>(word & 0xFF);
    auto attr = static_cast<uint8_t>(word >> 8);
    if (mono) attr = mono_attribute(attr);
    for (; cell < end; ++cell) put(rt, cell, ch, attr);
  }
}

}  // namespace virn
