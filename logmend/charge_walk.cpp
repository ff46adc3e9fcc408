#include "logmend/charge_walk.h"

#include <array>
#include <map>
#include <unordered_map>
#include <optional>

#include "core/numtext.h"
#include "logmend/date_keys.h"
#include "logmend/file_numbers.h"
#include "logmend/leg_charge.h"
#include "logmend/leg_checks.h"
#include "logmend/logsheet_walk.h"
#include "logmend/packed.h"
#include "logmend/pointer_operations.h"
#include "screen/screen.h"
#include "startup/opener.h"
#include "tables/code_tables.h"
#include "tables/money.h"
#include "virn/platform/dos.h"
#include "virn/platform/file_reads.h"
#include "virn/platform/numbered_files.h"

namespace virn::logmend {

namespace {


// Passenger offsets in the passenger code table's records.
constexpr Field kPassengerDepartment{32, 14};
constexpr Field kPassengerEmployeeCode{46, 1};

// Loads a table file up to and including the record that ends_table recognises, as a record is
// added before it is tested. The division drops an incomplete last record: 250 bytes in 100-byte
// records count as 2.
std::vector<std::string> table_records(Runtime& rt, std::string_view name, int length) {
  std::string file(name);
  OPENER(rt, "R", kChargeTableFile, file, length, opener_option::kShared);
  std::vector<std::string> records;
  const long count = long(rt.files->lof(kChargeTableFile) / uint32_t(length));
  for (long n = 1; n <= count; ++n) {
    rt.files->get(kChargeTableFile, n);
    records.push_back(rt.files->buffer(kChargeTableFile));
    if (ends_table(records.back())) break;
  }
  rt.files->close(kChargeTableFile);
  return records;
}

std::string read_weight_file(Dos& dos) {
  std::string bytes;
  // A missing or unreadable file weighs nobody; 1 MiB is far more aircraft
  // than a fleet has.
  if (read_whole_file(dos, kWeightFileName, &bytes, 1u << 20) != 0) bytes.clear();
  return bytes;
}

// The passenger code table's passengers, each read once: what a look-up
// found stays where it is for the walk, and the last IDs looked up are
// answered without a search.
class TablePassengers : public PassengerLookup {
 public:
  TablePassengers(Runtime& rt, int file_number) : rt_(rt), file_(file_number) {}
  std::optional<PassengerFacts> find(const std::string& id) override {
    const PassengerFacts* p = facts(id);
    if (p == nullptr) return std::nullopt;
    return *p;
  }
  const PassengerFacts* facts(std::string_view id) override {
    // An ID of up to 7 bytes is its own key (the length in the top byte).
    if (id.size() > 7) [[unlikely]]
      return long_id(id);
    const uint64_t key = short_key(id);
    Recent& recent = recent_[(key * 0x9E3779B97F4A7C15ull) >> 54];
    if (recent.used && recent.key == key) [[likely]]
      return recent.facts;
    recent = {true, key, short_id(key, id)};
    return recent.facts;
  }

 private:
  // The IDs looked up last, by their keys' hash.
  struct Recent {
    bool used = false;
    uint64_t key = 0;
    const PassengerFacts* facts = nullptr;
  };

  // Byte i of the ID in bits 8i, the length in the top byte.
  static uint64_t short_key(std::string_view id) {
    uint64_t key = uint64_t(id.size()) << 56;
    if (id.size() == 5) {  // the passenger code's length
      key |= uint64_t(uint8_t(id[0])) | uint64_t(uint8_t(id[1])) << 8 | uint64_t(uint8_t(id[2])) << 16 |
             uint64_t(uint8_t(id[3])) << 24 | uint64_t(uint8_t(id[4])) << 32;
      return key;
    }
    for (std::size_t i = 0; i < id.size(); ++i) key |= uint64_t(uint8_t(id[i])) << (8 * i);
    return key;
  }

