/*
 * Gathers charged passenger rows from an aircraft fleet's record files, one aircraft after
 * another. Reader first loads the passenger table, which later supplies departments that the
 * flight logs leave blank, then the aircraft table, then walks each aircraft's logsheets. Each leg
 * in the span that is linked to its purpose record becomes rows through passenger_rows, and
 * payer_row may add one more for the leg's payer. All steps append to the same Figures and share
 * one failure text, in which the first fault is kept.
 */
#include "report/figures.h"

#include <cmath>
#include <cstdio>

#include "core/numtext.h"
#include "dates/day_numbers.h"
#include "logmend/date_keys.h"
#include "logmend/formats.h"
#include "logmend/leg_charge.h"
#include "logmend/logsheet_walk.h"
#include "logmend/packed.h"
#include "logmend/pointer_operations.h"
#include "logmend/registrations.h"
#include "tables/code_tables.h"

namespace virn::report {

namespace {

using namespace virn::logmend;

// The test for an empty record comes first, since the other two look at its first character.
bool ends_data(std::string_view record) { return record.empty() || record[0] == '\0' || record[0] == kEndOfData; }

// A record file held whole: its records as the numbered files read them
// (a short last record padded with NULs, the data ending at the first
// record that starts with NUL or 26).
class HeldRecords : public RecordSource {
 public:
  // The length must be above zero, as physical() divides by it. That division rounds up: 250 bytes
  // in records of 100 are 3 records, the last one short.
  HeldRecords(std::string bytes, int length) : bytes_(std::move(bytes)), length_(std::size_t(length)) {}
  // Records the file holds, the end of the data not looked at.
  long physical() const { return long((bytes_.size() + length_ - 1) / length_); }
  // Counted on the first call and then remembered. This is where the data ends, while physical()
  // also counts records behind an end mark.
  long count() override {
    if (count_ < 0) {
      count_ = 0;
      while (count_ < physical() && !ends_data(read(count_ + 1))) ++count_;
    }
    return count_;
  }
  // Records are numbered from 1, and a number outside the file gives a record of NULs, not an
  // error. With 250 bytes and length 100, record 3 starts at 200: 50 bytes are copied and 50 stay
  // NUL. Callers that must tell a missing record from an empty one compare with physical() or
  // count() first.
  std::string read(long n) override {
    std::string record(length_, '\0');
    if (n < 1) return record;
    const std::size_t at = std::size_t(n - 1) * length_;
    if (at < bytes_.size()) record.replace(0, std::min(length_, bytes_.size() - at), bytes_, at, length_);
    return record;
  }

 private:
  std::string bytes_;
  std::size_t length_;
  long count_ = -1;
};

std::string trimmed(std::string_view record, Field f) { return trim(field_text(record, f)); }

// A stored packed single as the report counts it.
void read_amount(std::string_view record, Field f, ChargedRow* row) {
  // The blanks are tested as text before decoding, so that an amount never stored is not taken for
  // a number.
  const std::string bytes = field_text(record, f);
  if (bytes == std::string(4, ' ')) {
    row->state = Amount::kNeverComputed;
    return;
  }
  const double value = FCVS_exact(bytes);
  // Comparing doubles for equality works here because -1 and -2 are represented exactly.
  if (value == -1.0 || value == -2.0) {
    row->state = Amount::kErrorValue;
    row->stored = float(value);
    return;
  }
  row->state = Amount::kStored;
  row->stored = float(value);
  // Amounts are kept to cents (from 100,000.00 on to the dollar); a
  // packed single holds at most 6 digits, so the cents are exact.
  const double cents = std::round(value * 100.0);
  // The limit lies below 2^53 (about 9.007e15), up to which a double holds every whole number. A
  // larger magnitude leaves the cents at 0.
  row->cents = std::fabs(cents) < 9e15 ? long(cents) : 0;
}

struct AircraftFacts {
  std::string registration;  // trimmed
  int seats = kPassengerRows;
  std::string default_method;
};

// Serves one run: the file source, the span and the Figures belong to the caller and must outlive
// it.
class Reader {
 public:
  Reader(FolderFiles& files, const MonthSpan& months, Figures* out) : files_(files), months_(months), out_(*out) {}

  bool run(std::string* failed) {
    // Set before the first file is read, because fail() and failed() go through this pointer. The
    // string must arrive empty, or it would count as a failure already.
    failed_ = failed;
    std::string bytes;
    // The name is 30 characters at offset 800, the start of the eleventh 80-byte stretch. A
    // missing or shorter file leaves the company empty.
    if (read_file(kCompanyName, &bytes, false) && bytes.size() >= 11 * 80)
      out_.company = trim(std::string_view(bytes).substr(10 * 80, 30));
    if (!passengers()) return false;
    std::vector<AircraftFacts> fleet;
    if (!aircraft(&fleet)) return false;
    for (const AircraftFacts& a : fleet)
      if (!flight_log(a)) return false;
    return true;
  }

