// The monthly accumulations on small logsheet files whose totals are worked
// out by hand below: the rebuilt record field by field, a period appended and
// sorted, fiscal periods, the deletion, the month prompt, and what a kill or
// a full disk leaves of the accumulation file.
#include "logmend/accumulations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "logmend/date_keys.h"
#include "logmend/formats.h"
#include "logmend/packed.h"
#include "logmend/structure_check.h"
#include "support/file_harness.h"
#include "support/kill_at_mutation.h"

namespace virn::logmend {
namespace {

using test::FileHarness;

std::string integer(int v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// Packed singles and doubles written out digit by digit, so that the tests
// do not lean on the encoder they check.
std::string single(uint8_t head, uint8_t d1, uint8_t d2, uint8_t d3) {
  return {static_cast<char>(head), static_cast<char>(d1), static_cast<char>(d2), static_cast<char>(d3)};
}

struct Leg {
  int distance = 0;
  int block = 0;
  int flight = 0;
  int second_timed = 0;
  char flag1 = ' ';
  char flag2 = ' ';
  int third_timed = 0;
  std::string rules = "IFR";
  int count1 = 0;
  int count2 = 0;
  std::string hobbs = std::string(4, '\0');
  int passengers = 0;
  int type = 1;
  std::vector<std::string> ids;
  std::string authorizer = "     ";
};

std::string leg_record(const Leg& l) {
  std::string r(175, ' ');
  r.replace(0, 8, "KAAAKBBB");
  r.replace(8, 2, integer(l.distance));
  r.replace(28, 2, integer(l.block));
  r.replace(30, 2, integer(l.flight));
  r.replace(32, 2, integer(l.second_timed));
  r[34] = l.flag1;
  r[35] = l.flag2;
  r.replace(36, 2, integer(l.third_timed));
  r.replace(38, 3, l.rules);
  r.replace(41, 2, integer(l.count1));
  r.replace(51, 2, integer(l.count2));
  r.replace(65, 4, l.hobbs);
  r.replace(69, 2, integer(l.passengers));
  r.replace(71, 2, integer(l.type));
  for (std::size_t i = 0; i < l.ids.size(); ++i) r.replace(73 + 5 * i, 5, l.ids[i]);
  r.replace(163, 5, l.authorizer);
  return r;
}

// A header: date key YYMMDD, leg count, Hobbs indicator, the seven expenses.
std::string header_record(const std::string& key, int legs, char hobbs = ' ',
                          std::vector<std::string> expenses = {}) {
  std::string r(175, '\0');
  r.replace(0, 6, key);
  r.replace(6, 8, key.substr(2, 2) + "/" + key.substr(4, 2) + "/" + key.substr(0, 2));
  r.replace(14, 5, "00001");
  r.replace(19, 2, integer(legs));
  r.replace(21, 80, std::string(80, ' '));
  r[101] = hobbs;
  for (std::size_t i = 0; i < expenses.size(); ++i) r.replace(102 + 4 * i, 4, expenses[i]);
  return r;
}

// An accumulation record filled with a pattern, so that every byte the
// rebuild does not write can be seen kept.
std::string pattern_record(const std::string& key, char fill) {
  std::string r(500, fill);
  r.replace(0, 4, key);
  return r;
}

const std::string kBlank4 = "    ";

// The January 1990 fixture. Records:
//  1 S1 900105, 2 legs, expenses 100.5 12.34 0 blank 7 3.25 1
//  2   L1 250 nm, block 1:30, flight 1:15, timed 0:30, Y/N, third 1:00, IFR, counts 2/1, 3 pax type 1
//  3   L2  99 nm, block 0:45, flight blank, timed blank, N/Y, third -1, VFR, counts -1/blank,
//        19 pax (slot 1 P0004, authorizer P0009), type 3
//  4 S2 900120, 1 leg, Hobbs "H", expenses 50
//  5   L3 6000 nm (counts 0), block 2:00, Hobbs 2.3, blank rules, counts 5/3, 1 pax, type 9 (-> 1)
//  6 S3 900201, 1 leg (February)
//  7   L4 3000 nm, block 3:00, flight 2:45, 2 pax, type 2
//  8 S4 900125, 3 legs (January, entered after February)
//  9   L5 100 nm, block 1:00, flight 1:00, SVF, counts 0/2, 2 pax (P0001 P0005), type 3
// 10   L6 -5 nm, block -1, flight 0:30, VFR, counts blank/-4, -2 pax, type 7
// 11   L7 25 pax: skipped whole (its type 0 stays)
std::string january_logsheets() {
  const std::string e100_5 = single(0x43, 0x10, 0x05, 0x00);
  const std::string e12_34 = single(0x42, 0x12, 0x34, 0x00);
  const std::string e7 = single(0x41, 0x70, 0x00, 0x00);
  const std::string e3_25 = single(0x41, 0x32, 0x50, 0x00);
  const std::string e1 = single(0x41, 0x10, 0x00, 0x00);
  const std::string e50 = single(0x42, 0x50, 0x00, 0x00);
  const std::string zero(4, '\0');
  std::string f;
  f += header_record("900105", 2, ' ', {e100_5, e12_34, zero, kBlank4, e7, e3_25, e1});
  f += leg_record({250, 130, 115, 30, 'Y', 'N', 100, "IFR", 2, 1, zero, 3, 1, {"P0001", "P0002", "P0003"}});
  Leg l2{99, 45, 8224, 8224, 'N', 'Y', -1, "VFR", -1, 8224, zero, 19, 3, {"P0004"}, "P0009"};
  f += leg_record(l2);
  f += header_record("900120", 1, 'H', {e50, zero, zero, zero, zero, zero, zero});
  f += leg_record({6000, 200, 130, 0, ' ', ' ', 0, "   ", 5, 3, single(0x41, 0x23, 0x00, 0x00), 1, 9, {"P0001"}});
  f += header_record("900201", 1);
  f += leg_record({3000, 300, 245, 0, ' ', ' ', 0, "IFR", 1, 1, zero, 2, 2, {"P0001", "P0006"}});
  f += header_record("900125", 3);
  f += leg_record({100, 100, 100, 0, ' ', ' ', 0, "SVF", 0, 2, zero, 2, 3, {"P0001", "P0005"}});
  f += leg_record({-5, -1, 30, 0, ' ', ' ', 0, "VFR", 8224, -4, zero, -2, 7, {}});
  f += leg_record({400, 500, 500, 0, ' ', ' ', 0, "IFR", 0, 0, zero, 25, 0, {"P0007"}});
  return f;
}

class CollectingReport : public Report {
 public:
  void line(std::string_view text) override { lines.emplace_back(text); }
  void failure(std::string_view text) override { failures.emplace_back(text); }
  void progress(std::string_view text) override { progress_lines.emplace_back(text); }
  std::vector<std::string> lines;
  std::vector<std::string> failures;
  std::vector<std::string> progress_lines;  // interactive runs show them, batch runs do not
};

const AircraftFiles kN1 = aircraft_files("N1      ");

int integer_at(const std::string& r, int offset) {
  return static_cast<int16_t>(static_cast<uint8_t>(r[offset]) | static_cast<uint8_t>(r[offset + 1]) << 8);
}

// A packed single read back by its digits.
double single_at(const std::string& r, int offset) { return FCVS_exact(r.substr(offset, 4)); }

class AccumulationTest : public ::testing::Test {
 protected:
  void SetUp() override { h.write("N1.DAT", january_logsheets()); }
  RunOutcome rebuild(const std::string& month, bool costs, const std::string& start = "900101",
                     const std::string& end = "900228") {
    return rebuild_accumulations(h.rt, kN1, start, end, month, costs, true, report);
  }
  std::string record(int k) const { return h.read("N1A.DAT").substr(500 * (k - 1), 500); }

  FileHarness h;
  CollectingReport report;
};

TEST_F(AccumulationTest, EveryFieldOfTheRebuiltRecord) {
  std::string old = pattern_record("8912", 'a') + pattern_record("9001", 'b') + pattern_record("9002", 'c');
  // Stored direct costs: a recognisable packed double in every account.
  const std::string stored_cost("\x43\x12\x30\x00\x00\x00\x00\x00", 8);
  for (int a = 0; a < 12; ++a) old.replace(500 + 312 + 8 * a, 8, stored_cost);
  h.write("N1A.DAT", old);

  for (bool costs : {true, false}) {
    SCOPED_TRACE(costs ? "with direct costs" : "without direct costs");
    h.write("N1A.DAT", old);
    h.write("N1.DAT", january_logsheets());
    RunOutcome out = rebuild("9001", costs);
    EXPECT_FALSE(out.failed);
    EXPECT_TRUE(report.failures.empty()) << (report.failures.empty() ? "" : report.failures[0]);
    const std::string all = h.read("N1A.DAT");
    ASSERT_EQ(all.size(), 1500u);
    EXPECT_EQ(all.substr(0, 500), old.substr(0, 500));
    EXPECT_EQ(all.substr(1000, 500), old.substr(1000, 500));
    const std::string r = all.substr(500, 500);
    EXPECT_EQ(r.substr(0, 4), "9001");

    const int counters[] = {6, 25, 4, 21, 1, 1, 2, 3, 7};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(integer_at(r, 4 + 2 * i), counters[i]) << "C" << i + 1;
    const int types[] = {2, 0, 2, 0, 0, 0, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(integer_at(r, 22 + 2 * i), types[i]) << "T" << i + 1;
    const int bands[15] = {3, 1, 1};
    const int pax_bands[15] = {20, 2, 3};
    for (int i = 0; i < 15; ++i) {
      EXPECT_EQ(integer_at(r, 36 + 2 * i), bands[i]) << "B" << i + 1;
      EXPECT_EQ(integer_at(r, 66 + 2 * i), pax_bands[i]) << "passengers in band " << i + 1;
    }
    const double totals[] = {449, 2831, 750, 2081, 5.25, 5.05, 0.5, 1, 7, 6};
    for (int i = 0; i < 10; ++i) EXPECT_DOUBLE_EQ(single_at(r, 96 + 4 * i), totals[i]) << "R" << i + 1;
    const double hours_by_type[] = {3.55, 0, 1, 0, 0, 0, 0.5};
    const double distance_by_type[] = {250, 0, 199, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i) {
      EXPECT_DOUBLE_EQ(single_at(r, 136 + 4 * i), hours_by_type[i]) << "hours of type " << i + 1;
      EXPECT_DOUBLE_EQ(single_at(r, 164 + 4 * i), distance_by_type[i]) << "distance of type " << i + 1;
    }
    const double second_by_band[15] = {3, 2, 1};
    const double hours_by_band[15] = {2.8, 1, 1.25};
    for (int i = 0; i < 15; ++i) {
      EXPECT_DOUBLE_EQ(single_at(r, 192 + 4 * i), second_by_band[i]) << "second count in band " << i + 1;
      EXPECT_DOUBLE_EQ(single_at(r, 252 + 4 * i), hours_by_band[i]) << "hours in band " << i + 1;
    }
    // Accounts 1-5, 7 and 12 from the expenses, 12.34 written as 12.34;
    // accounts 6 and 8-11 (and all without recalculation) as stored.
    const std::map<int, std::string> fed = {
        {1, std::string("\x43\x15\x05\x00\x00\x00\x00\x00", 8)},
        {2, std::string("\x42\x12\x34\x00\x00\x00\x00\x00", 8)},
        {3, std::string(8, '\0')},
        {4, std::string(8, '\0')},
        {5, std::string("\x41\x70\x00\x00\x00\x00\x00\x00", 8)},
        {7, std::string("\x41\x32\x50\x00\x00\x00\x00\x00", 8)},
        {12, std::string("\x41\x10\x00\x00\x00\x00\x00\x00", 8)}};
    for (int a = 1; a <= 12; ++a) {
      const std::string got = r.substr(312 + 8 * (a - 1), 8);
      if (costs && fed.count(a) != 0) EXPECT_EQ(got, fed.at(a)) << "account " << a;
      else EXPECT_EQ(got, stored_cost) << "account " << a;
    }
    EXPECT_EQ(r.substr(408, 80), std::string(80, 'b'));
    EXPECT_EQ(r.substr(488, 2), "XX");
    EXPECT_EQ(r.substr(490, 10), std::string(10, 'b'));

    // The invalid flight type of L3 is corrected in its record; the skipped
    // leg L7 keeps its type; nothing else of the logsheets changes.
    const std::string logsheets = h.read("N1.DAT");
    std::string expected = january_logsheets();
    expected.replace(4 * 175 + 71, 2, integer(1));
    EXPECT_EQ(logsheets, expected);
  }
}

TEST_F(AccumulationTest, ANewPeriodIsAppendedAndTheFileSorted) {
  h.write("N1A.DAT", pattern_record("9003", 'c') + pattern_record("9002", 'b') + pattern_record("8912", 'a'));
  rebuild("9001", false);
  const std::string all = h.read("N1A.DAT");
  ASSERT_EQ(all.size(), 2000u);
  EXPECT_EQ(all.substr(0, 500), pattern_record("8912", 'a'));
  EXPECT_EQ(all.substr(500, 4), "9001");
  EXPECT_EQ(all.substr(1000, 500), pattern_record("9002", 'b'));
  EXPECT_EQ(all.substr(1500, 500), pattern_record("9003", 'c'));
  // Built from the empty record after the last: what is not written is NUL.
  EXPECT_EQ(all.substr(500 + 408, 80), std::string(80, '\0'));
  EXPECT_EQ(all.substr(500 + 488, 2), "XX");
  EXPECT_EQ(integer_at(all, 504), 6);
}

TEST_F(AccumulationTest, TheLinesOfARunAndTheOldFilesPermissions) {
  h.write("N1A.DAT", pattern_record("9002", 'b'));
  std::filesystem::permissions(h.dir / "N1A.DAT", std::filesystem::perms(0640));
  rebuild("9001", false);
  EXPECT_EQ(report.lines, (std::vector<std::string>{"Building Accumulations Data...Processing Aircraft Number: N1",
                                                    "Searching for Records from 900101 to 900228"}));
  EXPECT_EQ(std::filesystem::status(h.dir / "N1A.DAT").permissions() & std::filesystem::perms::all,
            std::filesystem::perms(0640));
  EXPECT_EQ(h.read("N1A.DAT").size(), 1000u);
  // Every record looked at is progress (interactive runs show it).
  ASSERT_EQ(report.progress_lines.size(), 8u);  // up to the last header of the range, record 8
  EXPECT_EQ(report.progress_lines.front(), "Processing Record: 1");
  EXPECT_EQ(report.progress_lines.back(), "Processing Record: 8");
}

TEST_F(AccumulationTest, AReadOnlyLogsheetFileIsReportedAndTheMonthStillRebuilt) {
  std::filesystem::permissions(h.dir / "N1.DAT", std::filesystem::perms(0444));
  RunOutcome out = rebuild("9001", false);
  EXPECT_TRUE(out.failed);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_EQ(report.failures[0], "AIRCRAFT N1: FLIGHT TYPES NOT CORRECTED IN N1.DAT (ERROR 70)");
  EXPECT_EQ(h.read("N1.DAT"), january_logsheets());
  EXPECT_EQ(integer_at(h.read("N1A.DAT"), 4 + 2 * 0), 6);  // C1
  EXPECT_EQ(integer_at(h.read("N1A.DAT"), 22), 2);         // T1: the corrected leg counts as type 1
}

TEST_F(AccumulationTest, AMissingFileIsCreatedWithThePeriod) {
  rebuild("9002", true);
  const std::string all = h.read("N1A.DAT");
  ASSERT_EQ(all.size(), 500u);
  EXPECT_EQ(all.substr(0, 4), "9002");
  EXPECT_EQ(integer_at(all, 4), 1);   // C1
  EXPECT_EQ(integer_at(all, 36 + 28), 1);  // B15: 3000 nm
  EXPECT_EQ(integer_at(all, 22 + 2), 1);   // T2
}

TEST_F(AccumulationTest, APeriodWithoutLogsheetsLeavesTheFileAsItWas) {
  const std::string old = pattern_record("9003", 'c') + pattern_record("9001", 'b');
  h.write("N1A.DAT", old);
  // The range holds logsheets of other months only, then no logsheet at all.
  rebuild("9005", true);
  EXPECT_EQ(h.read("N1A.DAT").substr(0, 4), "9001");  // sorted as the rebuild always leaves it
  h.write("N1A.DAT", old);
  rebuild("9001", true, "910101", "911231");
  EXPECT_EQ(h.read("N1A.DAT"), old);
  EXPECT_FALSE(h.exists("N1.LMA"));
}

TEST_F(AccumulationTest, ATornLastRecordIsMadeWholeAndKept) {
  const std::string old = pattern_record("9002", 'b') + pattern_record("9001", 'a') + std::string(120, 't');
  h.write("N1A.DAT", old);
  RunOutcome out = rebuild("9001", false);
  EXPECT_FALSE(out.failed);
  const std::string all = h.read("N1A.DAT");
  ASSERT_EQ(all.size(), 1500u);
  // Sorted by key as text: 9001, 9002, then the torn record's "tttt".
  EXPECT_EQ(all.substr(0, 4), "9001");
  EXPECT_EQ(all.substr(500, 500), pattern_record("9002", 'b'));
  EXPECT_EQ(all.substr(1000, 500), std::string(120, 't') + std::string(380, '\0'));
}

TEST_F(AccumulationTest, FiscalPeriodsNameTheKey) {
  std::string fiscal(34, ' ');
  fiscal.replace(0, 4, "FY01");
  fiscal.replace(20, 6, "900101");
  fiscal.replace(26, 6, "900131");
  h.write("FISCAL", fiscal + std::string(1, '\x1a') + std::string(33, ' '));
  rebuild("FY01", false);
  const std::string all = h.read("N1A.DAT");
  ASSERT_EQ(all.size(), 500u);
  EXPECT_EQ(all.substr(0, 4), "FY01");
  EXPECT_EQ(integer_at(all, 4 + 14), 3);  // C8: the three January logsheets
  EXPECT_TRUE(accumulation_month_accepted(h.rt, "FY01"));
  EXPECT_FALSE(accumulation_month_accepted(h.rt, "FY02"));
}

TEST_F(AccumulationTest, TwoLogsheetsWithTheSamePassengerCountHimTwice) {
  // S2 and S4 both fly P0001; S1 flies it too: C9 = 4 + 1 + 2.
  rebuild("9001", false);
  EXPECT_EQ(integer_at(h.read("N1A.DAT"), 4 + 16), 7);
}

TEST(AccumulationRules, DistanceBands) {
  const std::pair<int, int> cases[] = {{0, 1}, {99, 1}, {100, 2}, {699, 6}, {700, 7}, {1250, 10},
                                       {2999, 14}, {3000, 15}, {4500, 15}, {5000, 15}};
  for (auto [d, band] : cases) EXPECT_EQ(distance_band(d), band) << d;
}

TEST(AccumulationRules, EveryPassengerOfALogsheetCountsBeyondTwoHundred) {
  // 20 legs of 18 different passengers each: 360 IDs on one logsheet.
  std::vector<std::string> legs;
  for (int u = 0; u < 20; ++u) {
    Leg l;
    l.passengers = 18;
    for (int j = 0; j < 18; ++j) l.ids.push_back(std::to_string(10000 + u * 18 + j));
    legs.push_back(leg_record(l));
  }
  Accumulators totals;
  accumulate_logsheet(totals, header_record("900105", 20), legs, false, nullptr);
  EXPECT_EQ(totals.c[9], 360);
  EXPECT_EQ(totals.c[2], 360);
  EXPECT_EQ(totals.c[1], 20);
}

TEST(AccumulationRules, MonthsThePromptTakes) {
  const std::vector<FiscalPeriod> fiscal = {{"FY01", "900101", "900131"}};
  const std::pair<const char*, bool> cases[] = {
      {"9013", false}, {"8312", false}, {"8001", false}, {"9000", true}, {"9012", true},
      {"8401", true},  {"0501", true},  {"7912", true},  {"2612", true}, {"FY01", true},
      {"FY02", false}, {"90 1", false}, {"    ", false}, {"9-01", false}, {"901", false}};
  for (auto [month, taken] : cases) EXPECT_EQ(accumulation_month_accepted(fiscal, month), taken) << month;
}

TEST(AccumulationRules, PeriodKeys) {
  const std::vector<FiscalPeriod> fiscal = parse_fiscal_periods(
      std::string("FY99") + std::string(16, ' ') + "991215" + "000115" + "  " +
      std::string("FY01") + std::string(16, ' ') + " 50101" + " 50131" + "  ");
  EXPECT_EQ(period_key(fiscal, "991231"), "FY99");
  EXPECT_EQ(period_key(fiscal, "000110"), "FY99");  // a period across the year 2000
  EXPECT_EQ(period_key(fiscal, "000116"), "0001");
  EXPECT_EQ(period_key(fiscal, " 50105"), "FY01");  // leading blanks read as zeros
  EXPECT_EQ(period_key(fiscal, " 50205"), "0502");
  EXPECT_EQ(period_key({}, "900105"), "9001");
}

// The periods read once and searched give what the scan of every period
// gives, for every day of the years they cover: overlapping periods (the
// first in the file wins), one inside another, one ending before it begins,
// a fiscal key, periods across 2000, days no period holds.
TEST(AccumulationRules, PeriodKeysSearchedAsScanned) {
  const std::vector<FiscalPeriod> fiscal = {
      {"FY98", "981001", "990930"}, {"P1  ", "990101", "990131"}, {"P2  ", "990115", "990215"},
      {"WIDE", "990101", "001231"}, {"BACK", "990601", "990501"}, {"Y2K ", "991215", "000115"},
      {"SAME", "000301", "000301"}, {"LATE", "050101", "051231"}, {"9901", "990110", "990120"}};
  const PeriodKeys keys(fiscal);
  const std::vector<FiscalPeriod> none;
  const PeriodKeys no_keys(none);
  for (int year : {97, 98, 99, 0, 1, 5, 6}) {
    for (int month = 0; month <= 13; ++month) {
      for (int day = 0; day <= 32; ++day) {
        const std::string date = make_key(long(year * 10000 + month * 100 + day));
        ASSERT_EQ(keys.key_of(date), period_key(fiscal, date)) << date;
        ASSERT_EQ(no_keys.key_of(date), period_key(none, date)) << date;
      }
    }
  }
  for (const char* date : {" 50105", "  0301", "FY0101", "      "})
    EXPECT_EQ(keys.key_of(date), period_key(fiscal, date)) << date;
}

TEST_F(AccumulationTest, DeletionRemovesEveryRecordOfTheMonth) {
  h.write("N1A.DAT", pattern_record("9001", 'a') + pattern_record("9001", 'b') + pattern_record("9002", 'c') +
                         pattern_record("9001", 'd') + std::string(1, '\x1a') + std::string(499, 'z'));
  RunOutcome out = delete_accumulations(h.rt, kN1, "9001", report);
  EXPECT_FALSE(out.failed);
  const std::string all = h.read("N1A.DAT");
  ASSERT_GE(all.size(), 1000u);
  EXPECT_EQ(all.substr(0, 500), pattern_record("9002", 'c'));
  EXPECT_EQ(all[500], '\x1a');  // the end mark moved up behind it
  EXPECT_FALSE(h.exists("N1.LMA"));
}

TEST_F(AccumulationTest, DeletingAMonthThatIsNotThereChangesNothing) {
  const std::string old = pattern_record("9002", 'c');
  h.write("N1A.DAT", old);
  delete_accumulations(h.rt, kN1, "9001", report);
  EXPECT_EQ(h.read("N1A.DAT"), old);
}

// --- the prompts -----------------------------------------------------------------

TEST_F(AccumulationTest, RefusedMonthsBeepAndAreAskedAgain) {
  h.type("\"9013\" ENTER \"8312\" ENTER \"9001\" ENTER \"Y\"");
  bool menu = true;
  const std::string row25_before = h.row(25);
  std::vector<std::string> seen;
  h.keys.on_wait = [&](int) { seen.push_back(h.row(25)); };
  rebuild_accumulations_asking(h.rt, kN1, "900101", "900228", report, menu);
  // Asked again with an empty field after each refusal (waits 6 and 11).
  ASSERT_GE(seen.size(), 11u);
  EXPECT_EQ(seen[4].substr(59, 4), "9013");
  EXPECT_EQ(seen[5].substr(59, 4), "    ");
  EXPECT_EQ(seen[10].substr(59, 4), "    ");
  EXPECT_FALSE(menu);
  EXPECT_EQ(h.speaker.tones.size(), 2u);
  EXPECT_EQ(integer_at(h.read("N1A.DAT"), 4), 6);
  EXPECT_EQ(h.row(25), row25_before);
}

TEST_F(AccumulationTest, ThePromptsAsTheUserSeesThem) {
  std::vector<std::string> seen;
  h.keys.on_wait = [&](int) { seen.push_back(h.row(25)); };
  h.type("\"9001\" ENTER ESC");
  bool menu = true;
  rebuild_accumulations_asking(h.rt, kN1, "900101", "900228", report, menu);
  ASSERT_GE(seen.size(), 6u);
  EXPECT_EQ(seen.front().substr(0, 58), "Enter accumulation month (YYMM) to Rebuild - F10 to ABORT?");
  EXPECT_EQ(seen.back().substr(0, 54), "Do you want to recalculate Direct Costs? (Y/N or ESC) ");
  // Escape skips the aircraft: nothing written.
  EXPECT_FALSE(menu);
  EXPECT_FALSE(h.exists("N1A.DAT"));
  EXPECT_EQ(h.read("N1.DAT"), january_logsheets());
}

TEST_F(AccumulationTest, EscapeInTheMonthFieldEmptiesIt) {
  // The field editor's Escape: the month typed so far goes, the prompt stays.
  h.type("\"8805\" ESC \"9001\" ENTER \"N\"");
  bool menu = true;
  rebuild_accumulations_asking(h.rt, kN1, "900101", "900228", report, menu);
  EXPECT_FALSE(menu);
  EXPECT_EQ(h.read("N1A.DAT").substr(0, 4), "9001");
}

TEST_F(AccumulationTest, F10GoesToTheMenu) {
  for (bool rebuilding : {true, false}) {
    h.type("\"90\" F10");
    bool menu = false;
    if (rebuilding) rebuild_accumulations_asking(h.rt, kN1, "900101", "900228", report, menu);
    else delete_accumulations_asking(h.rt, kN1, report, menu);
    EXPECT_TRUE(menu);
    EXPECT_FALSE(h.exists("N1A.DAT"));
  }
  h.write("N1A.DAT", pattern_record("9001", 'a'));
  h.type("\"9001\" ENTER");
  bool menu = true;
  std::vector<std::string> seen;
  h.keys.on_wait = [&](int) { seen.push_back(h.row(25)); };
  delete_accumulations_asking(h.rt, kN1, report, menu);
  EXPECT_FALSE(menu);
  EXPECT_EQ(seen.front().substr(0, 57), "Enter accumulation month (YYMM) to Delete - F10 to ABORT?");
  EXPECT_EQ(h.read("N1A.DAT").substr(0, 1), std::string(1, '\0'));
}

// --- faults while writing ---------------------------------------------------------

TEST(AccumulationFaults, AKillAtEveryChangeLeavesTheOldFileOrTheNew) {
  const std::string old = pattern_record("9003", 'c') + pattern_record("9001", 'b') + pattern_record("9001", 'd');
  using Operation = std::function<void(FileHarness&, CollectingReport&)>;
  const std::pair<const char*, Operation> operations[] = {
      {"rebuild",
       [](FileHarness& h, CollectingReport& r) {
         rebuild_accumulations(h.rt, kN1, "900101", "900228", "9001", true, true, r);
       }},
      {"deletion", [](FileHarness& h, CollectingReport& r) { delete_accumulations(h.rt, kN1, "9001", r); }},
  };
  for (const auto& [what, operation] : operations) {
    SCOPED_TRACE(what);
    auto fixture = [&](FileHarness& h) {
      h.write("N1.DAT", january_logsheets());
      h.write("N1A.DAT", old);
    };
    std::string expected;
    {
      FileHarness h;
      fixture(h);
      CollectingReport report;
      operation(h, report);
      expected = h.read("N1A.DAT");
      ASSERT_NE(expected, old);
    }
    int leftovers = 0, kills = 0;
    for (int k = 1;; ++k) {
      SCOPED_TRACE(k);
      bool fired = false;
      FileHarness h;
      fixture(h);
      CollectingReport report;
      {
        test::KillAtMutation kill(*h.dos, k);
        try {
          operation(h, report);
        } catch (const test::ProgramKilled&) {
        }
        fired = kill.fired();
      }
      const std::string now = h.read("N1A.DAT");
      EXPECT_TRUE(now == old || now == expected);
      if (h.exists("N1.LMA")) ++leftovers;
      if (fired) ++kills;
      // The next start clears what the stopped run left.
      FileHarness next;
      std::filesystem::copy(h.dir.path(), next.dir.path(),
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
      RunOutcome cleared;
      complete_pending(*next.dos, report, cleared);
      EXPECT_FALSE(next.exists("N1.LMA"));
      EXPECT_EQ(next.read("N1A.DAT"), now);
      if (!fired) break;
    }
    EXPECT_GT(kills, 3);
    EXPECT_GT(leftovers, 0);
  }
}

TEST(AccumulationFaults, AFullDiskLeavesTheOldFile) {
  FileHarness h;
  const std::filesystem::path disk = h.dir.path() / "disk";
  // Room for the logsheets and the old file, not for a second copy of it.
  ASSERT_TRUE(format_diskette(disk.string(), DisketteGeometry{0xF0, 512, 1, 8, 16, {}}));
  h.drives.mount_diskette('A', disk.string());
  h.drives.set_current('A');
  test::write_file(disk / "N1.DAT", january_logsheets());
  const std::string old = pattern_record("9003", 'c') + pattern_record("9002", 'b') + pattern_record("8912", 'a');
  test::write_file(disk / "N1A.DAT", old);
  CollectingReport report;
  RunOutcome out = rebuild_accumulations(h.rt, kN1, "900101", "900228", "9001", true, true, report);
  EXPECT_TRUE(out.failed);
  ASSERT_EQ(report.failures.size(), 1u);
  EXPECT_NE(report.failures[0].find("N1"), std::string::npos);
  EXPECT_EQ(test::read_file(disk / "N1A.DAT"), old);
  EXPECT_FALSE(std::filesystem::exists(disk / "N1.LMA"));
}

}  // namespace
}  // namespace virn::logmend
