#include "tables/table_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/numtext.h"
#include "table_fixture.h"
#include "tables/code_pick.h"
#include "tables/code_tables.h"

namespace virn {
namespace {

using test::aircraft_type;
using test::airport;
using test::kCursorAttr;
using test::kFrameAttr;
using test::kListAttr;
using test::kLocateAttr;
using test::kWindowAttr;

// The airport list window: rows 5-19 (15 lines), columns 13-75 (63 wide).
constexpr int kTop = 5, kBottom = 19, kLeft = 13, kWidth = 63;

// "A01".."A40" in "CITY 01".."CITY 40".
std::string code_of(int n) {
  return pad_right(std::string("A") + (n < 10 ? "0" : "") + std::to_string(n), 4);
}

std::vector<std::string> numbered_airports(int count) {
  std::vector<std::string> records;
  for (int k = 1; k <= count; ++k)
    records.push_back(airport(code_of(k), "CITY " + trim(code_of(k).substr(1))));
  return records;
}

const std::vector<std::string> kCities = {
    "ALBANY",  "AMARILLO", "ATLANTA",     "AUSTIN", "BALTIMORE", "BOISE",   "BOSTON",
    "BUFFALO", "CHICAGO",  "DALLAS",      "DENVER", "DETROIT",   "EL PASO", "FARGO",
    "HOUSTON", "JACKSON",  "KANSAS CITY", "MIAMI",  "NEW YORK",  "OMAHA",   "PHOENIX",
    "RENO",    "SEATTLE",  "TAMPA",       "TULSA"};

std::vector<std::string> city_airports() {
  std::vector<std::string> records;
  for (const auto& city : kCities) records.push_back(airport("K" + city.substr(0, 3), city));
  return records;
}

struct Outcome {
  int action = -1;
  std::string result;
  int record = 0;
};

// WINDOW on slot 0 with the keys, from the record.
Outcome window(test::TableWorld& w, const std::string& keys, int record = 1) {
  w.h.type(keys);
  Outcome o;
  o.record = record;
  WINDOW(w.rt, 0, o.action, o.result, o.record);
  return o;
}

TEST(ListWindow, DrawsTheFramedListWithTheTypeAheadLine) {
  test::TableWorld w;
  w.open_airports(city_airports());
  bool cursor_while_listing = true;
  w.h.keys.on_wait = [&](int) { cursor_while_listing = w.h.display.cursor_visible(); };
  window(w, "F1");
  // No cursor while the list waits; back when it returns.
  EXPECT_FALSE(cursor_while_listing);
  EXPECT_TRUE(w.h.display.cursor_visible());
  // The frame around the lines, in the list frame colour.
  EXPECT_EQ(w.text(kTop - 1, kLeft - 1, 1), "\xDA");
  EXPECT_EQ(w.text(kBottom + 1, kLeft + kWidth, 1), "\xD9");
  EXPECT_EQ(w.attr(kTop - 1, kLeft - 1), kFrameAttr);
  // Line 1: fields 1 to 7 joined by single blanks, in the cursor colour.
  EXPECT_EQ(w.text(kTop, kLeft, kWidth),
            "KALB ALBANY                   N 3950.1 W 8852.1   123  5000  -6");
  EXPECT_EQ(w.attr(kTop, kLeft), kCursorAttr);
  EXPECT_EQ(w.attr(kTop + 1, kLeft + kWidth - 1), kListAttr);
  EXPECT_EQ(w.text(kTop + 14, kLeft, 9), "KHOU HOUS");
  EXPECT_EQ(w.h.row(24),
            pad_right("TO LOCATE AIRPORT CODE, ENTER CITY NAME: ", 62) + "(hit ESC to clear)");
  EXPECT_EQ(w.attr(24, 1), kLocateAttr);
}

TEST(ListWindow, AnEmptyTableShowsBlankLinesAndGivesABlankCode) {
  test::TableWorld w;
  w.open_airports({});
  const Outcome o = window(w, "DOWN END F2");
  EXPECT_EQ(o.action, 2);
  EXPECT_EQ(o.result, "    ");
  EXPECT_EQ(o.record, 1);
  for (int r = kTop; r <= kBottom; ++r) EXPECT_EQ(w.text(r, kLeft, kWidth), spaces(kWidth)) << r;
  EXPECT_EQ(w.highlighted(kLeft, kTop, kBottom), std::vector<int>{kTop});
  EXPECT_EQ(w.beeps(), 2);  // nothing to move to
}

TEST(ListWindow, CursorKeysMoveScrollAndPage) {
  struct Case {
    const char* keys;
    int start;
    int record;  // highlighted at the end
    int line;    // its line in the window
    int top;     // record on line 1
    int beeps;
  } cases[] = {
      {"DOWN DOWN DOWN", 1, 4, 4, 1, 0},
      {"END", 1, 40, 15, 26, 0},
      {"END HOME", 1, 1, 1, 1, 0},
      {"PGDN", 1, 15, 15, 1, 0},
      {"PGDN PGDN", 1, 29, 15, 15, 0},
      // One below the page scrolls the list up by one line.
      {"PGDN DOWN", 1, 16, 15, 2, 0},
      // One above the page scrolls it down.
      {"END PGUP UP", 1, 25, 1, 25, 0},
      {"END PGUP", 1, 26, 1, 26, 0},
      {"UP PGUP HOME", 1, 1, 1, 1, 3},
      {"END DOWN PGDN END", 1, 40, 15, 26, 3},
      // A start record beyond the first page is shown on line 1.
      {"DOWN", 30, 31, 2, 30, 0},
      {"", 7, 7, 7, 1, 0},
      // The DOS command window (Alt-S, left with F10) neither moves nor beeps.
      {"ALT-S F10 DOWN", 1, 2, 2, 1, 0},
      // Keys that are no movement beep.
      {"TAB BKSP INS", 1, 1, 1, 1, 3},
  };
  for (const auto& c : cases) {
    test::TableWorld w;
    w.open_airports(numbered_airports(40));
    const Outcome o = window(w, std::string(c.keys) + " F1", c.start);
    EXPECT_EQ(o.record, c.record) << c.keys;
    EXPECT_EQ(o.action, 1) << c.keys;
    EXPECT_EQ(o.result, code_of(c.record)) << c.keys;
    EXPECT_EQ(w.highlighted(kLeft, kTop, kBottom), std::vector<int>{kTop + c.line - 1}) << c.keys;
    EXPECT_EQ(w.text(kTop, kLeft, 4), code_of(c.top)) << c.keys;
    EXPECT_EQ(w.beeps(), c.beeps) << c.keys;
    // Every line shows the record that belongs there.
    for (int k = 0; k < 15; ++k) {
      const int n = c.top + k;
      const std::string expected = n <= 40 ? code_of(n) : "    ";
      EXPECT_EQ(w.text(kTop + k, kLeft, 4), expected) << c.keys << " line " << k + 1;
    }
  }
}

TEST(ListWindow, ARecordPastTheDataHighlightsTheLastRecord) {
  test::TableWorld w;
  w.open_airports(numbered_airports(5));
  const Outcome o = window(w, "F2", 6);
  EXPECT_EQ(o.record, 5);
  EXPECT_EQ(o.result, code_of(5));
}

TEST(ListWindow, TypedLettersLocateBySortField) {
  struct Case {
    const char* keys;
    int record;
    int line;
    const char* prefix;  // shown after the type-ahead caption
  } cases[] = {
      {"\"B\"", 5, 5, "B"},
      {"\"BO\"", 6, 6, "BO"},
      {"\"BOS\"", 7, 7, "BOS"},
      {"\"de\"", 11, 11, "DE"},  // lower case counts as capitals
      {"\"A\"", 1, 1, "A"},
      // Outside lines 2-14 the found record goes to the middle line (7).
      {"\"T\"", 24, 7, "T"},
      // Beyond every name: the last record.
      {"\"ZZ\"", 25, 7, "ZZ"},
      // No name starts with BD: the first one after it.
      {"\"BD\"", 6, 6, "BD"},
      // Esc clears the prefix, so D starts a new search.
      {"\"B\" ESC \"D\"", 10, 10, "D"},
      // Esc alone does not move.
      {"DOWN DOWN ESC", 3, 3, ""},
  };
  for (const auto& c : cases) {
    test::TableWorld w;
    w.open_airports(city_airports());
    const Outcome o = window(w, std::string(c.keys) + " F1");
    EXPECT_EQ(o.record, c.record) << c.keys;
    EXPECT_EQ(o.result, "K" + kCities[static_cast<size_t>(c.record - 1)].substr(0, 3)) << c.keys;
    EXPECT_EQ(w.highlighted(kLeft, kTop, kBottom), std::vector<int>{kTop + c.line - 1}) << c.keys;
    EXPECT_EQ(w.text(24, 42, 21), pad_right(c.prefix, 21)) << c.keys;
    EXPECT_EQ(w.text(24, 63, 18), "(hit ESC to clear)") << c.keys;
  }
}

TEST(ListWindow, APrefixNoLongerThanTheSortField) {
  test::TableWorld w;
  w.open_airports(city_airports());
  // The city name is 24 wide: the 25th character beeps and is not added.
  const Outcome o = window(w, "\"KANSAS CITY             X\" F1");
  EXPECT_EQ(o.record, 17);
  EXPECT_EQ(w.beeps(), 1);
  EXPECT_EQ(w.text(24, 42, 24), "KANSAS CITY             ");
}

TEST(ListWindow, ATableWithoutSortCaptionHasNoTypeAhead) {
  test::TableWorld w;
  w.open_types({aircraft_type("B350", "KA350", "BEECH KING AIR 350"),
                aircraft_type("C560", "CE560", "CESSNA CITATION V")});
  PRINTAT(w.rt, 24, 1, 0x07, spaces(80));
  const Outcome o = window(w, "\"C\" F1");
  EXPECT_EQ(o.record, 1);
  EXPECT_EQ(w.beeps(), 1);
  EXPECT_EQ(w.h.row(24), spaces(80));
  // The type table's window: rows 2-11, columns 32-79; its key is field 2.
  EXPECT_EQ(w.text(2, 32, 48), pad_right("B350     KA350    BEECH KING AIR 350", 48));
  EXPECT_EQ(o.result, "KA350   ");
}

TEST(ListWindow, TellsTheProgramEveryHighlightedRecord) {
  test::TableWorld w;
  w.open_airports(numbered_airports(40));
  window(w, "DOWN DOWN UP END \"C\" DOWN F1");
  // "C" finds CITY 01, which END had scrolled out of sight.
  EXPECT_EQ(w.hooks.moved, (std::vector<int>{1, 2, 3, 2, 40, 1, 2}));
}

TEST(ListWindow, FunctionKeysAndEnterEndTheWindow) {
  struct Case {
    const char* key;
    int action;
  } cases[] = {{"ENTER", 0}, {"F1", 1}, {"F2", 2}, {"F5", 5}, {"F9", 9}, {"F10", 10}};
  for (const auto& c : cases) {
    test::TableWorld w;
    w.open_airports(city_airports());
    const Outcome o = window(w, std::string("DOWN ") + c.key);
    EXPECT_EQ(o.action, c.action) << c.key;
    EXPECT_EQ(o.result, "KAMA") << c.key;
    EXPECT_EQ(o.record, 2) << c.key;
  }
}

// --- TABLE ----------------------------------------------------------------------

TEST(TableLoop, SelectsWithF2OrEnterAndGivesTheScreenBack) {
  struct Case {
    const char* keys;
    const char* result;
    int record;
  } cases[] = {
      {"DOWN F2", "KAMA", 2},
      {"DOWN DOWN ENTER", "KATL", 3},
      {"DOWN F10", "", 2},
      {"DOWN F1", "", 2},
  };
  for (const auto& c : cases) {
    test::TableWorld w;
    w.open_airports(city_airports());
    for (int r = 1; r <= 25; ++r) PRINTAT(w.rt, r, 1, 0x02, std::string(80, '.'));
    const auto before = w.h.display.memory();
    std::string help;
    w.h.keys.on_wait = [&](int) { help = w.h.row(25); };
    w.h.type(c.keys);
    std::string result = "old";
    int record = 1;
    std::string caller = "data";
    TABLE(w.rt, 0, result, record, caller);
    EXPECT_EQ(result, c.result) << c.keys;
    EXPECT_EQ(record, c.record) << c.keys;
    EXPECT_EQ(help,
              "TABLE HELP:  F1/F10=END HELP  F2/ENTER=SELECT  F3=ADD  F4=DELETE  F5=REVISE     ")
        << c.keys;
    EXPECT_TRUE(w.h.display.memory() == before) << c.keys;
    w.h.keys.on_wait = nullptr;
  }
}

TEST(TableLoop, RefusedKeysOfTheAircraftTypeTableBeepAndKeepTheListOpen) {
  test::TableWorld w;
  w.open_types({aircraft_type("B350", "KA350", "BEECH KING AIR 350"),
                aircraft_type("C560", "CE560", "CESSNA CITATION V")});
  ASSERT_EQ(table_slot(w.rt, 0).disabled_keys, "2789R");
  // The program keeps the list open for the actions it reaches.
  w.hooks.on_action = [](int& action) {
    if (action >= 3 && action <= 6) action = 0;
  };
  std::vector<int> last;
  w.h.keys.on_wait = [&](int) { last.push_back(w.rt.tables.last_action); };
  w.h.type("F2 ENTER F7 F8 F9 F3 F4 F5 F6 DOWN F1");
  std::string result, caller;
  int record = 1;
  TABLE0(w.rt, result, record, caller);
  EXPECT_EQ(w.beeps(), 5);
  EXPECT_EQ(w.hooks.calls,
            (std::vector<std::string>{"action 0 [KA350   ] file 1", "action 0 [KA350   ] file 1",
                                      "action 0 [KA350   ] file 1", "action 0 [KA350   ] file 1",
                                      "action 0 [KA350   ] file 1", "action 3 [KA350   ] file 1",
                                      "action 4 [KA350   ] file 1", "action 5 [KA350   ] file 1",
                                      "action 6 [KA350   ] file 1", "action 1 [CE560   ] file 1"}));
  EXPECT_EQ(result, "");
  EXPECT_EQ(record, 2);
  // The last-action value is the key's action, recorded before it is refused.
  EXPECT_EQ(last, (std::vector<int>{0, 2, 0, 7, 8, 9, 3, 4, 5, 6, 6}));
  EXPECT_EQ(w.rt.tables.last_action, 1);
}

TEST(TableLoop, F10LeavesATableWithRefusedKeys) {
  test::TableWorld w;
  w.open_types({aircraft_type("B350", "KA350", "BEECH KING AIR 350")});
  w.h.type("F10");
  std::string result = "x", caller;
  int record = 1;
  TABLE0(w.rt, result, record, caller);
  EXPECT_EQ(result, "");
  EXPECT_EQ(w.rt.tables.last_action, 10);
  EXPECT_EQ(w.beeps(), 0);
}

// A program may open another pick list from its action hook (a code field
// of its own form, say): each list gives back the screen it found.
TEST(TableLoop, AListOpenedFromAHookGivesBackItsOwnScreen) {
  test::TableWorld w;
  w.open_airports(city_airports());
  w.h.write("MAKMOD.DAT", aircraft_type("B350", "KA350", "BEECH KING AIR 350"));
  OPENTYPE(w.rt, 1, 2);
  for (int r = 1; r <= 25; ++r) PRINTAT(w.rt, r, 1, 0x02, std::string(80, '.'));
  const auto before = w.h.display.memory();
  std::string inner_code;
  w.hooks.on_action = [&](int& action) {
    if (action != 6) return;
    std::string code = "KA350   ";
    if (code_field_pick(w.rt, 1, code)) inner_code = code;
    action = 0;
  };
  w.h.type("F6 F10 F10");
  std::string result, caller;
  int record = 1;
  TABLE(w.rt, 0, result, record, caller);
  EXPECT_TRUE(w.h.display.memory() == before);
  EXPECT_EQ(inner_code, "");
}

TEST(TableLoop, AnUnhandledActionKeyEndsTheList) {
  test::TableWorld w;
  w.open_airports(city_airports());
  w.h.type("F6");
  std::string result, caller;
  int record = 1;
  TABLE(w.rt, 0, result, record, caller);
  EXPECT_EQ(result, "");
  EXPECT_EQ(w.hooks.calls, std::vector<std::string>{"action 6 [KALB] file 1"});
}

TEST(TableLoop, ATableHelpLineReplacesTheStandardOne) {
  test::TableWorld w;
  w.open_airports(city_airports());
  table_slot(w.rt, 0).help_line = "PICK AN AIRPORT";
  std::string help;
  int help_attr = 0;
  w.h.keys.on_wait = [&](int) {
    help = w.h.row(25);
    help_attr = w.attr(25, 1);
  };
  w.h.type("F1");
  std::string result, caller;
  int record = 1;
  TABLE(w.rt, 0, result, record, caller);
  EXPECT_EQ(help.substr(0, 16), "PICK AN AIRPORT ");
  EXPECT_EQ(help_attr, kWindowAttr);
}

// --- the code field's pick list ------------------------------------------------------

TEST(CodePick, StartsAtTheFieldsCodeAndGivesThePickedOne) {
  test::TableWorld w;
  w.open_airports(city_airports());
  w.rt.tables.current_slot = 4;
  std::string code = "KDEN";
  w.h.type("DOWN F2");
  EXPECT_TRUE(code_field_pick(w.rt, 0, code));
  EXPECT_EQ(code, "KDET");
  EXPECT_EQ(w.hooks.moved.front(), 11);
  EXPECT_EQ(w.rt.tables.current_slot, 4);
}

TEST(CodePick, NothingPicked) {
  struct Case {
    const char* what;
    bool open;
    const char* keys;
  } cases[] = {
      {"left with F10", true, "F10"},
      {"left with F1", true, "DOWN F1"},
      {"no table in the slot", false, ""},
  };
  for (const auto& c : cases) {
    test::TableWorld w;
    if (c.open) w.open_airports(city_airports());
    w.h.type(c.keys);
    std::string code = "KXYZ";
    EXPECT_FALSE(code_field_pick(w.rt, 0, code)) << c.what;
    EXPECT_EQ(code, "KXYZ") << c.what;
  }
}

TEST(CodePick, ABlankLineIsNoPick) {
  test::TableWorld w;
  w.open_airports({});
  w.h.type("F2");
  std::string code = "    ";
  EXPECT_FALSE(code_field_pick(w.rt, 0, code));
  EXPECT_EQ(code, "    ");
}

}  // namespace
}  // namespace virn
