/*
 * Feeds scripted keys to the keyboard services and checks the returned codes, the hook calls, the
 * bell and the screen that results. The fixture joins a harness display to a key source that
 * copies the cell memory at every blocking wait, so a window that has closed by the time a call
 * returns can still be examined. Its SetUp paints the whole screen first, which lets a plain
 * comparison of cell memory show whether a window put back what it covered. The remaining tests
 * cover the disk percentage arithmetic and the measured system figures.
 */
#include "input/keys.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "input/system_info.h"
#include "screen/screen.h"
#include "support/harness.h"
#include "virn/platform/cp437.h"
#include "virn/platform/dos.h"
#include "virn/platform/drives.h"

namespace virn {
namespace {

// Codes pile up across calls, so a test either clears them between cases or expects the whole
// sequence so far.
class RecordingHooks : public KeyHooks {
 public:
  void function_key(int code) override { codes.push_back(code); }
  std::vector<int> codes;
};

// A copy of the cell memory.
using Cells = std::array<uint8_t, Display::kBytes>;

// Keys from the harness's script; the screen is remembered at every blocking
// wait, so a window that is open while a key is awaited can be looked at.
class WatchedKeys : public KeySource {
 public:
  // Both arguments are kept by reference and must outlive this object.
  WatchedKeys(KeySource& inner, const Display& display) : inner_(inner), display_(display) {}
  uint16_t wait_key() override {
    // The copy is taken before the key is fetched, so screens[n] is what was visible when blocking
    // wait n began, counting from 0. Polling leaves no copy.
    screens.push_back(display_.memory());
    return inner_.wait_key();
  }
  uint16_t poll_key() override { return inner_.poll_key(); }
  std::vector<Cells> screens;

 private:
  KeySource& inner_;
  const Display& display_;
};

// Columns from..80 of a row, as UTF-8.
std::string row_from(const Cells& cells, int row, int from) {
  std::string bytes;
  // Rows and columns count from 1, and a cell is two bytes, character first and attribute second.
  // Row 20, column 40 gives (19 * 80 + 39) * 2 = 3118 for the character and 3119 for its
  // attribute.
  for (int col = from; col <= 80; ++col) bytes += static_cast<char>(cells[((row - 1) * 80 + col - 1) * 2]);
  return cp437_to_utf8(bytes);
}
int attr_of(const Cells& cells, int row, int col) { return cells[((row - 1) * 80 + col - 1) * 2 + 1]; }

constexpr uint8_t kPrompt = 0x1F, kText = 0x07, kAlert = 0x9E, kBright = 0x0F;

class KeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt.hooks = &hooks;
    auto& c = rt.settings.colours;
    c.fill(0x07);
    c[static_cast<int>(Colour::Prompt)] = kPrompt;
    c[static_cast<int>(Colour::Text)] = kText;
    c[static_cast<int>(Colour::Alert)] = kAlert;
    c[static_cast<int>(Colour::Bright)] = kBright;
    h.display.set_bell_handler([this] { ++bells; });
    // Comes before the fill and the cursor placement, so neither the cells nor the cursor position
    // the tests rely on can be changed by it.
    DRAWBOX(rt, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
    // A screen with something on every cell, so a window that is not given
    // back shows.
    for (int r = 1; r <= 25; ++r)
      for (int col = 1; col <= 80; ++col)
        h.display.set_cell(r, col, static_cast<uint8_t>('A' + (r + col) % 26), static_cast<uint8_t>(r));
    h.display.set_cursor(5, 10);
  }