  const PassengerFacts* short_id(uint64_t key, std::string_view id) {
    auto cached = short_cache_.find(key);
    if (cached == short_cache_.end()) cached = short_cache_.emplace(key, read(id)).first;
    return cached->second ? &*cached->second : nullptr;
  }
  const PassengerFacts* long_id(std::string_view id) {
    auto cached = cache_.find(std::string(id));
    if (cached == cache_.end()) cached = cache_.emplace(std::string(id), read(id)).first;
    return cached->second ? &*cached->second : nullptr;
  }

  // The passenger from the table; nothing for a blank ID or one not there.
  std::optional<PassengerFacts> read(std::string_view id) {
    std::string code = pad_right(id.substr(0, std::min<std::size_t>(id.size(), 5)), 5);
    if (all_blanks(code)) return std::nullopt;
    int result = 0;
    FINDPAX(rt_, file_, code, result);
    if (result <= 0) return std::nullopt;
    rt_.files->get(file_, result);
    const std::string& record = rt_.files->buffer(file_);
    return PassengerFacts{field_text(record, kPassengerDepartment), field_text(record, kPassengerEmployeeCode)[0]};
  }

  Runtime& rt_;
  int file_;
  // Node-based: what a look-up returned stays put as others are added.
  std::unordered_map<uint64_t, std::optional<PassengerFacts>> short_cache_;
  std::unordered_map<std::string, std::optional<PassengerFacts>> cache_;
  std::array<Recent, 1024> recent_{};
};

class Departments : public DepartmentFile {
 public:
  explicit Departments(Runtime& rt) : records_(rt, kChargeDepartmentFile, department::kLength) {
    const long n = records_.count();
    for (long k = 1; k <= n; ++k) codes_.push_back(records_.read(k));
  }
  // Appends keep their place among the walk's writes: a department is on
  // disk before a companion record names it.
  void join_writes(JoinedWrites& joined) { records_.join_writes(joined, WriteOrder::kInOrder); }
  long count() override { return long(codes_.size()); }
  std::string read(long n) override { return codes_[std::size_t(n - 1)]; }
  long find_or_append(const std::string& code) override {
    for (std::size_t k = 0; k < codes_.size(); ++k)
      if (codes_[k] == code) return long(k + 1);
    // A code starting with NUL or 26 would end the file's data.
    if (code.empty() || code[0] == '\0' || code[0] == kEndOfData) return 0;
    codes_.push_back(code);
    records_.write(long(codes_.size()), code);
    return long(codes_.size());
  }

 private:
  NumberedRecords records_;
  std::vector<std::string> codes_;
};

// Serves one aircraft, so the weight is looked up once, while logsheet() must be called at each
// new logsheet to pick the rates for its date. Warnings wait until a value is asked for: a missing
// weight is reported once per walk, missing rates once per logsheet. The table and report are held
// by reference and must outlive it.
class WalkSifl : public SiflSource {
 public:
  WalkSifl(const SiflTable& table, const AircraftWeights& weights, const std::string& registration, Report& report)
      : table_(table), report_(report), registration_(trim(registration)) {
    weight_ = weights.weight(registration);
    multiples_ = sifl_multiples(weight_);
  }
  void logsheet(const std::string& date_key) {
    date_key_ = date_key;
    rates_ = table_.for_date(date_key);
    rates_warned_ = false;
  }
  float value(float statute_miles, char code) override {
    if (weight_ == 0 && !weight_warned_) {
      report_.warning("NO AIRCRAFT WEIGHT FOR " + registration_ + " - LOWEST SIFL CLASS USED");
      weight_warned_ = true;
    }
    if (!rates_.found && !rates_warned_) {
      report_.warning("NO SIFL RATES FOR LOGSHEET " + date_key_);
      rates_warned_ = true;
    }
    return sifl_value(statute_miles, code, rates_, multiples_);
  }

