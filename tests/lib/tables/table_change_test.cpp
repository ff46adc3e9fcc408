// Changes of a code table while another station changes it too: the editor
// finds the record the user saw by its bytes, checks the code again, and
// changes nothing when the record is no longer what the user saw; a kill at
// any write leaves the data file old or new and the index repairs itself;
// another station holding the table's change lock is waited for, then the
// opener's question.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "support/kill_at_mutation.h"
#include "support/other_station.h"
#include "table_fixture.h"
#include "tables/code_tables.h"
#include "tables/table_change.h"
#include "tables/table_window.h"
#include "virn/platform/drives.h"
#include "virn/platform/exit.h"

namespace virn {
namespace {

using test::aircraft_type;
using test::airport;
using test::joined;
using test::KillAtMutation;
using test::OtherStation;
using test::ProgramKilled;
using test::set_form;
using test::TableWorld;
using test::type_index;

const std::string kAlder = aircraft_type("A940", "ALD940", "ALDERMOOR 940");
const std::string kCairn = aircraft_type("C230", "CAI230", "CAIRNFELL 230");
const std::string kDunmore = aircraft_type("D100", "DUN100", "DUNMORE 100");
const std::string kAardvark = aircraft_type("AA1", "AAR1", "AARDVARK ONE");
const std::string kNul100(100, '\0');
const std::string kChanged = pad_right("RECORD CHANGED AT ANOTHER STATION - NOTHING CHANGED", 80);

std::string with_faa(std::string record, const std::string& faa) { return record.replace(0, 8, pad_right(faa, 8)); }

TEST(TableChange, TheRecordTheUserSawIsFoundAgainOrNothingChanges) {
  struct Case {
    const char* what;
    std::string keys;                   // from the list ALDERMOOR, CAIRNFELL, DUNMORE
    std::string values;                 // the form's values (add, revise)
    std::vector<std::string> meanwhile;  // the table as another station left it while the key waited
    std::vector<std::string> after;
    std::string row25;  // after the change, under the list shown afresh
  } cases[] = {
      {"delete after another station added before it",
       "DOWN F4 \"Y\"",
       "",
       {kAardvark, kAlder, kCairn, kDunmore},
       {kAardvark, kAlder, kDunmore},
       ""},
      {"delete of a record revised meanwhile",
       "DOWN F4 \"Y\"",
       "",
       {kAlder, with_faa(kCairn, "C231"), kDunmore},
       {kAlder, with_faa(kCairn, "C231"), kDunmore},
       kChanged},
      {"delete of a record deleted meanwhile", "DOWN F4 \"Y\"", "", {kAlder, kDunmore}, {kAlder, kDunmore}, kChanged},
      {"revise after another station added before it",
       "DOWN F5",
       with_faa(kCairn, "C999"),
       {kAardvark, kAlder, kCairn, kDunmore},
       {kAardvark, kAlder, with_faa(kCairn, "C999"), kDunmore},
       ""},
      {"revise of a record revised meanwhile",
       "DOWN F5",
       with_faa(kCairn, "C999"),
       {kAlder, with_faa(kCairn, "C231"), kDunmore},
       {kAlder, with_faa(kCairn, "C231"), kDunmore},
       kChanged},
      {"add of a code another station added meanwhile",
       "F3",
       aircraft_type("AA2", "AAR1", "AARDVARK TWO"),
       {kAardvark, kAlder, kCairn, kDunmore},
       {kAardvark, kAlder, kCairn, kDunmore},
       pad_right("CODE AAR1 IS IN THE TABLE ALREADY - NOTHING CHANGED", 80)},
      {"add beside another station's add",
       "F3",
       aircraft_type("BB1", "BRA1", "BRAMBLE ONE"),
       {kAardvark, kAlder, kCairn, kDunmore},
       {kAardvark, kAlder, aircraft_type("BB1", "BRA1", "BRAMBLE ONE"), kCairn, kDunmore},
       ""},
  };
  for (const auto& c : cases) {
    TableWorld w;
    w.open_types({kAlder, kCairn, kDunmore});
    auto other_station_changes = [&] { w.h.write("MAKMOD.DAT", joined(c.meanwhile)); };
    // The program's form runs in its action hook (add, revise); a delete
    // waits at its question.
    w.hooks.on_action = [&](int& action) {
      if (action != 3 && action != 5) return;
      set_form(w.rt, c.values);
      other_station_changes();
    };
    w.hooks.on_stored = [&](int) { OPENTYPX(w.rt, 0, 1); };
    w.hooks.on_deleted = [&](int) { OPENTYPX(w.rt, 0, 1); };
    std::vector<std::string> rows25;
    w.h.keys.on_wait = [&](int) {
      if (w.h.row(24).starts_with("Delete") && w.rt.tables.last_action == 4) other_station_changes();
      rows25.push_back(w.h.row(25));
    };
    w.h.type(c.keys + " F10");
    std::string result, caller;
    int record = 1;
    TABLE(w.rt, 0, result, record, caller);

    std::string expected = joined(c.after);
    if (c.after.size() < c.meanwhile.size()) expected += kNul100;
    EXPECT_EQ(w.data("MAKMOD.DAT"), expected) << c.what;
    if (c.row25.empty()) {
      EXPECT_EQ(w.data("MAKMOD.IDX"), type_index(c.after)) << c.what;
    }
    // The key wait after the change is the list's.
    if (c.row25.empty()) {
      EXPECT_TRUE(rows25.back().starts_with("TABLE HELP:")) << c.what;
      EXPECT_EQ(w.beeps(), 0) << c.what;
    } else {
      EXPECT_EQ(rows25.back(), c.row25) << c.what;
      EXPECT_EQ(w.beeps(), 1) << c.what;
    }
  }
}

// The answers to the eight airport questions, each ended with Enter.
std::string answers(const std::vector<std::string>& typed) {
  std::string keys;
  for (const auto& t : typed) keys += (t.empty() ? "" : "\"" + t + "\" ") + "ENTER ";
  return keys;
}

// A code stored by another station while the form was filled in is found at
// the store: the form starts again, as for a code found at its question.
TEST(TableChange, ACodeStoredMeanwhileStartsTheFormAgain) {
  TableWorld w;
  const std::string albany = airport("KALB", "ALBANY"), chicago = airport("KABC", "CHICAGO");
  w.open_airports({albany});
  std::vector<std::string> rows24, rows25;
  w.h.keys.on_wait = [&](int) {
    // At the last question another station stores the code.
    if (w.h.row(24).starts_with("ENTER MAGNETIC VARIANCE")) w.h.write("AIRPORTS.DAT", chicago + albany);
    rows24.push_back(w.h.row(24));
    rows25.push_back(w.h.row(25));
  };
  w.h.type("F3 " + answers({"KABC", "Chicago", "N39501", "W 8852.1", "123", "5000", "-6", "2"}) + "SPACE F10 F10");
  std::string result, caller;
  int record = 1;
  TABLE(w.rt, 0, result, record, caller);
  EXPECT_EQ(w.data("AIRPORTS.DAT"), chicago + albany);
  const std::string message = pad_right("This AIRPORT CODE Already Exists. Hit a key and enter Another.", 80);
  const auto shown = std::find(rows25.begin(), rows25.end(), message);
  ASSERT_NE(shown, rows25.end());
  EXPECT_EQ(rows24[static_cast<size_t>(shown - rows25.begin()) + 1].substr(0, 26),
            "ENTER AIRPORT CODE :\xDD    \xDE");
}

// A kill before any write of an add, a delete or a revise that moves leaves
// the data file as it was or as it is to be; a fresh start finds every code
// at its record.
TEST(TableChange, AKillAtAnyWriteLeavesTheOldTableOrTheNew) {
  const std::string albany = airport("KALB", "ALBANY"), boston = airport("KBOS", "BOSTON"),
                    denver = airport("KDEN", "DENVER"), chicago = airport("KABC", "CHICAGO");
  const std::string zanes = airport("KBOS", "ZANESVILLE");
  // Twelve records before: the editor's store is one write however many
  // records move.
  std::vector<std::string> filler;
  for (int i = 0; i < 12; ++i) filler.push_back(airport("KX" + std::to_string(10 + i), "EVANSTON " + std::to_string(10 + i)));
  // The towns that sort after DENVER.
  auto table_of = [&](std::vector<std::string> front, const std::vector<std::string>& back = {}) {
    front.insert(front.end(), filler.begin(), filler.end());
    front.insert(front.end(), back.begin(), back.end());
    return front;
  };
  const std::string zanes_boston = zanes.substr(0, 28) + boston.substr(28);
  struct Case {
    const char* what;
    std::string keys;
    std::vector<std::string> before, after;
  } cases[] = {
      {"add", "F3 " + answers({"KABC", "Chicago", "N39501", "W 8852.1", "123", "5000", "-6", "2"}),
       table_of({albany, boston, denver}), table_of({albany, boston, chicago, denver})},
      {"delete", "DOWN F4 \"Y\"", table_of({albany, boston, denver}), table_of({albany, denver})},
      {"revise that moves", "DOWN F5 " + answers({"", "ZANESVILLE"}) + "ENTER ENTER ENTER ENTER ENTER ENTER",
       table_of({albany, boston, denver}), table_of({albany, denver}, {zanes_boston})},
  };
  for (const auto& c : cases) {
    const std::string old_bytes = joined(c.before);
    std::string new_bytes = joined(c.after);
    if (c.after.size() < c.before.size()) new_bytes += std::string(80, '\0');
    bool completed = false;
    for (int k = 1; !completed && k < 100; ++k) {
      TableWorld w;
      w.open_airports(c.before);
      std::string data, index;
      {
        KillAtMutation kill(*w.h.dos, k);
        w.h.type(c.keys + " F10");
        std::string result, caller;
        int record = 1;
        try {
          TABLE(w.rt, 0, result, record, caller);
        } catch (const ProgramKilled&) {
        }
        completed = !kill.fired();
      }
      data = w.data("AIRPORTS.DAT");
      ASSERT_TRUE(data == old_bytes || data == new_bytes) << c.what << ", killed at change " << k;
      const std::vector<std::string>& now = data == old_bytes ? c.before : c.after;

      // The next start, on what the kill left.
      TableWorld next;
      next.h.write("AIRPORTS.DAT", data);
      if (w.h.exists("AIRPORTS.IDX")) next.h.write("AIRPORTS.IDX", w.data("AIRPORTS.IDX"));
      OPENAPT(next.rt, 0, 1);
      for (size_t n = 0; n < now.size(); ++n) {
        std::string code = now[n].substr(0, 4);
        int found = 0;
        FINDAPT(next.rt, 1, code, found);
        EXPECT_EQ(found, static_cast<int>(n + 1)) << c.what << ", killed at change " << k << ": " << code;
      }
      if (completed) {
        std::string rebuilt;
        for (const auto& r : now) rebuilt += r.substr(0, 4);
        EXPECT_EQ(w.data("AIRPORTS.IDX"), rebuilt + std::string(4, '\0')) << c.what;
      }
    }
    EXPECT_TRUE(completed) << c.what;
  }
}

// A disk that cannot take one more record: the add changes nothing, and row
// 25 says why under the list.
TEST(TableChange, AnAddOnAFullDiskChangesNothing) {
  TableWorld w;
  DisketteGeometry tiny = DisketteGeometry::hd_1440k();
  tiny.total_clusters = 8;
  const std::filesystem::path disk = w.h.dir.path() / "DISK";
  ASSERT_TRUE(format_diskette(disk.string(), tiny));
  w.h.drives.mount_diskette('A', disk.string());
  ASSERT_TRUE(w.h.drives.set_current('A'));
  const std::string types = joined({kAlder, kCairn, kDunmore, aircraft_type("E1", "ELM1", "ELMSTEAD"),
                                    aircraft_type("F1", "FEN1", "FENWICK")});
  w.h.write("DISK/MAKMOD.DAT", types);
  OPENTYPE(w.rt, 0, 1);
  // Every cluster but the table's and its index's is taken.
  w.h.write("DISK/FILLER.DAT", std::string(6 * 512, 'x'));
  w.hooks.on_action = [&](int& action) {
    if (action == 3) set_form(w.rt, kAardvark);
  };
  std::vector<std::string> rows25;
  w.h.keys.on_wait = [&](int) { rows25.push_back(w.h.row(25)); };
  w.h.type("F3 F10");
  std::string result, caller;
  int record = 1;
  TABLE(w.rt, 0, result, record, caller);
  EXPECT_EQ(w.data("DISK/MAKMOD.DAT"), types);
  EXPECT_EQ(rows25.back(), pad_right("DISK FULL - NOTHING CHANGED", 80));
  EXPECT_EQ(w.beeps(), 1);
}

// Another station holding the table's change lock is waited for; one that
// holds it longer gets the opener's question, and a refusal ends the program
// with the table as it was.
TEST(TableChange, AChangeLockHeldElsewhereIsWaitedForThenAsked) {
  struct Case {
    const char* what;
    const char* answer;
    bool released;  // the other station lets go at the question
  } cases[] = {
      {"refused", "\"N\"", false},
      {"retried after the other station let go", "\"Y\"", true},
  };
  for (const auto& c : cases) {
    TableWorld w;
    w.open_types({kAlder, kCairn, kDunmore});
    w.rt.tables.change_wait_ms = 50;
    auto other = std::make_unique<OtherStation>(w.h.dir.path().string(), "MAKMOD.IDX", 0x02);
    ASSERT_TRUE(other->started());
    std::string question;
    w.h.keys.on_wait = [&](int) {
      if (w.h.row(25).find("RE-TRY (Y/N)?") == std::string::npos) return;
      question = w.h.row(25);
      if (c.released) other.reset();
    };
    w.h.type(std::string("DOWN F4 \"Y\" ") + c.answer + " F10");
    std::string result, caller;
    int record = 1;
    bool ended = false;
    try {
      TABLE(w.rt, 0, result, record, caller);
    } catch (const ProgramExit&) {
      ended = true;
    }
    EXPECT_EQ(question.substr(0, 36), "ACCESS DENIED FOR OPENING MAKMOD.IDX") << c.what;
    EXPECT_EQ(ended, !c.released) << c.what;
    EXPECT_EQ(w.data("MAKMOD.DAT"), c.released ? joined({kAlder, kDunmore}) + kNul100 : joined({kAlder, kCairn, kDunmore}))
        << c.what;
  }
}

}  // namespace
}  // namespace virn
