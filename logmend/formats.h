// LOGMEND: the flight log files and the suite's files LOGMEND reads, each
// declared once as data (offsets from 0 and widths), and the field access
// that every operation reads and writes them through.
//
// A record is kept whole as its bytes (std::string of the record length, as
// the numbered files' record buffer holds it); a field is a window of it. An
// operation changes only the fields it means to change, so every byte that
// LOGMEND does not interpret survives each rewrite as it was.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace virn::logmend {

// A field of a record: offset from 0 and width in bytes.
struct Field {
  int offset = 0;
  int width = 0;
  constexpr int end() const { return offset + width; }
};

// A field of a block (offsets from the block's start) as a field of the
// record holding the block; the part past the block's end is cut off.
constexpr Field within(Field block, Field inner) {
  const int width = inner.offset >= block.width ? 0 : std::min(inner.width, block.width - inner.offset);
  return {block.offset + inner.offset, width};
}

// count fields of one width side by side, numbered from 1.
struct FieldRow {
  int offset = 0;
  int width = 0;
  int count = 0;
  constexpr Field at(int k) const { return {offset + width * (k - 1), width}; }
  constexpr int end() const { return offset + width * count; }
};

// --- field access ----------------------------------------------------------------
// Bytes of a field that lie past the end of a short record read as NUL, and
// writes there are dropped: no access reaches outside the record.

std::string field_text(std::string_view record, Field f);
// The part of the field that lies inside the record: the field's bytes
// without a copy, shorter than the field only in a short record.
inline std::string_view field_inside(std::string_view record, Field f) {
  if (f.offset < 0 || std::size_t(f.offset) >= record.size()) return {};
  return record.substr(std::size_t(f.offset), std::size_t(f.width));
}
// Whether a text is all blanks (what trims to nothing), and whether a
// field's bytes are (bytes past a short record's end read as NUL: no blank).
// A field's bytes as field_text gives them, without a copy when the record
// holds the whole field (a short record's field is copied, NUL-padded).
class FieldBytes {
 public:
  FieldBytes(std::string_view record, Field f) {
    if (f.offset >= 0 && std::size_t(f.end()) <= record.size()) view_ = record.substr(std::size_t(f.offset), std::size_t(f.width));
    else view_ = room_ = field_text(record, f);
  }
  FieldBytes(const FieldBytes&) = delete;
  FieldBytes& operator=(const FieldBytes&) = delete;
  std::string_view view() const { return view_; }
  operator std::string_view() const { return view_; }
  char operator[](std::size_t i) const { return view_[i]; }
  bool operator==(std::string_view other) const { return view_ == other; }

 private:
  std::string room_;
  std::string_view view_;
};

inline bool all_blanks(std::string_view text) {
  for (const char ch : text)
    if (ch != ' ') return false;
  return true;
}
inline bool field_is_blank(std::string_view record, Field f) {
  const std::string_view in = field_inside(record, f);
  return in.size() == std::size_t(f.width) && all_blanks(in);
}
// The text blank-padded or cut to the field's width.
void put_text(std::string& record, Field f, std::string_view text);
// A 16-bit signed little-endian integer (width 2).
int16_t field_int(std::string_view record, Field f);
void put_int(std::string& record, Field f, int value);
// Packed decimals (packed.h): a single of width 4, a double of width 8.
float field_single(std::string_view record, Field f);
void put_single(std::string& record, Field f, float value);
double field_double(std::string_view record, Field f);
void put_double(std::string& record, Field f, double value);

// The integer two blanks make: "not entered" in times, durations and counts.
inline constexpr int16_t kTwoBlanks = 8224;
// The end-of-data byte of the record files.
inline constexpr char kEndOfData = 26;

// --- logsheet file: one header record, then its legs --------------------------------

