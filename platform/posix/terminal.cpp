// The terminal presenter and key source on ncursesw.
//
// Everything the terminal needs back at the end is prepared when it is taken
// over, so a signal handler can restore it with write() and tcsetattr()
// alone: endwin() is not safe inside a handler.
#define NCURSES_NOMACROS
#include "virn/platform/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "virn/platform/cp437.h"
#include "virn/platform/exit.h"
#include "work_files.h"

namespace virn {
namespace {

constexpr std::string_view kTooSmall[] = {"VIRN needs a terminal of at least 80 columns by 25 rows",
                                          "Make it larger, or press Ctrl-C to end the program"};
constexpr int kCtrlC = 3;  // raw mode: Ctrl-C comes as its character
constexpr int kEscDelayMs = 25;
constexpr int kShapeBlock = 2, kShapeUnderline = 4;  // Ss parameters: steady shapes

// PC colour order (black, blue, green, cyan, red, magenta, brown, white) to curses.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A terminfo string capability, empty when the terminal has none.
std::string capability(const char* name) {
  const char* s = tigetstr(name);
  if (s == nullptr || s == reinterpret_cast<const char*>(-1)) return {};
  return s;
}

// What the signal handler and the exit hook need, kept where they can reach it.
struct Saved {
  Terminal* open = nullptr;
  termios tio{};
  bool have_tio = false;
  char reset[512] = {};
  size_t reset_len = 0;
  struct sigaction old_int {}, old_term {}, old_hup {};
};
Saved g_saved;
bool g_exit_hook = false;

extern "C" void restore_on_signal(int sig) {
  work_files::remove_all_now();
  if (g_saved.reset_len > 0) {
    ssize_t ignored = write(STDOUT_FILENO, g_saved.reset, g_saved.reset_len);
    (void)ignored;
  }
  if (g_saved.have_tio) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved.tio);
  // SA_RESETHAND has put the default action back: the signal, pending until
  // this handler returns, ends the program as it would have.
  raise(sig);
}

extern "C" void restore_at_exit() {
  if (g_saved.open != nullptr) g_saved.open->restore();
}

// Taken before the terminal library installs handlers of its own, so that
// restoring leaves the program as it was before the terminal was opened.
void save_handlers() {
  sigaction(SIGINT, nullptr, &g_saved.old_int);
  sigaction(SIGTERM, nullptr, &g_saved.old_term);
  sigaction(SIGHUP, nullptr, &g_saved.old_hup);
}

void install_handlers() {
  struct sigaction sa {};
  sa.sa_handler = restore_on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
}

void remove_handlers() {
  sigaction(SIGINT, &g_saved.old_int, nullptr);
  sigaction(SIGTERM, &g_saved.old_term, nullptr);
  sigaction(SIGHUP, &g_saved.old_hup, nullptr);
}

}  // namespace

// ---------------------------------------------------------------- presenter

void TerminalPresenter::setup_colours() {
  colours_ = 0;
  if (!has_colors() || start_color() == ERR) return;
  if (COLORS >= 16 && COLOR_PAIRS >= 129) {
    colours_ = 16;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    // Pair 0 cannot be redefined; it serves white on black, the most common cell.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    colours_ = 8;
  }
}

int TerminalPresenter::colour_pair(int fg, int bg) {
  int pair = 0;
  int cfg = 0, cbg = kPcToCurses[bg & 7];
  if (colours_ == 16) {
    pair = 1 + fg + 16 * bg;
    cfg = kPcToCurses[fg & 7] + ((fg & 8) ? 8 : 0);
  } else {
    // Eight colours: bright foregrounds come from A_BOLD; black on black takes
    // the slot that white on black leaves in pair 0.
    const int idx = (fg & 7) + 8 * (bg & 7);
    pair = idx == 7 ? 0 : idx == 0 ? 7 : idx;
    cfg = kPcToCurses[fg & 7];
  }
  if (pair != 0 && !pair_ready_[pair]) {
    init_extended_pair(pair, cfg, cbg);
    pair_ready_[pair] = true;
  }
  return pair;
}

void TerminalPresenter::cell_style(uint8_t attr, unsigned& attrs, int& pair, bool& hidden) {
  attrs = (attr & 0x80) ? A_BLINK : A_NORMAL;
  hidden = false;
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x07;
  if (frame_.mono) {
    // The monochrome adapter knows normal, bright, underline (foreground 1)
    // and reverse (70h); foreground equal to a black background is invisible.
    const int f = fg & 7;
    if (bg == 7 && f == 0) {
      fg = 0, bg = 7;
    } else if (f == 0) {
      hidden = true;
      fg = 7, bg = 0;
    } else {
      if (f == 1) attrs |= A_UNDERLINE;
      fg = (fg & 8) ? 15 : 7;
      bg = 0;
    }
  }
  if (colours_ == 0) {
    if (bg != 0) attrs |= A_REVERSE;
    if (fg & 8) attrs |= A_BOLD;
    pair = 0;
    return;
  }
  if (colours_ == 8 && (fg & 8)) attrs |= A_BOLD;
  pair = colour_pair(fg, bg);
}

