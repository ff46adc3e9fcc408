// The leg charge function, SIFL values and the computation of one leg: the
// amounts worked out by hand for each basis, method letter, charge method
// and charge code, with rate tables of the tests' own.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "charge_fixture.h"
#include "core/numtext.h"
#include "logmend/leg_charge.h"
#include "logmend/packed.h"
#include "logmend/sifl.h"
#include "tables/money.h"

namespace virn::logmend {
namespace {

using test::Block;
using test::Leg;
using test::Purpose;

// Cuts a file image into records of the given length and drops an incomplete tail: 40 bytes at
// length 16 give the records at 0 and 16, and the last 8 bytes are ignored. The length must be
// above 0, or the loop would not advance.
std::vector<std::string> records_of(const std::string& file, int length) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at + std::size_t(length) <= file.size(); at += std::size_t(length))
    out.push_back(file.substr(at, std::size_t(length)));
  return out;
}

// The bands leave no gap in whole miles from 0 to 2000, and the last has a rate of 0 on purpose.
// The one route is stored as "ABC" without a leading K and "KXYZ" with it, so that lookups with
// the K on the other code can be tried against it.
ChargeTables test_tables() {
  return ChargeTables(records_of(test::charge_rates_file({{0, 120, "1.5"}, {121, 1000, "2.5"}, {1001, 2000, "0"}}),
                                 charge_rate::kLength),
                      records_of(test::standard_charges_file({{"ABC", "KXYZ", "250"}}), standard_charge::kLength));
}

// A SIFL value that shows the miles it was given and the passenger's class.
class ShowingSifl : public SiflSource {
 public:
  // The half added for code C makes the code visible in the result: 115 miles give 115.5 for C and
  // 115 for other codes, so one number shows both arguments that arrived.
  float value(float statute_miles, char code) override {
    ++calls;
    return statute_miles + (code == 'C' ? 0.5f : 0.0f);
  }
  int calls = 0;
};

// Crosses every listed basis with every listed method on one leg. At rate 2, basis S gives 115 x 2
// = 230 and K gives 185 x 2 = 370. With T the distance is converted before the band is chosen: 185
// km fall in the second band and give 185 x 2.5 = 462.50, while 100 nautical miles stay in the
// first and give 150. Z returns the band's rate without multiplying it by the distance.
TEST(LegCharge, EachBasisWithEachMethodLetter) {
  const ChargeTables tables = test_tables();
  // The position of a letter here is its column in the expected values below, so both must be
  // changed together. The last character is the blank basis.
  const std::string bases = "BFNSKC ";
  // 100 nautical miles are 115 statute miles and 185 km; rate 2; the table
  // rate is 1.5 up to 120 and 2.5 from 121; the route costs 250; "X" is no
  // method.
  struct Case {
    char method;
    std::array<float, 7> expected;  // by basis B F N S K C blank
  } cases[] = {
      {'F', {200, 200, 200, 230, 370, -1, -1}},
      {'S', {115, 115, 115, 115, 115, 115.5f, 115}},
      {'T', {-1, -1, 150, 172.5f, 462.5f, -1, -1}},
      {'R', {-1, -1, 150, 172.5f, 462.5f, -1, -1}},
      {'Z', {-1, -1, 1.5f, 1.5f, 2.5f, -1, -1}},
      {'C', {-1, -1, -1, -1, -1, 250, -1}},
      {'X', {-2, -2, -2, -2, -2, -2, -2}},
  };
  for (const Case& c : cases) {
    for (std::size_t k = 0; k < bases.size(); ++k) {
      SCOPED_TRACE(std::string("method ") + c.method + " basis '" + bases[k] + "'");
      ShowingSifl sifl;
      // The first argument also reaches the SIFL source as its code, which is why method S gives
      // 115.5 in column C and 115 elsewhere. The route KABC to XYZ matches the stored ABC to KXYZ,
      // so method C can find its 250.
      EXPECT_FLOAT_EQ(leg_charge(bases[k], c.method, 100, "KABC", "XYZ ", 2, tables, sifl), c.expected[k]);
    }
  }
}