namespace logsheet {
inline constexpr int kLength = 175;
inline constexpr int kMaxLegs = 20;
// Header record.
inline constexpr Field kDateKey{0, 6};          // YYMMDD
inline constexpr Field kDate{6, 8};             // MM/DD/YY
inline constexpr int kSlash1 = 8;               // the date's slashes
inline constexpr int kSlash2 = 11;
inline constexpr Field kNumber{14, 5};
inline constexpr Field kLegCount{19, 2};        // integer
inline constexpr Field kCrewBlock{21, 80};
inline constexpr FieldRow kCrewSlots{21, 10, 6};
inline constexpr Field kHobbsIndicator{101, 1}; // "H": leg times from the Hobbs meter
inline constexpr FieldRow kExpenses{102, 4, 15};  // packed singles; the first seven are amounts
inline constexpr int kExpenseAmounts = 7;       // fuel/oil, landing, parking, service, catering, crew, misc.
inline constexpr Field kCompletionMark{174, 1}; // 255: may be charged and linked
inline constexpr char kCompleted = char(255);
// In a crew slot.
inline constexpr Field kDutyStart{3, 2};
inline constexpr Field kDutyEnd{5, 2};
inline constexpr Field kDutyTime{7, 2};
// Leg record.
inline constexpr Field kDeparture{0, 4};
inline constexpr Field kArrival{4, 4};
inline constexpr Field kDistance{8, 2};         // nautical miles; blanks = none
inline constexpr Field kBlockTime{28, 2};
inline constexpr Field kFlightTime{30, 2};
inline constexpr Field kSecondTimed{32, 2};
inline constexpr Field kFirstLegFlag{34, 1};
inline constexpr Field kSecondLegFlag{35, 1};
inline constexpr Field kThirdTimed{36, 2};
inline constexpr Field kFlightRules{38, 3};
inline constexpr Field kFirstLegCount{41, 2};
inline constexpr Field kSecondLegCount{51, 2};
inline constexpr Field kHobbsTime{65, 4};       // packed single, hours
inline constexpr Field kPassengerCount{69, 2};  // 0..19
inline constexpr Field kFlightType{71, 2};      // 1..7
inline constexpr FieldRow kPassengerIds{73, 5, 18};
inline constexpr Field kAuthorizerId{163, 5};
inline constexpr Field kAuthorizerMark{168, 1}; // "A": set by the charge calculation
inline constexpr Field kPurposePointer{169, 2}; // 0 or blanks = none
}  // namespace logsheet

// A header has the date's slashes at both places; the walk's own test asks
// for one of them (record_walk.h).
bool is_header(std::string_view record);
bool has_a_slash(std::string_view record);
// The record files end at a record whose first byte is NUL or 26 (LASTREC's
// test); the flight log's own end mark is 26.
bool is_end_marker(std::string_view record);
// The header's leg count; a value below 0 or above 20 is read as 0.
int leg_count(std::string_view header);

// --- charge companion file: record n belongs to logsheet record n ------------------

namespace companion {
inline constexpr int kLength = 168;
// For a header: the amount charged for leg i (1..20).
inline constexpr FieldRow kLegCharges{87, 4, 20};
// For a leg: per passenger slot.
inline constexpr FieldRow kDepartmentPointers{60, 2, 18};
inline constexpr FieldRow kPassengerCharges{96, 4, 18};
}  // namespace companion

// --- department and purpose files ----------------------------------------------------

namespace department {
inline constexpr int kLength = 14;
inline constexpr Field kCode{0, 14};  // company name, then department
}  // namespace department

namespace purpose {
inline constexpr int kLength = 544;
inline constexpr Field kDateKey{8, 6};
inline constexpr Field kLogsheetNumber{14, 5};
inline constexpr Field kLegNumber{19, 2};       // digits
inline constexpr Field kChargeBasis{21, 1};
inline constexpr Field kChargeMethod{22, 1};
inline constexpr Field kChargeRate{23, 8};
inline constexpr Field kExtraCharges{31, 8};
inline constexpr FieldRow kPassengerBlocks{39, 28, 18};
// In a passenger block.
inline constexpr Field kBlockMark{0, 1};        // "B" when the block is initialised
inline constexpr Field kChargeCode{1, 1};       // default "N"
inline constexpr Field kChargedTo{4, 5};
inline constexpr Field kDepartmentCode{9, 14};
}  // namespace purpose

// --- accumulation file: one record per period ----------------------------------------

