#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "table_fixture.h"
#include "tables/code_tables.h"
#include "tables/table_window.h"

namespace virn {
namespace {

using test::aircraft_type;
using test::airport;
using test::joined;
using test::kHeadingAttr;
using test::kMessageAttr;
using test::set_form;
using test::type_index;
using test::TableWorld;

// The answers to the eight airport questions, each ended with Enter.
std::string answers(const std::vector<std::string>& typed) {
  std::string keys;
  for (const auto& t : typed) keys += (t.empty() ? "" : "\"" + t + "\" ") + "ENTER ";
  return keys;
}

// TABLE on slot 0 with the keys; the list is left with F10 at the end.
struct Listed {
  std::string result;
  int record = 1;
};
Listed table(TableWorld& w, const std::string& keys, int record = 1) {
  w.h.type(keys + " F10");
  Listed r;
  r.record = record;
  std::string caller = "caller";
  TABLE(w.rt, 0, r.result, r.record, caller);
  return r;
}

// A record with its change mark set, as the index-maintaining writes leave it.
std::string marked(std::string record) {
  record.back() = '\xFF';
  return record;
}

const std::string kAlbany = airport("KALB", "ALBANY");
const std::string kBoston =
    marked(airport("KBOS", "BOSTON", "N 4221.8", "W 7100.3", "20", "10083"));
const std::string kDenver = airport("KDEN", "DENVER", "N 3951.7", "W10440.4", "5434", "16000");
const std::string kChicago =
    airport("KABC", "CHICAGO", "N 3950.1", "W 8852.1", "123", "5000", "-6", "2");
const std::string kChicagoKeys =
    answers({"KABC", "Chicago", "N39501", "W 8852.1", "123", "5000", "-6", "2"});
const std::string kNul80(80, '\0');

TEST(TableEdit, AddsTheFirstRecordOfAnEmptyTable) {
  TableWorld w;
  w.open_airports({});
  const Listed r = table(w, "F3 " + kChicagoKeys);
  EXPECT_EQ(w.data("AIRPORTS.DAT"), kChicago);
  EXPECT_EQ(r.record, 1);
  EXPECT_EQ(r.result, "");
  EXPECT_EQ(w.hooks.calls,
            (std::vector<std::string>{
                "action 3 [    ] file 1", "field 1 [KABC] 3", "search [KABC]",
                "field 2 [" + pad_right("CHICAGO", 24) + "] 3", "field 3 [N 3950.1] 3",
                "field 4 [W 8852.1] 3", "field 5 [  123] 3", "field 6 [ 5000] 3", "field 7 [ -6] 3",
                "field 8 [   2] 3", "stored 1 3", "action 10 [KABC] file 1"}));
  EXPECT_EQ(w.rt.tables.last_action, 10);
}

TEST(TableEdit, AddsInSortFieldOrder) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::string keys;
    std::vector<std::string> after;
    int record;
  } cases[] = {
      {"between two",
       {kAlbany, kBoston, kDenver},
       kChicagoKeys,
       {kAlbany, kBoston, kChicago, kDenver},
       3},
      {"first",
       {kBoston, kDenver},
       answers({"KAAA", "AAA TOWN", "N1", "E1", "", "", "", ""}),
       {airport("KAAA", "AAA TOWN", "N    1.0", "E    1.0", "", "", "", ""), kBoston, kDenver},
       1},
      {"last", {kAlbany, kBoston}, kChicagoKeys, {kAlbany, kBoston, kChicago}, 3},
      // Equal sort values: the new one goes before all of them.
      {"before equal names",
       {kAlbany, airport("KORD", "CHICAGO"), airport("KMDW", "CHICAGO"), kDenver},
       kChicagoKeys,
       {kAlbany, kChicago, airport("KORD", "CHICAGO"), airport("KMDW", "CHICAGO"), kDenver},
       2},
  };
  for (const auto& c : cases) {
    TableWorld w;
    w.open_airports(c.before);
    const Listed r = table(w, "F3 " + c.keys);
    EXPECT_EQ(w.data("AIRPORTS.DAT"), joined(c.after)) << c.what;
    EXPECT_EQ(r.record, c.record) << c.what;
  }
}

