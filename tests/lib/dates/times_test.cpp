/*
 * Checks four routines that turn typed times and durations, or decimal hours, into a number and
 * display text. Tables of literal cases drive most tests; each case presets the output variables,
 * makes one call and compares what came back. TIMESTR takes the runtime and reports bad input on
 * screen row 25, so its tests use the DatesTest fixture for the display and the beep count. The
 * other three get no runtime and answer through their reference arguments alone, so plain TESTs
 * are enough.
 */
#include "dates/times.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/numtext.h"
#include "dates_fixture.h"

namespace virn::test {
namespace {

// ---------------------------------------------------------------- TIMESTR

TEST_F(DatesTest, TimestrReadsEveryTypedShape) {
  // Without a separator the last two digits are minutes: "230P" is 2:30 plus 12 hours, and a bare
  // "9" is 9/60 = 0.15 hours. With a meridian letter, one or two digits are hours instead, so "9P"
  // is 21:00. A point means decimal hours: "9.05" is 9 hours and 0.05 * 60 = 3 minutes.
  struct Case {
    const char* text;
    const char* display;
    float value;
    int16_t status;  // 1 once a separator was read
  } cases[] = {
      {"14:30", "14:30", 14.5f, 1},  {"230P", "14:30", 14.5f, 0},   {"12:15A", " 0:15", 0.25f, 1},
      {"9P", "21:00", 21, 0},        {"9.5", " 9:30", 9.5f, 1},     {"9.50", " 9:30", 9.5f, 1},
      {"9", " 0:09", 0.15f, 0},      {"", " 0:00", 0, 0},           {"1230", "12:30", 12.5f, 0},
      {"12P", "12:00", 12, 0},       {"12A", " 0:00", 0, 0},        {"9:05", " 9:05", 9 + 5 / 60.0f, 1},
      {" 9 : 05 ", " 9:05", 9 + 5 / 60.0f, 1}, {"9.05", " 9:03", 9.05f, 1}, {"0:00", " 0:00", 0, 1},
      {"23:59", "23:59", 23 + 59 / 60.0f, 1},   {"9P30", "21:00", 21, 0},   // reading ends at P
  };
  for (const auto& c : cases) {
    // The starting values -1 and 99 match no expected result, so an output left unwritten fails
    // the case.
    float value = -1;
    std::string display;
    int16_t status = 99;
    TIMESTR(h.rt, c.text, value, display, status);
    EXPECT_EQ(status, c.status) << c.text;
    EXPECT_EQ(display, c.display) << c.text;
    EXPECT_NEAR(value, c.value, 1e-5) << c.text;
  }
  // Checked once after the loop, so one accepted text that wrote a message or beeped would fail
  // here.
  EXPECT_TRUE(row25_blank());
  EXPECT_EQ(beeps(), 0u);
}

// An out-of-range time returns -1 and leaves value and display as the caller had them. The message
// is padded to 80 columns, so none of the X cells put there first may survive.
TEST_F(DatesTest, TimestrReportsAnOutOfRangeTimeOnAClearedRow25) {
  for (const char* text : {"24:00", "9:60", "2400", "1299A"}) {
    for (int c = 1; c <= 80; ++c) h.display.set_cell(25, c, 'X', 0x07);
    float value = 7;
    std::string display = "kept";
    int16_t status = 0;
    TIMESTR(h.rt, text, value, display, status);
    EXPECT_EQ(status, -1) << text;
    EXPECT_EQ(value, 7) << text;
    EXPECT_EQ(display, "kept") << text;
    EXPECT_EQ(row25(), pad_right(std::string("INVALID TIME = ") + text +
                                     " (Press ESC to re-enter time or F10 to Quit)", 80))
        << text;
    EXPECT_TRUE(message_coloured(80));
  }
  EXPECT_EQ(beeps(), 0u);
}

TEST_F(DatesTest, TimestrReportsABadCharacterWithABeep) {
  // Lower-case a and p are not the meridian letters; a second separator is bad.
  for (const char* text : {"9:3x", "9:30:00", "9.3.0", "9p", "-9:00"}) {
    // The X fill shows where the message ends. Its fixed parts and 36 trailing blanks take 74
    // cells, so "9:3x" covers 78 and leaves two X, while "9:30:00" would need 81 and is cut at 80.
    for (int c = 1; c <= 80; ++c) h.display.set_cell(25, c, 'X', 0x07);
    // The fixture lives through the whole loop and beeps add up, so each text is measured against
    // the count just before its call.
    size_t before = beeps();
    float value = 7;
    std::string display = "kept";
    int16_t status = 0;
    TIMESTR(h.rt, text, value, display, status);
    EXPECT_EQ(status, -1) << text;
    EXPECT_EQ(display, "kept") << text;
    std::string message = std::string("INVALID CHARACTER IN ") + text + " PLEASE RE-ENTER." + std::string(36, ' ');
    EXPECT_EQ(row25(), left(message + std::string(80, 'X'), 80)) << text;
    EXPECT_TRUE(message_coloured(std::min(80, static_cast<int>(message.size()))));
    EXPECT_EQ(beeps(), before + 1) << text;
  }
}

TEST_F(DatesTest, TimestrMessagesStopAtTheEndOfRow25) {
  // 73 characters after a 21-character lead-in make 94, which must be cut at column 80 without
  // spilling over.
  std::string text = "1:" + std::string(70, '1') + "x";
  float value = 0;
  std::string display;
  int16_t status = 0;
  TIMESTR(h.rt, text, value, display, status);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(row25(), left("INVALID CHARACTER IN " + text, 80));
  TIMESTR(h.rt, std::string(60, '9'), value, display, status);  // huge, out of range
  EXPECT_EQ(status, -1);
  EXPECT_EQ(row25(), left("INVALID TIME = " + std::string(60, '9') + " (Press", 80));
}

// ---------------------------------------------------------------- TIMEDEC

TEST(Timedec, BringsHoursIntoTheDayAndRoundsToTheMinute) {
  // Negative hours gain whole days until they are in range: -48.25 + 72 = 23.75. Hours above 24
  // are not reduced, so 25.5 stays. The value is rounded along with the display: 12.53 hours is
  // 751.8 minutes, which becomes 752, or 12:32.
  struct Case {
    float in;
    const char* display;
    float out;
  } cases[] = {
      {-1.5f, "22:30", 22.5f}, {9.9999f, "10:00", 10},  {25.5f, "25:30", 25.5f}, {-24, " 0:00", 0},
      {-48.25f, "23:45", 23.75f}, {0, " 0:00", 0},      {9.0833f, " 9:05", 9 + 5 / 60.0f},
      {12.5083f, "12:30", 12.5f}, {12.53f, "12:32", 12 + 32 / 60.0f},
      {125.5f, "25:30", 125.5f},  // three-digit hours show their last two
  };
  for (const auto& c : cases) {
    float value = c.in;
    std::string display;
    TIMEDEC(value, display);
    EXPECT_EQ(display, c.display) << c.in;
    EXPECT_NEAR(value, c.out, 1e-4) << c.in;
  }
  // At this size neighbouring floats lie far more than a day apart, so no exact time of day can be
  // expected, just one in range.
  float value = -1e30f;
  std::string display;
  TIMEDEC(value, display);
  EXPECT_GE(value, 0);
  EXPECT_LE(value, 24);
  // NaN has no time to show, so the display must stay untouched.
  value = std::numeric_limits<float>::quiet_NaN();
  display = "kept";
  TIMEDEC(value, display);
  EXPECT_EQ(display, "kept");
}

// ---------------------------------------------------------------- ADDTIME

TEST(Addtime, ReadsDurationsAndCompletesTheText) {
  // Minutes above 59 carry in value and display, but not in the completed text: "1:75" gives 2.25
  // and 2:15 yet stays "1:75". The display is as wide as the text passed in, with a minimum of 4.
  struct Case {
    const char* text;
    double value;
    const char* display;
    const char* completed;
  } cases[] = {
      {"  1:75", 2.25, "  2:15", "1:75"}, {"  1.5", 1.5, " 1:30", "1.5"},    {"   130", 1.5, "  1:30", "130"},
      {"     5", 5 / 60.0, "  0:05", "005"}, {"  1:5 ", 1 + 5 / 60.0, "  1:05", "1:05"},
      {"   .25", 0.25, "  0:15", ".25"},  {"  1:99", 2 + 39 / 60.0, "  2:39", "1:99"},
      {" 12:00", 12, " 12:00", "12:00"},  {"      ", 0, "  0:00", "000"},
      {"  1:  ", 1, "  1:00", "1:00"},  // nothing after the colon: whole hours
      {"1:30", 1.5, "1:30", "1:30"},      {"130", 1.5, "1:30", "130"},          // shorter than 4: still 4 wide
  };
  for (const auto& c : cases) {
    // ADDTIME rewrites its text argument, trimming blanks and filling the minutes to two digits,
    // so it needs a string of its own.
    std::string text = c.text;
    double value = -1;
    std::string display;
    int16_t status = 99;
    ADDTIME(text, value, display, status);
    EXPECT_EQ(status, 0) << '"' << c.text << '"';
    EXPECT_NEAR(value, c.value, 1e-9) << '"' << c.text << '"';
    EXPECT_EQ(display, c.display) << '"' << c.text << '"';
    EXPECT_EQ(text, c.completed) << '"' << c.text << '"';
  }
}

// A minus sign before the hours or the minutes is refused, and all three other arguments keep
// their contents.
TEST(Addtime, NegativeEntriesChangeNothing) {
  for (const char* in : {"-1:00", " -.5", "1:-5"}) {
    std::string text = in;
    double value = 7;
    std::string display = "kept";
    int16_t status = 0;
    ADDTIME(text, value, display, status);
    EXPECT_EQ(status, -1) << in;
    EXPECT_EQ(text, in);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(display, "kept");
  }
}

// ---------------------------------------------------------------- ADDLTIME

TEST(Addltime, ReadsWholeHoursAndMinutesWithoutCarrying) {
  // Here the display keeps the minutes as typed, while the total carries: "1:75" is 60 + 75 = 135
  // minutes. The value is the total in hours rounded to two decimals, so 5 minutes is 0.08, not
  // 0.0833.
  struct Case {
    const char* text;
    int32_t minutes;
    double value;
    const char* display;
  } cases[] = {
      {"1:75", 135, 2.25, " 1:75"}, {"1.5", 90, 1.5, " 1:30"},    {"130", 90, 1.5, " 1:30"},
      {"5", 5, 0.08, " 0:05"},      {"1:5", 65, 1.08, " 1:05"},   {"  12:05", 725, 12.08, "  12:05"},
      {"1.125", 68, 1.13, " 1:08"},  // 7.5 minutes: halves go to even
      {"", 0, 0, " 0:00"},          {"1:", 60, 1, " 1:00"},
  };
  for (const auto& c : cases) {
    int32_t minutes = -1;
    double value = -1;
    std::string display;
    int16_t status = 99;
    ADDLTIME(c.text, minutes, value, display, status);
    EXPECT_EQ(status, 0) << '"' << c.text << '"';
    EXPECT_EQ(minutes, c.minutes) << '"' << c.text << '"';
    EXPECT_DOUBLE_EQ(value, c.value) << '"' << c.text << '"';
    EXPECT_EQ(display, c.display) << '"' << c.text << '"';
  }
}

// Unlike ADDTIME, a refused entry clears the outputs to zero and empty text. The two long entries
// mean 99999999999 hours, whose minutes do not fit in the int32_t result.
TEST(Addltime, NegativeAndOversizedEntriesAreInvalid) {
  for (const char* text : {"-1:00", "1:-5", "99999999999:00", "9999999999999"}) {
    int32_t minutes = 7;
    double value = 7;
    std::string display = "kept";
    int16_t status = 0;
    ADDLTIME(text, minutes, value, display, status);
    EXPECT_EQ(status, -1) << text;
    EXPECT_EQ(minutes, 0) << text;
    EXPECT_EQ(value, 0) << text;
    EXPECT_EQ(display, "") << text;
  }
}

}  // namespace
}  // namespace virn::test
