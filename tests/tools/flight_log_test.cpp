// The demo flight logs: whole records in step with their companion records,
// dated inside the span up to the end date, the same bytes from the same
// seed, accumulations a rebuild gives again, and the faults in place.
#include "demo-data/flight_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

#include "logmend/accumulations.h"
#include "logmend/formats.h"
#include "support/file_harness.h"

namespace virn {
namespace {

using demo::CivilDate;
using demo::DemoFile;

std::map<std::string, std::string> by_name(const std::vector<DemoFile>& files) {
  std::map<std::string, std::string> m;
  for (const DemoFile& f : files) m[f.name] = f.bytes;
  return m;
}

int integer_at(const std::string& r, int offset) {
  return static_cast<int16_t>(static_cast<uint8_t>(r[offset]) | static_cast<uint8_t>(r[offset + 1]) << 8);
}

bool header(const std::string& r) { return r[8] == '/' && r[11] == '/'; }

const CivilDate kEnd{2026, 12, 23};

TEST(DemoFlightLog, EveryAircraftHasItsFilesOfWholeRecordsInStep) {
  const auto files = by_name(demo::demo_flight_logs(kEnd));
  for (const char* r : {"N650BH", "N940BH", "N230BH", "N81BH"}) {
    SCOPED_TRACE(r);
    const std::string reg = r;
    const std::string& log = files.at(reg + ".DAT");
    const std::string& companion = files.at(reg + "X.DAT");
    ASSERT_EQ(log.size() % 175, 0u);
    ASSERT_EQ(companion.size() % 168, 0u);
    EXPECT_EQ(log.size() / 175, companion.size() / 168);
    EXPECT_EQ(files.at(reg + "D.DAT").size() % 14, 0u);
    EXPECT_EQ(files.at(reg + ".PUR").size() % 544, 0u);
    EXPECT_EQ(files.at(reg + "A.DAT").size(), 16u * 500);  // every month but the last two

    // Logsheets in date order, from July 2025 up to the end date, numbered
    // one after the other; legs with valid types (but for the faults).
    std::string last_key = "250701";
    long logsheets = 0, legs = 0;
    for (std::size_t at = 0; at < log.size(); at += 175) {
      const std::string rec = log.substr(at, 175);
      if (!header(rec)) {
        ++legs;
        continue;
      }
      ++logsheets;
      const std::string key = rec.substr(0, 6);
      EXPECT_GE(key, last_key);
      EXPECT_LE(key, "261223");
      last_key = key;
      EXPECT_EQ(rec.substr(6, 8), key.substr(2, 2) + "/" + key.substr(4, 2) + "/" + key.substr(0, 2));
    }
    EXPECT_GT(logsheets, 18 * 3);
    EXPECT_GT(legs, logsheets);
  }
  for (const char* suite : {"LEGTYPES.DAT", "DIR.ACX", "FIX.ACX", "STDCHARG.DAT", "CHGRATES.DAT", "SIFL.DAT", "FISCAL"})
    EXPECT_TRUE(files.contains(suite)) << suite;
  EXPECT_EQ(files.at("LEGTYPES.DAT").substr(0, 20), "PAX FLIGHT  PAXPYY  ");
  EXPECT_EQ(files.at("DIR.ACX").size(), 12u * 25);
  EXPECT_EQ(files.at("SIFL.DAT").size() % 60, 0u);
  EXPECT_EQ(files.at("FISCAL").substr(0, 34), "2507PERIOD07        250701250731  ");
}

TEST(DemoFlightLog, TheEndDateIsVirnTodayElseToday) {
  setenv("VIRN_TODAY", "2003-02-28", 1);
  const CivilDate fixed = demo::demo_end_date();
  EXPECT_EQ(fixed.year * 10000 + fixed.month * 100 + fixed.day, 20030228);
  // The log ends there: its last logsheet is of February 2003.
  const auto files = by_name(demo::demo_files());
  const std::string& log = files.at("N940BH.DAT");
  std::string last;
  for (std::size_t at = 0; at < log.size(); at += 175)
    if (header(log.substr(at, 175))) last = log.substr(at, 6);
  EXPECT_EQ(last.substr(0, 4), "0302");
  EXPECT_LE(last, "030228");
  setenv("VIRN_TODAY", "not a date", 1);
  const CivilDate today = demo::demo_end_date();
  EXPECT_GE(today.year, 2024);
  unsetenv("VIRN_TODAY");
}

TEST(DemoFlightLog, TheSameSeedGivesTheSameBytesAndAnotherSeedOthers) {
  const demo::LogAircraft a = demo::demo_log_aircraft().front();
  const auto one = demo::flight_log_files(a, 7, kEnd, {});
  EXPECT_EQ(by_name(one), by_name(demo::flight_log_files(a, 7, kEnd, {})));
  EXPECT_NE(by_name(one).at("N650BH.DAT"), by_name(demo::flight_log_files(a, 8, kEnd, {})).at("N650BH.DAT"));
  // Sizes scale the log: twice the logsheets a month.
  const auto bigger = demo::flight_log_files(a, 7, kEnd, {18, 12, 4});
  EXPECT_GT(by_name(bigger).at("N650BH.DAT").size(), by_name(one).at("N650BH.DAT").size() * 3 / 2);
}

// A rebuild of a month finds what the recordkeeping program summed up.
TEST(DemoFlightLog, StoredAccumulationsAreWhatARebuildGives) {
  test::FileHarness h;
  for (const DemoFile& f : demo::flight_log_files(demo::demo_log_aircraft()[1], 3, kEnd, {})) h.write(f.name, f.bytes);
  const std::string stored = h.read("N940BHA.DAT");
  class Quiet : public logmend::Report {
    void line(std::string_view) override {}
    void failure(std::string_view text) override { ADD_FAILURE() << text; }
  } report;
  logmend::rebuild_accumulations(h.rt, logmend::aircraft_files("N940BH"), "250701", "261223", "2603", true,
                                 true, report);
  EXPECT_EQ(h.read("N940BHA.DAT"), stored);
}

TEST(DemoFlightLog, TheFirstAircraftCarriesTheFaultsInItsLastMonth) {
  const auto files = by_name(demo::demo_flight_logs(kEnd));
  const std::string& log = files.at("N650BH.DAT");
  int orphans = 0, empty = 0, invalid = 0;
  int legs_left = 0;
  for (std::size_t at = 0; at < log.size(); at += 175) {
    const std::string rec = log.substr(at, 175);
    if (header(rec)) {
      legs_left = integer_at(rec, 19);
      if (legs_left == 0) {
        ++empty;
        EXPECT_EQ(rec.substr(0, 4), "2612");
      }
      continue;
    }
    if (legs_left == 0) {
      ++orphans;
      continue;
    }
    --legs_left;
    const int type = integer_at(rec, 71);
    if (type < 1 || type > 7) ++invalid;
  }
  EXPECT_EQ(orphans, 1);
  EXPECT_EQ(empty, 1);
  EXPECT_EQ(invalid, 1);
  // The other aircraft are sound.
  const std::string& other = files.at("N940BH.DAT");
  for (std::size_t at = 0; at < other.size(); at += 175) {
    const std::string rec = other.substr(at, 175);
    if (header(rec)) EXPECT_GT(integer_at(rec, 19), 0);
    else EXPECT_TRUE(integer_at(rec, 71) >= 1 && integer_at(rec, 71) <= 7);
  }
}

}  // namespace
}  // namespace virn

