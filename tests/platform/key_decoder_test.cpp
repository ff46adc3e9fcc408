// The terminal's key stream decoded into BIOS key words, time given, not slept.
#define NCURSES_NOMACROS
#include <curses.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "virn/platform/key_decoder.h"
#include "virn/platform/keyboard.h"

namespace virn {
namespace {

// One value from getch() and the millisecond it arrived.
struct In {
  // Wide enough for a byte or a curses KEY_ code, which lies above 255.
  int ch;
  // Left at 0 in most cases, so all the input arrives in the same millisecond and an Esc joins
  // what follows it.
  int64_t ms = 0;
};

// Going through unsigned char keeps bytes from 0x80 up positive: 0xC3 must arrive as 195, as
// getch() gives it, not as -61.
std::vector<In> text(const std::string& s, int64_t ms = 0) {
  std::vector<In> v;
  for (unsigned char c : s) v.push_back({c, ms});
  return v;
}

// Comparing hex text instead of vectors makes a failure print the words in the form the tables
// use.
std::string hex(const std::vector<uint16_t>& w) {
  std::string s;
  for (uint16_t x : w) {
    // Four digits, a space and the terminating null take 6 of the 8 bytes.
    char b[8];
    std::snprintf(b, sizeof b, "%04X ", x);
    s += b;
  }
  return s;
}

std::string show(const std::vector<In>& in) {
  std::string s;
  for (const In& i : in) s += std::to_string(i.ch) + "@" + std::to_string(i.ms) + " ";
  return s;
}

// Feeds everything, then lets a long quiet time pass so nothing stays held.
std::vector<uint16_t> decode(KeyDecoder& d, const std::vector<In>& in) {
  std::vector<uint16_t> out;
  int64_t last = 0;
  for (const In& i : in) {
    // One value can release several words, or none while a sequence is still open, so the results
    // are gathered in order across calls.
    for (uint16_t w : d.feed(i.ch, i.ms)) out.push_back(w);
    last = i.ms;
  }
  for (uint16_t w : d.tick(last + 1000)) out.push_back(w);
  return out;
}

// Lies above KEY_MAX so that it can't collide with a key curses defines itself. The decoder knows
// it only after add_code.
constexpr int kCtrlHomeCode = KEY_MAX + 40;  // an extended key number, as key_defined gives

TEST(KeyDecoder, KeysOfTheKeyTable) {
  struct Case {
    const char* name;
    std::vector<In> in;
    std::vector<uint16_t> words;
  };
  // A word is the scan code in the high byte and the character in the low byte: 0x1E61 is the A
  // key (1E) typing 'a' (61). Modified function keys arrive as higher numbers, 12 apart for Shift
  // and Ctrl: F1 is 1, Shift-F1 13, Ctrl-F1 25, and Alt-F1 49. Characters beyond ASCII have scan
  // code 0, and one the code page lacks becomes '?' (0x353F).
  const Case cases[] = {
      {"F1", {{KEY_F(1)}}, {0x3B00}},
      {"F10", {{KEY_F(10)}}, {0x4400}},
      {"Shift-F1", {{KEY_F(13)}}, {0x5400}},
      {"Ctrl-F1", {{KEY_F(25)}}, {0x5E00}},
      {"Alt-F1", {{KEY_F(49)}}, {0x6800}},
      {"Alt-F10", {{KEY_F(58)}}, {0x7100}},
      {"F11 F12", {{KEY_F(11)}, {KEY_F(12)}}, {0x8500, 0x8600}},
      {"Shift-Tab", {{KEY_BTAB}}, {0x0F00}},
      {"Ctrl-Home taught", {{kCtrlHomeCode}}, {0x7700}},
      {"arrows", {{KEY_UP}, {KEY_DOWN}, {KEY_LEFT}, {KEY_RIGHT}}, {0x4800, 0x5000, 0x4B00, 0x4D00}},
      {"edit keys", {{KEY_IC}, {KEY_DC}, {KEY_HOME}, {KEY_END}, {KEY_PPAGE}, {KEY_NPAGE}},
       {0x5200, 0x5300, 0x4700, 0x4F00, 0x4900, 0x5100}},
      {"shifted cursor keys are the plain ones", {{KEY_SLEFT}, {KEY_SHOME}, {KEY_SDC}},
       {0x4B00, 0x4700, 0x5300}},
      {"Enter after nonl", {{13}}, {0x1C0D}},
      {"Enter as newline", {{10}}, {0x1C0D}},
      {"keypad Enter", {{KEY_ENTER}}, {0x1C0D}},
      {"Backspace three ways", {{KEY_BACKSPACE}, {127}, {8}}, {0x0E08, 0x0E08, 0x0E08}},
      {"Tab", {{9}}, {0x0F09}},
      {"Ctrl-A", {{1}}, {0x1E01}},
      {"printable", text("aZ5 "), {0x1E61, 0x2C5A, 0x0635, 0x3920}},
      {"Alt-S", text("\x1bs"), {0x1F00}},
      {"Alt-S with Shift", text("\x1bS"), {0x1F00}},
      {"Alt-B Alt-D", text("\x1b" "b\x1b" "d"), {0x3000, 0x2000}},
      {"Alt-1 Alt-0 Alt-=", text("\x1b" "1\x1b" "0\x1b="), {0x7800, 0x8100, 0x8300}},
      {"Alt with a key the PC does not report", text("\x1b;a"), {0x1E61}},
      {"UTF-8 letter", text("\xC3\xA9"), {0x0082}},
      {"UTF-8 box character", text("\xE2\x94\x82"), {0x00B3}},
      {"UTF-8 outside the code page", text("\xE2\x82\xAC"), {0x353F}},
      {"broken UTF-8 is dropped", text("\xC3" "a"), {0x1E61}},
      {"stray continuation byte", text("\xA9" "a"), {0x1E61}},
      {"mouse and unknown codes are dropped", {{KEY_MOUSE}, {KEY_F(0)}, {'x'}}, {0x2D78}},
  };
  for (const Case& c : cases) {
    // A fresh decoder for each case, so bytes held from one can't leak into the next.
    KeyDecoder d;
    d.add_code(kCtrlHomeCode, 0x7700);
    EXPECT_EQ(hex(decode(d, c.in)), hex(c.words)) << c.name << ": " << show(c.in);
  }
}

// What screen-256color sends for keys its description does not name.
TEST(KeyDecoder, RawEscapeSequences) {
  struct Case {
    const char* seq;
    uint16_t word;
  };
  // The second parameter is 1 plus the modifier bits, with Alt worth 2 and Ctrl worth 4. So "1;5H"
  // is Ctrl-Home and "1;3P" is Alt-F1.
  const Case cases[] = {
      {"\x1b[1;5H", 0x7700},  // Ctrl-Home
      {"\x1b[1;5F", 0x7500},  // Ctrl-End
      {"\x1b[1;3P", 0x6800},  // Alt-F1
      {"\x1b[1;3S", 0x6B00},  // Alt-F4
      {"\x1b[15;3~", 0x6C00}, // Alt-F5
      {"\x1b[21;3~", 0x7100}, // Alt-F10
      {"\x1b[11~", 0x3B00},   // F1, old style
      {"\x1b[24~", 0x8600},   // F12
      {"\x1bOP", 0x3B00},     // F1, SS3 style
      {"\x1bOA", 0x4800},     // Up in application mode
      {"\x1b[A", 0x4800},
      {"\x1b[1;5D", 0x7300},  // Ctrl-Left
      {"\x1b[2~", 0x5200},
      {"\x1b[3~", 0x5300},
      {"\x1b[5;5~", 0x8400},  // Ctrl-PgUp
      {"\x1b[6~", 0x5100},
      {"\x1b[1~", 0x4700},
      {"\x1b[4~", 0x4F00},
      {"\x1b[Z", 0x0F00},     // Shift-Tab
      {"\x1bOM", 0x1C0D},     // keypad Enter
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    // The message skips the leading Esc byte, so printing a failure doesn't send a live control
    // sequence to the terminal.
    EXPECT_EQ(hex(decode(d, text(c.seq))), hex({c.word})) << (c.seq + 1);
  }
}

TEST(KeyDecoder, UnknownOrBrokenSequencesTypeNothingAndLoseNothingAfter) {
  struct Case {
    const char* name;
    std::vector<In> in;
    std::vector<uint16_t> words;
  };
  // Each case ends in a key that must still come through. A byte that breaks a sequence is not
  // swallowed with it: after "Esc [ 1", a carriage return is still Enter. The 40 digits check that
  // an overlong sequence is discarded up to its final byte, with no digit typed.
  const Case cases[] = {
      {"unknown final", text("\x1b[99~a"), {0x1E61}},
      {"private parameters", text("\x1b[?1;2cb"), {0x3062}},
      {"control byte inside a sequence", text("\x1b[1\r"), {0x1C0D}},
      {"Esc inside a sequence starts a new one", text("\x1b[1\x1bs"), {0x1F00}},
      {"library key inside a sequence", {{27}, {'['}, {KEY_F(2)}}, {0x3C00}},
      {"runaway parameters", text("\x1b[" + std::string(40, '1') + "~z"), {0x2C7A}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    EXPECT_EQ(hex(decode(d, c.in)), hex(c.words)) << c.name;
  }
}

TEST(KeyDecoder, EscAloneIsDecidedByTime) {
  struct Case {
    const char* name;
    std::vector<In> in;
    std::vector<uint16_t> words;
  };
  // The limit is 25 ms and excludes the 25th: 's' at 24 makes Alt-S, at 25 it is a separate key. A
  // pause also ends a longer sequence. With '1' at 2 and '~' at 50, the started sequence is
  // dropped and '~' is typed as itself. "Esc O" left alone still means Alt-O, whereas "Esc [" left
  // alone gives nothing.
  const Case cases[] = {
      {"bare Esc", {{27, 0}}, {0x011B}},
      {"Esc, then s too late for Alt", {{27, 0}, {'s', 25}}, {0x011B, 0x1F73}},
      {"Esc, then s in time", {{27, 0}, {'s', 24}}, {0x1F00}},
      {"two Esc", {{27, 0}, {27, 1}}, {0x011B, 0x011B}},
      {"Esc before a function key", {{27, 0}, {KEY_F(1), 1}}, {0x011B, 0x3B00}},
      {"Esc O alone is Alt-O", {{27, 0}, {'O', 1}}, {0x1800}},
      {"Esc [ alone is dropped", {{27, 0}, {'[', 1}, {'a', 40}}, {0x1E61}},
      {"sequence cut by a pause", {{27, 0}, {'[', 1}, {'1', 2}, {'~', 50}}, {0x297E}},
  };
  for (const Case& c : cases) {
    KeyDecoder d;
    EXPECT_EQ(hex(decode(d, c.in)), hex(c.words)) << c.name;
  }
}

TEST(KeyDecoder, HoldsAnEscUntilItsDeadline) {
  KeyDecoder d(25);
  EXPECT_TRUE(d.feed(27, 100).empty());
  EXPECT_TRUE(d.holding());
  // The deadline is an absolute time on the caller's clock, 100 + 25, not a remaining wait.
  EXPECT_EQ(d.deadline(), 125);
  EXPECT_TRUE(d.tick(124).empty());
  // The deadline itself already counts as expired, one millisecond after the tick that gave
  // nothing.
  EXPECT_EQ(hex(d.tick(125)), hex({0x011B}));
  EXPECT_FALSE(d.holding());
  // The Esc has been handed over once, and later ticks must not repeat it.
  EXPECT_TRUE(d.tick(500).empty());
}

TEST(KeyDecoder, ExtendedKeyNamesCoverCtrlAndAltCursorKeys) {
  struct Case {
    const char* cap;
    uint16_t word;
  };
  // The digit ending a name is the modifier: 5 for Ctrl, 3 for Alt, 2 for Shift. Shift-Home maps
  // to the plain Home word, 0x4700.
  const Case cases[] = {{"kHOM5", 0x7700}, {"kEND5", 0x7500}, {"kPRV5", 0x8400}, {"kNXT5", 0x7600},
                        {"kLFT5", 0x7300}, {"kRIT5", 0x7400}, {"kUP3", 0x9800},  {"kDN3", 0xA000},
                        {"kDC5", 0x9300},  {"kHOM2", 0x4700}};
  for (const Case& c : cases) {
    // Without this flag a name absent from the list would pass unnoticed, because the word is
    // compared only on a match.
    bool found = false;
    for (const auto& k : extended_key_names()) {
      if (k.capability == c.cap) {
        EXPECT_EQ(k.word, c.word) << c.cap;
        found = true;
      }
    }
    EXPECT_TRUE(found) << c.cap;
  }
}

}  // namespace
}  // namespace virn
