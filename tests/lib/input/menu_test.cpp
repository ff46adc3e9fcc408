/*
 * Drives the chooser calls MENU, MEMWIND2 and ASK with scripted keys and checks both what they
 * return and what the screen showed while they waited. Keys are queued first, then the call runs
 * to its end, so the intermediate picture can't be inspected afterwards; an idle hook copies
 * display memory before each blocking wait instead. Tests read those copies by row, column and
 * attribute, and read the live display for what is left behind. One harness serves a whole test,
 * so table-driven cases share its display, speaker log and snapshots, and clear or index them with
 * that in mind.
 */
#include "input/menu.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "input/keys.h"
#include "screen/screen.h"
#include "support/harness.h"
#include "virn/platform/cp437.h"

namespace virn {
namespace {

using Cells = std::array<uint8_t, Display::kBytes>;

// The key wait calls the idle hook before each blocking wait: the screen the
// user looks at while a key is awaited.
class SnapshotHooks : public KeyHooks {
 public:
  // Keeps a reference, not a copy, so each idle call sees the display as it is at that moment and
  // the display must outlive the hooks.
  explicit SnapshotHooks(const Display& d) : display_(d) {}
  void idle() override { screens.push_back(display_.memory()); }
  std::vector<Cells> screens;

 private:
  const Display& display_;
};

// Display memory holds two bytes a cell, the character first, and rows and columns count from 1.
// Row 3, column 20 is cell 2 * 80 + 19 = 179, so its character is byte 358. Nothing stops at
// column 80: a longer run goes on into the next row.
std::string text_at(const Cells& cells, int row, int col, int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += static_cast<char>(cells[((row - 1) * 80 + col - 1 + i) * 2]);
  return bytes;
}
// The attribute is the odd byte after the character, hence the + 1 outside the doubling.
int attr_of(const Cells& cells, int row, int col) { return cells[((row - 1) * 80 + col - 1) * 2 + 1]; }

// The values all differ from each other and from the 0x07 and 0x02 used in SetUp, so an attribute
// read back from the screen tells which colour setting drew the cell.
constexpr uint8_t kWindow = 0x1E, kMenu = 0x30, kBar = 0x4F, kList = 0x17, kCursor = 0x71,
                  kMessage = 0x1C, kQuestion = 0x06;

class ChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.hooks = &hooks;
    auto& c = rt.settings.colours;
    // Colours not named below keep 0x07, which no test expects, so drawing with the wrong setting
    // shows up as a mismatch.
    c.fill(0x07);
    c[static_cast<int>(Colour::Window)] = kWindow;
    c[static_cast<int>(Colour::Menu)] = kMenu;
    c[static_cast<int>(Colour::MenuBar)] = kBar;
    c[static_cast<int>(Colour::List)] = kList;
    c[static_cast<int>(Colour::ListCursor)] = kCursor;
    c[static_cast<int>(Colour::Message)] = kMessage;
    c[static_cast<int>(Colour::Question)] = kQuestion;
    DRAWBOX(rt, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
    // Covers all 2000 cells after DRAWBOX has run, so nothing it drew remains. A dot then marks a
    // cell that the tested call left alone, which is how the tests check the outer edges of boxes.
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col) h.display.set_cell(r, col, '.', 0x02);
  }
  Cells cells() const { return h.display.memory(); }
  // Counts only the 880 tone of a refused key. Other tones, such as the 100 one ASK can sound, are
  // left out, so tests that care about them look at the tone list itself.
  int beeps() const {
    int n = 0;
    for (const auto& t : h.speaker.tones) n += t.frequency == 880;
    return n;
  }

  test::Harness h;
  Runtime& rt = h.rt;
  // Must be declared after h: members are initialised in order and this one binds to h.display.
  SnapshotHooks hooks{h.display};
};

// --- MENU ---------------------------------------------------------------------------

MenuState numbered_menu(int count) {
  // MenuCol is not set here, so MENU works the column out from the captions unless a test fills it
  // in.
  MenuState m;
  m.MenuRow = 5;
  m.MenuCount = count;
  for (int i = 1; i <= count; ++i) m.MenuItems.push_back("Item " + std::to_string(i));
  return m;
}