void TerminalPresenter::draw(const Display& display) {
  frame_.mem = display.memory();
  frame_.row = display.cursor_row();
  frame_.col = display.cursor_col();
  frame_.cursor_visible = display.cursor_visible();
  const int mode = (display.equipment_word() >> 4) & 3;
  frame_.mono = mode != 1 && mode != 2;
  // The cell is 8 scan lines on the colour adapter, 14 on the monochrome one;
  // a cursor covering half of it or more shows as a block.
  const int height = frame_.mono ? 14 : 8;
  const int lines = display.cursor_end() - display.cursor_start() + 1;
  frame_.cursor_block = lines * 2 >= height;
  frame_.valid = true;
  if (active_) paint();
}

void TerminalPresenter::redraw() {
  if (!active_) return;
  clearok(curscr, TRUE);
  if (frame_.valid) {
    too_small_ = true;  // forces the whole window to be erased first
    paint();
  } else {
    wrefresh(stdscr);
  }
}

void TerminalPresenter::show_too_small(int rows, int cols) {
  werase(stdscr);
  // Each line centred when it fits, otherwise cut into lines as wide as the
  // terminal; the whole notice centred in the rows.
  const int width = cols > 0 ? cols : 1;
  int nlines = 0;
  for (std::string_view msg : kTooSmall) nlines += static_cast<int>((msg.size() + width - 1) / width);
  int row = rows > nlines ? (rows - nlines) / 2 : 0;
  for (std::string_view msg : kTooSmall) {
    for (size_t at = 0; at < msg.size() && row < rows; at += static_cast<size_t>(width), ++row) {
      const std::string_view part = msg.substr(at, static_cast<size_t>(width));
      const int left = msg.size() <= static_cast<size_t>(width) ? (cols - static_cast<int>(part.size())) / 2 : 0;
      mvwaddnstr(stdscr, row, left, part.data(), static_cast<int>(part.size()));
    }
  }
  curs_set(0);
  wnoutrefresh(stdscr);
  doupdate();
  too_small_ = true;
}

void TerminalPresenter::set_cursor_shape(int shape) {
  if (shape_cap_.empty() || shape == shape_) return;
  const char* s = tiparm(shape_cap_.c_str(), shape);
  if (s != nullptr) {
    ssize_t ignored = write(STDOUT_FILENO, s, std::strlen(s));
    (void)ignored;
  }
  shape_ = shape;
}

bool TerminalPresenter::too_small() const {
  return getmaxy(stdscr) < Display::kRows || getmaxx(stdscr) < Display::kCols;
}

void TerminalPresenter::paint() {
  const int rows = getmaxy(stdscr), cols = getmaxx(stdscr);
  if (rows < Display::kRows || cols < Display::kCols) {
    show_too_small(rows, cols);
    return;
  }
  if (too_small_) {
    werase(stdscr);
    too_small_ = false;
  }
  cchar_t line[Display::kCols];
  for (int r = 0; r < Display::kRows; ++r) {
    for (int c = 0; c < Display::kCols; ++c) {
      const size_t off = static_cast<size_t>(r * Display::kCols + c) * 2;
      unsigned attrs = 0;
      int pair = 0;
      bool hidden = false;
      cell_style(frame_.mem[off + 1], attrs, pair, hidden);
      const wchar_t wch[2] = {hidden ? L' ' : static_cast<wchar_t>(cp437_to_unicode(frame_.mem[off])), L'\0'};
      setcchar(&line[c], wch, attrs, 0, &pair);
    }
    mvwadd_wchnstr(stdscr, r, 0, line, Display::kCols);
  }
  wmove(stdscr, frame_.row - 1, frame_.col - 1);
  curs_set(frame_.cursor_visible ? 1 : 0);
  wnoutrefresh(stdscr);
  doupdate();
  if (frame_.cursor_visible) set_cursor_shape(frame_.cursor_block ? kShapeBlock : kShapeUnderline);
}

// ---------------------------------------------------------------- keys

void TerminalKeySource::take(int ch, int64_t now) {
  if (presenter_.too_small()) {
    if (ch == kCtrlC) {
      throw ProgramExit(exit_status::kFatal, "ended with Ctrl-C while the terminal was smaller than 80x25", true);
    }
    return;
  }
  for (uint16_t w : decoder_.feed(ch, now)) ready_.push_back(w);
}

uint16_t TerminalKeySource::wait_key() {
  if (!presenter_.active_) throw std::logic_error("key wait while the terminal is handed away");
  for (;;) {
    if (!ready_.empty()) {
      const uint16_t w = ready_.front();
      ready_.pop_front();
      return w;
    }
    int timeout = -1;
    if (decoder_.holding()) timeout = static_cast<int>(std::max<int64_t>(0, decoder_.deadline() - now_ms()));
    wtimeout(stdscr, timeout);
    const int ch = wgetch(stdscr);
    const int64_t now = now_ms();
    if (ch == ERR) {
      if (timeout < 0) {
        // A blocking read that fails without a signal: the terminal is gone
        // (or keeps failing); waiting on would spin for ever.
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const bool hung_up = ::poll(&p, 1, 0) >= 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
        if (hung_up || ++failed_reads_ > 100) {
          throw ProgramExit(exit_status::kFatal, "the terminal closed");
        }
      }
      for (uint16_t w : decoder_.tick(now)) ready_.push_back(w);
      continue;
    }
    failed_reads_ = 0;
    if (ch == KEY_RESIZE) {
      presenter_.redraw();
      continue;
    }
    take(ch, now);
  }
}

