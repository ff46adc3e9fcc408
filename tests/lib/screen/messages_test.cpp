// The row-25 messages, the two pauses and the speaker.
#include <gtest/gtest.h>

#include "screen_fixture.h"
#include "virn/platform/exit.h"

namespace virn::test {
namespace {

// Each message routine writes to row 25, and the tests read back its text, attributes and cursor
// position. SCHEME is called before the attributes are checked. Keys come from a script queued
// with h.type, or from the key_wait hook when a test sets it, and the pauses consume them until
// one ends the wait. Tones are recorded by the harness's speaker instead of being judged by ear.
TEST_F(ScreenTest, PleaseWaitSitsAtColumn69InTheWaitAttribute) {
  SCHEME(rt, 0);
  PLSWAIT(rt);
  EXPECT_EQ(text(25, 69, 80), " Please Wait");
  for (int col = 69; col <= 80; ++col) EXPECT_EQ(h.display.attr_at(25, col), 0x84);
  // The message brings its own leading blank at column 69; the 68 cells before it must be blank as
  // well.
  EXPECT_EQ(text(25, 1, 68), std::string(68, ' '));
}

// Two keys are queued: the pause must take the "x" and leave F10 for the next wait. The prompt has
// 28 characters, so the cursor rests at column 29.
TEST_F(ScreenTest, AnyKeyShowsItsLineAndTakesExactlyOneKey) {
  SCHEME(rt, 1);
  h.type("\"x\" F10");
  ANYKEY(rt);
  EXPECT_EQ(h.row(25), "Press any key to continue..." + std::string(52, ' '));
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(h.display.attr_at(25, col), 0x07) << col;
  EXPECT_EQ(h.display.cursor_row(), 25);
  EXPECT_EQ(h.display.cursor_col(), 29);
  EXPECT_EQ(rt.wait_key(), key::f(10));  // the key after the one ANYKEY took
}

struct PauseCase {
  const char* name;
  const char* keys;
  int result;
  uint16_t left;  // the next key still waiting (0: none)
};

class F1OrF10Test : public ScreenTest, public ::testing::WithParamInterface<PauseCase> {};

// The prompt is 50 characters long, which puts the cursor at column 51, and blanks in the same
// attribute fill the row to column 80.
TEST_P(F1OrF10Test, ReturnsOnlyOnF1OrF10) {
  const PauseCase& c = GetParam();
  SCHEME(rt, 0);
  h.type(c.keys);
  EXPECT_EQ(F1ORF10(rt), c.result);
  const std::string prompt = "PRESS F1 WHEN READY TO CONTINUE   OR   F10 TO QUIT";
  EXPECT_EQ(h.row(25), prompt + std::string(80 - prompt.size(), ' '));
  EXPECT_EQ(h.display.attr_at(25, 1), 0x1F);
  EXPECT_EQ(h.display.attr_at(25, 80), 0x1F);
  EXPECT_EQ(h.display.cursor_row(), 25);
  EXPECT_EQ(h.display.cursor_col(), 51);
  // Waiting on an empty script would end the program, so another key is read only when the case
  // expects one to be left.
  if (c.left != 0) {
    EXPECT_EQ(rt.wait_key(), c.left);
  }
  EXPECT_TRUE(h.keys.used_up());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, F1OrF10Test,
    ::testing::Values(PauseCase{"F1", "F1", 1, 0}, PauseCase{"F10", "F10", 10, 0},
                      PauseCase{"IgnoresEnterLettersAndF2ToF9",
                                "ENTER \"aZ\" F2 F3 F4 F5 F6 F7 F8 F9 F1", 1, 0},
                      PauseCase{"IgnoresOtherExtendedKeys", "ESC UP PGDN ALT-F1 CTRL-HOME F10", 10, 0},
                      PauseCase{"StopsAtTheFirstOfThem", "TAB F10 F1", 10, key::f(1)}),
    [](const auto& info) { return std::string(info.param.name); });

// Both keys are ignored, so the third wait finds the script empty and must leave through
// ProgramExit with its own status.
TEST_F(ScreenTest, PausesEndWithTheKeyScriptInsteadOfHanging) {
  h.type("F2 ENTER");
  try {
    F1ORF10(rt);
    FAIL() << "F1ORF10 returned without F1 or F10";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status(), exit_status::kScriptUsedUp);
  }
}

TEST_F(ScreenTest, PausesWaitThroughTheKeyWaitSeamWhenOneIsSet) {
  std::vector<int> codes = {13, -60, -68};
  size_t next = 0;
  // Reading with at() makes one wait too many throw instead of running past the vector. The code
  // -60 is F2, so F1ORF10 must go on to the third code, -68 for F10.
  rt.screen.key_wait = [&](Runtime&) { return codes.at(next++); };
  EXPECT_EQ(F1ORF10(rt), 10);
  EXPECT_EQ(next, 3u);
  codes = {65};
  next = 0;
  ANYKEY(rt);
  EXPECT_EQ(next, 1u);
}

// For 0x8500 the signed word is -31488, and dividing by 256 gives -123, negated to 123. For 0x85E0
// it is -31264, whose quotient -122.125 is cut to -122, giving 122.
TEST(KeyCodeTest, CharacterOrMinusScanCode) {
  struct {
    uint16_t word;
    int code;
  } const cases[] = {
      {key::kEnter, 13},    {key::f(1), -59},   {key::f(10), -68}, {key::of_char('a'), 'a'},
      {0x00E0, 0xE0},       {key::kDel, -83},   {key::kCtrlHome, -119},
      // Scan codes from 80h up make a negative 16-bit word; the division
      // truncates towards zero, as the key wait computes it.
      {0x8500, 123},        {0x85E0, 122},
  };
  for (const auto& c : cases) EXPECT_EQ(key_code(c.word), c.code) << std::hex << c.word;
}

TEST_F(ScreenTest, ToneAndBeepSoundTheSpeakerForFixedTimes) {
  BEEP(rt);
  TONE(rt, 440, 3);
  TONE(rt, 1000, 0);
  TONE(rt, 0, 5);  // no divisor for 0 Hz: nothing sounds
  // Four calls leave three entries: a zero duration is still recorded, a zero frequency is not.
  // The ASSERT protects the indexing below.
  ASSERT_EQ(h.speaker.tones.size(), 3u);
  EXPECT_EQ(h.speaker.tones[0].frequency, 880);
  EXPECT_EQ(h.speaker.tones[0].duration_ms, 16 * kToneUnitMs);
  EXPECT_EQ(h.speaker.tones[1].frequency, 440);
  EXPECT_EQ(h.speaker.tones[1].duration_ms, 3 * kToneUnitMs);
  EXPECT_EQ(h.speaker.tones[2].duration_ms, 0);
}

}  // namespace
}  // namespace virn::test
