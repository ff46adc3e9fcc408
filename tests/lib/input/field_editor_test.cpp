// The field input editor: editing keys, exit codes, character filters, the
// form's movement, options, help and checks.
#include "input/field_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "input/field_services.h"
#include "screen/screen.h"
#include "support/harness.h"
#include "virn/platform/cp437.h"
#include "virn/platform/exit.h"

namespace virn {
namespace {

using test::Harness;

constexpr uint8_t kWindow = 0x1F, kText = 0x02, kMessage = 0x4F, kPrompt = 0x0E, kBright = 0x07;

// Services that answer as a test tells them and remember what they were asked.
class FakeServices : public FieldServices {
 public:
  int short_date(Runtime&, const std::string& text, float& value, std::string& display) override {
    calls.push_back("short_date " + text);
    return answer_date(text, value, display);
  }
  int long_date(Runtime&, const std::string& text, double& value, std::string& display) override {
    calls.push_back("long_date " + text);
    float v = 0;
    const int status = answer_date(text, v, display);
    if (status >= 0) value = 19901231;
    return status;
  }
  // Times, month-years and durations: good unless the text is in bad_dates;
  // each gives a display of its own so the test sees which one ran.
  int time_of_day(Runtime&, const std::string& text, float& value, std::string& display) override {
    calls.push_back("time_of_day " + text);
    if (bad(text)) return -1;
    value = 9.5f;
    display = " 9:30";
    return 0;
  }
  int month_year(Runtime&, const std::string& text, float& value, std::string& display) override {
    calls.push_back("month_year " + text);
    if (bad(text)) return -1;
    value = 9012;
    display = "12/90";
    return 0;
  }
  int duration(Runtime&, std::string& text, double& value, std::string& display) override {
    calls.push_back("duration " + text);
    if (bad(text)) return -1;
    text = "1:30";
    value = 1.5;
    display = pad_left("1:30", static_cast<long>(display.size()));
    return 0;
  }
  int long_duration(Runtime&, const std::string& text, long& minutes, double& value,
                    std::string& display) override {
    calls.push_back("long_duration " + text);
    if (bad(text)) return -1;
    minutes = 135;
    value = 2.25;
    display = " 1:75";
    return 0;
  }
  int money(Runtime&, std::string& text, float& value) override {
    calls.push_back("money " + text);
    text = pad_left(trim(text) + ".00", static_cast<long>(text.size()));
    value = static_cast<float>(val(text));
    return 0;
  }
  bool code_slot(Runtime&, int slot, CodeSlot& info) override {
    calls.push_back("code_slot " + std::to_string(slot));
    if (!serve_codes) return false;
    info.key_caption = "AIRPORT CODE";
    info.echo_widths = {6, 4};
    return true;
  }
  bool code_lookup(Runtime&, int slot, int mode, const std::string& code,
                   std::vector<std::string>& echo) override {
    calls.push_back("code_lookup " + std::to_string(slot) + " " + std::to_string(mode) + " " + code);
    auto it = codes.find(trim(code));
    if (it == codes.end()) return false;
    echo = it->second;
    return true;
  }
  std::string calendar(Runtime&, int top, int left_col, int width, bool from_today,
                       const std::string& text) override {
    calls.push_back("calendar " + std::to_string(top) + " " + std::to_string(left_col) + " " +
                    std::to_string(width) + " " + (from_today ? "today" : "from") + " [" + text + "]");
    return picked_date;
  }
  bool code_pick(Runtime&, int slot, std::string& code) override {
    calls.push_back("code_pick " + std::to_string(slot));
    code = "ORD";
    return true;
  }
  void help_screen(Runtime&, const std::string& name) override { calls.push_back("help " + name); }

  bool bad(const std::string& text) const {
    return std::find(bad_dates.begin(), bad_dates.end(), trim(text)) != bad_dates.end();
  }
  // A date is good unless its text is in bad_dates; the display is "12/31/90".
  int answer_date(const std::string& text, float& value, std::string& display) {
    if (bad(text)) return -1;
    value = 901231;
    display = "12/31/90";
    return 2;
  }