uint16_t TerminalKeySource::poll_key() {
  if (!presenter_.active_) return 0;
  wtimeout(stdscr, 0);
  for (;;) {
    const int ch = wgetch(stdscr);
    if (ch == ERR) break;
    if (ch == KEY_RESIZE) {
      presenter_.redraw();
      continue;
    }
    take(ch, now_ms());
  }
  for (uint16_t w : decoder_.tick(now_ms())) ready_.push_back(w);
  if (ready_.empty()) return 0;
  const uint16_t w = ready_.front();
  ready_.pop_front();
  return w;
}

// ---------------------------------------------------------------- terminal

struct Terminal::State {
  SCREEN* screen = nullptr;
  bool restored = false;
  bool suspended = false;
};

Terminal::Terminal() : keys_(presenter_), state_(std::make_unique<State>()) {}

std::unique_ptr<Terminal> Terminal::open() {
  if (g_saved.open != nullptr) throw std::runtime_error("the terminal is open already");
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw std::runtime_error("standard input and output must be a terminal");
  }
  // ncursesw draws blanks for every non-ASCII character unless the character
  // type locale is UTF-8. Only LC_CTYPE changes: number formatting stays "C".
  setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) setlocale(LC_CTYPE, "C.UTF-8");

  std::unique_ptr<Terminal> t(new Terminal());
  g_saved.have_tio = tcgetattr(STDIN_FILENO, &g_saved.tio) == 0;
  save_handlers();
  t->state_->screen = newterm(nullptr, stdout, stdin);
  if (t->state_->screen == nullptr) {
    throw std::runtime_error(std::string("cannot set up the terminal (TERM=") +
                             (std::getenv("TERM") ? std::getenv("TERM") : "") + ")");
  }
  set_term(t->state_->screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  intrflush(stdscr, FALSE);
  set_escdelay(kEscDelayMs);
  t->presenter_.setup_colours();

  t->presenter_.shape_cap_ = capability("Ss");
  t->presenter_.shape_reset_ = capability("Se");
  for (const auto& k : extended_key_names()) {
    const std::string seq = capability(k.capability.c_str());
    if (seq.empty()) continue;
    const int code = key_defined(seq.c_str());
    if (code > 0) t->keys_.decoder_.add_code(code, k.word);
  }

  // What a signal handler writes to give the terminal back: leave the
  // alternate screen, plain attributes, a normal cursor, keypad off.
  std::string reset;
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) reset += capability(cap);
  if (!t->presenter_.shape_reset_.empty()) {
    reset += t->presenter_.shape_reset_;
  } else if (!t->presenter_.shape_cap_.empty()) {
    if (const char* s = tiparm(t->presenter_.shape_cap_.c_str(), 0)) reset += s;
  }
  g_saved.reset_len = std::min(reset.size(), sizeof g_saved.reset);
  std::memcpy(g_saved.reset, reset.data(), g_saved.reset_len);

  g_saved.open = t.get();
  install_handlers();
  t->presenter_.active_ = true;
  if (!g_exit_hook) {
    std::atexit(restore_at_exit);
    g_exit_hook = true;
  }
  return t;
}

Terminal::~Terminal() { restore(); }

void Terminal::suspend() {
  if (state_->restored || state_->suspended) return;
  def_prog_mode();
  if (presenter_.shape_ >= 0) {
    const std::string& se = presenter_.shape_reset_;
    if (!se.empty()) putp(se.c_str());
    presenter_.shape_ = -1;
  }
  endwin();
  presenter_.active_ = false;
  state_->suspended = true;
}

void Terminal::resume() {
  if (state_->restored || !state_->suspended) return;
  reset_prog_mode();
  state_->suspended = false;
  presenter_.active_ = true;
  presenter_.redraw();
}

void Terminal::restore() {
  if (state_->restored) return;
  state_->restored = true;
  presenter_.active_ = false;
  if (!state_->suspended) {
    if (presenter_.shape_ >= 0) {
      const std::string& se = presenter_.shape_reset_;
      if (!se.empty()) {
        putp(se.c_str());
      } else if (const char* s = tiparm(presenter_.shape_cap_.c_str(), 0)) {
        putp(s);
      }
    }
    endwin();
  }
  if (state_->screen != nullptr) {
    delscreen(state_->screen);
    state_->screen = nullptr;
  }
  fflush(stdout);
  if (g_saved.open == this) {
    remove_handlers();
    g_saved.open = nullptr;
    g_saved.reset_len = 0;
  }
}

}  // namespace virn