TEST(LegCharge, ConversionsRoutesAndTheRateTable) {
  const ChargeTables tables = test_tables();
  ShowingSifl sifl;
  // Conversions give whole numbers: 100 nautical miles are 185.2 km and become 185, and 1390 are
  // about 1599.6 statute miles and become 1600.
  EXPECT_EQ(kilometres(100), 185);
  EXPECT_EQ(statute_miles(100), 115);
  EXPECT_EQ(statute_miles(1390), 1600);
  // A SIFL value takes statute miles once, whatever the employee code.
  EXPECT_FLOAT_EQ(leg_charge('S', 'S', 1390, "", "", 0, tables, sifl), 1600);
  // Converting twice would give about 1841 instead of 1600. The rate of 0 and the empty route
  // codes show that method S needs neither.
  EXPECT_FLOAT_EQ(leg_charge('K', 'S', 1390, "", "", 0, tables, sifl), 1600);
  // The "K" rule both ways, codes trimmed.
  EXPECT_FLOAT_EQ(leg_charge('C', 'C', 0, "ABC ", "KXYZ", 0, tables, sifl), 250);
  EXPECT_FLOAT_EQ(leg_charge('C', 'C', 0, "KABC", "XYZ ", 0, tables, sifl), 250);
  // Routes have a direction: the same two places in reverse order do not match the stored route,
  // and the charge is refused.
  EXPECT_FLOAT_EQ(leg_charge('C', 'C', 0, "XYZ ", "ABC ", 0, tables, sifl), kBasisRefused);
  // A band whose rate is 0 gives no rate; past every band neither.
  EXPECT_FLOAT_EQ(tables.table_rate(1500), 0);
  // Both ends of a band belong to it, so 120 still has the first rate and 121 already has the
  // second.
  EXPECT_FLOAT_EQ(tables.table_rate(120), 1.5f);
  EXPECT_FLOAT_EQ(tables.table_rate(121), 2.5f);
  // The tables end at a record whose first byte is 26 or lower.
  std::string rates = test::charge_rates_file({{0, 50, "9"}});
  // The filler has to be exactly one record long, so that the good band starts on the next record
  // boundary. Without the end mark, 10 miles would find that band and return 9 instead of 0.
  rates = std::string(16, char(26)) + rates;
  EXPECT_FLOAT_EQ(ChargeTables(records_of(rates, 16), {}).table_rate(10), 0);
}

TEST(Sifl, BandsClassesAndTheTerminalCharge) {
  const SiflRates r{0.2f, 0.15f, 0.1f, 30.55f, true};
  struct Case {
    float miles;
    char code;
    // Each limit belongs to the lighter class: 6000 still has the lowest multiple and 6001 the
    // next. A weight of 0 falls in the lowest class, which is also where an aircraft without a
    // usable weight ends up.
    long weight;
    float expected;
  } cases[] = {
      // other, lowest class (0.156): the first band and its edge
      {100, 'E', 0, 100 * 0.2f * 0.156f + 30.55f},
      {500, 'E', 0, 100 * 0.156f + 30.55f},         // 46.15
      {501, 'N', 0, 100.15f * 0.156f + 30.55f},
      {1500, 'E', 0, 250 * 0.156f + 30.55f},
      {1501, 'E', 0, 250.1f * 0.156f + 30.55f},
      // the 1600-mile case: 500 x r1 + 1000 x r2 + 100 x r3
      {1600, 'E', 0, 260 * 0.156f + 30.55f},
      {1600, 'C', 0, 260 * 0.625f + 30.55f},
      // the weight classes on both sides of each limit
      {1600, 'C', 6000, 260 * 0.625f + 30.55f},
      {1600, 'C', 6001, 260 * 1.25f + 30.55f},
      {1600, 'E', 6001, 260 * 0.234f + 30.55f},
      {1600, 'C', 10000, 260 * 1.25f + 30.55f},
      {1600, 'C', 10001, 260 * 3.0f + 30.55f},
      {1600, 'E', 10001, 260 * 0.313f + 30.55f},
      {1600, 'C', 25000, 260 * 3.0f + 30.55f},
      {1600, 'C', 25001, 260 * 4.0f + 30.55f},
      {1600, 'E', 25001, 260 * 0.313f + 30.55f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.miles) + " " + c.code + " " + std::to_string(c.weight));
    // The sums are made in single precision, so they are compared within a tenth of a cent and not
    // for equality.
    EXPECT_NEAR(sifl_value(c.miles, c.code, r, sifl_multiples(c.weight)), c.expected, 1e-3);
  }
  // The terminal charge is added after the multiple: 46.15, not
  // (100 + 30.55) x 0.156 = 20.37.
  EXPECT_NEAR(sifl_value(500, 'E', r, sifl_multiples(0)), 46.15, 1e-3);
}