 private:
  // The file's bytes; false for a missing file (empty bytes) unless it is
  // required, and for an unreadable one, which also fails the run.
  bool read_file(std::string_view name, std::string* bytes, bool required) {
    // Cleared first, so a missing optional file looks like a file without records to the code that
    // goes on with it.
    bytes->clear();
    std::string why;
    switch (files_.read(name, bytes, &why)) {
      case FolderFiles::kRead:
        return true;
      case FolderFiles::kMissing:
        if (required) fail(name, "no such file");
        return false;
      case FolderFiles::kUnreadable:
        fail(name, why);
        return false;
    }
    return false;
  }
  void fail(std::string_view name, const std::string& why) {
    // Only the first fault is kept.
    if (failed_->empty()) *failed_ = std::string(name) + ": " + why;
  }
  bool failed() const { return !failed_->empty(); }

  bool passengers() {
    const TableDefinition& table = table_definition(code_table::kPassengers);
    std::string bytes;
    if (!read_file(table_constants(code_table::kPassengers).data_name, &bytes, true)) return false;
    // field_offset counts the columns from 1 while field_widths is indexed from 0, so column 5
    // goes with width 4. Both numbers must change together.
    const Field id{field_offset(table.field_widths, 1), table.field_widths[0]};
    const Field name{field_offset(table.field_widths, 2), table.field_widths[1]};
    const Field code{field_offset(table.field_widths, 5), table.field_widths[4]};
    const Field department{field_offset(table.field_widths, 4), table.field_widths[3]};
    HeldRecords records(std::move(bytes), table.record_length);
    const long n = records.count();
    for (long k = 1; k <= n; ++k) {
      const std::string record = records.read(k);
      const std::string key = trimmed(record, id);
      // A row looks its passenger up by ID, and blank IDs are skipped there too, so such a record
      // could not be found.
      if (key.empty()) continue;
      // The first record of an ID counts, as the key index finds it.
      out_.passengers.emplace(key, Passenger{trimmed(record, name), field_text(record, code)[0], trimmed(record, department)});
    }
    return true;
  }

  bool aircraft(std::vector<AircraftFacts>* fleet) {
    std::string bytes;
    if (!read_file(kAircraftTableName, &bytes, true)) return false;
    HeldRecords records(std::move(bytes), aircraft::kLength);
    const long n = records.count();
    std::vector<std::string> registrations;
    std::vector<std::string> stored;
    for (long k = 1; k <= n; ++k) stored.push_back(records.read(k));
    // Every stored record gets an entry, blank and filler ones too, because the verdicts are
    // matched to the records by index below.
    for (const std::string& r : stored) registrations.push_back(field_text(r, aircraft::kRegistration));
    const std::vector<RegistrationVerdict> verdicts = check_registrations(registrations);
    for (std::size_t k = 0; k < stored.size(); ++k) {
      const RegistrationVerdict& v = verdicts[k];
      // Records without a registration and fillers are dropped silently; a registration refused
      // for another reason is listed in skipped_aircraft.
      if (v.kind == RegistrationVerdict::kNone || is_filler(stored[k])) continue;
      if (v.kind != RegistrationVerdict::kSafe) {
        out_.skipped_aircraft.push_back(v.registration);
        continue;
      }
      bool seen = false;
      for (const AircraftFacts& a : *fleet) seen = seen || a.registration == v.registration;
      if (seen) continue;  // one aircraft listed twice has one flight log
      AircraftFacts a;
      a.registration = v.registration;
      const int seats = int(val(field_text(stored[k], aircraft::kSeats)));
      // A seat count outside 1..kPassengerRows, such as 0, becomes kPassengerRows, so that all
      // slots of a leg are looked at and no passenger is lost.
      a.seats = (seats >= 1 && seats <= kPassengerRows) ? seats : kPassengerRows;
      a.default_method = field_text(stored[k], aircraft::kChargeMethod);
      fleet->push_back(a);
    }
    return true;
  }