TEST(TableEdit, ReviseMovesTheRecordWhenItsSortFieldChanges) {
  struct Case {
    const char* what;
    std::string keys;  // from the list showing ALBANY, BOSTON, DENVER
    std::vector<std::string> after;
    int record;
    std::vector<std::string> calls;  // of the editor's hooks
  } cases[] = {
      {"to the end",
       "DOWN F5 " + answers({"", "ZANESVILLE", "", "", "", "", "", ""}),
       {kAlbany, kDenver,
        marked(airport("KBOS", "ZANESVILLE", "N 4221.8", "W 7100.3", "20", "10083"))},
       3,
       {"deleted 2", "stored 3 3"}},
      {"to the front",
       "END F5 " + answers({"", "AAA TOWN", "", "", "", "", "", ""}),
       {airport("KDEN", "AAA TOWN", "N 3951.7", "W10440.4", "5434", "16000"), kAlbany, kBoston},
       1,
       {"deleted 3", "stored 1 3"}},
      // Unchanged answers write the record back where it was, change mark
      // and all.
      {"nothing changed",
       "DOWN F5 " + answers({"", "", "", "", "", "", "", ""}),
       {kAlbany, kBoston, kDenver},
       2,
       {"stored 2 5"}},
      {"another field",
       "DOWN F5 " + answers({"", "", "", "", "999", "", "", ""}),
       {kAlbany, marked(airport("KBOS", "BOSTON", "N 4221.8", "W 7100.3", "999", "10083")),
        kDenver},
       2,
       {"stored 2 5"}},
  };
  for (const auto& c : cases) {
    TableWorld w;
    w.open_airports({kAlbany, kBoston, kDenver});
    const Listed r = table(w, c.keys);
    // A moved record is removed before it is put in its place: the file
    // keeps its length.
    EXPECT_EQ(w.data("AIRPORTS.DAT"), joined(c.after)) << c.what;
    EXPECT_EQ(r.record, c.record) << c.what;
    std::vector<std::string> edits;
    for (const auto& call : w.hooks.calls)
      if (call.starts_with("stored") || call.starts_with("deleted")) edits.push_back(call);
    EXPECT_EQ(edits, c.calls) << c.what;
    // A revise that keeps the code does not look for it.
    for (const auto& call : w.hooks.calls) EXPECT_FALSE(call.starts_with("search")) << c.what;
  }
}

TEST(TableEdit, ReviseOfAReadOnlySortFieldKeepsThePlace) {
  TableWorld w;
  w.open_airports({kAlbany, kBoston, kDenver});
  table_slot(w.rt, 0).disabled_keys = "S";
  std::vector<std::string> questions;
  w.h.keys.on_wait = [&](int) { questions.push_back(trim(w.h.row(24).substr(0, 30))); };
  // Seven questions: the city is not asked.
  table(w, "DOWN F5 " + answers({"KZZZ", "", "", "", "", "", ""}));
  EXPECT_EQ(
      w.data("AIRPORTS.DAT"),
      joined({kAlbany, marked(airport("KZZZ", "BOSTON", "N 4221.8", "W 7100.3", "20", "10083")),
              kDenver}));
  for (const auto& q : questions) EXPECT_FALSE(q.starts_with("ENTER CITY NAME")) << q;
}

TEST(TableEdit, DeletesAfterConfirmation) {
  struct Case {
    const char* what;
    const char* keys;
    bool cancel;
    std::string data;
    int record;
  } cases[] = {
      {"yes", "DOWN F4 \"y\"", false, joined({kAlbany, kDenver}) + kNul80, 2},
      {"no", "DOWN F4 \"N\"", false, joined({kAlbany, kBoston, kDenver}), 2},
      {"the last one", "END F4 \"Y\"", false, joined({kAlbany, kBoston}) + kNul80, 2},
      {"cancelled by the program", "DOWN F4 \"Y\"", true, joined({kAlbany, kBoston, kDenver}), 2},
  };
  for (const auto& c : cases) {
    TableWorld w;
    w.open_airports({kAlbany, kBoston, kDenver});
    w.hooks.cancel_delete = c.cancel;
    std::string question;
    w.h.keys.on_wait = [&](int n) {
      if (n == 3) question = w.h.row(24);
    };
    const Listed r = table(w, c.keys);
    EXPECT_EQ(w.data("AIRPORTS.DAT"), c.data) << c.what;
    EXPECT_EQ(r.record, c.record) << c.what;
    if (std::string(c.what) != "the last one") {
      EXPECT_EQ(question, pad_right("Delete " + pad_right("BOSTON", 24) + " from Table (Y/N)?", 80))
          << c.what;
    }
  }
}