 private:
  const SiflTable& table_;
  Report& report_;
  std::string registration_;
  long weight_ = 0;
  SiflMultiples multiples_;
  SiflRates rates_;
  std::string date_key_;
  bool weight_warned_ = false;
  bool rates_warned_ = false;
};

bool is_blank_int(std::string_view record, Field f) { return FieldBytes(record, f) == "  "; }

// The record written only when its bytes changed.
template <class Records>
void store(Records& file, long n, const std::string& before, const std::string& after) {
  if (before != after) file.write(n, after);
}

// A purpose record names its leg as the pointer rebuild reads it.
bool names_leg(std::string_view purpose, std::string_view header, int leg) {
  return names_logsheet(purpose, header) && purpose_leg_number(purpose) == leg;
}

// The walk over one aircraft's open files: one logsheet at a time, one
// linked leg at a time, and the stores of a leg's result.
class ChargeWalk {
 public:
  ChargeWalk(Runtime& rt, const ChargeAircraft& aircraft, const RunFlags& flags, Report& report,
             const ChargeTables& tables, const SiflTable& sifl_table, const AircraftWeights& weights)
      : rt_(rt),
        aircraft_(aircraft),
        flags_(flags),
        report_(report),
        tables_(tables),
        log_(rt, kChargeLogFile, logsheet::kLength),
        companion_(rt, kChargeCompanionFile, companion::kLength),
        purposes_(rt, kChargePurposeFile, purpose::kLength),
        departments_(rt),
        passengers_(rt, aircraft.passenger_file),
        sifl_(sifl_table, weights, aircraft.registration, report),
        // Physical records of the purpose file: a pointer past them names none.
        purpose_records_(long(rt.files->lof(kChargePurposeFile) / purpose::kLength)),
        seats_((aircraft.seats >= 1 && aircraft.seats <= kPassengerRows) ? aircraft.seats : kPassengerRows) {
    in_.distance_unit = aircraft.company.distance_unit;
    in_.seats = seats_;
    in_.default_method = aircraft.charge_method;
    in_.default_rate = aircraft.charge_rate;
    in_.authorizer_flag = flags.authorizer;
    log_.join_writes(joined_, WriteOrder::kHeld);
    companion_.join_writes(joined_, WriteOrder::kHeld);
    purposes_.join_writes(joined_, WriteOrder::kInOrder);
    departments_.join_writes(joined_);
  }

  void run() {
    const RecordRange range = record_range(log_, aircraft_.start_key, aircraft_.end_key);
    if (flags_.trace)
      report_.line("starting/ending rec: " + std::to_string(range.start) + " " + std::to_string(range.end) + " " +
                   aircraft_.start_key + " " + aircraft_.end_key);
    if (range.empty()) return;
    for_each_logsheet(log_, range, [&](long r, std::string& header, int legs) { logsheet(r, header, legs); });
    // What the files hold goes out at the walk's end.
    joined_.flush();
  }

 private:
  // The header's options, the screen's trip line, then each leg.
  void logsheet(long r, std::string& header, int legs) {
    {
      const std::string before = header;
      if (flags_.crew_duty) check_crew_duty(rt_, header);
      if (flags_.hobbs) check_hobbs_indicator(header, aircraft_.hobbs_flag);
      store(log_, r, before, header);
    }
    date_key_ = read_key(FieldBytes(header, logsheet::kDateKey));
    if (!flags_.batch) {
      const uint8_t text = rt_.settings.colour(Colour::Text);
      PRINTAT(rt_, 18, 40, text, "WORKING ON TRIP:");
      PRINTAT(rt_, 18, 57, text, field_text(header, logsheet::kDate));
      rt_.display.present_if_due();
    }
    sifl_.logsheet(date_key_);
    const char indicator = FieldBytes(header, logsheet::kHobbsIndicator)[0];
    in_.hobbs = indicator == 'H' || indicator == 'Y';
    in_.date_key = date_key_;
    const bool completed = FieldBytes(header, logsheet::kCompletionMark)[0] == logsheet::kCompleted;
    // The header's companion record takes each leg's entry and is written
    // once, after the logsheet's last leg, when they changed it.
    const std::string header_companion = companion_.read(r);
    header_companion_ = header_companion;
    for (int i = 1; i <= legs; ++i) leg(r, header, i, completed);
    store(companion_, r, header_companion, header_companion_);
  }

