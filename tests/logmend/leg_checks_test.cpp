// The leg checks the charge walk calls: crew duty, Hobbs indicator, flight
// type and charge rate, each on the record it is given.
#include <gtest/gtest.h>

#include "core/numtext.h"
#include "logmend/formats.h"
#include "logmend/leg_checks.h"
#include "support/harness.h"

namespace virn::logmend {
namespace {

Field slot_field(int slot, Field f) { return {logsheet::kCrewSlots.at(slot).offset + f.offset, f.width}; }

std::string header_with_slot(int slot, int start, int end, int duty = 9999) {
  std::string header(logsheet::kLength, 'h');
  put_int(header, slot_field(slot, logsheet::kDutyStart), start);
  put_int(header, slot_field(slot, logsheet::kDutyEnd), end);
  put_int(header, slot_field(slot, logsheet::kDutyTime), duty);
  return header;
}

TEST(CrewDuty, EachSlotGetsItsDutyTime) {
  struct Case {
    int start, end, duty;
  };
  const Case cases[] = {
      {830, 1715, 845},          // a working day
      {2200, 130, 330},          // over midnight: plus a day
      {900, 900, 0},             // no time on duty
      {-1, 1715, 0},             // start not entered
      {830, -1, 0},              // end not entered
      {kTwoBlanks, 1715, 0},     // blanks
      {830, kTwoBlanks, 0},
      {830, 2400, 0},            // TIMESTR refuses hour 24: not entered
      {875, 1715, 0},            // and minute 75
      {0, 1230, 1230},           // from midnight
  };
  for (const Case& c : cases) {
    for (int slot : {1, 6}) {
      SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end) + " slot " + std::to_string(slot));
      test::Harness h;
      std::string header = header_with_slot(slot, c.start, c.end);
      const std::string before = header;
      EXPECT_TRUE(check_crew_duty(h.rt, header));
      EXPECT_EQ(field_int(header, slot_field(slot, logsheet::kDutyTime)), c.duty);
      // Only the duty times change.
      std::string expected = before;
      for (int k = 1; k <= 6; ++k) put_int(expected, slot_field(k, logsheet::kDutyTime), field_int(header, slot_field(k, logsheet::kDutyTime)));
      EXPECT_EQ(header, expected);
      EXPECT_EQ(trim(h.row(25)), "") << "row 25 blanked after TIMESTR's message";
    }
  }
}

TEST(CrewDuty, AHeaderAlreadyRightIsNotChanged) {
  test::Harness h;
  std::string header(logsheet::kLength, ' ');
  for (int k = 1; k <= 6; ++k) {
    put_int(header, slot_field(k, logsheet::kDutyStart), 800 + k);
    put_int(header, slot_field(k, logsheet::kDutyEnd), 1000 + k);
    put_int(header, slot_field(k, logsheet::kDutyTime), 200);
  }
  EXPECT_FALSE(check_crew_duty(h.rt, header));
}

TEST(HobbsIndicator, FollowsTheAircraftsFlag) {
  struct Case {
    std::string flag;
    char stored;
    char expected;
  };
  const Case cases[] = {{"Y", ' ', 'H'}, {"H", ' ', 'H'}, {"N", 'H', ' '}, {" ", 'H', ' '}, {"y", 'H', ' '},
                        {"Y", 'H', 'H'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag + "/" + c.stored);
    std::string header(logsheet::kLength, 'x');
    header[logsheet::kHobbsIndicator.offset] = c.stored;
    std::string expected = header;
    expected[logsheet::kHobbsIndicator.offset] = c.expected;
    EXPECT_EQ(check_hobbs_indicator(header, c.flag), c.stored != c.expected);
    EXPECT_EQ(header, expected);
  }
}

TEST(FlightType, PassengerCountsOfTypesWithoutPassengers) {
  struct Case {
    bool completed;
    int type;
    std::string flags;
    int count;
  };
  const Case cases[] = {
      {true, 2, "1010000", 0},   // a ferry leg carries nobody
      {true, 1, "1010000", 4},   // a passenger leg keeps them
      {true, 3, "1010000", 4},
      {true, 7, "1010000", 0},
      {false, 2, "1010000", 4},  // an open logsheet keeps its counts
      {true, 0, "0000000", 4},   // types outside 1..7
      {true, 8, "0000000", 4},
      {true, -1, "0000000", 4},
      {true, 1, "0111111", 0},   // the configured flags, not the built-in ones
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.flags + (c.completed ? " completed" : " open"));
    std::string header(logsheet::kLength, 'h');
    if (c.completed) header[logsheet::kCompletionMark.offset] = logsheet::kCompleted;
    std::string leg(logsheet::kLength, 'l');
    put_int(leg, logsheet::kFlightType, c.type);
    put_int(leg, logsheet::kPassengerCount, 4);
    std::string expected = leg;
    put_int(expected, logsheet::kPassengerCount, c.count);
    EXPECT_EQ(check_flight_type(header, leg, c.flags), c.count != 4);
    EXPECT_EQ(leg, expected);
  }
}

TEST(ChargeRate, TheDefaultRateRightAlignedInTheRateField) {
  struct Case {
    std::string rate;      // the aircraft's field as stored (5)
    std::string expected;  // the purpose record's rate field (8)
  };
  const Case cases[] = {
      {"12.50", "   12.50"},
      {"850  ", "     850"},
      {"  1.5", "     1.5"},
      {"     ", "old rate"},             // no default rate: the leg's own stays
      {std::string(5, '\0'), "old rate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.rate + "'");
    std::string record(purpose::kLength, 'p');
    put_text(record, purpose::kChargeRate, "old rate");
    std::string expected = record;
    put_text(expected, purpose::kChargeRate, c.expected);
    EXPECT_EQ(check_charge_rate(record, c.rate), c.expected != "old rate");
    EXPECT_EQ(record, expected);
  }
}

}  // namespace
}  // namespace virn::logmend