// The blank line of an empty table holds no record: nothing to delete, and a
// revise there enters a new record from blanks.
TEST(TableEdit, ALineWithoutARecord) {
  struct Case {
    const char* what;
    std::string keys;
    std::string data;
    std::vector<std::string> edits;  // the editor's hook calls
    int beeps;
  } cases[] = {
      {"delete", "F4 \"Y\"", "", {}, 1},
      {"revise", "F5 " + kChicagoKeys, kChicago, {"stored 1 3"}, 0},
  };
  for (const auto& c : cases) {
    TableWorld w;
    w.open_airports({});
    table(w, c.keys);
    EXPECT_EQ(w.data("AIRPORTS.DAT"), c.data) << c.what;
    std::vector<std::string> edits;
    for (const auto& call : w.hooks.calls)
      if (call.starts_with("stored") || call.find("delete") != std::string::npos)
        edits.push_back(call);
    EXPECT_EQ(edits, c.edits) << c.what;
    EXPECT_EQ(w.beeps(), c.beeps) << c.what;
  }
}

TEST(TableEdit, ADuplicateCodeStartsTheFormAgainAndWritesNothing) {
  struct Case {
    const char* what;
    int search_result;  // what the program's search hook answers
    bool duplicate;
  } cases[] = {
      {"found by the scan", 0, true},
      {"found by the program", 1, true},
      {"check skipped by the program", -1, false},
  };
  for (const auto& c : cases) {
    TableWorld w;
    w.open_airports({kAlbany, kBoston});
    w.hooks.search_result = c.search_result;
    std::vector<std::string> rows24, rows25;
    w.h.keys.on_wait = [&](int) {
      rows24.push_back(w.h.row(24));
      rows25.push_back(w.h.row(25));
    };
    // The code of BOSTON (or one nobody has yet, which the program claims),
    // then F10 at the next question.
    const std::string code = c.search_result == 1 ? "KXYZ" : "KBOS";
    table(w, "F3 \"" + code + "\" ENTER SPACE F10");
    EXPECT_EQ(w.data("AIRPORTS.DAT"), joined({kAlbany, kBoston})) << c.what;
    const std::string message =
        pad_right("This AIRPORT CODE Already Exists. Hit a key and enter Another.", 80);
    const auto shown = std::find(rows25.begin(), rows25.end(), message);
    ASSERT_EQ(shown != rows25.end(), c.duplicate) << c.what;
    if (c.duplicate) {
      // The key after the message: the form starts again at question 1,
      // from blanks.
      const std::string& next = rows24[static_cast<size_t>(shown - rows25.begin()) + 1];
      EXPECT_EQ(next.substr(0, 26), "ENTER AIRPORT CODE :\xDD    \xDE") << c.what;
    }
  }
}

TEST(TableEdit, QuittingTheFormChangesNothing) {
  struct Case {
    const char* what;
    std::string keys;
  } cases[] = {
      {"F10 at the third question", "F3 " + answers({"KNEW", "NEWTOWN"}) + "F10"},
      {"F10 in a revise", "DOWN F5 " + answers({"", "CHANGED"}) + "F10"},
      {"an answer QUIT", "F3 \"QUIT\" ENTER"},
  };
  for (const auto& c : cases) {
    TableWorld w;
    w.open_airports({kAlbany, kBoston});
    std::vector<int> last;
    w.h.keys.on_wait = [&](int) { last.push_back(w.rt.tables.last_action); };
    table(w, c.keys);
    EXPECT_EQ(w.data("AIRPORTS.DAT"), joined({kAlbany, kBoston})) << c.what;
    // The list after the form: the last action is 10.
    EXPECT_EQ(last.back(), 10) << c.what;
    for (const auto& call : w.hooks.calls) EXPECT_FALSE(call.starts_with("stored")) << c.what;
  }
}

TEST(TableEdit, QuestionsShowTheValuesTypedSoFar) {
  TableWorld w;
  w.open_airports({});
  std::vector<std::string> rows24, rows25;
  std::vector<int> attrs;
  w.h.keys.on_wait = [&](int) {
    rows24.push_back(w.h.row(24));
    rows25.push_back(w.h.row(25));
    attrs.push_back(w.attr(24, 1));
  };
  table(w, "F3 \"KABC\" ENTER F10");
  // Each question in the heading colour, the answer's field right after it
  // (its left bracket on the question's last blank).
  // (One key wait for the list, one per key of the form, one for the list.)
  ASSERT_EQ(rows24.size(), 8u);
  EXPECT_EQ(rows24[5].substr(0, 26), "ENTER AIRPORT CODE :\xDDKABC\xDE");
  EXPECT_EQ(rows24[6].substr(0, 26), "ENTER CITY NAME FOR KABC :");
  EXPECT_EQ(rows24[6][26], '\xDD');
  EXPECT_EQ(attrs[6], kHeadingAttr);
  EXPECT_EQ(rows25[6],
            " Type Entry and Press ENTER.   Use shift/TAB for prev entry.  Press F10 to QUIT ");
}