// The record chosen is the one with the latest date that is not after the flight, wherever it
// stands in the file; of two records with the same date the later one in the file wins. For 900630
// both 890101 and 900101 have begun, and the newer gives 0.2.
TEST(Sifl, TheRatesOfTheFlightsPeriod) {
  const std::vector<std::string> records = records_of(
      test::sifl_file({{"0.3", "0", "0", "0", "900701"},
                       {"0.1", "0", "0", "0", "890101"},
                       {"0.2", "0", "0", "0", "900101"},
                       {"0.4", "0", "0", "0", "980701"},
                       {"0.5", "0", "0", "0", "900701"},    // the same date later in the file
                       {"0.9", "0", "0", "0", "  BAD "}}),  // no date: never chosen
      sifl::kLength);
  const SiflTable table(records);
  struct Case {
    // Dates are year, month and day with two digits each. Compared as plain text, "030115" would
    // sort before every rate date here and find nothing, so the century has to be worked out
    // before comparing.
    const char* date;
    float first500;
    bool found;
  } cases[] = {
      {"900630", 0.2f, true},   // unsorted file: not the last earlier record in file order
      {"900701", 0.5f, true},   // the first day of a period has its rates
      {"891231", 0.1f, true},
      {"881231", 0, false},     // nothing qualifies
      {"030115", 0.4f, true},   // a flight after 1999 against rates of the 1990s
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    const SiflRates r = table.for_date(c.date);
    EXPECT_FLOAT_EQ(r.first500, c.first500);
    EXPECT_EQ(r.found, c.found);
  }
}

TEST(Sifl, WeightsFromTheWeightFile) {
  // A line is 8 characters of registration, 6 of right-aligned weight and the line end, 16 bytes
  // in all. Changing a width here would shift every line after the first.
  const auto line = [](std::string reg, std::string weight) { return pad_right(reg, 8) + pad_left(weight, 6) + "\r\n"; };
  const AircraftWeights w(line("N101AB", "12500") + line("N202", "6001") + line("N303CD", "ABC") + "N404");
  // The padded and the trimmed form of a registration find the same aircraft.
  EXPECT_EQ(w.weight("N101AB  "), 12500);
  EXPECT_EQ(w.weight("N202"), 6001);
  EXPECT_EQ(w.weight("N303CD"), 0);   // not a weight
  EXPECT_EQ(w.weight("N404"), 0);     // a short last line
  // An unknown registration and an empty file give 0 just as an unreadable weight does, so a
  // caller cannot tell these cases apart by the result.
  EXPECT_EQ(w.weight("N999"), 0);
  EXPECT_EQ(AircraftWeights("").weight("N101AB"), 0);
}

// --- one leg ---------------------------------------------------------------------------

class FakePassengers : public PassengerLookup {
 public:
  std::map<std::string, PassengerFacts> table;
  // The id is trimmed before the search because ids may come padded from a record. Keys put into
  // the table must therefore carry no padding, or they would not be found.
  std::optional<PassengerFacts> find(const std::string& id) override {
    auto it = table.find(trim(id));
    if (it == table.end()) return std::nullopt;
    return it->second;
  }
};

// Keeps the department file in memory with record numbers that start at 1, as the department
// pointers use them. The number returned by find_or_append can be passed straight to read.
class FakeDepartments : public DepartmentFile {
 public:
  std::vector<std::string> codes;
  long count() override { return long(codes.size()); }
  // The number must lie between 1 and count(); 0 would wrap round to a huge index.
  std::string read(long n) override { return codes[std::size_t(n - 1)]; }
  long find_or_append(const std::string& code) override {
    // Codes are compared whole, padding included, so "SALES" and its 14-character form would count
    // as two departments. Codes put in by a test have to go through d14.
    for (std::size_t k = 0; k < codes.size(); ++k)
      if (codes[k] == code) return long(k + 1);
    codes.push_back(code);
    return long(codes.size());
  }
};

std::string d14(const std::string& s) { return pad_right(s, 14); }

