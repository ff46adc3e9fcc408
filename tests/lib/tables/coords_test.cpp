#include "tables/coords.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tables/code_tables.h"
#include "support/harness.h"

namespace virn::test {
namespace {

struct FixCase {
  const char* typed;
  const char* out;  // the stored form; "" when the text is refused before one is made
  int error;
};

constexpr const char* kUntouched = "(untouched)";

void check_fix(void (*fix)(std::string_view, std::string&, int&), const FixCase& c) {
  std::string out = kUntouched;
  int error = 99;
  fix(c.typed, out, error);
  EXPECT_EQ(error, c.error) << "'" << c.typed << "'";
  EXPECT_EQ(out, *c.out ? c.out : kUntouched) << "'" << c.typed << "'";
}

TEST(Coordinates, LatitudeCheckedAndPutInItsStoredForm) {
  const FixCase cases[] = {
      {"N 3950.1", "N 3950.1", 0},
      {"N39501", "N 3950.1", 0},  // the last digit typed is the tenths
      {"N3950", "N 3950.0", 0},
      {"S  3950.", "S 3950.0", 0},
      {"N  39.5", "N   39.5", 0},
      {"N1", "N    1.0", 0},  // 0 deg 1 min: the smallest
      {"N9999", "N 9999.0", 0},
      {"N 0575.2 ", "N 0575.2", 0},  // minutes are not limited to 60
      {"N 0000.0", "N 0000.0", -1},  // below 1
      {"N 9999.1", "N 9999.1", -1},  // above 9999
      {"N12345.6", "N12345.6", -1},
      {"        ", "      .0", -1},  // blank: 0, out of range
      {"", "      .0", -1},
      {"X 3950.1", "", -1},
      {"W 3950.1", "", -1},
      {"n 3950.1", "", -1},
      {"N123456.7", "", -1},  // longer than seven characters
      // Typing faults are refused rather than stored as some other place.
      {"N395012", "", -1},   // a digit more than the form holds
      {"N3950.12", "", -1},  // hundredths of a minute
      {"N39A0.1", "", -1},
      {"N39 50.1", "", -1},
      {"N39.50.1", "", -1},
      {"N-3950.1", "", -1},
  };
  for (const auto& c : cases) check_fix(LATFIX, c);
}

TEST(Coordinates, LongitudeCheckedAndPutInItsStoredForm) {
  const FixCase cases[] = {
      {"W12030.1", "W12030.1", 0},
      {"W 8852.1", "W 8852.1", 0},
      {"W120301", "W12030.1", 0},
      {"W088521", "W08852.1", 0},
      {"E12030", "E12030.0", 0},
      {"E 8852", "E 8852.0", 0},
      {"W18999", "W18999.0", 0},
      {"W19000.0", "W19000.0", -1},
      {"W18999.1", "W18999.1", -1},
      {"W 0000.0", "W 0000.0", -1},
      {"N 8852.1", "", -1},
      {"W1203012", "", -1},
      {"W12030.15", "", -1},
  };
  for (const auto& c : cases) check_fix(LONFIX, c);
}

TEST(Coordinates, StoredCoordinateAsSignedDegrees) {
  struct Case {
    const char* text;
    float value;
    const char* rewritten;
  };
  const Case cases[] = {
      {"N 3950.1", 39 + 50 / 60.0f + 1 / 600.0f, "N3950.1"},
      {"S 3950.1", -(39 + 50 / 60.0f + 1 / 600.0f), "S3950.1"},
      {"W12030.0", 120.5f, "W12030.0"},
      {"W 8852.1", 88 + 52 / 60.0f + 1 / 600.0f, "W8852.1"},
      {"E 0530.5", -(5 + 30 / 60.0f + 5 / 600.0f), "E0530.5"},
      {"N    1.5", 1 / 60.0f + 5 / 600.0f, "N0001.5"},
      {"N     .5", 5 / 600.0f, "N0000.5"},
      {"N 3950", 39 + 50 / 60.0f, "N3950.0"},   // no point: no tenths
      {"N 3950.", 39 + 50 / 60.0f, "N3950.0"},  // point last: no tenths
      {"  3950.1", 0, "  3950.1"},               // no letter: 0, text kept
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    float value = 99;
    COORDVAL(text, value);
    EXPECT_NEAR(value, c.value, 1e-5) << c.text;
    EXPECT_EQ(text, c.rewritten) << c.text;
  }
}

TEST(Coordinates, EveryStoredFormReadsBackToItsDegrees) {
  // What LATFIX and LONFIX store is what COORDVAL reads: degrees, minutes
  // and tenths come back as typed.
  struct Case {
    const char* typed;
    bool latitude;
    float degrees;
  };
  const Case cases[] = {
      {"N39501", true, 39 + 50.1f / 60}, {"S 2.5", true, -2.5f / 60},   {"N 1", true, 1 / 60.0f},
      {"W120301", false, 120 + 30.1f / 60}, {"E 8852.1", false, -(88 + 52.1f / 60)}, {"W5", false, 5 / 60.0f},
  };
  for (const auto& c : cases) {
    std::string out;
    int error = 0;
    (c.latitude ? LATFIX : LONFIX)(c.typed, out, error);
    ASSERT_EQ(error, 0) << c.typed;
    float value = 0;
    COORDVAL(out, value);
    EXPECT_NEAR(value, c.degrees, 1e-5) << c.typed;
  }
}

TEST(Coordinates, AirportPositionsByEntryNumber) {
  AirportPositions p;
  APTCOORD(p, 3, "N 4159.0", "W 8754.0");
  ASSERT_EQ(p.latitude.size(), 4u);
  ASSERT_EQ(p.longitude.size(), 4u);
  EXPECT_NEAR(p.latitude[3], 41 + 59 / 60.0f, 1e-5);
  EXPECT_NEAR(p.longitude[3], 87.9f, 1e-5);
  EXPECT_EQ(p.latitude[1], 0);
  // A later, lower entry leaves the others; entries outside the index range
  // store nothing.
  APTCOORD(p, 1, "S 3352.0", "E15112.0");
  EXPECT_NEAR(p.latitude[1], -(33 + 52 / 60.0f), 1e-5);
  EXPECT_NEAR(p.longitude[1], -(151 + 12 / 60.0f), 1e-5);
  EXPECT_NEAR(p.latitude[3], 41 + 59 / 60.0f, 1e-5);
  APTCOORD(p, 0, "N 1000.0", "W 1000.0");
  APTCOORD(p, 40000, "N 1000.0", "W 1000.0");
  EXPECT_EQ(p.latitude.size(), 4u);
}

TEST(Coordinates, AirportPositionFromTheSlotsCurrentRecord) {
  // The airport record: code 0-3, city 4-27, latitude 28-35, longitude 36-43.
  Harness h;
  TableSlot& slot = table_slot(h.rt, 2);
  auto record = std::make_shared<std::string>(std::string("ORD CHICAGO") + std::string(17, ' ') + "N 4159.0W 8754.0" +
                                              std::string(36, ' '));
  slot.fields = {FieldView(record, 0, 4), FieldView(record, 4, 24), FieldView(record, 28, 8),
                 FieldView(record, 36, 8)};
  slot.field_count = 4;
  AirportPositions p;
  APTCOORD(h.rt, p, 7, 2);
  ASSERT_EQ(p.latitude.size(), 8u);
  EXPECT_NEAR(p.latitude[7], 41 + 59 / 60.0f, 1e-5);
  EXPECT_NEAR(p.longitude[7], 87.9f, 1e-5);
  // The record itself is not rewritten.
  EXPECT_EQ(record->substr(28, 16), "N 4159.0W 8754.0");
}

}  // namespace
}  // namespace virn::test