  // The flight type option, then the charge of a completed leg linked to
  // the purpose record that names it.
  void leg(long r, const std::string& header, int i, bool completed) {
    const long leg_record = r + i;
    std::string& leg = leg_;
    log_.read_into(leg_record, leg);
    int last_filled = 0;
    for (int j = 1; j <= seats_; ++j)
      if (!field_is_blank(leg, logsheet::kPassengerIds.at(j))) last_filled = j;
    if (flags_.flight_type) {
      const std::string before = leg;
      check_flight_type(header, leg, aircraft_.company.passenger_flags);
      store(log_, leg_record, before, leg);
    }
    if (!completed || is_blank_int(leg, logsheet::kPurposePointer)) return;
    const long pointer = field_int(leg, logsheet::kPurposePointer);
    if (pointer < 1 || pointer > purpose_records_) return;

    if (!names_leg(purposes_.view(pointer), header, i)) {
      report_.warning("PURPOSE RECORD MISMATCH AT LOGSHEET DATE/LOGNUM//LEG: " + leg_position(header, i));
      return;
    }
    std::string& purpose = purpose_;
    purposes_.read_into(pointer, purpose);
    if (flags_.charge_rates) {
      const std::string before = purpose;
      check_charge_rate(purpose, aircraft_.charge_rate);
      store(purposes_, pointer, before, purpose);
    }
    std::string& leg_companion = leg_companion_;
    companion_.read_into(leg_record, leg_companion);
    // Only "AUTH" changes the purpose and companion records in the leg's
    // computation: only then are they kept as they were to compare.
    std::string purpose_before, companion_before;
    if (flags_.authorizer) {
      purpose_before = purpose;
      companion_before = leg_companion;
    }
    const LegResult result =
        compute_leg(rt_.settings, in_, leg, leg_companion, purpose, tables_, sifl_, passengers_, departments_);
    if (result.purpose_changed) store(purposes_, pointer, purpose_before, purpose);
    if (result.companion_changed) store(companion_, leg_record, companion_before, leg_companion);
    if (flags_.trace) {
      for (int j = 1; j <= seats_; ++j) report_.line(row_line(j, result.rows[std::size_t(j - 1)]));
      report_.line("in paxcodes: 0 " + result.all_total.str() + " " + result.payer_total.str());
    }
    if (result.raw_charge < 0) {
      bool shared = false;
      for (int j = 1; j <= seats_; ++j) {
        const PassengerRow& row = result.rows[std::size_t(j - 1)];
        shared = shared || (!all_blanks(row.id) && row.code == 'N');
      }
      if (shared) report_.warning("NO LEG CHARGE AT LOGSHEET DATE/LOGNUM//LEG: " + leg_position(header, i));
    }
    // The leg and its companion record as the file holds them now.
    store_result(r, i, last_filled, result, leg, leg_companion);
  }