  // Declaration order matters: keys takes references into h, and rt is built from both, so each
  // must follow what it uses.
  test::Harness h;
  WatchedKeys keys{h.keys, h.display};
  Runtime rt{h.display, keys, h.speaker, h.clock};
  RecordingHooks hooks;
  int bells = 0;
};

// --- GETKEY -------------------------------------------------------------------

TEST_F(KeysTest, GetkeyServesHotKeysAndReturnsTheNextOrdinaryKey) {
  struct Case {
    std::vector<uint16_t> words;
    int code;
    std::string text;
    std::vector<int> hook_codes;
  };
  // An ordinary key gives its character code and its text; an extended key gives the negated scan
  // code and empty text, so 0x8100 becomes -129. In the longer Ctrl-Home case, Alt-F2 only closes
  // the window and reaches no hook, Alt-F3 reports -106, the second window is closed by Enter, and
  // Up returns -72.
  const std::vector<Case> cases = {
      {{key::of_char('a')}, 'a', "a", {}},
      {{key::kEnter}, 13, "\r", {}},
      {{key::f(1)}, -59, "", {}},
      {{key::kDown}, -80, "", {}},
      {{key::alt_letter('D')}, -32, "", {}},
      {{key::of_char(0x82)}, 0x82, "\x82", {}},
      // Scan codes from 80h up are extended keys too (Alt-0, Ctrl-Up).
      {{0x8100}, -129, "", {}},
      {{0x8D00}, -141, "", {}},
      {{key::alt_f(5), key::of_char('x')}, 'x', "x", {-108}},
      {{key::alt_f(1), key::alt_f(10), key::kEsc}, 27, "\x1b", {-104, -113}},
      // Ctrl-Home opens the information window; the next key closes it and
      // is discarded, the one after reaches the caller.
      {{key::kCtrlHome, key::of_char('q'), key::f(3)}, -61, "", {}},
      {{key::kCtrlHome, key::alt_f(2), key::alt_f(3), key::kCtrlHome, key::kEnter, key::kUp},
       -72, "", {-106}},
      // Alt-S: the DOS command window, left at once; the caller gets code 0.
      {{key::alt_letter('S'), key::f(10)}, 0, "", {}},
      {{key::alt_letter('S'), key::kEnter}, 0, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "expected code " << c.code);
    std::vector<ScriptedKey> script;
    for (uint16_t w : c.words) script.push_back({w, false});
    h.keys.add(script);
    // The cases share one fixture, so codes left by the previous case would spoil the comparison.
    hooks.codes.clear();
    const Cells before = h.display.memory();
    // A non-empty start value proves that the text is overwritten even when the expected result is
    // empty.
    std::string text = "stale";
    EXPECT_EQ(GETKEY(rt, text), c.code);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(hooks.codes, c.hook_codes);
    EXPECT_TRUE(h.display.memory() == before);
    EXPECT_EQ(h.display.cursor_row(), 5);
    EXPECT_EQ(h.display.cursor_col(), 10);
    // Fails if a call returns too early and leaves a key that the next case would then read.
    EXPECT_TRUE(h.keys.used_up());
  }
}

TEST_F(KeysTest, GetkeyTakesATypedAheadKeyWithoutWaiting) {
  h.type("~F2");
  std::string text;
  EXPECT_EQ(GETKEY(rt, text), -60);
  // Screens are recorded only by wait_key, so an empty list means the key came through polling.
  EXPECT_TRUE(keys.screens.empty());
}

TEST_F(KeysTest, CtrlHomeShowsTheInformationWindowWhileItWaits) {
  h.type("CTRL-HOME \"z\" ENTER");
  std::string text;
  ASSERT_EQ(GETKEY(rt, text), 13);
  // One wait each for Ctrl-Home, "z" and Enter. The second copy, taken while "z" is awaited, is
  // the one with the window open.
  ASSERT_EQ(keys.screens.size(), 3u);
  const Cells& open = keys.screens[1];
  EXPECT_EQ(row_from(open, 19, 39), "┌─────┤Press Any Key to Continue├────────┐");
  EXPECT_EQ(attr_of(open, 19, 46), kAlert);
  EXPECT_EQ(attr_of(open, 19, 39), kPrompt);
  // The figures vary with the machine, so only labels and units are compared. These are ASCII, so
  // byte counts in substr equal columns.
  EXPECT_EQ(row_from(open, 20, 40).substr(0, 12), "Stack Space:");
  EXPECT_EQ(row_from(open, 23, 40).substr(0, 21), "Disk Space Available:");
  EXPECT_EQ(row_from(open, 21, 72).substr(0, 6), " Bytes");
  EXPECT_EQ(row_from(open, 24, 72).substr(0, 8), " Percent");
  EXPECT_EQ(row_from(open, 25, 39), "└────────────────────────────────────────┘");
}

// --- the information window's figures ---------------------------------------------

TEST(DiskUsedPercent, RoundsHalvesToEven) {
  struct Case {
    uint64_t total, free;
    int percent;
  };
  const Case cases[] = {
      {1'457'664, 0, 100},  // a full diskette
      {1'000, 1'000, 0},
      {1'000, 995, 0},  // 0.5
      {1'000, 985, 2},  // 1.5
      {1'000, 975, 2},  // 2.5
      {1'000, 333, 67},
      {0, 0, 0},        // no figures: nothing used
      {100, 200, 0},    // more free than total is read as nothing used
  };
  for (const auto& c : cases)
    EXPECT_EQ(disk_used_percent(c.total, c.free), c.percent) << c.total << " " << c.free;
}

TEST_F(KeysTest, InformationWindowPrintsTheFiguresThroughTheirPictures) {
  h.type("\"k\"");
  // An unusual attribute, so the check after the call shows that the window leaves it as it was.
  h.display.set_tty_attr(0x4E);
  SystemFigures f;
  f.stack_free = 12'345;
  f.string_free = 0;
  f.memory_free = 5'000'000'000ull;  // wider than the picture: its largest figure
  f.disk_free = 0;
  f.disk_total = 1'457'664;
  const Cells before = h.display.memory();
  show_system_info(rt, f);
  ASSERT_EQ(keys.screens.size(), 1u);
  const Cells& open = keys.screens[0];
  EXPECT_EQ(row_from(open, 20, 40), "Stack Space:              12,345 Bytes  │");
  EXPECT_EQ(row_from(open, 21, 40), "String Space:                  0 Bytes  │");
  EXPECT_EQ(row_from(open, 22, 40), "Memory Available:     99,999,999 Bytes  │");
  EXPECT_EQ(row_from(open, 23, 40), "Disk Space Available:          0 Bytes  │");
  // The three digits of 100 stay clear of the unit.
  EXPECT_EQ(row_from(open, 24, 40), "Disk Space Used:             100 Percent│");
  // Label and figure share the prompt colour up to column 71, where the last digit of 12,345
  // stands; the unit starts at column 73 in the text colour. The percentage is bright, and its
  // three digits start at column 69.
  EXPECT_EQ(attr_of(open, 20, 40), kPrompt);
  EXPECT_EQ(attr_of(open, 20, 71), kPrompt);
  EXPECT_EQ(attr_of(open, 20, 73), kText);
  EXPECT_EQ(attr_of(open, 24, 69), kBright);
  EXPECT_EQ(attr_of(open, 24, 73), kText);
  EXPECT_TRUE(h.display.memory() == before);
  EXPECT_EQ(h.display.tty_attr(), 0x4E);
  EXPECT_EQ(h.display.cursor_row(), 5);
  EXPECT_EQ(h.display.cursor_col(), 10);
}

TEST_F(KeysTest, TwoDigitPercentStartsAtColumn70) {
  h.type("\"k\"");
  SystemFigures f;
  f.disk_total = 1'000;
  f.disk_free = 430;
  show_system_info(rt, f);
  // Used space is 570 of 1,000, so 57 fills columns 70 and 71, ending in the same column as 100
  // does.
  EXPECT_EQ(row_from(keys.screens[0], 24, 67).substr(0, 13), "   57 Percent");
  EXPECT_EQ(attr_of(keys.screens[0], 24, 70), kBright);
}

TEST_F(KeysTest, MeasuredMemoryFiguresArePlausible) {
  const SystemFigures f = measure_system(rt);
  // Bounds instead of exact values, since the real figures depend on the machine and the process.
  EXPECT_GT(f.stack_free, 4'096u);
  EXPECT_LT(f.stack_free, 1ull << 40);
  EXPECT_GT(f.memory_free, 0u);
  // No drive service in this runtime: no disk figures.
  EXPECT_EQ(f.disk_total, 0u);
  EXPECT_EQ(f.disk_free, 0u);
}

TEST_F(KeysTest, DiskFiguresComeFromTheCurrentDrive) {
  test::TempDir dir;
  DisketteGeometry tiny = DisketteGeometry::hd_1440k();
  tiny.sectors_per_cluster = 1;
  // Eight clusters of one 512-byte sector make 4,096 bytes, small enough for a single file to
  // fill.
  tiny.total_clusters = 8;
  ASSERT_TRUE(format_diskette((dir / "DISK").string(), tiny));
  Drives drives;
  drives.mount_diskette('A', (dir / "DISK").string());
  drives.set_current('A');
  rt.drives = &drives;

  SystemFigures f = measure_system(rt);
  EXPECT_EQ(f.disk_total, 8u * 512);
  EXPECT_EQ(f.disk_free, 8u * 512);
  EXPECT_EQ(disk_used_percent(f.disk_total, f.disk_free), 0);

  // Filled to the last cluster: no free space, 100 percent used; through the
  // file services as through the drives.
  dir.write("DISK/FULL.DAT", std::string(8 * 512, 'x'));
  Dos dos(drives, nullptr, [] { return DateTime{2026, 12, 23, 10, 30, 0, 0}; });
  // Set only now, so the first measurement ran with the drives alone and this one has the file
  // services as well.
  rt.dos = &dos;
  f = measure_system(rt);
  EXPECT_EQ(f.disk_free, 0u);
  EXPECT_EQ(disk_used_percent(f.disk_total, f.disk_free), 100);
}

// --- INCHAR -------------------------------------------------------------------

TEST_F(KeysTest, IncharTakesOnlyAllowedKeys) {
  struct Case {
    std::string allowed;
    std::vector<uint16_t> words;
    std::string answer;
    int bells;
    bool echoed;
  };
  // Letters match without regard to case and come back in capitals. A refused ordinary key rings
  // once, so '7' and 'x' before 'n' make two bells. Space and Enter can be accepted but are not
  // echoed.
  const std::vector<Case> cases = {
      {"YN", {key::of_char('y')}, "Y", 0, true},
      {"YN", {key::of_char('N')}, "N", 0, true},
      {"YN", {key::of_char('7'), key::of_char('x'), key::of_char('n')}, "N", 2, true},
      // Extended keys are passed over without a bell, Alt-0 included.
      {"YN", {key::f(1), key::kDown, 0x8100, key::of_char('Y')}, "Y", 0, true},
      {"Y N", {key::kSpace}, " ", 0, false},
      {"\r", {key::of_char('a'), key::kEnter}, "\r", 1, false},
      {"12", {key::alt_f(4), key::of_char('2')}, "2", 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("answer " + c.answer);
    std::vector<ScriptedKey> script;
    for (uint16_t w : c.words) script.push_back({w, false});
    h.keys.add(script);
    bells = 0;
    // Hidden beforehand so that the visibility check proves INCHAR turns the cursor on.
    CURSOFF(rt);
    // The dot must survive when the answer is not echoed; an echo replaces it and moves the cursor
    // on to column 31.
    h.display.set_cell(12, 30, '.', 0x07);
    EXPECT_EQ(INCHAR(rt, 12, 30, c.allowed), c.answer);
    EXPECT_EQ(bells, c.bells);
    EXPECT_TRUE(h.display.cursor_visible());
    EXPECT_EQ(h.display.char_at(12, 30), c.echoed ? c.answer[0] : '.');
    EXPECT_EQ(h.display.cursor_col(), c.echoed ? 31 : 30);
    EXPECT_TRUE(h.keys.used_up());
  }
}

// --- pauses of the screen services -----------------------------------------------

TEST_F(KeysTest, PausesServeHotKeysOnceInstalled) {
  serve_hot_keys_in_pauses(rt);
  // Alt-F5 goes to the hook, Ctrl-Home opens the window, "z" closes it, and only "x" ends the
  // pause.
  h.type("ALT-F5 CTRL-HOME \"z\" \"x\"");
  ANYKEY(rt);
  EXPECT_EQ(hooks.codes, std::vector<int>{-108});
  EXPECT_TRUE(h.keys.used_up());

  // Enter and F2 do not end this pause; F10 does and returns 10. The hook list still holds -108
  // from the first pause.
  h.type("ALT-F7 ENTER F2 F10");
  EXPECT_EQ(F1ORF10(rt), 10);
  EXPECT_EQ(hooks.codes, (std::vector<int>{-108, -110}));
  EXPECT_TRUE(h.keys.used_up());
}

}  // namespace
}  // namespace virn