  bool flight_log(const AircraftFacts& a) {
    const AircraftFiles names = aircraft_files(a.registration);
    std::string bytes;
    // A missing logsheet file means no flights and the run goes on; an unreadable one has set the
    // failure text and ends it.
    if (!read_file(names.logsheet, &bytes, false)) return !failed();
    HeldRecords log(std::move(bytes), logsheet::kLength);
    std::string companion_bytes, purpose_bytes, department_bytes;
    // LOGMEND's opener makes a missing companion or purpose file empty:
    // no amount was ever stored, no leg is linked.
    if (!read_file(names.companion, &companion_bytes, false) && failed()) return false;
    if (!read_file(names.purpose, &purpose_bytes, false) && failed()) return false;
    if (!read_file(names.department, &department_bytes, false) && failed()) return false;
    // Replaced for each aircraft, since department pointers are record numbers in that aircraft's
    // own file. A missing file counts 0 records, so no pointer resolves.
    departments_ = HeldRecords(std::move(department_bytes), department::kLength);
    HeldRecords companion(std::move(companion_bytes), companion::kLength);
    // Taken before the bytes are moved away on the next line. The division rounds down, so a
    // cut-off last record does not count as a purpose record: two and a half records give 2.
    const long purpose_records = long(purpose_bytes.size() / purpose::kLength);
    HeldRecords purposes(std::move(purpose_bytes), purpose::kLength);

    const long count = log.count();
    for_each_logsheet(log, RecordRange{1, count}, [&](long r, std::string& header, int legs) {
      if (field_text(header, logsheet::kCompletionMark)[0] != logsheet::kCompleted) return;
      const std::string date_key = read_key(field_text(header, logsheet::kDateKey));
      const int month = key_month(date_key);
      // key_month gives 0 for an unusable date key, which no span starting at a real month holds.
      if (!months_.holds(month)) return;
      for (int i = 1; i <= legs; ++i) {
        const std::string leg = log.read(r + i);
        // Tested as text, because two blanks read as a 16-bit integer are 8224 (2020h) and would
        // pass for a record number.
        if (field_text(leg, logsheet::kPurposePointer) == "  ") continue;
        const long pointer = field_int(leg, logsheet::kPurposePointer);
        if (pointer < 1) continue;
        LegKey key = leg_key(a, header, date_key, month, i, leg);
        // Without this test read() would return a record of NULs or a padded one, and the leg
        // would be reported with the wrong reason.
        if (pointer > purpose_records) {
          out_.unlinked.push_back({key, "its purpose record " + std::to_string(pointer) + " is not in the purpose file"});
          continue;
        }
        const std::string purpose = purposes.read(pointer);
        // The link must hold both ways: the purpose record has to name this logsheet and this leg
        // number. Otherwise its codes and departments belong to another leg.
        if (!names_logsheet(purpose, header) || purpose_leg_number(purpose) != i) {
          out_.unlinked.push_back({key, "its purpose record " + std::to_string(pointer) + " names another leg"});
          continue;
        }
        // The companion file runs parallel to the logsheet file, so r and r + i find the header's
        // and the leg's companion records as well.
        passenger_rows(a, key, leg, purpose, companion, r, r + i);
      }
    });
    return true;
  }

  static LegKey leg_key(const AircraftFacts& a, std::string_view header, const std::string& date_key, int month, int i,
                        std::string_view leg) {
    LegKey key;
    key.registration = a.registration;
    key.date_key = date_key;
    key.date = field_text(header, logsheet::kDate);
    key.month = month;
    key.logsheet = trimmed(header, logsheet::kNumber);
    key.leg = i;
    key.from = trimmed(leg, logsheet::kDeparture);
    key.to = trimmed(leg, logsheet::kArrival);
    const int16_t d = field_int(leg, logsheet::kDistance);
    // A blank or negative distance counts as 0, and the statute miles are derived from this
    // corrected value, not from the stored one.
    key.nautical_miles = (d < 0 || d == kTwoBlanks) ? 0 : d;
    key.statute_miles = int(statute_miles(float(key.nautical_miles)));
    return key;
  }

  // The rows the charge walk stored for the leg: every filled slot up to
  // the last filled one among the aircraft's seats.
  void passenger_rows(const AircraftFacts& a, const LegKey& key, std::string_view leg, std::string_view purpose,
                      HeldRecords& companion, long header_record, long leg_record) {
    // read() gives NULs past the end of the file, so only this comparison tells a leg without a
    // companion record from one with stored bytes.
    const bool leg_stored = leg_record <= companion.physical();
    const std::string leg_companion = companion.read(leg_record);
    // Marks where this leg's rows begin; payer_row searches from here on and so never matches a
    // row of another leg.
    const std::size_t first = out_.rows.size();
    for (int j = 1; j <= a.seats; ++j) {
      const std::string id = trimmed(leg, logsheet::kPassengerIds.at(j));
      // An empty slot is passed over and does not end the list: with slots 1 and 3 filled, the
      // rows carry slots 1 and 3.
      if (id.empty()) continue;
      const std::string block = field_text(purpose, purpose::kPassengerBlocks.at(j));
      ChargedRow row;
      row.leg = key;
      row.slot = j;
      row.passenger = id;
      row.code = field_text(block, purpose::kChargeCode)[0];
      row.charged_to = trimmed(block, purpose::kChargedTo);
      row.department = trimmed(block, purpose::kDepartmentCode);
      // department_from starts as kPurposeBlock, so it is changed only when the block is blank. A
      // pointer of 0, one past the file or one to a blank record leaves the department empty, and
      // the passenger table is tried next.
      if (leg_stored && row.department.empty()) {
        const int16_t pointer = field_int(leg_companion, companion::kDepartmentPointers.at(j));
        if (pointer >= 1 && pointer <= departments_.count()) {
          row.department = trim(departments_.read(pointer));
          row.department_from = Source::kDepartmentFile;
        }
      }
      if (row.department.empty()) {
        auto own = out_.passengers.find(id);
        row.department = own == out_.passengers.end() ? "" : own->second.department;
        row.department_from = row.department.empty() ? Source::kNone : Source::kPassengerTable;
      }
      if (leg_stored) read_amount(leg_companion, companion::kPassengerCharges.at(j), &row);
      else row.state = Amount::kNoRecord;
      out_.rows.push_back(row);
    }
    // Has to follow the loop, because it compares the payer's amount with the rows just added.
    payer_row(a, key, leg, purpose, companion, header_record, first);
  }

