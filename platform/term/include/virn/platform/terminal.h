// The user's terminal as the PC's screen and keyboard (ncursesw). Only the
// programs link this; the library sees a Presenter and a KeySource.
//
//   int main() {
//     try {
//       auto term = virn::Terminal::open();
//       display.set_presenter(&term->presenter());
//       ... run with term->keys() ...
//     } catch (const virn::ProgramExit& e) {
//       return e.status();  // the Terminal is gone by now: the screen is restored
//     }
//   }
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "virn/platform/display.h"
#include "virn/platform/key_decoder.h"
#include "virn/platform/keyboard.h"

namespace virn {

class Terminal;

// Copies the cell memory to the terminal: CP437 glyphs as UTF-8, the PC's
// colours, blink, the cursor's place, visibility and shape. A terminal
// smaller than 80x25 shows a notice instead until it is made large enough;
// the notice says that Ctrl-C ends the program meanwhile.
class TerminalPresenter : public Presenter {
 public:
  void draw(const Display& display) override;
  // Paints the last presented screen again in full (after a resize, or when
  // the terminal comes back from a child program).
  void redraw();

 private:
  friend class Terminal;
  friend class TerminalKeySource;
  TerminalPresenter() = default;
  void setup_colours();
  void paint();
  void show_too_small(int rows, int cols);
  bool too_small() const;  // the terminal is smaller than 80x25 now
  void cell_style(uint8_t attr, unsigned& curses_attrs, int& pair, bool& hidden);
  int colour_pair(int fg, int bg);
  void set_cursor_shape(int shape);

  struct Frame {
    std::array<uint8_t, Display::kBytes> mem{};
    int row = 1, col = 1;
    bool cursor_visible = true;
    bool cursor_block = false;
    bool mono = false;
    bool valid = false;
  };
  Frame frame_;
  int colours_ = 0;  // 16 (or more), 8, or 0 for none
  std::bitset<256> pair_ready_;
  std::string shape_cap_;      // Ss: set cursor shape, empty when the terminal has none
  std::string shape_reset_;    // Se
  int shape_ = -1;             // last shape sent, -1 none
  bool too_small_ = false;
  bool active_ = false;  // false before opening, while suspended and after restoring
};

// Keys from the terminal as BIOS key words.
class TerminalKeySource : public KeySource {
 public:
  // Blocks until a key is complete; a resize meanwhile repaints the screen.
  // A terminal that hangs up ends the program (ProgramExit, status 1).
  // While the terminal is smaller than 80x25 the keys typed are dropped (the
  // user cannot see what they would do), except Ctrl-C, which ends the
  // program (ProgramExit, status 1, reported).
  uint16_t wait_key() override;
  // Takes what input is waiting without blocking; 0 when no key is complete.
  uint16_t poll_key() override;

 private:
  friend class Terminal;
  explicit TerminalKeySource(TerminalPresenter& presenter) : presenter_(presenter) {}
  void take(int ch, int64_t now_ms);

  TerminalPresenter& presenter_;
  KeyDecoder decoder_;
  std::deque<uint16_t> ready_;
  int failed_reads_ = 0;
};

// Owns the terminal for the program's run. Restores it when destroyed, at
// exit(), and on SIGINT, SIGTERM and SIGHUP (the signal then ends the program
// as it would have).
class Terminal {
 public:
  // Takes over the terminal on standard input and output. Throws
  // std::runtime_error when they are not a terminal, when the terminal cannot
  // be set up, or when a Terminal is open already.
  static std::unique_ptr<Terminal> open();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  TerminalPresenter& presenter() { return presenter_; }
  KeySource& keys() { return keys_; }

  // Hands the terminal to a child program in its ordinary mode, and takes it
  // back (repainting the screen).
  void suspend();
  void resume();
  // Gives the terminal back for good; further drawing is not allowed. Safe to
  // call twice.
  void restore();

 private:
  Terminal();
  struct State;
  TerminalPresenter presenter_;
  TerminalKeySource keys_;
  std::unique_ptr<State> state_;
};

}  // namespace virn