TEST(TableEdit, BackStepsAndRefusedAnswers) {
  struct Case {
    const char* what;
    std::string keys;
    int beeps;
  } cases[] = {
      // Shift-Tab at the city goes back to the code, which is retyped.
      {"back one question",
       "F3 \"KXXX\" ENTER SHIFT-TAB \"KABC\" ENTER \"Chicago\" ENTER " +
           answers({"N39501", "W 8852.1", "123", "5000", "-6", "2"}),
       0},
      // Left at the first position steps back too; at question 1 it beeps.
      {"back from the first", "F3 SHIFT-TAB LEFT " + kChicagoKeys, 2},
      // The program refuses a code: beep, the same question again.
      {"refused by the program", "F3 \"NONE\" ENTER " + kChicagoKeys, 1},
  };
  for (const auto& c : cases) {
    TableWorld w;
    w.open_airports({});
    w.hooks.on_field = [](int& field, std::string& value) {
      if (field == 1 && value == "NONE") field = -1;
    };
    table(w, c.keys);
    EXPECT_EQ(w.data("AIRPORTS.DAT"), kChicago) << c.what;
    EXPECT_EQ(w.beeps(), c.beeps) << c.what;
  }
}

// A question of width 0 reads no key: stepping back onto it as question 1
// goes forward again instead of stepping back for ever.
TEST(TableEdit, BackOntoAZeroWidthFirstQuestion) {
  TableWorld w;
  w.open_airports({});
  table_slot(w.rt, 0).field_widths[0] = 0;
  table(w, "F3 SHIFT-TAB " + answers({"Chicago", "N39501", "W 8852.1", "123", "5000", "-6", "2"}));
  EXPECT_EQ(w.data("AIRPORTS.DAT"), "    " + kChicago.substr(4));
  EXPECT_EQ(w.beeps(), 1);
}

TEST(TableEdit, InvalidCoordinatesAreAskedAgain) {
  TableWorld w;
  w.open_airports({});
  std::vector<std::string> rows24;
  std::vector<int> attrs;
  w.h.keys.on_wait = [&](int) {
    rows24.push_back(w.h.row(24));
    attrs.push_back(w.attr(24, 57));
  };
  // N0 is below the least latitude; W19000 beyond the greatest longitude.
  table(w, "F3 " + answers({"KABC", "Chicago", "N0"}) + "SPACE " + answers({"N39501", "W19000.0"}) +
               "SPACE " + answers({"W 8852.1", "123", "5000", "-6", "2"}));
  EXPECT_EQ(w.data("AIRPORTS.DAT"), kChicago);
  EXPECT_EQ(w.beeps(), 2);
  int shown = 0;
  for (size_t k = 0; k < rows24.size(); ++k) {
    if (rows24[k].substr(56) == "Invalid Coordinate Entry") {
      ++shown;
      EXPECT_EQ(attrs[k], kMessageAttr);
    }
  }
  EXPECT_EQ(shown, 2);
}

// The passenger table: a question of width 0 (company name) and, here, a
// date of birth typed as a date ("L14": the converted date left-justified).
TEST(TableEdit, PassengerFormWithAZeroWidthFieldAndADate) {
  TableWorld w;
  w.h.write("PASSEN.DAT", "");
  OPENPAX(w.rt, 0, 1);
  table_slot(w.rt, 0).type_codes[8] = "L14";
  table(w, "F3 " + answers({"P1", "Doe, John", "D100", "E", "555-1234", "", "US", "13/45/91"}) +
               "SPACE " + answers({"1/5/91", "X123", "180"}));
  const std::string expected = pad_right("P1", 5) + pad_right("DOE, JOHN", 27) +
                               pad_right("D100", 14) + "E" + pad_right("555-1234", 12) +
                               spaces(12) + pad_right("US", 12) + "1/ 5/91 " +
                               pad_right("X123", 12) + pad_left("180", 6) + spaces(41);
  EXPECT_EQ(w.data("PASSEN.DAT"), expected);
  EXPECT_EQ(w.beeps(), 1);  // the invalid date
}

