// Hand-made flight logs for the report's tests: aircraft, passengers and
// logsheets written as LOGMEND's formats lay them out, with the amounts the
// charge walk would have stored given directly.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "logmend/formats.h"
#include "logmend/packed.h"
#include "support/harness.h"

namespace virn::test {

// What the companion record holds for a row.
struct Stored {
  // A blank is kept apart from an amount of 0: add() writes four spaces for kBlank and a packed
  // number for kAmount, so a passenger given no stored value has a stored charge of 0, not a
  // blank.
  enum Kind { kAmount, kBlank } kind = kAmount;
  float amount = 0;
  static Stored of(float a) { return {kAmount, a}; }
  static Stored blank() { return {kBlank, 0}; }
};

struct PaxSpec {
  std::string id = {};
  char code = 'N';
  std::string department = {};
  Stored stored = {};
};

struct LegSpec {
  std::string from = {}, to = {};
  int nautical = 0;
  std::vector<PaxSpec> pax = {};
  char method = ' ';
  std::string authorizer = {};
  // Left empty, the leg's entry in the header's companion record keeps its zero bytes.
  std::optional<float> payer = {};    // the header companion's entry for the leg
  // Another number makes the purpose record name a different leg than the one whose log record
  // points at it.
  int purpose_leg = 0;            // the leg the purpose record names (0: this one)
};

struct SheetSpec {
  // Must hold all six digits: add() cuts the printed date out of it, and substr throws on an empty
  // key.
  std::string key = {};              // YYMMDD
  std::string number = {};
  std::vector<LegSpec> legs = {};
  bool completed = true;
};

// Gathers the three files in memory, add() by add(), until write() puts them in a folder. Log and
// companion grow by one record for the header and one for each leg, so the same record number in
// both belongs together; purpose records exist for legs only. A sheet with two legs adds 3, 3 and
// 2 records.
class FlightLogFiles {
 public:
  void add(const SheetSpec& sheet) {
    using namespace logmend;
    std::string header(logsheet::kLength, ' ');
    put_text(header, logsheet::kDateKey, sheet.key);
    // 261223 becomes 12/23/26.
    put_text(header, logsheet::kDate, sheet.key.substr(2, 2) + "/" + sheet.key.substr(4, 2) + "/" + sheet.key.substr(0, 2));
    put_text(header, logsheet::kNumber, sheet.number);
    put_int(header, logsheet::kLegCount, int(sheet.legs.size()));
    header[logsheet::kCompletionMark.offset] = sheet.completed ? logsheet::kCompleted : ' ';
    std::string header_companion(companion::kLength, '\0');
    log_ += header;
    // An offset, not a reference: companion_ grows with each leg and may move its bytes, but the
    // header's record stays at this place.
    const std::size_t header_at = companion_.size();
    companion_ += header_companion;
    int i = 0;
    for (const LegSpec& leg : sheet.legs) {
      ++i;
      std::string l(logsheet::kLength, ' ');
      put_text(l, logsheet::kDeparture, leg.from);
      put_text(l, logsheet::kArrival, leg.to);
      put_int(l, logsheet::kDistance, leg.nautical);
      put_int(l, logsheet::kFlightType, 1);
      put_int(l, logsheet::kPassengerCount, int(leg.pax.size()));
      put_text(l, logsheet::kAuthorizerId, leg.authorizer);
      std::string c(companion::kLength, '\0');
      std::string p(purpose::kLength, ' ');
      put_text(p, purpose::kDateKey, sheet.key);
      put_text(p, purpose::kLogsheetNumber, sheet.number);
      const int named = leg.purpose_leg ? leg.purpose_leg : i;
      // Two digits with a leading zero, so leg 7 is 07 and leg 12 is 12; this holds up to 99.
      put_text(p, purpose::kLegNumber, std::string(1, char('0' + named / 10)) + char('0' + named % 10));
      put_text(p, purpose::kChargeBasis, "S");
      put_text(p, purpose::kChargeMethod, std::string(1, leg.method));
      int j = 0;
      for (const PaxSpec& pax : leg.pax) {
        // Passengers count from 1 here, as legs do with i, and the field tables are indexed by
        // that number.
        ++j;
        put_text(l, logsheet::kPassengerIds.at(j), pax.id);
        std::string block(28, ' ');
        put_text(block, purpose::kBlockMark, "B");
        put_text(block, purpose::kChargeCode, std::string(1, pax.code));
        put_text(block, purpose::kChargedTo, pax.id);
        put_text(block, purpose::kDepartmentCode, pax.department);
        put_text(p, purpose::kPassengerBlocks.at(j), block);
        if (pax.stored.kind == Stored::kBlank) put_text(c, companion::kPassengerCharges.at(j), "    ");
        else put_single(c, companion::kPassengerCharges.at(j), pax.stored.amount);
      }
      if (leg.payer) {
        std::string& hc = companion_;
        std::string entry(4, '\0');
        put_single(entry, logmend::Field{0, 4}, *leg.payer);
        // Exactly four bytes are exchanged for four, so the records behind keep their places.
        hc.replace(header_at + std::size_t(companion::kLegCharges.at(i).offset), 4, entry);
      }
      purpose_ += p;
      // Taken after the append, so the pointer counts from 1: the first leg of the first sheet
      // gets 1, and numbering runs on across sheets.
      put_int(l, logsheet::kPurposePointer, int(purpose_.size() / purpose::kLength));
      log_ += l;
      companion_ += c;
    }
  }
  void write(const std::filesystem::path& folder, const std::string& registration) const {
    const logmend::AircraftFiles names = logmend::aircraft_files(registration);
    write_file(folder / names.logsheet, log_);
    write_file(folder / names.companion, companion_);
    write_file(folder / names.purpose, purpose_);
  }

 private:
  std::string log_, companion_, purpose_;
};

struct PassengerSpec {
  std::string id, name, department;
  char code = 'N';
};

// The tables every report reads: AIRCRAFT.DAT, PASSEN.DAT and COMPANY.
inline void write_tables(const std::filesystem::path& folder, const std::vector<std::string>& registrations,
                         const std::vector<PassengerSpec>& passengers, const std::string& company) {
  using namespace logmend;
  std::string aircraft;
  for (const std::string& r : registrations) {
    std::string rec(aircraft::kLength, ' ');
    put_text(rec, aircraft::kRegistration, r);
    put_text(rec, aircraft::kSeats, "08");
    aircraft += rec;
  }
  write_file(folder / "AIRCRAFT.DAT", aircraft);
  std::string pax;
  for (const PassengerSpec& p : passengers) {
    std::string rec(150, ' ');
    put_text(rec, Field{0, 5}, p.id);
    put_text(rec, Field{5, 27}, p.name);
    put_text(rec, Field{32, 14}, p.department);
    // The byte right behind the department, which fills 32 to 45.
    rec[46] = p.code;
    pax += rec;
  }
  write_file(folder / "PASSEN.DAT", pax);
  // Eleven lines of 80 blanks with the company name on the last, at byte 800; a name of up to 80
  // characters keeps the file at 880 bytes.
  std::string company_file(11 * 80, ' ');
  company_file.replace(10 * 80, company.size(), company);
  write_file(folder / "COMPANY", company_file);
}

}  // namespace virn::test
