// The text screen's cell memory, its teletype output and its presentation.
#include "virn/platform/display.h"

#include <algorithm>
#include <chrono>

#include "virn/platform/cp437.h"

namespace virn {
namespace {

constexpr int64_t kPresentIntervalMs = 50;

int64_t steady_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

Display::Display() { clear(); }

void Display::clear(uint8_t attr) {
  for (int i = 0; i < kBytes; i += 2) {
    mem_[i] = ' ';
    mem_[i + 1] = attr;
  }
  cursor_row_ = 1;
  cursor_col_ = 1;
}

void Display::set_cursor(int row, int col) {
  // Teletype output indexes the memory from the cursor, so it never leaves the screen.
  cursor_row_ = std::clamp(row, 1, kRows);
  cursor_col_ = std::clamp(col, 1, kCols);
}

void Display::scroll_up_one() {
  std::copy(mem_.begin() + kCols * 2, mem_.end(), mem_.begin());
  for (int i = (kRows - 1) * kCols * 2; i < kBytes; i += 2) {
    mem_[i] = ' ';
    mem_[i + 1] = tty_attr_;
  }
}

void Display::tty_write(std::string_view bytes) {
  auto line_feed = [this] {
    if (cursor_row_ == kRows) {
      scroll_up_one();
    } else {
      ++cursor_row_;
    }
  };
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    switch (b) {
      case 0x07:
        if (bell_) bell_();
        break;
      case 0x08:
        if (cursor_col_ > 1) --cursor_col_;
        break;
      case 0x0A:
        line_feed();
        break;
      case 0x0D:
        cursor_col_ = 1;
        break;
      case 0x09:
        // The console expands a tab to blanks up to the next stop of eight.
        do {
          set_cell(cursor_row_, cursor_col_, ' ', tty_attr_);
          if (++cursor_col_ > kCols) {
            cursor_col_ = 1;
            line_feed();
          }
        } while ((cursor_col_ - 1) % 8 != 0);
        break;
      default:
        set_cell(cursor_row_, cursor_col_, b, tty_attr_);
        // As the adapter's teletype does: the cursor wraps as soon as column 80
        // is written, so a character in the last cell scrolls the screen.
        if (++cursor_col_ > kCols) {
          cursor_col_ = 1;
          line_feed();
        }
        break;
    }
  }
}

void Display::present_now() {
  if (presenter_ != nullptr) presenter_->draw(*this);
  last_present_ms_ = now_ms_ ? now_ms_() : steady_ms();
}

void Display::present_if_due() {
  const int64_t now = now_ms_ ? now_ms_() : steady_ms();
  if (now - last_present_ms_ >= kPresentIntervalMs) {
    if (presenter_ != nullptr) presenter_->draw(*this);
    last_present_ms_ = now;
  }
}

std::string Display::row_text(int row) const {
  const int base = offset(row, 1);
  std::string out(kCols, ' ');
  for (int c = 0; c < kCols; ++c) out[c] = static_cast<char>(mem_[base + 2 * c]);
  return out;
}

void Display::keep_rows_at_end(int first, int last) {
  closing_first_ = std::clamp(first, 1, kRows);
  closing_last_ = std::clamp(last, closing_first_, kRows);
}

std::string Display::closing_text() const {
  if (closing_first_ == 0) return {};
  std::string out;
  std::size_t kept = 0;  // out's length up to the last row that is not blank
  for (int r = closing_first_; r <= closing_last_; ++r) {
    std::string row = row_text(r);
    row.erase(row.find_last_not_of(std::string(" \0", 2)) + 1);
    out += cp437_to_utf8(row) + "\n";
    if (!row.empty()) kept = out.size();
  }
  out.resize(kept);
  return out;
}

std::string Display::text() const {
  std::string out;
  out.reserve(kRows * (kCols * 3 + 1));
  for (int r = 1; r <= kRows; ++r) {
    out += cp437_to_utf8(row_text(r));
    out += '\n';
  }
  return out;
}

std::string Display::dump() const {
  std::string out = text();
  out += "--\n";
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kCols; ++c) {
      const uint8_t a = attr_at(r, c);
      out += kHex[a >> 4];
      out += kHex[a & 0x0F];
    }
    out += '\n';
  }
  return out;
}

}  // namespace virn