namespace accumulation {
inline constexpr int kLength = 500;
inline constexpr Field kPeriodKey{0, 4};        // YYMM or a fiscal key; blanks = free
inline constexpr FieldRow kCounters{4, 2, 9};   // C1..C9
inline constexpr FieldRow kLegsByType{22, 2, 7};
inline constexpr FieldRow kLegsByBand{36, 2, 15};
inline constexpr FieldRow kPassengersByBand{66, 2, 15};
inline constexpr FieldRow kTotals{96, 4, 10};   // R1..R10, packed singles
inline constexpr FieldRow kHoursByType{136, 4, 7};
inline constexpr FieldRow kDistanceByType{164, 4, 7};
inline constexpr FieldRow kSecondLegCountByBand{192, 4, 15};
inline constexpr FieldRow kHoursByBand{252, 4, 15};
inline constexpr FieldRow kDirectCosts{312, 8, 12};  // packed doubles
inline constexpr Field kMark{488, 2};           // written "XX"
inline constexpr std::string_view kMarkText = "XX";
}  // namespace accumulation

// --- aircraft code table and work list (AIRCRAFT.DAT / the run's list) --------------

namespace aircraft {
inline constexpr int kLength = 200;
inline constexpr Field kRegistration{0, 8};     // field 1
inline constexpr Field kDescription{8, 15};     // field 2
inline constexpr Field kSeats{31, 2};           // field 4, digits
inline constexpr Field kHobbsFlag{82, 1};       // field 14: "Y" or "H" flies by Hobbs time
inline constexpr Field kChargeMethod{85, 1};    // field 17
inline constexpr Field kChargeRate{86, 5};      // field 18
inline constexpr char kFiller = 26;             // a filler's registration and description
}  // namespace aircraft

// A work list record whose registration is eight bytes of 26.
bool is_filler(std::string_view aircraft_record);

// --- leg types (legtypes.dat) and the built-in flight type table ---------------------

namespace leg_type {
inline constexpr int kLength = 20;
inline constexpr int kTypes = 7;
inline constexpr Field kName{0, 12};
inline constexpr Field kCode{12, 3};
inline constexpr Field kLetter{15, 1};
inline constexpr Field kCharged{16, 1};
inline constexpr Field kPassenger{17, 1};
inline constexpr Field kTail{18, 2};            // two blanks
}  // namespace leg_type

struct FlightType {
  std::string_view name;  // 12 characters
  std::string_view code;
  char letter;
  char charged;
  char passenger;
};
// Flight types 1..7 (index 0 = type 1).
extern const std::array<FlightType, 7> kFlightTypes;
// The built-in leg types record of type k (1..7): name, code, letter, the
// built-in flags and two blanks.
std::string built_in_leg_type(int k);

// --- cost account name files (dir.acx, fix.acx) --------------------------------------

namespace cost_account {
inline constexpr int kLength = 25;
inline constexpr Field kName{0, 21};
inline constexpr int kDirectAccounts = 12;
inline constexpr int kFixedAccounts = 10;
}  // namespace cost_account
extern const std::array<std::string_view, 12> kDirectAccountNames;
extern const std::array<std::string_view, 10> kFixedAccountNames;

// --- charge tables ------------------------------------------------------------------

// A record whose first byte is 26 or lower ends a charge table or FISCAL.
bool ends_table(std::string_view record);

namespace standard_charge {  // stdcharg.dat
inline constexpr int kLength = 40;
inline constexpr Field kFrom{0, 4};
inline constexpr Field kTo{4, 4};
inline constexpr Field kDescription{8, 20};
inline constexpr Field kAmount{28, 6};
}  // namespace standard_charge

namespace charge_rate {  // chgrates.dat
inline constexpr int kLength = 16;
inline constexpr Field kLow{0, 4};
inline constexpr Field kHigh{4, 4};
inline constexpr Field kRate{8, 8};
}  // namespace charge_rate

namespace sifl {  // SIFL.DAT
inline constexpr int kLength = 60;
inline constexpr Field kFirst500{8, 8};
inline constexpr Field kNext1000{16, 8};
inline constexpr Field kBeyond1500{24, 8};
inline constexpr Field kTerminal{32, 8};
inline constexpr Field kEffectiveDate{54, 6};   // YYMMDD
}  // namespace sifl

