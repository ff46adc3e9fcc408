// The leg checks and the pointer items as the program runs them: the batch
// words on a small chargeable folder, and the menu items that clear and
// rebuild pointers before (or instead of) the charge walk.
#include <gtest/gtest.h>

#include "charge_fixture.h"
#include "check_fixture.h"
#include "core/numtext.h"
#include "flow_fixture.h"
#include "logmend/packed.h"
#include "logmend/program.h"
#include "support/file_harness.h"
#include "virn/platform/exit.h"

namespace virn::logmend {
namespace {

using test::record_of;

constexpr const char* kLog = "N1.DAT";
constexpr const char* kCompanion = "N1X.DAT";
constexpr const char* kPurposes = "N1.PUR";

using test::fresh_companion;

// One completed logsheet of two linked legs (P1 and P2 on each, block time
// one hour, charged by the hour), the aircraft with the given flags.
struct Folder {
  void put(char hobbs_flag = 'N', const std::string& default_rate = "250", int block2 = 100, int type2 = 1) {
    h.write("AIRCRAFT.DAT", test::charge_aircraft_record("N1", 8, 'S', default_rate, hobbs_flag));
    std::string header = test::header_record({"900105", "00001", 2});
    const Field slot1{logsheet::kCrewSlots.at(1).offset, 10};
    put_int(header, {slot1.offset + logsheet::kDutyStart.offset, 2}, 830);
    put_int(header, {slot1.offset + logsheet::kDutyEnd.offset, 2}, 1715);
    put_int(header, {slot1.offset + logsheet::kDutyTime.offset, 2}, 0);
    test::Leg leg2{{"P1", "P2"}, 100, block2, 100, 0, "", 2};
    leg2.type = type2;
    log_ = header + test::leg_record({{"P1", "P2"}, 100, 100, 100, 0, "", 1}) + test::leg_record(leg2);
    companion_ = fresh_companion() + fresh_companion() + fresh_companion();
    purposes_ = test::purpose_record({"900105", "00001", 1, "B", "S", "100", "", {{'N', "P1", ""}, {'N', "P2", ""}}}) +
                test::purpose_record({"900105", "00001", 2, "B", "S", "100", "", {{'N', "P1", ""}, {'N', "P2", ""}}});
    h.write(kLog, log_);
    h.write(kCompanion, companion_);
    h.write(kPurposes, purposes_);
    h.write("N1D.DAT", pad_right("SALES", 14));
    h.write("PASSEN.DAT", test::passenger_file({{"P1", pad_right("SALES", 14), 'E'}, {"P2", pad_right("SALES", 14), 'E'}}));
    h.write("SIFL.DAT", test::sifl_file({{"0.2", "0.15", "0.1", "30", "890101"}}));
    h.write("chgrates.dat", test::charge_rates_file({{0, 500, "2"}}));
    h.write("stdcharg.dat", test::standard_charges_file({{"ABC", "XYZ", "250"}}));
    h.rt.settings.PrinterDevice = "LPT1";
  }
  int run(const std::string& tail) { return virn::test::run_logmend_in(h, tail); }
  std::string log(int n) const { return record_of(h.read(kLog), logsheet::kLength, n); }
  std::string comp(int n) const { return record_of(h.read(kCompanion), companion::kLength, n); }
  std::string purpose(int n) const { return record_of(h.read(kPurposes), purpose::kLength, n); }
  float charge(int record, int j) const { return FCVS(field_text(comp(record), companion::kPassengerCharges.at(j))); }

  int duty() const { return field_int(log(1), {logsheet::kCrewSlots.at(1).offset + logsheet::kDutyTime.offset, 2}); }
  char hobbs() const { return log(1)[logsheet::kHobbsIndicator.offset]; }