struct LegCase {
  const char* name;
  Leg leg;
  Purpose purpose;
  std::vector<std::string> amounts;  // trimmed, by row
  std::string all_total;             // trimmed
  std::string payer_total;           // trimmed
  // Entry 0 belongs to passenger 1. Passengers beyond the end of the list get a stored charge of
  // 0.
  std::vector<float> stored = {};    // packed charges of the companion record
};

// Builds the three records from the case and computes the leg. The records are local, so whatever
// compute_leg writes into them is lost on return; a test that checks those changes must call
// compute_leg itself.
LegResult compute(const LegCase& c, FakePassengers& pax, FakeDepartments& depts, ShowingSifl& sifl,
                  SharedSettings settings = {}, LegInputs in = {}) {
  std::string leg = test::leg_record(c.leg);
  std::string companion(companion::kLength, ' ');
  for (int j = 1; j <= 18; ++j) {
    // The record was filled with blanks, and two blanks read as an integer are 8224, so every
    // pointer and charge must be set explicitly to count as zero.
    put_int(companion, companion::kDepartmentPointers.at(j), 0);
    put_single(companion, companion::kPassengerCharges.at(j),
               std::size_t(j) <= c.stored.size() ? c.stored[std::size_t(j - 1)] : 0.0f);
  }
  std::string purpose = test::purpose_record(c.purpose);
  if (in.default_method.empty()) in.default_method = "S";
  return compute_leg(settings, in, leg, companion, purpose, test_tables(), sifl, pax, depts);
}

// P1 and P2 share a department so that splitting by department differs from splitting by
// passenger. P2 and AU have code C, which shows in a SIFL value as the extra half.
FakePassengers test_passengers() {
  FakePassengers p;
  p.table["P1"] = {d14("SALES"), 'E'};
  p.table["P2"] = {d14("SALES"), 'C'};
  p.table["P3"] = {d14("OPS"), 'N'};
  p.table["AU"] = {d14("BOARD"), 'C'};
  return p;
}