  // Under "A" (the authorizer pays) and "R" (the first passenger pays) the
  // leg's amount is stored in the header's companion record; it stands in a
  // row too only when the payer rides and is not charged a SIFL value.
  void payer_row(const AircraftFacts& a, const LegKey& key, std::string_view leg, std::string_view purpose,
                 HeldRecords& companion, long header_record, std::size_t first) {
    std::string method = trimmed(purpose, purpose::kChargeMethod);
    // The leg's own method wins; the aircraft's default applies only where the purpose record
    // leaves it blank.
    if (method.empty()) method = trim(a.default_method);
    if (method != "A" && method != "R") return;
    const std::string payer = method == "A" ? trimmed(leg, logsheet::kAuthorizerId)
                                            : trimmed(leg, logsheet::kPassengerIds.at(1));
    ChargedRow row;
    row.leg = key;
    // Real slots start at 1, so 0 marks a row that stands for the payer and not for a seat.
    row.slot = 0;
    row.passenger = payer;
    row.code = 'N';
    row.charged_to = payer;
    if (header_record <= companion.physical())
      read_amount(companion.read(header_record), companion::kLegCharges.at(key.leg), &row);
    else
      row.state = Amount::kNoRecord;
    // A stored zero adds no row. Error values, blanks and missing records go on and are shown with
    // their state.
    if (row.state == Amount::kStored && row.cents == 0) return;
    for (std::size_t k = first; k < out_.rows.size(); ++k) {
      const ChargedRow& r = out_.rows[k];
      // The same amount must not be counted twice. If the header holds 45000 cents for the leg and
      // the payer's own row holds 45000 too, nothing is added; if his row holds 0, the payer row
      // is.
      if (r.passenger == payer && r.code != 'S' && r.state == row.state && r.cents == row.cents) return;
    }
    // The walk charged every row of the leg to the payer: his department is
    // the first row's.
    if (first < out_.rows.size()) {
      row.department = out_.rows[first].department;
      row.department_from = out_.rows[first].department_from;
    }
    out_.rows.push_back(row);
  }

  FolderFiles& files_;
  MonthSpan months_;
  Figures& out_;
  std::string* failed_ = nullptr;
  HeldRecords departments_{std::string(), department::kLength};
};

}  // namespace

int key_month(std::string_view date_key) {
  // Only the first four characters are checked; the day is not looked at.
  if (date_key.size() < 4) return 0;
  for (int k = 0; k < 4; ++k)
    if (date_key[k] < '0' || date_key[k] > '9') return 0;
  const int yy = (date_key[0] - '0') * 10 + (date_key[1] - '0');
  const int mm = (date_key[2] - '0') * 10 + (date_key[3] - '0');
  if (mm < 1 || mm > 12) return 0;
  // "260115" splits into 26 and 01 and gives 202601 when full_year puts 26 in 2026.
  return full_year(yy) * 100 + mm;
}

std::string decimal(long cents) {
  // The sign is printed separately because whole units alone would lose it: -5 cents gives
  // "-0.05". Negating as unsigned also works for the lowest long, whose positive value does not
  // fit in a long.
  const bool negative = cents < 0;
  const unsigned long magnitude = negative ? 0ul - static_cast<unsigned long>(cents) : static_cast<unsigned long>(cents);
  char text[32];
  std::snprintf(text, sizeof text, "%s%lu.%02lu", negative ? "-" : "", magnitude / 100, magnitude % 100);
  return text;
}

bool read_figures(FolderFiles& files, const MonthSpan& months, Figures* out, std::string* failed) {
  *out = Figures{};
  // Old text would make fail() keep it and failed() report a fault that did not happen in this
  // run. After a false return, *out may hold the rows read up to the fault.
  failed->clear();
  Reader reader(files, months, out);
  return reader.run(failed);
}

}  // namespace virn::report
