/*
 * Builds in memory the fixed-length records and whole files that the charge tests write to disk.
 * Each record starts as a string of one fill byte at full length, and the fields are then laid
 * over it at the offsets of the shared format definitions, so a field that is not set keeps the
 * fill. The file builders join records without separators, which lets the tests find record n by
 * its length alone. No state is kept between calls.
 */
#include "charge_fixture.h"

#include "core/numtext.h"

namespace virn::logmend::test {

std::string header_record(const Header& h) {
  std::string r(logsheet::kLength, ' ');
  put_text(r, logsheet::kDateKey, h.key);
  // Turns the key's year, month, day order into month/day/year: "900105" becomes "01/05/90".
  put_text(r, logsheet::kDate, h.key.substr(2, 2) + "/" + h.key.substr(4, 2) + "/" + h.key.substr(0, 2));
  put_text(r, logsheet::kNumber, h.number);
  put_int(r, logsheet::kLegCount, h.legs);
  put_text(r, logsheet::kHobbsIndicator, std::string(1, h.hobbs));
  // Without the mark the byte stays blank, and the charge walk passes the logsheet over.
  if (h.completed) r[std::size_t(logsheet::kCompletionMark.offset)] = logsheet::kCompleted;
  return r;
}

std::string leg_record(const Leg& l) {
  std::string r(logsheet::kLength, ' ');
  put_text(r, logsheet::kDeparture, l.from);
  put_text(r, logsheet::kArrival, l.to);
  if (l.distance != kTwoBlanks) put_int(r, logsheet::kDistance, l.distance);
  put_int(r, logsheet::kBlockTime, l.block);
  put_int(r, logsheet::kFlightTime, l.flight);
  put_single(r, logsheet::kHobbsTime, l.hobbs);
  // Empty slots count too when no number is given: P1, three empty names and P2 make 5.
  put_int(r, logsheet::kPassengerCount, l.passengers >= 0 ? l.passengers : int(l.ids.size()));
  put_int(r, logsheet::kFlightType, l.type);
  for (std::size_t j = 0; j < l.ids.size(); ++j) put_text(r, logsheet::kPassengerIds.at(int(j + 1)), l.ids[j]);
  put_text(r, logsheet::kAuthorizerId, l.authorizer);
  // Zero is stored as a number; only a negative pointer leaves the field blank.
  if (l.pointer >= 0) put_int(r, logsheet::kPurposePointer, l.pointer);
  return r;
}

std::string purpose_record(const Purpose& p) {
  std::string r(purpose::kLength, ' ');
  put_text(r, purpose::kDateKey, p.key);
  put_text(r, purpose::kLogsheetNumber, p.number);
  put_text(r, purpose::kLegNumber, pad_left(std::to_string(p.leg), 2));
  put_text(r, purpose::kChargeBasis, p.basis);
  put_text(r, purpose::kChargeMethod, p.method);
  // Numbers kept as text are right-aligned: "100" becomes five blanks and the digits.
  put_text(r, purpose::kChargeRate, pad_left(p.rate, 8));
  put_text(r, purpose::kExtraCharges, pad_left(p.extra, 8));
  for (std::size_t j = 0; j < p.blocks.size(); ++j) {
    // The block is put together apart because its field offsets count from its own start. A
    // default entry in the list still gets its mark and code, while blocks beyond the list stay
    // blank.
    std::string block(28, ' ');
    put_text(block, purpose::kBlockMark, "B");
    block[1] = p.blocks[j].code;
    put_text(block, purpose::kChargedTo, p.blocks[j].charged_to);
    put_text(block, purpose::kDepartmentCode, p.blocks[j].department);
    put_text(r, purpose::kPassengerBlocks.at(int(j + 1)), block);
  }
  return r;
}

std::string passenger_file(const std::vector<Passenger>& list) {
  std::string out;
  for (const Passenger& p : list) {
    std::string r(150, ' ');
    // The fields follow each other: 5 bytes of ID, 27 of name and 14 of department end at byte 46,
    // where the code goes.
    put_text(r, {0, 5}, p.id);
    put_text(r, {5, 27}, "PASSENGER " + p.id);
    put_text(r, {32, 14}, p.department);
    r[46] = p.employee_code;
    out += r;
  }
  return out;
}

std::string charge_rates_file(const std::vector<RateRow>& rows) {
  std::string out;
  for (const RateRow& row : rows)
    out += pad_left(std::to_string(row.low), 4) + pad_left(std::to_string(row.high), 4) + pad_left(row.rate, 8);
  return out;
}

std::string standard_charges_file(const std::vector<Route>& rows) {
  std::string out;
  for (const Route& row : rows)
    out += pad_right(row.from, 4) + pad_right(row.to, 4) + pad_right("ROUTE", 20) + pad_left(row.amount, 6) +
           std::string(6, ' ');
  return out;
}

std::string sifl_record(const SiflRow& row) {
  std::string r(sifl::kLength, ' ');
  put_text(r, sifl::kFirst500, pad_left(row.r1, 8));
  put_text(r, sifl::kNext1000, pad_left(row.r2, 8));
  put_text(r, sifl::kBeyond1500, pad_left(row.r3, 8));
  put_text(r, sifl::kTerminal, pad_left(row.terminal, 8));
  put_text(r, sifl::kEffectiveDate, row.effective);
  return r;
}

std::string sifl_file(const std::vector<SiflRow>& rows) {
  std::string out;
  for (const SiflRow& row : rows) out += sifl_record(row);
  return out;
}

std::string fresh_companion() {
  // The fill is not blank, so a test can see whether a run touched bytes outside the charges. The
  // numeric fields are then set to zero, as the fill would otherwise be read as amounts and
  // pointers.
  std::string r(companion::kLength, 'c');
  for (int j = 1; j <= 18; ++j) {
    put_int(r, companion::kDepartmentPointers.at(j), 0);
    put_single(r, companion::kPassengerCharges.at(j), 0);
  }
  for (int i = 1; i <= 20; ++i) put_single(r, companion::kLegCharges.at(i), 0);
  return r;
}

std::string charge_aircraft_record(const std::string& registration, int seats, char method,
                                   const std::string& rate, char hobbs_flag) {
  std::string r(aircraft::kLength, ' ');
  put_text(r, aircraft::kRegistration, registration);
  put_text(r, aircraft::kDescription, "TEST AIRCRAFT");
  put_text(r, aircraft::kSeats, pad_left(std::to_string(seats), 2));
  put_text(r, aircraft::kHobbsFlag, std::string(1, hobbs_flag));
  put_text(r, aircraft::kChargeMethod, std::string(1, method));
  // Written as given, without the right alignment used in the purpose record.
  put_text(r, aircraft::kChargeRate, rate);
  return r;
}

}  // namespace virn::logmend::test