TEST_F(ChooserTest, MenuKeys) {
  struct Case {
    int count;
    int selection;
    std::string keys;
    int result;
    int beeps;
  };
  // The last item answers to 0 whatever the count: with 10 items both END and F10 give 0, and with
  // 5 items F10 gives 0 while F5 and "5" only beep. A digit just moves the bar and still needs
  // ENTER; an F key chooses at once. A start of 12 is outside the list and falls back to item 1,
  // while 0 starts on the last item. In the PGDN row three keys have no effect but only two beep,
  // as ALT-F5 is passed over silently.
  const Case cases[] = {
      {10, 12, "ENTER", 1, 0},
      {10, 12, "\"7\" ENTER", 7, 0},
      {10, 12, "\"0\" ENTER", 0, 0},
      {10, 12, "F3", 3, 0},
      {10, 12, "F10", 0, 0},
      {10, 12, "\"a\" ESC \"4\" ENTER", 4, 2},
      {10, 12, "F9", 9, 0},
      {10, 4, "ENTER", 4, 0},
      {10, 0, "UP ENTER", 0, 0},   // from item 1 to the last
      {10, 10, "DOWN ENTER", 1, 0},
      {10, 6, "HOME ENTER", 1, 0},
      {10, 6, "END ENTER", 0, 0},
      {10, 6, "DOWN DOWN UP ENTER", 7, 0},
      {10, 3, "PGDN INS \"3\" ALT-F5 ENTER", 3, 2},
      {5, 1, "F5 \"5\" F4", 4, 2},
      {5, 1, "\"4\" \"0\" ENTER", 0, 0},
      {5, 1, "F10", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // The speaker log runs on across cases, so without this a case would count the beeps of those
    // before it.
    h.speaker.tones.clear();
    MenuState m = numbered_menu(c.count);
    h.type(c.keys);
    int s = c.selection;
    MENU(rt, m, s);
    EXPECT_EQ(s, c.result);
    EXPECT_EQ(beeps(), c.beeps);
    // Proves that no key ended the menu early: had ESC closed it, the "4" and ENTER behind it
    // would still be queued.
    EXPECT_TRUE(h.keys.used_up());
    EXPECT_TRUE(h.display.cursor_visible());
  }
}

TEST_F(ChooserTest, MenuShowsItemsLabelsAndTheBar) {
  MenuState m = numbered_menu(10);
  m.MenuItems[2] = "Longest caption";
  h.type("\"7\" ENTER");
  int s = 12;
  MENU(rt, m, s);
  ASSERT_EQ(s, 7);
  // One snapshot before "7" is read and one before ENTER: the digit redraws the bar but does not
  // end the menu.
  ASSERT_EQ(hooks.screens.size(), 2u);
  const Cells& first = hooks.screens[0];
  // 15 characters: 38 - 7.5 = 30.5, to the even 30.
  EXPECT_EQ(m.MenuCol, 30);
  // The field is the 4-character label plus the longest caption, 4 + 15 = 19, and shorter items
  // are padded to it. It covers columns 30 to 48, so the bar is checked at both ends.
  EXPECT_EQ(text_at(first, 5, 30, 19), "(1) Item 1         ");
  EXPECT_EQ(text_at(first, 7, 30, 19), "(3) Longest caption");
  // Item 10 stands on row 5 + 9 = 14 and carries the label 0, matching the key that picks it.
  EXPECT_EQ(text_at(first, 14, 30, 19), "(0) Item 10        ");
  EXPECT_EQ(text_at(first, 5, 29, 1), ".");
  EXPECT_EQ(attr_of(first, 5, 30), kBar);  // 12 is out of range: item 1 first
  EXPECT_EQ(attr_of(first, 5, 48), kBar);
  EXPECT_EQ(attr_of(first, 6, 30), kMenu);
  EXPECT_EQ(attr_of(first, 14, 48), kMenu);
  // After "7" the bar moved and item 1 is plain again.
  const Cells& second = hooks.screens[1];
  EXPECT_EQ(attr_of(second, 5, 30), kMenu);
  EXPECT_EQ(attr_of(second, 11, 30), kBar);

  const std::string help = text_at(first, 25, 1, 80);
  EXPECT_EQ(cp437_to_utf8(help),
            "  Move Cursor with (↑ ↓) or press a number and then ENTER, OR  Press an F key.  ");
  EXPECT_EQ(attr_of(first, 25, 1), kWindow);
  EXPECT_EQ(attr_of(first, 25, 80), kWindow);
}

TEST_F(ChooserTest, MenuCentresOnTheLongestCaption) {
  struct Case {
    int longest;
    int preset;
    int column;
  };
  // The column is 38 less half the longest caption, with halves going to the even number: 30
  // characters give 38 - 15 = 23. A preset of 0 means not set yet.
  const Case cases[] = {
      {30, 0, 23},
      {31, 0, 22},  // 22.5 rounds to the even 22
      {29, 0, 24},  // 23.5 rounds to the even 24
      {31, 12, 12}, // a column already set stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.longest);
    MenuState m = numbered_menu(3);
    m.MenuItems[1] = std::string(static_cast<size_t>(c.longest), 'x');
    m.MenuCol = c.preset;
    h.type("F10");
    int s = 1;
    MENU(rt, m, s);
    EXPECT_EQ(m.MenuCol, c.column);
    EXPECT_EQ(text_at(cells(), 6, c.column, 4), "(2) ");
    EXPECT_EQ(text_at(cells(), 7, c.column, 4), "(0) ");
  }
}

// --- MEMWIND2 ---------------------------------------------------------------------

std::vector<std::string> twelve_lines(std::vector<int> blanks) {
  std::vector<std::string> items;
  for (int i = 1; i <= 12; ++i) items.push_back("Line " + std::to_string(i));
  for (int b : blanks) items[static_cast<size_t>(b - 1)].clear();
  return items;
}

TEST_F(ChooserTest, PickListMovesOverBlankLinesAndWraps) {
  struct Case {
    std::vector<int> blanks;
    std::string keys;
    int result;
  };
  const Case cases[] = {
      {{4}, "DOWN DOWN DOWN ENTER", 5},
      {{4}, "DOWN DOWN DOWN UP ENTER", 3},
      {{4}, "UP ENTER", 12},
      {{4}, "END DOWN ENTER", 1},
      {{4}, "HOME ENTER", 1},
      {{12}, "END ENTER", 11},
      {{12}, "UP ENTER", 11},
      {{12}, "DOWN END DOWN ENTER", 1},
      {{1}, "DOWN HOME ENTER", 2},
      {{1, 2}, "UP DOWN ENTER", 3},  // 12, then down over 1 and 2 to 3
      {{4, 5, 6}, "DOWN DOWN DOWN ENTER", 7},
      {{4}, "\"x\" F1 LEFT DOWN ENTER", 2},  // other keys do not move
      {{4}, "DOWN ESC", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // Built anew for each case because MEMWIND2 pads the strings in the list it is given, which
    // would turn an empty line into spaces.
    auto items = twelve_lines(c.blanks);
    h.type(c.keys);
    int result = 0;
    MEMWIND2(rt, items, 3, 20, 12, 10, 0x1B, result);
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(h.keys.used_up());
  }
}

// Skipping blanks has no line to stop on here, so the search must give up by itself or the call
// would hang. Which line comes back is left open, as long as it is in the list.
TEST_F(ChooserTest, PickListOfOnlyBlankLinesStillEnds) {
  std::vector<std::string> items(3);
  h.type("DOWN UP END HOME ENTER");
  int result = 0;
  MEMWIND2(rt, items, 3, 20, 3, 10, 0x1B, result);
  EXPECT_GE(result, 1);
  EXPECT_LE(result, 3);
}

TEST_F(ChooserTest, PickListDrawsFramePadsLinesAndHighlights) {
  auto items = twelve_lines({4});
  items[5] = "A line longer than ten";
  h.type("DOWN ENTER");
  int result = 0;
  MEMWIND2(rt, items, 3, 20, 12, 10, 0x1B, result);
  ASSERT_EQ(result, 2);
  const Cells& first = hooks.screens.at(0);
  EXPECT_EQ(cp437_to_utf8(text_at(first, 3, 20, 12)), "┌──────────┐");
  EXPECT_EQ(cp437_to_utf8(text_at(first, 4, 20, 12)), "│Line 1    │");
  // Item n stands on row 3 + n, so item 6 is on row 9, cut to the 10 columns between the side
  // borders.
  EXPECT_EQ(cp437_to_utf8(text_at(first, 9, 20, 12)), "│A line lon│");
  EXPECT_EQ(cp437_to_utf8(text_at(first, 16, 20, 12)), "└──────────┘");
  EXPECT_EQ(attr_of(first, 3, 20), 0x1B);
  EXPECT_EQ(attr_of(first, 4, 21), kCursor);
  EXPECT_EQ(attr_of(first, 4, 30), kCursor);
  EXPECT_EQ(attr_of(first, 5, 21), kList);
  EXPECT_EQ(attr_of(hooks.screens.at(1), 5, 21), kCursor);
  EXPECT_EQ(attr_of(hooks.screens.at(1), 4, 21), kList);
  // Shown lines are padded in the list itself; longer ones are kept whole.
  EXPECT_EQ(items[0], "Line 1    ");
  EXPECT_EQ(items[3], std::string(10, ' '));
  EXPECT_EQ(items[5], "A line longer than ten");
  EXPECT_TRUE(h.display.cursor_visible());
  // The frame and the lines stay.
  EXPECT_EQ(text_at(cells(), 5, 21, 10), "Line 2    ");
}

TEST_F(ChooserTest, PickListWithNothingToChooseIsLikeEsc) {
  std::vector<std::string> items;
  int result = 0;
  // No key is queued: with a count of 0 the call has to return before it waits, and the dot still
  // at the corner shows that no frame was drawn.
  MEMWIND2(rt, items, 3, 20, 0, 10, 0x1B, result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(text_at(cells(), 3, 20, 1), ".");
}

// --- ASK ------------------------------------------------------------------------------

TEST_F(ChooserTest, AskSplitsTheMessageIntoCentredLines) {
  struct Case {
    std::string message;
    std::string line1, line2, line3;
  };
  const Case cases[] = {
      {"First~ ^Third", "First", "  ", "Third"},
      {"  One  ~  Two ^ Three  ", "One", " Two ", "Three"},
      {"Only this", "", " Only this ", ""},
      {"Above~Below", "Above", " Below ", ""},
      {"Left^Right", "", " Left ", "Right"},  // no "~": line 1 empty
      {"A^B~C", "A^B", " C ", ""},             // "^" before "~" ends nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    h.type("F10");
    std::string answer;
    ASK(rt, ask::kAllList, c.message, ask::kSilent, "YN", ask::kAnswerKeys, answer);
    // The box is gone once ASK returns, so the open box is taken from the last snapshot. Snapshots
    // pile up over the cases, which is why the last one is used and not a fixed index.
    const Cells& open = hooks.screens.back();
    const std::string lines[3] = {c.line1, c.line2, c.line3};
    for (int i = 0; i < 3; ++i) {
      // For " Two ", 5 characters, the column is 41 - 2 = 39: 21 blanks before it and 20 after
      // fill the 46 interior columns 18 to 63.
      const int col = 41 - static_cast<int>(lines[i].size() / 2);
      // Blank interior around the line, the line at its column.
      EXPECT_EQ(text_at(open, 20 + i, 18, 46),
                spaces(col - 18) + lines[i] + spaces(64 - col - static_cast<int>(lines[i].size())))
          << "line " << i + 1;
    }
  }
}

TEST_F(ChooserTest, AskWithAnswerKeys) {
  struct Case {
    std::string keys;
    std::string answer;
    int beeps;
  };
  // A key outside the answer list beeps and the wait goes on, F10 gives up with "\xFF", and ALT-F3
  // is ignored without a beep.
  const Case cases[] = {
      {"\"2\"", "2", 0},
      {"\"a\" ENTER DOWN \"2\"", "2", 3},
      {"F10", "\xFF", 0},
      {"\"x\" F10", "\xFF", 1},
      {"ALT-F3 \"1\"", "1", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    h.speaker.tones.clear();
    const Cells before = cells();
    h.type(c.keys);
    std::string answer;
    ASK(rt, ask::kAllList, "First line~ ^Third line", ask::kSilent, "12", ask::kAnswerKeys, answer);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(beeps(), c.beeps);
    EXPECT_EQ(h.speaker.tones.size(), static_cast<size_t>(c.beeps));  // no low tone
    // ASK puts back characters and attributes under the box, unlike MEMWIND2, whose frame stays.
    EXPECT_TRUE(cells() == before);
    EXPECT_TRUE(h.keys.used_up());
    const Cells& open = hooks.screens.back();
    // The border is built in a loop because "═" takes several bytes in UTF-8, so the
    // count-and-char string constructor can't repeat it.
    EXPECT_EQ(cp437_to_utf8(text_at(open, 19, 17, 48)), "╔" + [] {
      std::string s;
      for (int i = 0; i < 46; ++i) s += "═";
      return s;
    }() + "╗");
    EXPECT_EQ(text_at(open, 19, 16, 1), ".");
    EXPECT_EQ(text_at(open, 19, 65, 1), ".");
    EXPECT_EQ(text_at(open, 23, 31, 21), std::string(21, '\xCD'));  // no hint
    EXPECT_EQ(attr_of(open, 19, 17), kList);
    EXPECT_EQ(attr_of(open, 21, 40), kList);  // emphasis 3: every line in the list colour
    EXPECT_EQ(attr_of(open, 20, 37), kList);
  }
}

TEST_F(ChooserTest, AskAnyKeyShowsTheHintAndSoundsTheLowTone) {
  struct Case {
    uint8_t question;
    int hint_attr;
  };
  // The hint colour depends on the question colour: 0x06 leads to 0x15, while 0x70 makes it use
  // the list colour.
  const Case cases[] = {{kQuestion, 0x15}, {0x70, kList}};
  for (const auto& c : cases) {
    rt.settings.colours[static_cast<int>(Colour::Question)] = c.question;
    h.speaker.tones.clear();
    h.type("DOWN");
    std::string answer;
    ASK(rt, ask::kLine2Message, "Insert the next diskette", ask::kLowTone, "", ask::kAnyKey, answer);
    EXPECT_EQ(answer, "\xFF");
    ASSERT_EQ(h.speaker.tones.size(), 1u);
    EXPECT_EQ(h.speaker.tones[0].frequency, 100);
    EXPECT_EQ(h.speaker.tones[0].duration_ms, 275);
    const Cells& open = hooks.screens.back();
    EXPECT_EQ(text_at(open, 21, 28, 26), " Insert the next diskette ");
    EXPECT_EQ(attr_of(open, 21, 28), kMessage);
    EXPECT_EQ(attr_of(open, 21, 53), kMessage);
    // The hint is 21 characters, columns 31 to 51, set into the bottom border; the border
    // characters at 30 and 52 show that nothing beyond it was overwritten.
    EXPECT_EQ(text_at(open, 23, 30, 23), "\xCD(any key to continue)\xCD");
    EXPECT_EQ(attr_of(open, 23, 31), c.hint_attr);
    EXPECT_EQ(attr_of(open, 23, 51), c.hint_attr);
  }
}

TEST_F(ChooserTest, AskHintOnlyWithBothCodesZero) {
  // Emphasis 3 with close code 0: no hint, and only the answer keys close.
  h.type("\"q\" \"y\"");
  std::string answer;
  ASK(rt, ask::kAllList, "Go on?", ask::kSilent, "YN", ask::kAnyKey, answer);
  // The lower-case "y" matches "Y" in the answer list and comes back in the list's case.
  EXPECT_EQ(answer, "Y");
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(text_at(hooks.screens.back(), 23, 31, 21), std::string(21, '\xCD'));
}

TEST_F(ChooserTest, AskBoxWidthFollowsTheLongestLine) {
  struct Case {
    size_t length;  // of line 1
    int left, right;
  };
  // The box is 8 columns wider than the longest line but never narrower than 48: 40 characters
  // still fit 17 to 64, 41 push the left edge to 16, and 72 fill the whole row.
  const Case cases[] = {
      {10, 17, 64}, {40, 17, 64}, {41, 16, 64}, {50, 12, 69}, {72, 1, 80},
      {90, 1, 80},  // cut to 72 so the box stays on the screen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    h.type("F10");
    std::string answer;
    ASK(rt, ask::kAllList, std::string(c.length, 'w') + "~x", ask::kSilent, "", ask::kAnswerKeys,
        answer);
    const Cells& open = hooks.screens.back();
    EXPECT_EQ(text_at(open, 19, c.left, 1), "\xC9");
    EXPECT_EQ(text_at(open, 23, c.right, 1), "\xBC");
    // At the screen's edge there is no outside cell on the same row; column 0 would read the end
    // of the row above, and column 81 the start of the row below.
    if (c.left > 1) {
      EXPECT_EQ(text_at(open, 19, c.left - 1, 1), ".");
    }
    if (c.right < 80) {
      EXPECT_EQ(text_at(open, 19, c.right + 1, 1), ".");
    }
  }
}

}  // namespace
}  // namespace virn
