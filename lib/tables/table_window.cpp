// The code table list window and the list-and-edit loop around it.
#include "tables/table_window.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "core/numtext.h"
#include "input/keys.h"
#include "screen/screen.h"
#include "tables/code_tables.h"
#include "tables/table_hooks.h"

namespace virn {

TableHooks& table_hooks(Runtime& rt) {
  static TableHooks none;
  return rt.table_hooks ? *rt.table_hooks : none;
}

namespace {

constexpr std::string_view kStandardHelp =
    "TABLE HELP:  F1/F10=END HELP  F2/ENTER=SELECT  F3=ADD  F4=DELETE  F5=REVISE     ";
constexpr std::string_view kClearHint = "(hit ESC to clear)";
// The type-ahead line's first part is padded to this width before the hint.
constexpr int kLocateWidth = 62;

int data_file(const TableSlot& s) { return s.file_number < 1 ? 1 : s.file_number; }

// Field numbers count from 1. A number outside the slot's list gives an empty string, which
// ends_data does not take for an end mark, so a slot without a key field still lists its records.
std::string field_of(const TableSlot& s, int k) {
  if (k < 1 || k > static_cast<int>(s.fields.size())) return {};
  return s.fields[static_cast<size_t>(k - 1)].get();
}

int width_of(const TableSlot& s, int k) {
  if (k < 1 || k > static_cast<int>(s.field_widths.size())) return 0;
  return s.field_widths[static_cast<size_t>(k - 1)];
}

bool ends_data(const std::string& field) {
  return !field.empty() && (field[0] == '\0' || field[0] == '\x1A');
}

// The list window of one call: its geometry, the page and the highlight.
class ListWindow {
 public:
  ListWindow(Runtime& rt, int slot) : rt_(rt), s_(table_slot(rt, slot)) {}

  void run(int& action, std::string& result, int& record);

 private:
  // Record n (from 1) as a list line, w blanks past the data.
  std::string line_of(long n);
  void draw_line(int y, long n, bool highlight);
  void draw_page();
  void highlight();
  void show_prefix();
  // Moves the highlight to record p on line q (step 7 of the window).
  void move_to(long p, long q);