  virn::test::FileHarness h;
  std::string log_, companion_, purposes_;
};

// Each word's check, and nothing of it without the word.
TEST(LegCheckWords, EachWordRunsItsCheckInsideTheChargeWalk) {
  struct Case {
    std::string tail;
    char hobbs_flag;
    std::string default_rate;
    int type2;
    char hobbs;
    int duty;
    std::string rate1;     // purpose record 1's rate field after the run
    int passengers2;       // leg 2's passenger count
  };
  const Case cases[] = {
      {"ALL", 'Y', "250", 2, ' ', 0, "     100", 2},
      {"ALL HOBB", 'Y', "250", 1, 'H', 0, "     100", 2},
      {"ALL HOBB", 'H', "250", 1, 'H', 0, "     100", 2},
      {"ALL HOBB", 'N', "250", 1, ' ', 0, "     100", 2},
      {"ALL CREW", 'N', "250", 1, ' ', 845, "     100", 2},
      {"ALL CHARGE", 'N', "250", 1, ' ', 0, "     250", 2},
      {"ALL CHARGE", 'N', "     ", 1, ' ', 0, "     100", 2},  // no default rate: the leg's own stays
      {"ALL PAX", 'N', "250", 2, ' ', 0, "     100", 0},       // a ferry leg carries nobody
      {"ALL PAX", 'N', "250", 1, ' ', 0, "     100", 2},
      {"ALL HOBB PAX CHARGE CREW", 'Y', "250", 2, 'H', 845, "     250", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail + " '" + c.hobbs_flag + "' '" + c.default_rate + "' type " + std::to_string(c.type2));
    Folder f;
    f.put(c.hobbs_flag, c.default_rate, 100, c.type2);
    EXPECT_EQ(f.run(c.tail), status::kDone);
    EXPECT_EQ(f.hobbs(), c.hobbs);
    EXPECT_EQ(f.duty(), c.duty);
    EXPECT_EQ(field_text(f.purpose(1), purpose::kChargeRate), c.rate1);
    EXPECT_EQ(field_int(f.log(3), logsheet::kPassengerCount), c.passengers2);
  }
}

// The rate the check writes is the rate the leg is charged by: the charges
// equal those of purpose records that held it already.
TEST(LegCheckWords, TheDefaultRateIsTheRateCharged) {
  Folder checked, stored;
  checked.put('N', "250");
  stored.put('N', "250");
  std::string purposes = stored.purposes_;
  for (int k = 0; k < 2; ++k) put_text(purposes, {k * purpose::kLength + purpose::kChargeRate.offset, 8}, "     250");
  stored.h.write(kPurposes, purposes);
  EXPECT_EQ(checked.run("ALL CHARGE"), status::kDone);
  EXPECT_EQ(stored.run("ALL"), status::kDone);
  EXPECT_EQ(checked.h.read(kCompanion), stored.h.read(kCompanion));
  EXPECT_EQ(checked.h.read(kPurposes), stored.h.read(kPurposes));
  EXPECT_GT(checked.charge(2, 1), 0.0f);
  Folder plain;
  plain.put('N', "250");
  EXPECT_EQ(plain.run("ALL"), status::kDone);
  EXPECT_NE(plain.h.read(kCompanion), checked.h.read(kCompanion)) << "the rate changed the charges";
}

// "ALL BLOCKID": the report is printed unasked, then the charges computed.
TEST(LegCheckWords, BlockTimeReportThenTheCharges) {
  Folder f;
  f.put('N', "250", -1);
  EXPECT_EQ(f.run("ALL BLOCKID"), status::kDone);
  EXPECT_EQ(f.h.printers.output("LPT1"),
            "Checking Block Times\r\n\r\nNO BLOCK TIME ENTERED AT LOGSHEET DATE/LOGNUM//LEG: 01/05/90/00001/2\r\n");
  EXPECT_EQ(f.h.keys.waits, 0) << "nothing asked";
  EXPECT_GT(f.charge(2, 1), 0.0f);
}

// Page 2 item 2: cleared pointers, then a charge walk that finds nothing to
// charge; item 3: cleared and rebuilt, no charge walk; item 4: department
// pointers cleared, then charged again.
TEST(PointerItems, ClearingRebuildingAndTheChargeWalkAfterThem) {
  struct Case {
    std::string keys;
    bool pointers_cleared;
    bool charged;
  };
  const Case cases[] = {
      {"F1", false, true},       // "Calculate Passenger Charges", the control
      {"F9 F2", true, false},    // "Clear Purpose File Pointers"
      {"F9 F3", false, false},   // "Rebuild Purpose File Pointers"
      {"F9 F4", false, true},    // "Charge All PAX to PAX Departments - Clear ACD Pointers"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Folder f;
    f.put();
    f.h.type("F10");
    f.run("");  // the start-up's own refresh, once
    f.h.type(c.keys + " \"01/01/90\" ENTER \"12/31/90\" ENTER ESC F10 F10");
    EXPECT_EQ(f.run(""), status::kDone);
    EXPECT_EQ(field_int(f.log(2), logsheet::kPurposePointer), c.pointers_cleared ? 0 : 1);
    EXPECT_EQ(field_int(f.log(3), logsheet::kPurposePointer), c.pointers_cleared ? 0 : 2);
    if (c.charged) {
      EXPECT_GT(f.charge(2, 1), 0.0f);
    } else {
      EXPECT_EQ(f.h.read(kCompanion), f.companion_) << "no companion record changed";
    }
  }
}

// "Charge All PAX to PAX Departments - Clear ACD Pointers": old pointers go;
// a passenger charged to his own department points nowhere, one charged to
// another department at its record (appended when new).
TEST(PointerItems, DepartmentPointersAreSetAgainOnlyWhereTheyDiffer) {
  Folder f;
  f.put();
  std::string purposes = f.purposes_;
  purposes.replace(0, purpose::kLength,
                   test::purpose_record({"900105", "00001", 1, "B", "S", "100", "",
                                         {{'N', "P1", "SALES"}, {'N', "P2", "OPS"}}}));
  f.h.write(kPurposes, purposes);
  std::string companion = f.companion_;
  std::string leg1 = record_of(companion, companion::kLength, 2);
  put_int(leg1, companion::kDepartmentPointers.at(1), 3);
  put_int(leg1, companion::kDepartmentPointers.at(2), 5);
  companion.replace(companion::kLength, companion::kLength, leg1);
  f.h.write(kCompanion, companion);
  f.h.type("F10");
  f.run("");
  f.h.type("F9 F4 \"01/01/90\" ENTER \"12/31/90\" ENTER ESC F10 F10");
  EXPECT_EQ(f.run(""), status::kDone);
  EXPECT_EQ(field_int(f.comp(2), companion::kDepartmentPointers.at(1)), 0);
  EXPECT_EQ(field_int(f.comp(2), companion::kDepartmentPointers.at(2)), 2);
  for (int j = 3; j <= 18; ++j) EXPECT_EQ(field_int(f.comp(2), companion::kDepartmentPointers.at(j)), 0) << j;
  EXPECT_EQ(f.h.read("N1D.DAT"), pad_right("SALES", 14) + pad_right("OPS", 14));
}

}  // namespace
}  // namespace virn::logmend
