// The text screen: 25 x 80 cells of (character, attribute), the cursor, the
// equipment word, and DOS-style teletype output. The program writes the cell
// memory directly, as it wrote the adapter's screen memory; a presenter copies
// it to whatever shows it (a terminal, or nothing in headless runs).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace virn {

class Display;

// Shows the cell memory somewhere. Implementations: the ncursesw terminal
// presenter (platform/posix) and the headless one (platform/fake).
class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual void draw(const Display& display) = 0;
};

class Display {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr int kCells = kRows * kCols;
  static constexpr int kBytes = kCells * 2;
  // Equipment word with the initial video mode bits (4-5) = 10b: 80-column colour.
  static constexpr uint16_t kColourEquipment = 0x0020;
  // Initial video mode bits = 11b: monochrome adapter.
  static constexpr uint16_t kMonoEquipment = 0x0030;

  Display();

  // Linear screen memory: cell n at bytes 2n (character) and 2n+1 (attribute).
  std::array<uint8_t, kBytes>& memory() { return mem_; }
  const std::array<uint8_t, kBytes>& memory() const { return mem_; }

  // Rows 1-25, columns 1-80.
  uint8_t char_at(int row, int col) const { return mem_[offset(row, col)]; }
  uint8_t attr_at(int row, int col) const { return mem_[offset(row, col) + 1]; }
  void set_cell(int row, int col, uint8_t ch, uint8_t attr) {
    mem_[offset(row, col)] = ch;
    mem_[offset(row, col) + 1] = attr;
  }
  // Blanks every cell in attr and homes the cursor, as the console's CLS does.
  void clear(uint8_t attr = 0x07);

  int cursor_row() const { return cursor_row_; }
  int cursor_col() const { return cursor_col_; }
  void set_cursor(int row, int col);  // kept inside rows 1-25, columns 1-80
  // Scan lines of the cursor; start 14 with end 0 (start above end) hides it.
  uint8_t cursor_start() const { return cursor_start_; }
  uint8_t cursor_end() const { return cursor_end_; }
  void set_cursor_shape(uint8_t start, uint8_t end) {
    cursor_start_ = start;
    cursor_end_ = end;
  }
  bool cursor_visible() const {
    return cursor_start_ <= cursor_end_ && (cursor_start_ & 0x20) == 0;
  }

  uint16_t equipment_word() const { return equipment_; }
  void set_equipment_word(uint16_t w) { equipment_ = w; }

  // DOS console output at the cursor: printable bytes are written with the
  // console attribute, CR returns, LF moves down, BS moves left, TAB writes
  // blanks to the next stop of eight, BEL sounds the bell handler; the cursor
  // wraps at column 80 and row 25 scrolls the screen up.
  void tty_write(std::string_view bytes);
  void tty_newline() { tty_write("\r\n"); }
  uint8_t tty_attr() const { return tty_attr_; }
  void set_tty_attr(uint8_t attr) { tty_attr_ = attr; }
  void set_bell_handler(std::function<void()> bell) { bell_ = std::move(bell); }

  // Presentation. present_now() before every key wait; present_if_due() during
  // long work draws at most every 50 ms of the monotonic clock (milliseconds).
  void set_presenter(Presenter* presenter) { presenter_ = presenter; }
  Presenter* presenter() const { return presenter_; }
  void set_monotonic_ms(std::function<int64_t()> now_ms) { now_ms_ = std::move(now_ms); }
  void present_now();
  void present_if_due();

  // The screen as text: 25 lines of 80 characters (CP437 as UTF-8), a line
  // "--", then 25 lines of 160 hexadecimal digits, the attribute of each cell.
  std::string dump() const;
  // Only the 25 text lines, trailing blanks kept (tests compare these).
  std::string text() const;
  std::string row_text(int row) const;  // the 80 characters of a row, as CP437 bytes

  // The program's closing text: rows first..last of the screen it ends on
  // stay readable once a terminal is given back to its normal screen, as a
  // DOS program's last text stayed on the screen. Set where the program
  // writes that text; a later call replaces it.
  void keep_rows_at_end(int first, int last);
  // Those rows of the screen as it stands, as UTF-8 lines with their
  // trailing blanks cut, blank rows at the end left off; "" when no rows
  // are kept or they are all blank.
  std::string closing_text() const;

 private:
  static int offset(int row, int col) { return ((row - 1) * kCols + (col - 1)) * 2; }
  void scroll_up_one();

  std::array<uint8_t, kBytes> mem_{};
  int cursor_row_ = 1;
  int cursor_col_ = 1;
  uint8_t cursor_start_ = 6;
  uint8_t cursor_end_ = 7;
  uint16_t equipment_ = kColourEquipment;
  uint8_t tty_attr_ = 0x07;
  std::function<void()> bell_;
  Presenter* presenter_ = nullptr;
  std::function<int64_t()> now_ms_;
  int64_t last_present_ms_ = -1000000;
  int closing_first_ = 0;  // 0: no closing text
  int closing_last_ = 0;
};

}  // namespace virn
