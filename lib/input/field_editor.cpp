// The field input editor: FLDEDIT, FORMEDIT, FLDCHECK, FLDSHOW.
#include "input/field_editor.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/numtext.h"
#include "input/field_services.h"
#include "input/keys.h"
#include "screen/screen.h"

namespace virn {

namespace {

uint8_t colour(Runtime& rt, Colour role) { return rt.settings.colour(role); }

// The letters a name field takes: capitals, "@", the accented letters and the
// Greek letters of the PC character set; lower case only where it is kept.
bool name_letter(int c, bool keep_case) {
  return (c >= 'A' && c <= 'Z') || c == '@' || (c >= 128 && c <= 165) ||
         (c >= 224 && c <= 239) || (keep_case && c >= 'a' && c <= 'z');
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// The range test comes before the narrowing to char, so a code outside 1-255 cannot match by its
// low byte.
bool one_of(int c, std::string_view set) {
  return c > 0 && c < 256 && set.find(static_cast<char>(c)) != std::string_view::npos;
}

// A converted text in the field's width: right-aligned when it fits; a
// longer one keeps its start.
std::string fit(const std::string& s, int width) {
  // Without a usable width the text is passed on whole.
  if (width <= 0) return s;
  if (static_cast<int>(s.size()) <= width) return pad_left(s, width);
  return left(s, width);
}

// FLDEDIT; form is the form being run when FORMEDIT calls it (the bracket
// toggle redraws it).
int edit_field(Runtime& rt, int row, int col, int w, float type, std::string& text,
               int& exit_code, const Form* form) {
  // exit_code is left as the caller set it, which is why FORMEDIT presets 1 before each call.
  if (w <= 0) return exit_code;
  FieldEditorState& st = rt.field_editor;
  const FieldKind kind = field_kind(type);
  // Enter and Tab both return 1; this mark is what tells them apart afterwards.
  st.tab_mark = false;
  if (kind.kind == 16) return exit_code = 1;

  text = pad_right(text, w);
  // The cursor position counts from 1 and may reach w + 1, the place behind the last cell, where
  // nothing more can be typed.
  int p = st.preset_position > 0 ? std::min(st.preset_position, w + 1) : 1;
  // Kind 4 can name its starting column in the first decimal: type 4.4 puts the cursor on column
  // 4.
  if (kind.kind == 4 && kind.d1 >= 2) p = std::min(kind.d1, w + 1);
  bool insert = false;
  // Taken after the padding, so that blanks added to reach the width do not count as an edit when
  // Enter compares the two.
  std::string entry = text;

  for (;;) {
    if (kind.kind == 17) {
      PRINTAT(rt, row, col, colour(rt, Colour::Prompt), text);
    } else {
      std::string framed;
      framed.reserve(text.size() + 2);
      framed += static_cast<char>(rt.settings.FieldLeft);
      framed += text;
      framed += static_cast<char>(rt.settings.FieldRight);
      // The frame starts one column to the left, so the text itself begins at col.
      PRINTAT(rt, row, col - 1, rt.settings.InputColour, framed);
    }
    rt.display.set_cursor(row, col + p - 1);
    st.last_position = p;
    if (insert) {
      CURSHAPE(rt, 0, 13);
    } else {
      CURSON(rt);
    }

    std::string key_text;
    int k = GETKEY(rt, key_text);
    // Code 0 comes back after the DOS command window: no key for the field
    // (it is not F10); the field is drawn again over the restored screen.
    if (k == 0) continue;
    if (k == keycode::kAltB && st.bracket_toggle_allowed && form != nullptr) {
      st.brackets_hidden = !st.brackets_hidden;
      FLDSHOW(rt, *form);
      continue;
    }
    // No continue follows, so the key goes on through the tests below after the dialling.
    if (k == keycode::kAltD && kind.kind == 11) field_services(rt).dial(rt, text);
    // Backspace is a step to the left followed by Del, so it falls into the next test on purpose;
    // the order of the two matters.
    if (k == keycode::kBackspace && p > 1) {
      --p;
      k = keycode::kDel;
    }
    if (k == keycode::kDel && p <= w) {
      // The blank added at the end keeps the text exactly w characters long, which the position
      // arithmetic relies on.
      text.erase(static_cast<size_t>(p - 1), 1);
      text += ' ';
      continue;
    }
    if (k == keycode::kIns) {
      insert = !insert;
      continue;
    }
    // Left on the first cell is not taken here. It falls through to the general exit below and
    // returns 75, which FORMEDIT reads as a step back; Right at the last cell likewise returns 77
    // and steps forward.
    if (k == keycode::kLeft && p > 1) {
      --p;
      continue;
    }
    if (k == keycode::kRight && p < w) {
      ++p;
      continue;
    }
    if (k == keycode::kF10) return exit_code = 0;
    if (k == keycode::kShiftTab) return exit_code = -1;
    if (k == keycode::kEsc) {
      text = spaces(w);
      p = 1;
      insert = false;
      continue;
    }
    if (k == keycode::kTab || k == keycode::kEnter) {
      if (k == keycode::kTab) st.tab_mark = true;
      // An edit in overwrite mode that changed the text keeps nothing behind
      // the cursor: what stands there is left over from the old value.
      if (!st.keep_tail && text != entry && p <= w) {
        // With a width of 8, typing NEW over OLDVALUE gives NEWVALUE with the cursor on column 4;
        // Enter then blanks columns 4 to 8 and leaves NEW. Moving the cursor back before Enter
        // cuts the text there as well.
        text.replace(static_cast<size_t>(p - 1), static_cast<size_t>(w - p + 1), spaces(w - p + 1));
      }
      return exit_code = 1;
    }
    // Keys without a character that were not used above end the edit. The sign is turned, so
    // FORMEDIT sees positive codes such as 72 for Up and 59 for F1.
    if (k < 32) return exit_code = -k;

    const int c = field_character(type, k & 0xFF, rt.settings.DecimalPoint);
    if (c >= 0 && p <= w && kind.kind != 17) {
      if (insert) {
        text.insert(static_cast<size_t>(p - 1), 1, static_cast<char>(c));
        // The insertion pushed the last character out of the field; dropping it restores the
        // width.
        text.pop_back();
      } else {
        text[static_cast<size_t>(p - 1)] = static_cast<char>(c);
      }
      ++p;
    } else {
      BEEP(rt);
    }
    // Typing in insert mode moves the old value along instead of leaving it
    // behind, so Enter keeps the tail.
    if (insert) entry = text;
  }
}

// --- FORMEDIT helpers -----------------------------------------------------------

// A field FLDEDIT returns from without reading a key.
bool keyless(const FormField& f) { return f.width <= 0 || field_kind(f.type).kind == 16; }

// A field the form may step onto.
bool steppable(Runtime& rt, const FormField& f) {
  if (f.row <= 0 || f.col <= 0 || f.width <= 0 || f.text.empty() || keyless(f)) return false;
  // With the brackets hidden FLDSHOW paints in the Bright colour, so the colour on the screen
  // tells nothing about the field and the test is left out.
  if (!rt.field_editor.brackets_hidden) {
    // Fields the program painted in another colour (shown-only values) are
    // not for typing.
    if (f.row > Display::kRows || f.col > Display::kCols) return false;
    // The screen itself is the record of which fields are open: a field must still show the input
    // colour at its first cell. Painting over that cell in another colour closes the field to the
    // cursor.
    if (rt.display.attr_at(f.row, f.col) != rt.settings.InputColour) return false;
  }
  return true;
}

// The first steppable field from j on in direction dir, turning forward at
// the first field and backward at the last; 0 when there is none.
int seek(Runtime& rt, const Form& form, int j, int dir) {
  const int n = form.count();
  // Enough tries to run to one end and back over the whole form. With three fields of which only
  // the second can be entered, starting at 4 turns back to 3 and then finds 2. The result may be
  // the field the search came from.
  for (int tries = 0; tries < 2 * n + 2; ++tries) {
    if (j < 1) {
      j = 1;
      dir = 1;
    }
    if (j > n) {
      j = n;
      dir = -1;
    }
    if (steppable(rt, form.field(j))) return j;
    j += dir;
  }
  return 0;
}

// Unlike seek this does not turn at the end, so it can tell that the cursor stands on the last
// field within reach.
bool steppable_after(Runtime& rt, const Form& form, int i) {
  for (int j = i + 1; j <= form.count(); ++j) {
    if (steppable(rt, form.field(j))) return true;
  }
  return false;
}

void write_status_line(Runtime& rt, const Form& form) {
  PRINTAT(rt, 25, 1, colour(rt, Colour::Window), pad_right(form.status_line, 80));
}

void show_field(Runtime& rt, const Form& form, const FormField& f) {
  // Written first, so that a help screen painted for the prompt may cover it.
  write_status_line(rt, form);
  const std::string prompt = trim(f.prompt);
  if (!prompt.empty() && prompt[0] == '&') {
    // A prompt of "&NAME" asks for the help screen NAME in place of a text on row 24.
    field_services(rt).help_screen(rt, trim(prompt.substr(1)));
  } else if (!prompt.empty()) {
    PRINTAT(rt, 24, 1, colour(rt, Colour::Prompt), pad_right(prompt, 80));
  }
}

// F2 on a field.
void field_help(Runtime& rt, const Form& form, FormField& f) {
  const FieldKind kind = field_kind(f.type);
  FieldServices& services = field_services(rt);
  if (kind.kind == 4) {
    // The 10 x 24 panel below the field when it fits above row 25, else
    // above it; kept inside the screen.
    const int top = f.row + 10 <= 24 ? f.row + 1 : std::max(1, f.row - 10);
    // The panel starts no further right than the last column from which 24 columns still fit.
    const int left_col = std::clamp(f.col - 1, 1, Display::kCols - 23);
    const std::string picked =
        services.calendar(rt, top, left_col, f.width, trim(f.text).empty(), f.text);
    // An empty answer leaves the field as it was. A picked date is only put into the text; its
    // value follows when FLDCHECK converts it on leaving the field.
    if (!picked.empty()) f.text = fit(picked, f.width);
  } else if (kind.kind == 7) {
    std::string code;
    if (services.code_pick(rt, kind.d1, code)) f.text = pad_right(code, f.width);
  } else {
    PRINTAT(rt, 25, 1, colour(rt, Colour::Message),
            pad_right(" NO HELP AVAILABLE FOR THIS FIELD. PRESS A KEY TO CONTINUE.", 80));
    BEEP(rt);
    std::string key_text;
    GETKEY(rt, key_text);
    // The message used the status row, so the row is put back once a key was read.
    write_status_line(rt, form);
  }
}

// --- FLDCHECK helpers -----------------------------------------------------------

int check_code(Runtime& rt, const Form& form, FormField& f, const FieldKind& kind, int mode) {
  FieldServices& services = field_services(rt);
  FieldServices::CodeSlot slot;
  const bool served = services.code_slot(rt, kind.d1, slot);
  // The echo of the record's fields starts two columns after the field's end.
  const int echo_col = f.col + f.width + 1;
  // Columns left from the echo to the right edge; zero or less when the field ends there, and then
  // no echo is written.
  const int echo_room = Display::kCols - echo_col + 1;

  if (trim(f.text).empty()) {
    // A blank code is accepted with value 0, and the echo of the former record is wiped. Widths of
    // 5 and 10 need 17 blanks, one extra for the gap after each part.
    f.value = 0;
    if (served && !slot.echo_widths.empty() && echo_room > 0) {
      long area = 0;
      for (int w : slot.echo_widths) area += std::max(w, 0) + 1;
      PRINTAT(rt, f.row, echo_col, colour(rt, Colour::Text), spaces(std::min<long>(area, echo_room)));
    }
    return 0;
  }
  // A code that no service knows about is accepted unchecked.
  if (!served) return 0;

  const std::string& caption = slot.key_caption;
  if (mode == 0) {
    PRINTAT(rt, 25, 1, colour(rt, Colour::Window),
            pad_right(" Searching for " + caption + " in file. Please Wait...",
                      41 + static_cast<long>(caption.size())));
  }
  std::vector<std::string> echo;
  if (services.code_lookup(rt, kind.d1, kind.d2, f.text, echo)) {
    write_status_line(rt, form);
    if (!echo.empty() && echo_room > 0) {
      std::string line;
      for (const auto& e : echo) line += e + " ";
      PRINTAT(rt, f.row, echo_col, colour(rt, Colour::Text), left(line, echo_room));
    }
    return 0;
  }
  // Mode -1 silences the beep and the message, but the code is still refused.
  if (mode != -1) {
    BEEP(rt);
    const std::string what = kind.d2 >= 1 ? f.text : caption + " = " + f.text;
    PRINTAT(rt, 25, 1, colour(rt, Colour::Message),
            pad_right("Cannot find " + what + " press F2 for HELP or ESC to Start Over", 80));
  }
  return -1;
}

}  // namespace

FieldServices& field_services(Runtime& rt) {
  // The empty services keep no state, so one instance serves every runtime.
  static FieldServices empty;
  return rt.field_services != nullptr ? *rt.field_services : empty;
}

// Splits a type into its whole part and two decimals: 7.12 gives kind 7, d1 = 1 and d2 = 2. The
// small addition is needed because a float can lie just below its decimal form: 4.1 is held as
// 4.0999999, which would give d1 = 0.
FieldKind field_kind(float type) {
  const double x = static_cast<double>(type) + 0.0001;
  FieldKind k;
  const double whole = std::floor(x);
  k.kind = static_cast<int>(whole);
  const double frac = x - whole;
  k.d1 = static_cast<int>(frac * 10);
  k.d2 = static_cast<int>(frac * 100) - k.d1 * 10;
  return k;
}

// Gives the character to store, or -1 to refuse it. Capitals are made before the kinds are tested,
// so a typed "p" passes the time field's test for "P"; only types 1.1 and 2.1 keep lower case.
int field_character(float type, int ch, std::string_view decimal_point) {
  const FieldKind k = field_kind(type);
  const bool keep_case = (k.kind == 1 || k.kind == 2) && k.d1 == 1;
  int c = ch & 0xFF;
  if (!keep_case) {
    if (c >= 'a' && c <= 'z') {
      c -= 'a' - 'A';
    } else {
      switch (c) {
        case 0x81: c = 0x9A; break;  // u umlaut
        case 0x84: c = 0x8E; break;  // a umlaut
        case 0x94: c = 0x99; break;  // o umlaut
        case 0xA4: c = 0xA5; break;  // n tilde
        default: break;
      }
    }
  }
  // The blank is settled ahead of the table, so each kind but 17 takes it without listing it.
  if (c == ' ') return k.kind == 17 ? -1 : c;

  const bool digit = is_digit(c);
  bool ok = false;
  switch (k.kind) {
    case 1: ok = name_letter(c, keep_case); break;
    case 2:
    case 7: ok = (c >= 32 && c <= 96) || name_letter(c, keep_case); break;
    case 3:
      // Type 3.1 takes digits only, 3.2 adds the minus sign, and the other types of kind 3 add the
      // decimal point as well.
      ok = digit || (c == '-' && k.d1 != 1) || (c == '.' && k.d1 != 1 && k.d1 != 2);
      break;
    case 4:
    case 9: ok = digit || one_of(c, "-./"); break;
    case 5: ok = digit || one_of(c, ":.AP"); break;
    case 6: ok = one_of(c, "YN"); break;
    case 8:
      // Only the first character of the decimal point setting counts, and with an empty setting no
      // point can be typed.
      ok = digit || c == '-' ||
           (!decimal_point.empty() && c == static_cast<uint8_t>(decimal_point[0]));
      break;
    case 10:
    case 13: ok = digit || one_of(c, ".:"); break;
    case 11: ok = digit || one_of(c, "-,*#W()"); break;
    case 12: ok = digit; break;
    case 14: ok = digit || one_of(c, ".NS"); break;
    case 15: ok = digit || one_of(c, ".EW"); break;
    case 16:
    case 17: ok = false; break;
    default: ok = k.kind >= 18 && digit; break;  // type 0 (and below) takes only the blank
  }
  return ok ? c : -1;
}

int FLDEDIT(Runtime& rt, int row, int col, int width, float type, std::string& text,
            int& exit_code) {
  // Without a form the bracket toggle has nothing to redraw, so Alt-B is not taken as one here.
  return edit_field(rt, row, col, width, type, text, exit_code, nullptr);
}

bool Form::add(FormField field) {
  if (count() >= kMaxFields) return false;
  fields_.push_back(std::move(field));
  return true;
}

std::string complete_options(std::string_view options) {
  std::string o(options);
  static constexpr std::string_view kDefault = "0000000002";
  // Only the missing positions are filled: "X" becomes "X000000002" and then gets its eleventh
  // character. By default F10 thus leaves the form unchecked, and Enter on the last field beeps
  // with a hint.
  if (o.size() < kDefault.size()) o += kDefault.substr(o.size());
  if (o.size() < 11) o += '0';
  return o;
}

void FLDSHOW(Runtime& rt, const Form& form) {
  const bool hidden = rt.field_editor.brackets_hidden;
  for (int n = 1; n <= form.count(); ++n) {
    const FormField& f = form.field(n);
    if (f.text.empty()) continue;
    if (hidden) {
      // The blanks fall on the two bracket cells and so erase brackets drawn earlier.
      PRINTAT(rt, f.row, f.col - 1, colour(rt, Colour::Bright), " " + f.text + " ");
    } else {
      std::string framed;
      framed += static_cast<char>(rt.settings.FieldLeft);
      framed += f.text;
      framed += static_cast<char>(rt.settings.FieldRight);
      PRINTAT(rt, f.row, f.col - 1, rt.settings.InputColour, framed);
    }
  }
}

// Converts and checks one field; -1 means the entry is refused and the cursor must stay. A field
// unchanged in both text and value is passed at once, except a code, which is looked up each time.
// Mode 0 also redraws the accepted text.
int FLDCHECK(Runtime& rt, Form& form, int n, const std::string& previous_text,
             double previous_value, int mode) {
  if (n < 1 || n > form.count()) return 0;
  FormField& f = form.field(n);
  const FieldKind kind = field_kind(f.type);
  FieldServices& services = field_services(rt);

  int status = 0;
  if (kind.kind == 7) {
    status = check_code(rt, form, f, kind, mode);
  } else {
    if (f.text == previous_text && f.value == previous_value) return 0;
    switch (kind.kind) {
      case 4: {
        std::string display = f.text;
        // The width chooses the calendar service: ten columns go to the long date with a double
        // value, any other width to the short date with a float.
        if (f.width == 10) {
          double value = f.value;
          status = services.long_date(rt, f.text, value, display);
          if (status >= 0) f.value = value;
        } else {
          float value = static_cast<float>(f.value);
          status = services.short_date(rt, f.text, value, display);
          if (status >= 0) f.value = value;
        }
        if (status >= 0) f.text = fit(display, f.width);
        break;
      }
      case 5:
      case 9: {
        std::string display = f.text;
        float value = static_cast<float>(f.value);
        status = kind.kind == 5 ? services.time_of_day(rt, f.text, value, display)
                                : services.month_year(rt, f.text, value, display);
        if (status >= 0) {
          f.value = value;
          f.text = fit(display, f.width);
        }
        break;
      }
      case 8: {
        // The service works on a copy, so a refused amount leaves the field's text as typed.
        std::string text = f.text;
        float value = static_cast<float>(f.value);
        status = services.money(rt, text, value);
        if (status >= 0) {
          f.value = value;
          f.text = fit(text, f.width);
        }
        break;
      }
      case 10: {
        std::string text = f.text;
        std::string display = f.text;
        double value = f.value;
        status = services.duration(rt, text, value, display);
        if (status >= 0) {
          // Narrowed to single precision, unlike the long duration below, which keeps its double.
          f.value = static_cast<float>(value);
          f.text = fit(display, f.width);
        }
        break;
      }
      case 13: {
        std::string display = f.text;
        double value = f.value;
        long minutes = 0;
        status = services.long_duration(rt, f.text, minutes, value, display);
        if (status >= 0) {
          f.value = value;
          f.text = fit(display, f.width);
        }
        break;
      }
      // These kinds are filtered while typing and hold text only; the field's value is not
      // touched.
      case 1:
      case 2:
      case 6:
      case 11:
      case 12:
      case 14:
      case 15: break;
      default:  // numbers, and every type outside 1-15
        f.value = static_cast<float>(val(f.text));
        f.text = fit(trim(f.text), f.width);
        break;
    }
  }
  if (status < 0) return -1;
  if (mode == 0) PRINTAT(rt, f.row, f.col, rt.settings.InputColour, f.text);
  return 0;
}

// Runs the form one field at a time. edit_field returns an exit code, which is read as a move or a
// function key; FLDCHECK must accept the entry before most moves or exits take place, and seek
// finds the next field. On return, result tells how the form was left and current where.
void FORMEDIT(Runtime& rt, Form& form, int& result, int mode, int& current) {
  FieldEditorState& st = rt.field_editor;
  // Allows Alt-B only while the form runs; the destructor withdraws it on every way out, the early
  // returns included.
  struct ToggleScope {
    FieldEditorState& st;
    explicit ToggleScope(FieldEditorState& s) : st(s) { st.bracket_toggle_allowed = true; }
    ~ToggleScope() { st.bracket_toggle_allowed = false; }
  } toggle(st);

  FLDSHOW(rt, form);
  const std::string options = complete_options(form.options);
  // Positions count from 1, and one beyond the string reads as '0', so options 12 to 15 may be
  // left out.
  auto option = [&](int pos) { return pos <= static_cast<int>(options.size()) ? options[pos - 1] : '0'; };
  const int n = form.count();
  // Must come before the clamp, whose upper bound would otherwise lie below its lower one.
  if (n == 0) {
    result = 0;
    return;
  }
  int i = std::clamp(current, 1, n);
  // A field that reads no key cannot hold the form; start at the next one.
  if (keyless(form.field(i))) {
    const int j = seek(rt, form, i, 1);
    if (j == 0) {
      current = i;
      result = 0;
      return;
    }
    i = j;
  }

  enum class Move { kNone, kBack, kForward, kFirst, kLast };
  bool arrived = true;
  std::string previous_text;
  double previous_value = 0;
  for (;;) {
    FormField& f = form.field(i);
    // The text and value are remembered on arrival only. After a refused entry the loop returns to
    // the same field without this step, so the next check still compares with what stood there at
    // first.
    if (arrived) {
      show_field(rt, form, f);
      previous_text = f.text;
      previous_value = f.value;
      arrived = false;
    }
    int e = 1;
    std::string text = f.text;
    edit_field(rt, f.row, f.col, f.width, f.type, text, e, &form);
    f.text = text;

    // Options 12 to 15 belong to Up, Down, Left and Right. A '2' lets that arrow leave the form
    // without a check, with the negative code as result: -72 for Up.
    if ((e == 75 && option(14) == '2') || (e == 72 && option(12) == '2') ||
        (e == 80 && option(13) == '2') || (e == 77 && option(15) == '2')) {
      result = -e;
      break;
    }

    Move move = Move::kNone;
    if (e == -1 || e == 75) {
      if (i > 1) move = Move::kBack;
    } else if (e == 1 || e == 77 || e == 80) {
      move = Move::kForward;
    } else if (e == 72) {
      move = Move::kBack;
    } else if (e == 71) {
      move = Move::kFirst;
    } else if (e == 79) {
      move = Move::kLast;
    } else if (e == 0 || (e >= 59 && e <= 68)) {
      // F10 arrives as 0 and counts as key 10; codes 59 to 67 become 1 to 9.
      const int key = (e == 0 || e == 68) ? 10 : e - 58;
      // F2 is taken for help before the options are read, so option 2 has no effect.
      if (key == 2) {
        field_help(rt, form, f);
        continue;
      }
      const char o = option(key);
      if (o == 'X') {
        BEEP(rt);
        continue;
      }
      // '2' leaves at once with the entry unchecked; any other option but 'X' leaves only after
      // FLDCHECK accepts the field.
      if (o == '2') {
        result = key;
        break;
      }
      if (FLDCHECK(rt, form, i, previous_text, previous_value, mode) < 0) continue;
      result = key;
      break;
    }
    if (move == Move::kNone) continue;  // a key that means nothing here

    if (FLDCHECK(rt, form, i, previous_text, previous_value, mode) < 0) continue;
    // With a single field any accepted move ends the form.
    if (n == 1) {
      result = 0;
      break;
    }
    int target = 0;
    if (move == Move::kForward) {
      // The last field is the last one the cursor can reach: fields after it
      // that the form skips (no text, no width, skipped or shown-only) do not
      // turn Enter into a silent return to the same field.
      if (!steppable_after(rt, form, i)) {
        // Option 11 decides what Enter does on the last field: '1' finishes the form with result
        // 0, '0' beeps and shows the hint, and anything else only beeps.
        const char o = option(11);
        if (o == '1') {
          result = 0;
          break;
        }
        BEEP(rt);
        if (o == '0') {
          PRINTAT(rt, 25, 1, colour(rt, Colour::Message),
                  pad_right("Press F1 to continue, Press HOME to go to top", 80));
        }
        continue;
      }
      target = seek(rt, form, i + 1, 1);
    } else if (move == Move::kBack) {
      target = seek(rt, form, i - 1, -1);
    } else if (move == Move::kFirst) {
      target = seek(rt, form, 1, 1);
    } else {
      target = seek(rt, form, n, -1);
    }
    // When no field can be entered the cursor stays, but it still counts as arriving: the prompt
    // is shown again and the checked entry becomes the new basis for comparison.
    if (target != 0) i = target;
    arrived = true;
  }
  current = i;
}

}  // namespace virn
