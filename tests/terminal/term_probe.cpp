// A small program for the real-terminal tests: paints a screen through the
// terminal presenter, or reports the key words the terminal delivers.
//
//   term_probe paint [mono]   paints a titled double frame (as the monochrome
//                             adapter shows it with "mono"), waits for a key
//   term_probe keys FILE      writes each key word (4 hex digits, one a line)
//                             to FILE until F10, showing a count of keys
//   term_probe suspend        after a key, hands the terminal to a "child"
//                             that reads one line, then takes it back
//
// Exit status 0, or 1 with a message on standard error.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "virn/platform/display.h"
#include "virn/platform/exit.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/terminal.h"
#include "virn/platform/clock.h"
#include "virn/platform/speaker.h"
#include "core/runtime.h"
#include "screen/screen.h"

namespace {

using virn::Display;

void put(Display& d, int row, int col, uint8_t attr, std::string_view text) {
  for (char c : text) d.set_cell(row, col++, static_cast<uint8_t>(c), attr);
}

void frame(Display& d, int r1, int c1, int r2, int c2, uint8_t attr) {
  d.set_cell(r1, c1, 0xC9, attr);
  d.set_cell(r1, c2, 0xBB, attr);
  d.set_cell(r2, c1, 0xC8, attr);
  d.set_cell(r2, c2, 0xBC, attr);
  for (int c = c1 + 1; c < c2; ++c) {
    d.set_cell(r1, c, 0xCD, attr);
    d.set_cell(r2, c, 0xCD, attr);
  }
  for (int r = r1 + 1; r < r2; ++r) {
    d.set_cell(r, c1, 0xBA, attr);
    d.set_cell(r, c2, 0xBA, attr);
    for (int c = c1 + 1; c < c2; ++c) d.set_cell(r, c, ' ', attr);
  }
}

// The probe's window is painted by the library's own screen services, so the
// test sees the frames and texts exactly as the programs draw them.
int paint(virn::Terminal& term, bool mono) {
  Display d;
  if (mono) d.set_equipment_word(Display::kMonoEquipment);
  d.set_presenter(&term.presenter());
  virn::RecordingSpeaker speaker;
  virn::SystemClock clock;
  virn::Runtime rt(d, term.keys(), speaker, clock);
  d.clear(0x07);
  // Bright white on blue, double frame, blank fill; the title yellow.
  virn::DRAWBOX(rt, 3, 1, 0x1F, 5, 10, 15, 70, 2, 31, 0x1E, " TERMINAL PROBE ");
  virn::PRINTAT(rt, 7, 12, 0x1F, "Arrows:");
  virn::PRINTAT(rt, 7, 20, 0x1F, "\x18\x19\x1A\x1B");
  virn::PRINTAT(rt, 9, 12, 0x4F, " bright white on red ");
  virn::PRINTAT(rt, 10, 12, 0x02, " green on black ");
  virn::PRINTAT(rt, 11, 12, 0x84, " blinking red ");
  virn::PRINTAT(rt, 12, 12, 0x70, " black on white ");
  virn::PRINTAT(rt, 13, 12, 0x1F, "\x01 \x7F \xB3\xC4\xDB");
  virn::PRINTAT(rt, 25, 1, 0x70, " Press any key");
  d.set_cursor(14, 40);
  d.set_cursor_shape(0, 7);                            // a block cursor
  d.present_now();
  term.keys().wait_key();
  return 0;
}

int suspend(virn::Terminal& term) {
  Display d;
  d.set_presenter(&term.presenter());
  frame(d, 2, 2, 6, 40, 0x1F);
  put(d, 4, 4, 0x1E, "BEFORE CHILD");
  d.present_now();
  term.keys().wait_key();
  term.suspend();
  // The child sees the terminal in its ordinary mode: lines, echo, its own screen.
  std::printf("CHILD MODE: type a line\n");
  std::fflush(stdout);
  char line[200] = {};
  if (std::fgets(line, sizeof line, stdin) == nullptr) return 1;
  std::printf("CHILD READ %s", line);
  std::fflush(stdout);
  term.resume();
  term.keys().wait_key();
  return 0;
}

int keys(virn::Terminal& term, const char* path) {
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) {
    term.restore();
    std::fprintf(stderr, "term_probe: cannot write %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  Display d;
  d.set_presenter(&term.presenter());
  put(d, 1, 1, 0x07, "READY for keys, F10 ends");
  int count = 0;
  for (;;) {
    d.present_now();
    const uint16_t w = term.keys().wait_key();
    std::fprintf(out, "%04X\n", w);
    std::fflush(out);
    char line[40];
    std::snprintf(line, sizeof line, "KEYS %d LAST %04X  ", ++count, w);
    put(d, 3, 1, 0x07, line);
    if (w == virn::key::f(10)) break;
  }
  std::fclose(out);
  put(d, 5, 1, 0x07, "DONE");
  d.present_now();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const bool mono = argc == 3 && std::strcmp(argv[2], "mono") == 0;
  if (!(mode == "paint" && (argc == 2 || mono)) && !(mode == "keys" && argc == 3) &&
      !(mode == "suspend" && argc == 2)) {
    std::fprintf(stderr, "usage: term_probe paint [mono] | keys FILE | suspend\n");
    return 1;
  }
  try {
    auto term = virn::Terminal::open();
    if (mode == "paint") return paint(*term, mono);
    if (mode == "suspend") return suspend(*term);
    return keys(*term, argv[2]);
  } catch (const virn::ProgramExit& e) {
    std::fprintf(stderr, "term_probe: %s\n", e.what());
    return e.status();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "term_probe: %s\n", e.what());
    return 1;
  }
}