namespace fiscal {  // FISCAL
inline constexpr int kLength = 34;
inline constexpr Field kPeriodKey{0, 4};
inline constexpr Field kFirstDate{20, 6};       // YYMMDD
inline constexpr Field kLastDate{26, 6};
}  // namespace fiscal

// --- the installation's configuration: COMPANY record 2 ------------------------------

namespace company {
inline constexpr int kLength = 80;
inline constexpr int kRecord = 2;
inline constexpr Field kDistanceUnit{8, 1};     // position 9
inline constexpr Field kChargedFlags{19, 7};    // positions 20-26
inline constexpr Field kPassengerFlags{26, 7};  // positions 27-33
inline constexpr std::string_view kDefaultChargedFlags = "1110000";
inline constexpr std::string_view kDefaultPassengerFlags = "1010000";
}  // namespace company

struct CompanyValues {
  char distance_unit = 'N';                            // "N", "S" or "K"
  std::string charged_flags{company::kDefaultChargedFlags};      // "1"/"0" per flight type
  std::string passenger_flags{company::kDefaultPassengerFlags};
};
// The values of COMPANY record 2 with their fallbacks: a unit other than N,
// S or K is N; a flag string holding anything but "1" and "0" is the default.
CompanyValues company_values(std::string_view record2);

// --- times and durations --------------------------------------------------------------

// hours x 100 + minutes; -1 or two blanks: not entered.
bool is_unentered(int16_t value);
// Hours of a time or duration: whole part of value / 100 plus the rest as minutes.
double duration_hours(int16_t value);
// A duration or a count as totals take it: negative or two blanks (not
// entered) count as 0.
double counted_hours(int16_t value);
int counted(int16_t value);

// --- per-aircraft file names -------------------------------------------------------------

struct AircraftFiles {
  std::string registration;  // trimmed
  std::string logsheet;
  std::string accumulation;
  std::string companion;
  std::string department;
  std::string purpose;
  std::string rejects;       // the records the structure check removed
  // The structure check's rewrite: the new files beside the old ones, and
  // the note that says they are complete and waiting to replace them.
  std::string new_logsheet;
  std::string new_companion;
  std::string new_rejects;
  std::string pending_note;
  // The new accumulation file of a rebuild or a deletion, beside the old one.
  std::string new_accumulation;
  // Every name above, for the check that no two aircraft share a file.
  std::array<const std::string*, 11> all() const {
    return {&logsheet,      &accumulation, &companion,   &department,   &purpose,         &rejects,
            &new_logsheet, &new_companion, &new_rejects, &pending_note, &new_accumulation};
  }
};
// LOGMEND's own extensions of the rewrite's files.
inline constexpr std::string_view kNewLogsheetExt = ".LMN";
inline constexpr std::string_view kNewCompanionExt = ".LMC";
inline constexpr std::string_view kNewRejectsExt = ".LMR";
inline constexpr std::string_view kPendingNoteExt = ".LMP";
inline constexpr std::string_view kNewAccumulationExt = ".LMA";
// The names for the trimmed registration R: R + ".dat", R + "a.dat" (".ada"
// for eight characters), R + "x.dat" (".xda"), R + "d.dat" (".dda"),
// R + ".PUR", R + ".REJ", and R + the rewrite's extensions.
AircraftFiles aircraft_files(std::string_view registration);

// The suite's record files LOGMEND opens besides the aircraft's own.
inline constexpr std::string_view kLegTypesName = "legtypes.dat";
inline constexpr std::string_view kDirectAccountsName = "dir.acx";
inline constexpr std::string_view kFixedAccountsName = "fix.acx";
inline constexpr std::string_view kStandardChargesName = "stdcharg.dat";
inline constexpr std::string_view kChargeRatesName = "chgrates.dat";
inline constexpr std::string_view kSiflName = "SIFL.DAT";
inline constexpr std::string_view kFiscalName = "FISCAL";
inline constexpr std::string_view kCompanyName = "COMPANY";
inline constexpr std::string_view kAircraftTableName = "AIRCRAFT.DAT";
inline constexpr std::string_view kSharedWorkListName = "AIRCRAFT.RPT";

}  // namespace virn::logmend