// A third of 100 is 33.33, and three of them make 99.99; method S adds the missing cent to the
// first share, method Y leaves it out. Method G splits over departments, so SALES and OPS pay 50
// each and the second SALES passenger 0. With method F each passenger pays 100 + 10 / 2 = 105. The
// mixed codes add up to 0 + 42.50 + 250 + 115.50 = 408.
TEST(OneLeg, SharesByMethodAndCode) {
  const Block n1{'N', "P1", "SALES"}, n2{'N', "P2", "SALES"}, n3{'N', "P3", "OPS"};
  // Block time 1:00 at 100 an hour: L = 100.
  const LegCase cases[] = {
      {"S: thirds, the remainder to the first", {{"P1", "P2", "P3"}}, {.method = "S", .blocks = {n1, n2, n3}},
       {"33.34", "33.33", "33.33"}, "100.00", ""},
      {"Y: thirds, no remainder", {{"P1", "P2", "P3"}}, {.method = "Y", .blocks = {n1, n2, n3}},
       {"33.33", "33.33", "33.33"}, "99.99", ""},
      {"G: the first of each department", {{"P1", "P2", "P3"}}, {.method = "G", .blocks = {n1, n2, n3}},
       {"50.00", "0.00", "50.00"}, "100.00", ""},
      {"G: remainder of a third", {{"P1", "P3", "AU"}},
       {.method = "G", .blocks = {n1, n3, {'N', "AU", "BOARD"}}}, {"33.34", "33.33", "33.33"}, "100.00", ""},
      {"each pays the whole with his share of the extra", {{"P1", "P2"}},
       {.method = "F", .extra = "10", .blocks = {n1, n2}}, {"105.00", "105.00"}, "210.00", ""},
      {"R: the first passenger pays", {{"P1", "P2"}},
       {.method = "R", .blocks = {n1, {'N', "P1", "SALES"}}}, {"100.00", "0.00"}, "100.00", "100.00"},
      {"A: the authorizer pays", {{"P1", "P2"}, 100, 100, 100, 0, "AU"},
       {.method = "A", .blocks = {{'N', "AU", "BOARD"}, {'N', "AU", "BOARD"}}}, {"0.00", "0.00"}, "100.00",
       "100.00"},
      {"A: the authorizer flies and shows the total", {{"AU", "P2"}, 100, 100, 100, 0, "AU"},
       {.method = "A", .extra = "5", .blocks = {{'N', "AU", "BOARD"}, {'X', "AU", "BOARD"}}}, {"105.00", "0.00"},
       "105.00", "105.00"},
      {"codes: X nothing, U kept, C the route, S a SIFL value", {{"P1", "P2", "P3", "AU"}},
       {.method = "S", .blocks = {{'X', "P1", ""}, {'U', "P2", ""}, {'C', "P3", ""}, {'S', "AU", ""}}},
       {"0.00", "42.50", "250.00", "115.50"}, "408.00", "", {0, 42.5f}},
      {"an unknown code charges nothing", {{"P1"}}, {.method = "S", .blocks = {{'Q', "P1", ""}}}, {"0.00"}, "", ""},
      {"L below 1.00 is 0", {{"P1"}}, {.rate = "0.5", .blocks = {n1}}, {"0.00"}, "", ""},
      {"a table rate with block hours is refused", {{"P1"}}, {.rate = "T", .blocks = {n1}}, {"0.00"}, "", ""},
      {"kilometres at the table rate", {{"P1"}}, {.basis = "K", .rate = "T", .blocks = {n1}}, {"462.50"},
       "462.50", ""},
      {"Z is a flat amount", {{"P1"}}, {.basis = "N", .rate = "Z", .blocks = {n1}}, {"1.50"}, "1.50", ""},
      {"statute miles at a rate", {{"P1"}}, {.basis = "S", .rate = "2", .blocks = {n1}}, {"230.00"}, "230.00", ""},
      {"D is nautical miles, H flight hours", {{"P1"}, 100, 100, 130}, {.basis = "H", .blocks = {n1}}, {"150.00"},
       "150.00", ""},
      {"a blank basis charges nothing", {{"P1"}}, {.basis = "", .blocks = {n1}}, {"0.00"}, "", ""},
      {"a blank or negative distance is 0", {{"P1"}, -5}, {.basis = "N", .rate = "2", .blocks = {n1}}, {"0.00"},
       "", ""},
      {"an empty slot between passengers", {{"P1", "", "P3"}}, {.blocks = {n1, {}, n3}}, {"50.00", "0.00", "50.00"},
       "100.00", ""},
      {"an amount 8 characters cannot hold", {{"P1"}}, {.rate = "123456.7", .blocks = {n1}}, {"123456.70"},
       "123456.70", ""},
  };
  for (const LegCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh fakes for each case, because computing a leg may append departments and one case must
    // not see those of another.
    FakePassengers pax = test_passengers();
    FakeDepartments depts;
    ShowingSifl sifl;
    const LegResult r = compute(c, pax, depts, sifl);
    for (std::size_t j = 0; j < c.amounts.size(); ++j) EXPECT_EQ(trim(r.rows[j].amount), c.amounts[j]) << "row " << j + 1;
    // A total of zero is printed as blanks, while a passenger's row shows "0.00". The payer total
    // is filled only in the cases of methods R and A, where one person pays for the leg.
    EXPECT_EQ(trim(r.all_total), c.all_total);
    EXPECT_EQ(trim(r.payer_total), c.payer_total);
  }
}

TEST(OneLeg, BlankDistanceHobbsHoursAndTheCompanyUnit) {
  const Block n1{'N', "P1", "SALES"};
  FakePassengers pax = test_passengers();
  FakeDepartments depts;
  ShowingSifl sifl;
  // Blanks in the distance are no distance (not 8224 miles).
  LegCase blank{"", {{"P1"}, kTwoBlanks}, {.basis = "N", .rate = "2", .blocks = {n1}}, {}, "", ""};
  EXPECT_EQ(trim(compute(blank, pax, depts, sifl).rows[0].amount), "0.00");
  // Hobbs 1.26 flies 1.3 hours.
  LegCase hobbs{"", {{"P1"}, 100, 100, 200, 1.26f}, {.basis = "F", .blocks = {n1}}, {}, "", ""};
  LegInputs in;
  in.hobbs = true;
  // 1.3 hours at 100 make 130.00. Unrounded Hobbs hours would give 126.00, and the clock times of
  // 1:00 and 2:00 would give 100.00 or 200.00.
  EXPECT_EQ(trim(compute(hobbs, pax, depts, sifl, {}, in).rows[0].amount), "130.00");
  // "M" takes the company's distance unit.
  LegCase miles{"", {{"P1"}}, {.basis = "M", .rate = "1", .blocks = {n1}}, {}, "", ""};
  in = {};
  // The 100 nautical miles become 185 km, charged at a rate of 1.
  in.distance_unit = 'K';
  EXPECT_EQ(trim(compute(miles, pax, depts, sifl, {}, in).rows[0].amount), "185.00");
  // An installation writing "," keeps its cents.
  SharedSettings comma;
  comma.DecimalPoint = ",";
  LegCase cents{"", {{"P1", "P2", "P3"}}, {.rate = "100", .blocks = {n1, n1, n1}}, {}, "", ""};
  const LegResult r = compute(cents, pax, depts, sifl, comma);
  EXPECT_EQ(trim(r.rows[0].amount), "33,34");
  // The total must be summed with the cents: the whole parts alone would make 33 + 33 + 33 = 99.
  EXPECT_EQ(trim(r.all_total), "100,00");
}