  Runtime& rt_;
  TableSlot& s_;
  int f_ = 1;
  int h_ = 1;
  int row0_ = 1;
  int col0_ = 1;
  int w_ = 0;
  long n_ = 0;  // record count
  long c_ = 1;  // highlighted record
  long y_ = 1;  // its line
  // Kept equal to c_ - y_ + 1 by run and move_to; draw_page and the scroll tests rely on it.
  long t_ = 1;  // record on line 1
  std::string prefix_;
  std::size_t prefix_shown_ = 0;
  int prefix_col_ = 0;
};

// Reads record n into the file buffer before taking the slot's field texts, so drawing a line
// changes what the buffer holds. A number outside 1 to n_, as below a short list, gives blanks,
// and so does an end mark in the key field.
std::string ListWindow::line_of(long n) {
  if (n < 1 || n > n_) return spaces(w_);
  rt_.files->get(f_, n);
  if (ends_data(field_of(s_, s_.key_field))) return spaces(w_);
  std::string line;
  for (int k = 1; k <= s_.list_fields; ++k) {
    if (k > 1) line += ' ';
    line += field_of(s_, k);
  }
  return pad_right(line, w_);
}

void ListWindow::draw_line(int y, long n, bool highlight) {
  const Colour role = highlight ? Colour::ListCursor : Colour::List;
  PRINTAT(rt_, row0_ + y - 1, col0_, rt_.settings.colour(role), line_of(n));
}

void ListWindow::draw_page() {
  for (int k = 1; k <= h_; ++k) draw_line(k, t_ + k - 1, false);
}

// draw_line has just read record c_, so the buffer copied into shown_bytes is the highlighted
// record; copying before the draw would keep another one. The hook gets a copy of the number, so
// changing it does not move the highlight.
void ListWindow::highlight() {
  draw_line(static_cast<int>(y_), c_, true);
  TableState& ts = rt_.tables;
  ts.shown_slot = ts.current_slot;
  ts.shown_record = c_;
  ts.shown_bytes = c_ >= 1 && c_ <= n_ ? rt_.files->buffer(f_) : std::string();
  int moved = static_cast<int>(c_);
  table_hooks(rt_).LISTMOVED(rt_, moved);
}

// Pads to the longer of the old and the new prefix: when SMI is cleared with Esc, three blanks
// overwrite it.
void ListWindow::show_prefix() {
  const std::size_t width = std::max(prefix_.size(), prefix_shown_);
  PRINTAT(rt_, 24, prefix_col_, rt_.settings.colour(Colour::Locate), pad_right(prefix_, width));
  prefix_shown_ = prefix_.size();
}

void ListWindow::move_to(long p, long q) {
  if (p > n_) {
    p = n_;
    q = h_;
  }
  if (p < 1) p = q = 1;
  q = std::max<long>(1, std::min<long>(q, std::min<long>(n_, h_)));
  if (p >= t_ && p <= t_ + h_ - 1 && p - t_ + 1 == q) {
    draw_line(static_cast<int>(y_), c_, false);
    y_ = q;
    c_ = p;
  } else if (y_ == h_ && p == t_ + h_ && q == h_) {
    // The old highlight is redrawn plain before the scroll; afterwards it would stand one line
    // higher and y_ would point at the wrong line.
    draw_line(static_cast<int>(y_), c_, false);
    SCROLL(rt_, 1, row0_, col0_, row0_ + h_ - 1, col0_ + w_ - 1, rt_.settings.colour(Colour::List));
    ++t_;
    c_ = p;
  } else if (y_ == 1 && p == t_ - 1 && q == 1) {
    draw_line(static_cast<int>(y_), c_, false);
    SCROLL(rt_, -1, row0_, col0_, row0_ + h_ - 1, col0_ + w_ - 1,
           rt_.settings.colour(Colour::List));
    --t_;
    c_ = p;
  } else {
    t_ = p - q + 1;
    c_ = p;
    y_ = q;
    draw_page();
  }
  highlight();
}

void ListWindow::run(int& action, std::string& result, int& record) {
  rt_.tables.current_slot = &s_ - rt_.tables.slots.data();
  f_ = data_file(s_);
  h_ = std::max(1, s_.list_rows);
  row0_ = s_.list_row;
  col0_ = s_.list_column;

  CURSOFF(rt_);
  const int shown = std::max(0, s_.list_fields);
  w_ = std::max(0, shown - 1);
  for (int k = 1; k <= shown; ++k) w_ += width_of(s_, k);
  int length = 0;
  for (int k = 1; k <= s_.edit_field_count; ++k) length += width_of(s_, k);
  s_.record_length = length;
  n_ = LASTREC(rt_, s_.record_length, f_);

  BOXSNGL(rt_, row0_ - 1, col0_ - 1, row0_ + h_, col0_ + w_,
          rt_.settings.colour(Colour::ListFrame));

  const bool type_ahead = !s_.sort_caption.empty();
  if (type_ahead) {
    const std::string first = "TO LOCATE " + s_.key_caption + ", ENTER " + s_.sort_caption + ": ";
    PRINTAT(rt_, 24, 1, rt_.settings.colour(Colour::Locate),
            pad_right(first, std::max<long>(kLocateWidth, static_cast<long>(first.size()))) +
                std::string(kClearHint));
    prefix_col_ = static_cast<int>(first.size()) + 1;
  }

  // A record number past the data (the last record was just deleted)
  // highlights the new last record.
  long r = record;
  if (n_ >= 1 && r > n_) r = n_;
  c_ = 1;
  y_ = 1;
  if (r > 1) {
    c_ = r;
    y_ = r <= h_ ? r : 1;
  }
  t_ = c_ - y_ + 1;
  draw_page();
  highlight();

  for (;;) {
    std::string text;
    int k = GETKEY(rt_, text);
    // Code 0: the DOS command window has just closed over the list.
    if (k == 0) continue;
    if ((k >= keycode::kF10 && k <= keycode::kF1) || k == keycode::kEnter) {
      action = k == keycode::kEnter ? 0 : keycode::kF1 - k + 1;
      if (c_ >= 1 && c_ <= n_) {
        // Read again because the LISTMOVED hook ran after the line was drawn and may have read
        // another record of the file.
        rt_.files->get(f_, c_);
        result = field_of(s_, s_.key_field);
        if (ends_data(result)) result = spaces(static_cast<long>(result.size()));
      } else {
        result = spaces(width_of(s_, s_.key_field));
      }
      record = static_cast<int>(c_);
      break;
    }
    if (k >= 'a' && k <= 'z') k -= 32;
    long p = c_, q = y_;
    if (k >= 32 && k <= 96 && type_ahead) {
      // The search compares the prefix with as many bytes of the sort
      // field: a prefix longer than the field would reach into the next one.
      if (static_cast<int>(prefix_.size()) >= width_of(s_, s_.sort_field)) {
        BEEP(rt_);
        continue;
      }
      prefix_ += static_cast<char>(k);
      show_prefix();
      long count = n_;
      BINSRCH(rt_, f_, prefix_, count, p);
      p = std::min(p, n_);
      q = y_ - c_ + p;
      if (q < 2 || q > h_ - 1) q = std::min<long>(h_ / 2, p);
    } else if (k == keycode::kEsc) {
      prefix_.clear();
      if (type_ahead) show_prefix();
    } else if (k == keycode::kDown && c_ < n_) {
      p = c_ + 1;
      q = y_ + 1;
    } else if (k == keycode::kUp && c_ > 1) {
      p = c_ - 1;
      q = y_ - 1;
    } else if (k == keycode::kHome && c_ > 1) {
      p = q = 1;
    } else if (k == keycode::kEnd && c_ < n_) {
      p = n_;
      q = h_;
    } else if (k == keycode::kPgUp && c_ > 1) {
      p = c_ - h_ + 1;
      q = y_ - h_ + 1;
    } else if (k == keycode::kPgDn && c_ < n_) {
      p = c_ + h_ - 1;
      q = y_ + h_ - 1;
    } else {
      BEEP(rt_);
      continue;
    }
    move_to(p, q);
  }
  CURSON(rt_);
}

}  // namespace

void WINDOW(Runtime& rt, int slot, int& action, std::string& result, int& record) {
  ListWindow(rt, slot).run(action, result, record);
}

void WINDOW0(Runtime& rt, int& action, std::string& result, int& record) {
  WINDOW(rt, 0, action, result, record);
}

void TABLE(Runtime& rt, int slot, std::string& result, int& record, std::string& caller) {
  TableSlot& s = table_slot(rt, slot);
  slot = static_cast<int>(&s - rt.tables.slots.data());
  rt.tables.current_slot = slot;
  // The saved screen is one buffer that a hook may use for its own screens:
  // keep this copy aside and put it back before giving the screen back.
  SCRSAVE(rt);
  const std::vector<uint8_t> saved = rt.screen.saved_screen;

  const bool enter_selects = s.disabled_keys.find('R') == std::string::npos;
  int action = table_action::kNone;
  do {
    const std::string help = s.help_line.empty() ? std::string(kStandardHelp) : s.help_line;
    // row25_kept spares the row for one round: it is cleared right after the test, so the help
    // line comes back on the next pass.
    if (!rt.tables.row25_kept) PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Window), help);
    rt.tables.row25_kept = false;
    WINDOW(rt, slot, action, result, record);
    if (enter_selects && action == table_action::kNone) action = table_action::kSelect;
    rt.tables.last_action = action;
    // F10 is looked up as 0, since 10 % 10 is 0, and an Enter that selects is looked up as 2. A
    // refused key still reaches the hook, as action 0, while last_action keeps the key's own
    // number.
    if (action == table_action::kNone ||
        s.disabled_keys.find(static_cast<char>('0' + action % 10)) != std::string::npos) {
      BEEP(rt);
      action = table_action::kNone;
    }
    int file = data_file(s);
    table_hooks(rt).TBLACTION(rt, action, result, caller, file);
    if (action == table_action::kAdd || action == table_action::kDelete ||
        action == table_action::kRevise) {
      // The hook may have made another slot current, and TABLEDIT works on the current one.
      rt.tables.current_slot = slot;
      TABLEDIT(rt, action, result, record, caller);
      action = table_action::kNone;
    }
  } while (action == table_action::kNone);
  if (action != table_action::kSelect) result.clear();

  rt.screen.saved_screen = saved;
  SCRREST(rt);
}

void TABLE0(Runtime& rt, std::string& result, int& record, std::string& caller) {
  TABLE(rt, 0, result, record, caller);
}

}  // namespace virn