namespace virn {
namespace {

// The measurement options: about one logsheet in open_one_in left open, and
// charge methods and codes in a mix; the fleet's aircraft table lists every
// aircraft whose log it holds.
TEST(DemoFlightLog, AFleetHasOpenLogsheetsAndMixedChargesOnRequest) {
  demo::LogSize size;
  size.months = 24;
  size.open_one_in = 20;
  size.mixed_charges = true;
  const auto files = by_name(demo::fleet_files(kEnd, 5, size, 11));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(files.count("N" + std::to_string(1001 + i) + "F.DAT")) << i;
  EXPECT_EQ(files.at("AIRCRAFT.DAT").size(), 5u * 200u);
  const std::string& log = files.at("N1001F.DAT");
  int headers = 0, open = 0;
  for (std::size_t off = 0; off + 175 <= log.size(); off += 175) {
    const std::string r = log.substr(off, 175);
    if (!header(r)) continue;
    ++headers;
    open += r[174] != char(255);
  }
  EXPECT_GT(open, headers / 40);
  EXPECT_LT(open, headers / 10);
  std::set<char> methods, codes;
  const std::string& purposes = files.at("N1001F.PUR");
  for (std::size_t off = 0; off + 544 <= purposes.size(); off += 544) {
    methods.insert(purposes[off + 22]);
    codes.insert(purposes[off + 39 + 1]);
  }
  EXPECT_EQ(methods, (std::set<char>{' ', 'G', 'A', 'R', 'S', 'Y'}));
  EXPECT_EQ(codes, (std::set<char>{'N', 'S', 'X', 'U', 'C'}));
}

}  // namespace
}  // namespace virn