  // The leg's entry in the header's companion record (written after the
  // logsheet), then the payer in the leg and each passenger's charge and
  // department pointer in its companion record: the leg and its companion
  // record as the file holds them are changed in place and written when
  // their bytes changed.
  void store_result(long r, int i, int last_filled, const LegResult& result, std::string& leg,
                    std::string& comp) {
    const long leg_record = r + i;
    const bool payer = result.spread == Spread::kAuthorizer || result.spread == Spread::kRequester;
    const bool by_authorizer = result.spread == Spread::kAuthorizer;
    {
      const float payer_total = payer ? result.payer_total.value() : 0.0f;
      put_single(header_companion_, companion::kLegCharges.at(i), payer_total);
      if (flags_.trace)
        report_.line("AUTHORIZER,date,charge: " + date_key_ + " " + (payer ? trim(result.payer_total) : std::string("0")));
    }
    const RowText<5> authorizer_before = [&] {
      RowText<5> id;
      id.assign_field(leg, logsheet::kAuthorizerId);
      return id;
    }();
    // A leg paid by its authorizer keeps him when it carries nobody.
    if (!(by_authorizer && last_filled == 0)) put_text(leg, logsheet::kAuthorizerId, "");
    for (int I = 1; I <= last_filled; ++I) {
      const PassengerRow& row = result.rows[std::size_t(I - 1)];
      if (I == 1 && payer) {
        put_text(leg, logsheet::kAuthorizerId, by_authorizer ? authorizer_before.view() : std::string_view());
        put_text(leg, logsheet::kAuthorizerMark, "A");
      }
      put_single(comp, companion::kPassengerCharges.at(I), row.amount.value());
      put_int(comp, companion::kDepartmentPointers.at(I), department_pointer(row));
      if (flags_.trace)
        report_.line("date,paxnr,paxcodes$: " + date_key_ + " " + std::to_string(I) + " " + row.amount.str());
    }
    companion_.write_if_changed(leg_record, comp);
    log_.write_if_changed(leg_record, leg);
  }

  // Set only for a charge to a department other than the passenger's own
  // (compared trimmed; the same bytes are the same department).
  int department_pointer(const PassengerRow& row) {
    if (row.department.blank()) return 0;
    const PassengerFacts* own = passengers_.facts(row.id);
    if (own == nullptr || own->department == row.department.view() ||
        trimmed(own->department) == trimmed(row.department))
      return 0;
    return int(departments_.find_or_append(row.department.str()));
  }

  Runtime& rt_;
  const ChargeAircraft& aircraft_;
  const RunFlags& flags_;
  Report& report_;
  const ChargeTables& tables_;
  NumberedRecords log_;
  NumberedRecords companion_;
  NumberedRecords purposes_;
  Departments departments_;
  TablePassengers passengers_;
  WalkSifl sifl_;
  long purpose_records_;
  int seats_;
  LegInputs in_;
  std::string date_key_;
  std::string header_companion_;  // the logsheet's, with the entries of the legs so far
  // The leg being charged and its records, their room reused leg by leg.
  std::string leg_;
  std::string leg_companion_;
  std::string purpose_;
  // After the files: what they hold is written before they go.
  JoinedWrites joined_;
};

}  // namespace

void charge_walk(Runtime& rt, const ChargeAircraft& aircraft, const RunFlags& flags, Report& report) {
  Dos& dos = *rt.dos;
  uint8_t attr = 0;
  if (dos.get_attributes(aircraft.files.logsheet, &attr) != 0) return;

  // The rate tables and weights, read once for the walk.
  const ChargeTables tables(table_records(rt, kChargeRatesName, charge_rate::kLength),
                            table_records(rt, kStandardChargesName, standard_charge::kLength));
  const SiflTable sifl_table(table_records(rt, kSiflName, sifl::kLength));
  const AircraftWeights weights(read_weight_file(dos));

  std::string names[4] = {aircraft.files.logsheet, aircraft.files.companion, aircraft.files.department,
                          aircraft.files.purpose};
  OPENER(rt, "R", kChargeLogFile, names[0], logsheet::kLength, opener_option::kPlain);
  OPENER(rt, "R", kChargeCompanionFile, names[1], companion::kLength, opener_option::kPlain);
  OPENER(rt, "R", kChargeDepartmentFile, names[2], department::kLength, opener_option::kPlain);
  OPENER(rt, "R", kChargePurposeFile, names[3], purpose::kLength, opener_option::kPlain);
  struct CloseAll {
    Runtime& rt;
    ~CloseAll() {
      for (int n : {kChargeLogFile, kChargeCompanionFile, kChargeDepartmentFile, kChargePurposeFile}) rt.files->close(n);
    }
  } close_all{rt};
  ChargeWalk(rt, aircraft, flags, report, tables, sifl_table, weights).run();
}

}  // namespace virn::logmend