  std::vector<std::string> calls;
  std::vector<std::string> bad_dates;
  bool serve_codes = true;
  std::map<std::string, std::vector<std::string>> codes{{"ORD", {"O HARE", "IL"}}};
  std::string picked_date = "12/25/90";
};

class FieldEditorTest : public ::testing::Test {
 protected:
  FieldEditorTest() {
    auto& c = h.rt.settings.colours;
    c[static_cast<int>(Colour::Window)] = kWindow;
    c[static_cast<int>(Colour::Text)] = kText;
    c[static_cast<int>(Colour::Message)] = kMessage;
    c[static_cast<int>(Colour::Prompt)] = kPrompt;
    c[static_cast<int>(Colour::Bright)] = kBright;
    DRAWBOX(h.rt, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
  }

  struct Edit {
    int exit;
    std::string text;
  };
  Edit edit(float type, std::string text, const std::string& keys, int width = -1) {
    h.type(keys);
    int exit = 99;
    if (width < 0) width = static_cast<int>(text.size());
    FLDEDIT(h.rt, 5, 10, width, type, text, exit);
    return {exit, text};
  }
  int beeps() const { return static_cast<int>(h.speaker.tones.size()); }
  std::string row(int r) const { return h.row(r); }
  void use(FakeServices& s) { h.rt.field_services = &s; }

  // A form of fields on rows 5, 6, 7 ... at column 20.
  Form form_of(const std::vector<std::pair<float, std::string>>& fields) {
    Form f;
    int r = 5;
    for (const auto& [type, text] : fields) {
      FormField field;
      field.row = r++;
      field.col = 20;
      field.width = static_cast<int>(text.size());
      field.type = type;
      field.text = text;
      EXPECT_TRUE(f.add(field));
    }
    return f;
  }
  struct Run {
    int result;
    int current;
  };
  Run run(Form& form, const std::string& keys, int start = 1, int mode = 0) {
    h.type(keys);
    int result = 99;
    int current = start;
    FORMEDIT(h.rt, form, result, mode, current);
    EXPECT_TRUE(h.keys.used_up()) << "keys left over";
    return {result, current};
  }

  Harness h;
};

// --- FLDEDIT -------------------------------------------------------------------

TEST_F(FieldEditorTest, EditingKeysInOverwriteAndInsertMode) {
  struct Case {
    const char* keys;
    const char* expected;
  } cases[] = {
      {"RIGHT RIGHT \"X\" ENTER", "ABX   "},
      {"INS RIGHT RIGHT \"X\" ENTER", "ABXCDE"},
      {"ENTER", "ABCDEF"},                      // unchanged: the tail stays
      {"RIGHT RIGHT BKSP ENTER", "A     "},     // Backspace deletes, Enter blanks the rest
      {"RIGHT DEL DEL TAB", "A     "},          // Del shifts left; Tab blanks from p=2
      {"ESC \"Q\" ENTER", "Q     "},
      {"\"XY\" INS \"Z\" ENTER", "XYZCDE"},     // insert mode takes the tail along
      {"INS \"123456789\" ENTER", "123456"},    // characters pushed past the end are lost
      {"END", "ABCDEF"},                         // leaving with another key blanks nothing
  };
  for (const auto& c : cases) {
    Harness fresh;
    DRAWBOX(fresh.rt, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
    fresh.type(c.keys);
    std::string text = "ABCDEF";
    int exit = 99;
    FLDEDIT(fresh.rt, 5, 10, 6, 2, text, exit);
    EXPECT_EQ(text, c.expected) << c.keys;
  }
}

TEST_F(FieldEditorTest, KeepTailKeepsTheTextBehindTheCursor) {
  h.rt.field_editor.keep_tail = true;
  EXPECT_EQ(edit(2, "ABCDEF", "RIGHT RIGHT \"X\" ENTER").text, "ABXDEF");
}

TEST_F(FieldEditorTest, ExitCodes) {
  struct Case {
    const char* keys;
    int exit;
  } cases[] = {
      {"ENTER", 1},         {"TAB", 1},           {"F10", 0},        {"SHIFT-TAB", -1},
      {"BKSP", -8},         {"\"ABCDEF\" DEL", 83}, {"UP", 72},       {"DOWN", 80},
      {"PGUP", 73},         {"PGDN", 81},         {"HOME", 71},      {"END", 79},
      {"F1", 59},           {"F9", 67},           {"LEFT", 75},      {"RIGHT RIGHT RIGHT RIGHT RIGHT RIGHT", 77},
      {"\"\x02\"", -2},     {"ALT-B", 48},        {"ALT-D", 32},     {"\"AB\" LEFT LEFT LEFT", 75},
  };
  for (const auto& c : cases) {
    Harness fresh;
    DRAWBOX(fresh.rt, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
    fresh.type(c.keys);
    std::string text = "ABCDEF";
    int exit = 99;
    EXPECT_EQ(FLDEDIT(fresh.rt, 5, 10, 6, 2, text, exit), c.exit) << c.keys;
    EXPECT_EQ(exit, c.exit) << c.keys;
    EXPECT_TRUE(fresh.keys.used_up()) << c.keys;
  }
}

TEST_F(FieldEditorTest, TabSetsTheTabMarkAndEnterClearsIt) {
  edit(2, "ABC", "TAB");
  EXPECT_TRUE(h.rt.field_editor.tab_mark);
  edit(2, "ABC", "ENTER");
  EXPECT_FALSE(h.rt.field_editor.tab_mark);
}

TEST_F(FieldEditorTest, WidthZeroReadsNoKeyAndKeepsTheExitCode) {
  std::string text = "ABC";
  int exit = 42;
  // The script is empty: reading a key would end the run.
  EXPECT_EQ(FLDEDIT(h.rt, 5, 10, 0, 2, text, exit), 42);
  EXPECT_EQ(exit, 42);
  EXPECT_EQ(text, "ABC");
  EXPECT_EQ(FLDEDIT(h.rt, 5, 10, 3, 16, text, exit), 1);  // type 16: skipped
}

TEST_F(FieldEditorTest, CharacterFilters) {
  struct Case {
    float type;
    const char* decimal_point;
    const char* typed;  // UTF-8, typed into an 8-blank field
    const char* expected;
    int refused;
  } cases[] = {
      {3, ".", "-1.5", "-1.5", 0},
      {3.1f, ".", "1-2.3", "123", 2},
      {3.2f, ".", "-1.5", "-15", 1},
      {8, ",", "12,5.0", "12,50", 1},
      {8, ".", "12,5.0", "125.0", 1},
      {14, ".", "n12e", "N12", 1},
      {15, ".", "w1s", "W1", 1},
      {1, ".", "ab@1", "AB@", 1},
      {1.1f, ".", "ab", "ab", 0},
      {2, ".", "a{b:/-.", "AB:/-.", 1},
      {2.1f, ".", "ab", "ab", 0},
      {7.1f, ".", "ab", "AB", 0},  // a code field of slot 1 is not type 2.1
      {2, ".", "ü", "Ü", 0},
      {2, ".", "äöñ`", "ÄÖÑ`", 0},  // code 96 is the last plain character taken
      {2.1f, ".", "üñ", "üñ", 0},
      {1, ".", "éÿα", "éÿα", 0},       // accented 128-165 and Greek 224-239
      {1, ".", "ª≡", "", 2},            // 166 and 240 are neither
      {7, ".", "x-{", "X-", 1},
      {4, ".", "1/2-3.x", "1/2-3.", 1},
      {5, ".", "9p:a.", "9P:A.", 0},
      {6, ".", "yxn", "YN", 1},
      {9, ".", "1/9a", "1/9", 1},
      {10, ".", "1:3.0-", "1:3.0", 1},
      {11, ".", "1(-),*#wX", "1(-),*#W", 1},
      {12, ".", "1a2", "12", 1},
      {13, ".", "1:3.", "1:3.", 0},
      {17, ".", "a ", "", 2},
      {0, ".", "1 2", " ", 2},
      {18, ".", "a1", "1", 1},
  };
  for (const auto& c : cases) {
    Harness fresh;
    DRAWBOX(fresh.rt, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
    fresh.rt.settings.DecimalPoint = c.decimal_point;
    std::string script = "\"";
    script += c.typed;
    script += "\" ENTER";
    fresh.type(script);
    std::string text = spaces(8);
    int exit = 99;
    FLDEDIT(fresh.rt, 5, 10, 8, c.type, text, exit);
    EXPECT_EQ(text, pad_right(utf8_to_cp437(c.expected), 8)) << c.type << " " << c.typed;
    EXPECT_EQ(static_cast<int>(fresh.speaker.tones.size()), c.refused) << c.type << " " << c.typed;
  }
}

TEST_F(FieldEditorTest, FieldKindDigits) {
  struct Case {
    float type;
    int kind, d1, d2;
  } cases[] = {{3.1f, 3, 1, 0}, {7.12f, 7, 1, 2}, {4.3f, 4, 3, 0}, {2, 2, 0, 0}, {7.29f, 7, 2, 9}};
  for (const auto& c : cases) {
    const FieldKind k = field_kind(c.type);
    EXPECT_EQ(k.kind, c.kind) << c.type;
    EXPECT_EQ(k.d1, c.d1) << c.type;
    EXPECT_EQ(k.d2, c.d2) << c.type;
  }
}

TEST_F(FieldEditorTest, DrawsTheFieldInItsBracketsAndPlacesTheCursor) {
  h.rt.settings.InputColour = 0x1E;
  edit(2, "ABC", "RIGHT ENTER");
  EXPECT_EQ(row(5).substr(8, 5), "\xDD" "ABC" "\xDE");
  for (int c = 9; c <= 13; ++c) EXPECT_EQ(h.display.attr_at(5, c), 0x1E) << c;
  EXPECT_EQ(h.rt.field_editor.last_position, 2);
  EXPECT_EQ(h.display.cursor_row(), 5);
  EXPECT_EQ(h.display.cursor_col(), 11);
  // A shown-only field is written bare in the prompt colour.
  edit(17, "XYZ", "ENTER");
  EXPECT_EQ(row(5).substr(9, 3), "XYZ");
  EXPECT_EQ(h.display.attr_at(5, 10), kPrompt);
}

TEST_F(FieldEditorTest, InsertModeShowsTheBlockCursor) {
  edit(2, "ABC", "INS ENTER");
  EXPECT_EQ(h.display.cursor_start(), 0);
  EXPECT_EQ(h.display.cursor_end(), 13);
  edit(2, "ABC", "ENTER");
  EXPECT_EQ(h.display.cursor_start(), 6);
  EXPECT_EQ(h.display.cursor_end(), 7);
}

TEST_F(FieldEditorTest, StartPositions) {
  // A date field of type 4.3 starts at position 3; a preset position wins
  // over position 1.
  EXPECT_EQ(edit(4.3f, "      ", "\"1\" ENTER").text, "  1   ");
  h.rt.field_editor.preset_position = 4;
  EXPECT_EQ(edit(2, "ABCDEF", "INS \"X\" ENTER").text, "ABCXDE");
}

TEST_F(FieldEditorTest, AltSOpensTheDosWindowWithoutEndingTheEdit) {
  // F10 leaves the DOS window's own field; the field being edited then goes
  // on, and its text and the screen around it are as before.
  PRINTAT(h.rt, 12, 15, 0x07, "under the window");
  const std::string before = row(12);
  const Edit e = edit(2, "ABCDEF", "\"X\" ALT-S F10 \"Y\" ENTER");
  EXPECT_EQ(e.exit, 1);
  EXPECT_EQ(e.text, "XY    ");
  EXPECT_EQ(row(12), before);
}

TEST_F(FieldEditorTest, AltDDialsFromATelephoneField) {
  struct Dialer : FieldServices {
    void dial(Runtime&, const std::string& number) override { dialled = number; }
    std::string dialled;
  } dialer;
  h.rt.field_services = &dialer;
  EXPECT_EQ(edit(11, "555-0104", "ALT-D").exit, 32);
  EXPECT_EQ(dialer.dialled, "555-0104");
}

// --- FORMEDIT ------------------------------------------------------------------

TEST_F(FieldEditorTest, FormHoldsAtMostFiftyFields) {
  Form f;
  for (int i = 0; i < Form::kMaxFields; ++i) EXPECT_TRUE(f.add({}));
  EXPECT_FALSE(f.add({}));
  EXPECT_EQ(f.count(), Form::kMaxFields);
}

TEST_F(FieldEditorTest, OptionsAreCompletedFromTheDefault) {
  EXPECT_EQ(complete_options(""), "00000000020");
  EXPECT_EQ(complete_options("1X"), "1X000000020");
  EXPECT_EQ(complete_options("0X2XXXXXX21"), "0X2XXXXXX21");
}

TEST_F(FieldEditorTest, F10LeavesUncheckedAndF1ChecksFirst) {
  for (const char* key : {"F10", "F1"}) {
    Form form = form_of({{3, "     "}, {2, "ABC"}});
    form.options = "0000000002";
    const Run r = run(form, std::string("\"12\" ") + key);
    const bool f1 = std::string(key) == "F1";
    EXPECT_EQ(r.result, f1 ? 1 : 10);
    EXPECT_EQ(r.current, 1);
    EXPECT_EQ(form.field(1).text, f1 ? "   12" : "12   ") << key;
    EXPECT_EQ(form.field(1).value, f1 ? 12 : 0) << key;
  }
}

TEST_F(FieldEditorTest, FunctionKeyOptions) {
  struct Case {
    const char* options;
    const char* keys;
    int result;
    int beeps;
  } cases[] = {
      {"X000000002", "F1 F3", 3, 1},   // X: refused, the field stays
      {"0020000002", "F3", 3, 0},      // 2: at once
      {"0010000002", "F3", 3, 0},      // 1: checked
  };
  for (const auto& c : cases) {
    Harness fresh;
    DRAWBOX(fresh.rt, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
    Form form;
    form.add({"AB", 0, 5, 20, 2, 2, ""});
    form.add({"CD", 0, 6, 20, 2, 2, ""});
    form.options = c.options;
    fresh.type(c.keys);
    int result = 99, current = 1;
    FORMEDIT(fresh.rt, form, result, 0, current);
    EXPECT_EQ(result, c.result) << c.options;
    EXPECT_EQ(static_cast<int>(fresh.speaker.tones.size()), c.beeps) << c.options;
  }
}

TEST_F(FieldEditorTest, EnterOnTheLastField) {
  // Default options: a bell and the hint, and the field stays.
  Form form = form_of({{2, "AB"}, {2, "CD"}});
  const Run r = run(form, "ENTER ENTER F10");
  EXPECT_EQ(r.result, 10);
  EXPECT_EQ(r.current, 2);
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(row(25), pad_right("Press F1 to continue, Press HOME to go to top", 80));
  EXPECT_EQ(h.display.attr_at(25, 1), kMessage);

  Form finish = form_of({{2, "AB"}, {2, "CD"}});
  finish.options = "00000000021";
  EXPECT_EQ(run(finish, "ENTER ENTER").result, 0);

  Form bell = form_of({{2, "AB"}, {2, "CD"}});
  bell.options = "00000000027";
  EXPECT_EQ(run(bell, "ENTER ENTER F10").result, 10);
  EXPECT_EQ(beeps(), 2);

  // Fields the form skips after the last one that can be typed do not
  // make Enter there a step back to the same field.
  Form trailing = form_of({{2, "AB"}, {2, "CD"}, {16, "EF"}, {2, ""}});
  const Run t = run(trailing, "ENTER ENTER F10");
  EXPECT_EQ(t.result, 10);
  EXPECT_EQ(t.current, 2);
  EXPECT_EQ(beeps(), 3);
  EXPECT_EQ(row(25), pad_right("Press F1 to continue, Press HOME to go to top", 80));
}

TEST_F(FieldEditorTest, OneFieldFormEndsWhenTheFieldIsLeft) {
  Form form = form_of({{3, "   "}});
  const Run r = run(form, "\"7\" ENTER");
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(form.field(1).text, "  7");
}

TEST_F(FieldEditorTest, MovesBetweenFieldsAndSkipsFieldsThatCannotBeTyped) {
  Form form = form_of({{2, "AA"}, {2, "BB"}, {2, "CC"}, {2, "DD"}});
  form.field(2).width = 0;
  form.options = "00000000021";
  // Field 3 is repainted by the program in another colour (a value that is
  // only shown): the help-screen service of field 1 does it here.
  struct Painter : FieldServices {
    void help_screen(Runtime& rt, const std::string&) override {
      PRINTAT(rt, 7, 20, 0x07, "CC");
    }
  } painter;
  form.field(1).prompt = "&PAINT";
  h.rt.field_services = &painter;
  // Enter on field 1 skips 2 (width 0) and 3 (not in the input colour) to 4;
  // Up goes back to 1; End to 4; Home to 1; Down to 4; Enter on 4 finishes.
  const Run r = run(form, "\"1\" ENTER \"4\" UP \"X\" END HOME DOWN ENTER");
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.current, 4);
  EXPECT_EQ(form.field(1).text, "X ");
  EXPECT_EQ(form.field(3).text, "CC");
  EXPECT_EQ(form.field(4).text, "4D");  // Up does not blank the tail
}

TEST_F(FieldEditorTest, ShiftTabAndLeftGoBackButNotFromTheFirstField) {
  Form form = form_of({{2, "AA"}, {2, "BB"}});
  form.options = "00000000021";
  // Shift-Tab on field 1 stays; Enter to 2; Left at its start back to 1.
  const Run r = run(form, "SHIFT-TAB ENTER LEFT \"Z\" F10");
  EXPECT_EQ(r.result, 10);
  EXPECT_EQ(r.current, 1);
  EXPECT_EQ(form.field(1).text, "ZA");
}

TEST_F(FieldEditorTest, ArrowOptionsReturnTheArrow) {
  struct Case {
    const char* options;
    const char* keys;
    int result;
  } cases[] = {
      {"000000000202", "UP", -72},
      {"0000000002002", "DOWN", -80},
      {"00000000020002", "LEFT", -75},
      {"000000000200002", "RIGHT RIGHT", -77},
  };
  for (const auto& c : cases) {
    Harness fresh;
    DRAWBOX(fresh.rt, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
    Form form;
    form.add({"AB", 0, 5, 20, 2, 2, ""});
    form.add({"CD", 0, 6, 20, 2, 2, ""});
    form.options = c.options;
    fresh.type(c.keys);
    int result = 99, current = 1;
    FORMEDIT(fresh.rt, form, result, 0, current);
    EXPECT_EQ(result, c.result) << c.options;
  }
}

TEST_F(FieldEditorTest, StatusLinePromptAndHelpScreenOnEnteringAField) {
  FakeServices s;
  use(s);
  Form form = form_of({{2, "AA"}, {2, "BB"}});
  form.status_line = "F1=SAVE  F10=QUIT";
  form.field(1).prompt = "  Name of the pilot  ";
  form.field(2).prompt = "& MAKMOD2.OUT ";
  run(form, "ENTER F10");
  EXPECT_EQ(row(25), pad_right("F1=SAVE  F10=QUIT", 80));
  EXPECT_EQ(h.display.attr_at(25, 1), kWindow);
  EXPECT_EQ(row(24), pad_right("Name of the pilot", 80));
  EXPECT_EQ(h.display.attr_at(24, 1), kPrompt);
  EXPECT_EQ(s.calls, std::vector<std::string>{"help MAKMOD2.OUT"});
}

TEST_F(FieldEditorTest, F2OpensTheCalendarOrThePickList) {
  FakeServices s;
  use(s);
  Form form = form_of({{4, "        "}, {7.3f, "   "}});
  // Date: the calendar from today below the field; its date goes into the
  // field and is checked on leaving. Code: the pick list of slot 3.
  const Run r = run(form, "F2 ENTER F2 F10");
  EXPECT_EQ(r.result, 10);
  EXPECT_EQ(form.field(1).text, "12/31/90");
  EXPECT_EQ(form.field(2).text, "ORD");
  EXPECT_EQ(s.calls, (std::vector<std::string>{"calendar 6 19 8 today [        ]",
                                                "short_date 12/25/90", "code_pick 3"}));
}

TEST_F(FieldEditorTest, F2WithoutHelpSaysSoAndWaitsForAKey) {
  Form form = form_of({{2, "AB"}});
  form.status_line = "STATUS";
  h.type("F2");
  int result = 99, current = 1;
  EXPECT_THROW(FORMEDIT(h.rt, form, result, 0, current), ProgramExit);  // waits for the key
  EXPECT_EQ(row(25), pad_right(" NO HELP AVAILABLE FOR THIS FIELD. PRESS A KEY TO CONTINUE.", 80));
  EXPECT_EQ(h.display.attr_at(25, 2), kMessage);
  EXPECT_EQ(beeps(), 1);
  // The key puts the status line back and the field is edited again.
  Form again = form_of({{2, "AB"}});
  again.status_line = "STATUS";
  EXPECT_EQ(run(again, "F2 \"Q\" F10").result, 10);
  EXPECT_EQ(row(25), pad_right("STATUS", 80));
  EXPECT_FALSE(h.rt.field_editor.bracket_toggle_allowed);
}

TEST_F(FieldEditorTest, CalendarStartsFromTheFieldAndStaysOnScreen) {
  FakeServices s;
  s.picked_date.clear();  // left without choosing
  use(s);
  Form form;
  form.add({" 1/ 5/91", 910105, 20, 70, 8, 4, ""});
  run(form, "F2 F10");
  EXPECT_EQ(s.calls.at(0), "calendar 10 57 8 from [ 1/ 5/91]");
  EXPECT_EQ(form.field(1).text, " 1/ 5/91");
}

// --- FLDCHECK --------------------------------------------------------------------

TEST_F(FieldEditorTest, DateConversionThroughTheServices) {
  FakeServices s;
  use(s);
  Form form = form_of({{4, "123190  "}, {4, "12/31/1990"}});
  EXPECT_EQ(FLDCHECK(h.rt, form, 1, "", 0, 0), 0);
  EXPECT_EQ(form.field(1).text, "12/31/90");
  EXPECT_EQ(form.field(1).value, 901231);
  EXPECT_EQ(row(5).substr(19, 8), "12/31/90");  // written back
  EXPECT_EQ(FLDCHECK(h.rt, form, 2, "", 0, 0), 0);
  // The long date value keeps all eight digits.
  EXPECT_EQ(form.field(2).value, 19901231.0);
  EXPECT_EQ(s.calls, (std::vector<std::string>{"short_date 123190  ", "long_date 12/31/1990"}));
  // Unchanged text and value: nothing to do.
  EXPECT_EQ(FLDCHECK(h.rt, form, 1, "12/31/90", 901231, 0), 0);
  EXPECT_EQ(s.calls.size(), 2u);
}

TEST_F(FieldEditorTest, RejectedFieldStaysCurrentUntilCorrected) {
  FakeServices s;
  s.bad_dates = {"1399"};
  use(s);
  Form form = form_of({{4, "        "}, {2, "AB"}});
  // The bad date is refused twice (Enter again does not pass it), then
  // replaced; F10 (option 2) would leave unchecked anyway.
  const Run r = run(form, "\"1399\" ENTER ENTER ESC \"123190\" ENTER F10");
  EXPECT_EQ(r.result, 10);
  EXPECT_EQ(r.current, 2);
  EXPECT_EQ(form.field(1).text, "12/31/90");
  EXPECT_EQ(std::count(s.calls.begin(), s.calls.end(), "short_date 1399    "), 2);
}

TEST_F(FieldEditorTest, EmptyServicesLeaveFieldsAsTyped) {
  Form form = form_of({{4, "1231    "}, {8, "12  "}, {9, "1290 "}, {5, "930  "}, {10, "130  "},
                       {13, "130  "}, {7.1f, "ORD"}});
  for (int n = 1; n <= form.count(); ++n) {
    const std::string before = form.field(n).text;
    EXPECT_EQ(FLDCHECK(h.rt, form, n, "", 0, 0), 0) << n;
    EXPECT_EQ(form.field(n).text, before) << n;
  }
}

TEST_F(FieldEditorTest, NumberConversion) {
  struct Case {
    float type;
    const char* text;
    const char* expected;
    double value;
  } cases[] = {
      {3, "12.5  ", "  12.5", 12.5f}, {3, "-3    ", "    -3", -3},
      {18, "  7   ", "     7", 7},    {17, "  42  ", "    42", 42},
  };
  for (const auto& c : cases) {
    Form form = form_of({{c.type, c.text}});
    EXPECT_EQ(FLDCHECK(h.rt, form, 1, "", 0, -1), 0) << c.text;
    EXPECT_EQ(form.field(1).text, c.expected) << c.text;
    EXPECT_EQ(form.field(1).value, c.value) << c.text;
  }
}

TEST_F(FieldEditorTest, MoneyThroughTheServices) {
  FakeServices s;
  use(s);
  Form form = form_of({{8, "12      "}});
  EXPECT_EQ(FLDCHECK(h.rt, form, 1, "", 0, 0), 0);
  EXPECT_EQ(form.field(1).text, "   12.00");
  EXPECT_FLOAT_EQ(static_cast<float>(form.field(1).value), 12.0f);
}

TEST_F(FieldEditorTest, ConversionsByFieldType) {
  struct Case {
    float type;
    const char* text;
    const char* call;      // the service asked, "" for none
    const char* expected;  // the field's text afterwards
    double value;
  } cases[] = {
      {5, "930  ", "time_of_day 930  ", " 9:30", 9.5f},
      {9, "1290 ", "month_year 1290 ", "12/90", 9012},
      {10, "130   ", "duration 130   ", "  1:30", 1.5f},
      {13, "175  ", "long_duration 175  ", " 1:75", 2.25},
      {4, "1231 ", "short_date 1231 ", "12/31", 901231},  // a display wider than the field keeps its start
      // No conversion: the text stays as typed, the value as it was.
      {1, "AB  ", "", "AB  ", 7},
      {2, " x ", "", " x ", 7},
      {6, "Y", "", "Y", 7},
      {11, "555-0104", "", "555-0104", 7},
      {12, "12  ", "", "12  ", 7},
      {14, "41.5N ", "", "41.5N ", 7},
      {15, "87.9W ", "", "87.9W ", 7},
      // Numbers, and every type outside 1-15.
      {0, " 5 ", "", "  5", 5},
      {16, "3 ", "", " 3", 3},
      {3.1f, "    ", "", "    ", 0},
  };
  for (const auto& c : cases) {
    Harness fresh;
    FakeServices s;
    fresh.rt.field_services = &s;
    Form form = form_of({{c.type, c.text}});
    form.field(1).value = 7;
    EXPECT_EQ(FLDCHECK(fresh.rt, form, 1, "", 0, 0), 0) << c.type;
    EXPECT_EQ(form.field(1).text, c.expected) << c.type;
    EXPECT_EQ(form.field(1).value, c.value) << c.type;
    EXPECT_EQ(s.calls, *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{})
        << c.type;
    // Written back where the field's text starts.
    EXPECT_EQ(fresh.row(5).substr(19, form.field(1).text.size()), c.expected) << c.type;
  }
}

TEST_F(FieldEditorTest, RejectedConversionLeavesTheFieldAsTyped) {
  for (float type : {4.0f, 5.0f, 9.0f, 10.0f, 13.0f}) {
    Harness fresh;
    FakeServices s;
    s.bad_dates = {"99"};
    fresh.rt.field_services = &s;
    PRINTAT(fresh.rt, 5, 20, 0x07, "xxxxxx");
    Form form = form_of({{type, "99    "}});
    form.field(1).value = 7;
    EXPECT_EQ(FLDCHECK(fresh.rt, form, 1, "", 0, 0), -1) << type;
    EXPECT_EQ(form.field(1).text, "99    ") << type;
    EXPECT_EQ(form.field(1).value, 7) << type;
    EXPECT_EQ(fresh.row(5).substr(19, 6), "xxxxxx") << type;  // nothing written back
  }
}

TEST_F(FieldEditorTest, RejectedFieldHoldsFunctionKeysThatCheck) {
  struct Case {
    const char* options;
    int result;  // the form's result after "F1 F10"
    int checks;  // how often the bad date was looked at
  } cases[] = {
      {"0000000002", 10, 1},  // F1 checks, is refused; F10 leaves unchecked
      {"1000000002", 10, 1},
      {"2000000002", 1, 0},   // F1 leaves at once
  };
  for (const auto& c : cases) {
    Harness fresh;
    DRAWBOX(fresh.rt, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
    FakeServices s;
    s.bad_dates = {"1399"};
    fresh.rt.field_services = &s;
    Form form = form_of({{4, "        "}, {2, "AB"}});
    form.options = c.options;
    fresh.type("\"1399\" F1 F10");
    int result = 99, current = 1;
    FORMEDIT(fresh.rt, form, result, 0, current);
    EXPECT_EQ(result, c.result) << c.options;
    EXPECT_EQ(current, 1) << c.options;
    EXPECT_EQ(std::count(s.calls.begin(), s.calls.end(), "short_date 1399    "), c.checks)
        << c.options;
    EXPECT_EQ(fresh.keys.used_up(), c.checks > 0) << c.options;
  }
}

TEST_F(FieldEditorTest, FiftyFieldForm) {
  Form form;
  for (int n = 1; n <= Form::kMaxFields; ++n) {
    // Columns of 20 fields on rows 2-21 (row 25 is the status line's).
    form.add({"F" + pad_left(std::to_string(n), 2), 0, (n - 1) % 20 + 2, 5 + 25 * ((n - 1) / 20), 3,
              2, ""});
  }
  form.options = "00000000021";
  // End to field 50, type over it, Up to 49, Home to 1, End again, Enter on
  // the last field finishes.
  const Run r = run(form, "END \"Z\" UP \"Y\" HOME END ENTER");
  EXPECT_EQ(r.result, 0);
  EXPECT_EQ(r.current, 50);
  EXPECT_EQ(form.field(50).text, "Z50");  // Up keeps the tail
  EXPECT_EQ(form.field(49).text, "Y49");
  EXPECT_EQ(row(11).substr(53, 5), "\xDD" "Z50" "\xDE");
}

TEST_F(FieldEditorTest, CodeLookupFoundEchoesTheRecord) {
  FakeServices s;
  use(s);
  Form form = form_of({{7.1f, "ORD "}});
  form.status_line = "STATUS";
  EXPECT_EQ(FLDCHECK(h.rt, form, 1, "ORD ", 0, 0), 0);  // looked up even when unchanged
  EXPECT_EQ(row(25), pad_right("STATUS", 80));
  // Two columns after the field's end (column 23): from column 25.
  EXPECT_EQ(row(5).substr(24, 10), "O HARE IL ");
  EXPECT_EQ(h.display.attr_at(5, 25), kText);
  EXPECT_EQ(s.calls.back(), "code_lookup 1 0 ORD ");
}

TEST_F(FieldEditorTest, CodeLookupNotFound) {
  struct Case {
    float type;
    int mode;
    const char* message;  // "" : none
  } cases[] = {
      {7.1f, 0, "Cannot find AIRPORT CODE = XYZ  press F2 for HELP or ESC to Start Over"},
      {7.11f, 0, "Cannot find XYZ  press F2 for HELP or ESC to Start Over"},
      {7.1f, -1, ""},
  };
  for (const auto& c : cases) {
    Harness fresh;
    FakeServices s;
    fresh.rt.field_services = &s;
    fresh.rt.settings.colours[static_cast<int>(Colour::Message)] = kMessage;
    Form form = form_of({{c.type, "XYZ "}});
    EXPECT_EQ(FLDCHECK(fresh.rt, form, 1, "", 0, c.mode), -1) << c.message;
    if (*c.message) {
      EXPECT_EQ(fresh.row(25), pad_right(c.message, 80));
      EXPECT_EQ(fresh.display.attr_at(25, 1), kMessage);
      EXPECT_EQ(fresh.speaker.tones.size(), 1u);
    } else {
      EXPECT_EQ(fresh.row(25), spaces(80));
      EXPECT_TRUE(fresh.speaker.tones.empty());
    }
  }
}

TEST_F(FieldEditorTest, FormChecksCodeFieldsInItsCheckMode) {
  // Mode -1: an unknown code holds the field without a word or a bell; mode
  // 0 says so. Either way the form stays on the field until F10.
  for (int mode : {0, -1}) {
    Harness fresh;
    DRAWBOX(fresh.rt, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
    fresh.rt.settings.colours[static_cast<int>(Colour::Message)] = kMessage;
    FakeServices s;
    fresh.rt.field_services = &s;
    Form form = form_of({{7.1f, "    "}, {2, "AB"}});
    form.status_line = "STATUS";
    fresh.type("\"XYZ\" ENTER F10");
    int result = 99, current = 1;
    FORMEDIT(fresh.rt, form, result, mode, current);
    EXPECT_EQ(result, 10) << mode;
    EXPECT_EQ(current, 1) << mode;
    EXPECT_EQ(fresh.speaker.tones.size(), mode == 0 ? 1u : 0u) << mode;
    EXPECT_EQ(rtrim(fresh.row(25)),
              mode == 0 ? "Cannot find AIRPORT CODE = XYZ  press F2 for HELP or ESC to Start Over"
                        : "STATUS")
        << mode;
  }
}

TEST_F(FieldEditorTest, SearchingMessageShowsTheCaption) {
  // The status line replaces the message after the lookup: look at row 25
  // from inside the lookup.
  struct Peek : FakeServices {
    bool code_lookup(Runtime& rt, int, int, const std::string&, std::vector<std::string>&) override {
      seen = rt.display.row_text(25);
      return true;
    }
    std::string seen;
  } peek;
  use(peek);
  Form form = form_of({{7.1f, "ORD "}});
  PRINTAT(h.rt, 25, 1, 0x07, repeat('x', 80));
  FLDCHECK(h.rt, form, 1, "", 0, 0);
  // Padded to 41 + the caption's length; the rest of the row is left alone.
  EXPECT_EQ(peek.seen, pad_right(" Searching for AIRPORT CODE in file. Please Wait...", 53) +
                           repeat('x', 27));
  EXPECT_EQ(h.display.attr_at(25, 1), kWindow);
}

TEST_F(FieldEditorTest, BlankCodeClearsTheEchoArea) {
  FakeServices s;
  use(s);
  Form form = form_of({{7.1f, "    "}});
  form.field(1).value = 5;
  PRINTAT(h.rt, 5, 25, 0x07, "O HARE IL  xx");
  EXPECT_EQ(FLDCHECK(h.rt, form, 1, "ORD ", 5, 0), 0);
  EXPECT_EQ(form.field(1).value, 0);
  // Echo fields 6 and 4 wide, each with its blank: 12 columns.
  EXPECT_EQ(row(5).substr(24, 13), spaces(12) + "x");
  EXPECT_EQ(std::count(s.calls.begin(), s.calls.end(), "code_lookup 1 0     "), 0);
}

TEST_F(FieldEditorTest, CodeFieldWithoutServiceIsGood) {
  FakeServices s;
  s.serve_codes = false;
  use(s);
  Form form = form_of({{7.2f, "XYZ"}});
  EXPECT_EQ(FLDCHECK(h.rt, form, 1, "", 0, 0), 0);
  EXPECT_EQ(s.calls, std::vector<std::string>{"code_slot 2"});
}

// --- FLDSHOW and the bracket toggle ---------------------------------------------

TEST_F(FieldEditorTest, AltBHidesAndShowsTheBracketsInAForm) {
  Form form = form_of({{2, "AA"}, {2, "BB"}});
  // Alt-B hides the brackets of every other field; the field being edited
  // keeps its own. The flag survives the form.
  run(form, "ALT-B F10");
  EXPECT_TRUE(h.rt.field_editor.brackets_hidden);
  EXPECT_FALSE(h.rt.field_editor.bracket_toggle_allowed);
  EXPECT_EQ(row(6).substr(18, 4), " BB ");
  EXPECT_EQ(h.display.attr_at(6, 20), kBright);
  EXPECT_EQ(row(5).substr(18, 4), "\xDD" "AA" "\xDE");
  FLDSHOW(h.rt, form);
  EXPECT_EQ(row(5).substr(18, 4), " AA ");
  h.rt.field_editor.brackets_hidden = false;
  FLDSHOW(h.rt, form);
  EXPECT_EQ(row(6).substr(18, 4), "\xDD" "BB" "\xDE");
  EXPECT_EQ(h.display.attr_at(6, 20), h.rt.settings.InputColour);
}

}  // namespace
}  // namespace virn