TEST(OneLeg, TheAuthorizerWordChargesTheAuthorizersDepartment) {
  FakePassengers pax = test_passengers();
  ShowingSifl sifl;
  LegInputs in;
  in.authorizer_flag = true;
  in.default_method = "S";
  // The blocks start out naming the passengers and SALES, so a block that was not rewritten would
  // be noticed.
  const Purpose p{.method = "A", .blocks = {{'N', "P1", "SALES"}, {'N', "P2", "SALES"}}};
  // Found: every block names the authorizer's department, every pointer it.
  {
    FakeDepartments depts;
    // With SALES already in the file, BOARD is appended as record 2. The expected pointer 2 thus
    // differs from both the initial 0 and the existing record 1.
    depts.codes = {d14("SALES")};
    std::string leg = test::leg_record({{"P1", "P2"}, 100, 100, 100, 0, "AU"});
    std::string companion(companion::kLength, '\0');
    std::string purpose = test::purpose_record(p);
    const LegResult r = compute_leg({}, in, leg, companion, purpose, test_tables(), sifl, pax, depts);
    EXPECT_TRUE(r.purpose_changed);
    EXPECT_EQ(depts.codes, (std::vector<std::string>{d14("SALES"), d14("BOARD")}));
    for (int j = 1; j <= 2; ++j) {
      const std::string block = field_text(purpose, purpose::kPassengerBlocks.at(j));
      EXPECT_EQ(field_text(block, purpose::kChargedTo), "AU   ");
      EXPECT_EQ(field_text(block, purpose::kDepartmentCode), d14("BOARD"));
      EXPECT_EQ(field_int(companion, companion::kDepartmentPointers.at(j)), 2);
    }
    // The authorizer is not aboard, so the amount he pays appears in the payer total.
    EXPECT_EQ(trim(r.payer_total), "100.00");
  }
  // Not found (here: a method that has no authorizer): blocks and pointers kept.
  {
    FakeDepartments depts;
    std::string leg = test::leg_record({{"P1", "P2"}});
    std::string companion(companion::kLength, '\0');
    const Purpose shared{.method = "S", .blocks = {{'N', "P1", "SALES"}, {'N', "P2", "SALES"}}};
    std::string purpose = test::purpose_record(shared);
    // Copies are taken first because compute_leg works on the caller's own records. The authorizer
    // flag is still set here, so it alone must not cause a rewrite.
    const std::string before = purpose, companion_before = companion;
    compute_leg({}, in, leg, companion, purpose, test_tables(), sifl, pax, depts);
    EXPECT_EQ(purpose, before);
    EXPECT_EQ(companion, companion_before);
    // The department file must stay untouched too: no record may be appended when there is no
    // authorizer to charge.
    EXPECT_TRUE(depts.codes.empty());
  }
}

// Amounts are rounded to cents, so 33.336 becomes 33.34. An amount too wide for its field grows to
// the 10-character form and is not cut off, and one that rounds to zero becomes blanks.
TEST(OneLeg, MoneyTextsAtTheirWidths) {
  const SharedSettings s;
  EXPECT_EQ(money8(s, 99999.99f), "99999.99");
  EXPECT_EQ(money8(s, 123456.78f), " 123456.78");  // 10 where 8 cannot hold it
  EXPECT_EQ(money10(s, 33.336f), "     33.34");
  EXPECT_EQ(money8(s, 0.004f), "        ");
  // The packed single keeps six significant digits.
  EXPECT_FLOAT_EQ(FCVS(FMKS(money_value(s, " 123456.78"))), 123457);
}

}  // namespace
}  // namespace virn::logmend