TEST(TableEdit, FitField) {
  struct Case {
    const char* code;
    const char* value;
    const char* fitted;  // in a field 6 wide
  } cases[] = {
      {"L0", " A B ", "AB    "}, {"L1", " A B ", "A B   "},   {"R0", " 1 2 ", "    12"},
      {"R1", " 1 2 ", "   1 2"}, {"L2", " A B ", "AB    "},   {"L", " A ", " A    "},
      {"R", "AB ", "   AB "},    {"", "ABCDEFGH", "ABCDEF"},  {"R1", "ABCDEFGH", "CDEFGH"},
      {"L0", "", "      "},      {"R014", "N 1.0", "  N1.0"},
  };
  for (const auto& c : cases) {
    TableWorld w;
    TableSlot& s = w.rt.tables.slots[2];
    s.field_widths = {6};
    s.type_codes = {c.code};
    w.rt.tables.current_slot = 2;
    std::string value = c.value;
    FITFIELD(w.rt, 1, value);
    EXPECT_EQ(value, c.fitted) << c.code << " [" << c.value << "]";
  }
}

// --- a table without questions, as the aircraft-type program uses it ---------------

TEST(TableEdit, ATableWithoutQuestionsStoresTheProgramsValues) {
  const std::string king = aircraft_type("BE35", "KA350", "BEECH KING AIR 350");
  const std::string citation = aircraft_type("C560", "CE560", "CESSNA CITATION V");
  const std::string lear = aircraft_type("LJ35", "LR35", "LEARJET 35", "JT");
  const std::string gulf = aircraft_type("G4", "G-IV", "GULFSTREAM IV");
  const std::string gulf_renamed = aircraft_type("G4", "G-IV", "ALPHA GULFSTREAM IV");
  struct Case {
    const char* what;
    std::string keys;
    std::string values;  // the form values the program's action hook sets
    std::vector<std::string> after;
  } cases[] = {
      {"add", "F3", lear, {king, citation, gulf, lear}},
      {"revise that moves", "END F5", gulf_renamed, {gulf_renamed, king, citation}},
      {"revise in place", "DOWN F5", citation, {king, citation, gulf}},
      {"delete", "DOWN F4 \"Y\"", "", {king, gulf}},
  };
  for (const auto& c : cases) {
    TableWorld w;
    w.open_types({king, citation, gulf});
    // As the aircraft-type program does: its form fills the values, and the
    // key index is rebuilt after every store and delete.
    w.hooks.on_action = [&](int& action) {
      if (action == 3 || action == 5) set_form(w.rt, c.values);
    };
    w.hooks.on_stored = [&](int) { OPENTYPX(w.rt, 0, 1); };
    w.hooks.on_deleted = [&](int) { OPENTYPX(w.rt, 0, 1); };
    // The program's own line under the list; the index rebuild saves row 25
    // meanwhile, and row 24 still comes back as it was.
    const std::string line24 = pad_right("PROGRAM LINE", 80);
    PRINTAT(w.rt, 24, 1, 0x07, line24);
    std::string shown24;
    w.h.keys.on_wait = [&](int) { shown24 = w.h.row(24); };
    table(w, c.keys);
    EXPECT_EQ(shown24, line24) << c.what;
    std::string expected = joined(c.after);
    if (c.what == std::string("delete")) expected += std::string(100, '\0');
    EXPECT_EQ(w.data("MAKMOD.DAT"), expected) << c.what;
    EXPECT_EQ(w.data("MAKMOD.IDX"), type_index(c.after)) << c.what;
  }
}

// A definition that copies fewer fields than the record holds (as a program
// may fill a slot itself): a revise keeps the record's other bytes, whichever
// record the editor's searches read last.
TEST(TableEdit, ReviseKeepsTheBytesTheFormDoesNotCarry) {
  TableWorld w;
  auto with_filler = [](std::string record, char c) {
    std::fill(record.begin() + 61, record.end(), c);
    return record;
  };
  const std::string albany = with_filler(kAlbany, 'a'), boston = with_filler(kBoston, 'b'),
                    denver = with_filler(kDenver, 'd');
  w.open_airports({albany, boston, denver});
  table_slot(w.rt, 0).edit_field_count = 8;
  table(w, "DOWN F5 " + answers({"", "", "", "", "999", "", "", ""}));
  std::string revised = boston;
  revised.replace(44, 5, "  999");
  EXPECT_EQ(w.data("AIRPORTS.DAT"), joined({albany, revised, denver}));
}

}  // namespace
}  // namespace virn
