/*
 * Reads and writes fields of fixed-length records held as byte strings, and interprets them: what
 * kind of record it is, which configuration values hold, how many hours a stored time means. Reads
 * go through a length-checked view or byte_at, and writes test the record's size, so the header's
 * offsets can be applied to a short record. No function here keeps state between calls; the
 * setters change just the field they are given. The built-in tables and the file names derived
 * from a registration complete the set.
 */
#include "logmend/formats.h"

#include <array>
#include <cmath>

#include "core/numtext.h"
#include "logmend/packed.h"

namespace virn::logmend {

namespace {

std::string_view inside(std::string_view record, Field f) { return field_inside(record, f); }

void put_bytes(std::string& record, Field f, std::string_view bytes) {
  // Fewer bytes than the field is wide leave the rest of the field as it was, whereas put_text
  // fills it with blanks.
  for (int i = 0; i < f.width && i < int(bytes.size()); ++i) {
    const std::size_t at = std::size_t(f.offset + i);
    if (at < record.size()) record[at] = bytes[std::size_t(i)];
  }
}

}  // namespace

std::string field_text(std::string_view record, Field f) {
  std::string text(inside(record, f));
  // Makes the result exactly f.width bytes long, so callers may index it or compare it whole even
  // when the record is empty.
  text.resize(std::size_t(f.width), '\0');
  return text;
}


void put_text(std::string& record, Field f, std::string_view text) {
  // The text's bytes, then blanks to the field's width; none past the
  // record's end.
  for (int i = 0; i < f.width; ++i) {
    const std::size_t at = std::size_t(f.offset + i);
    if (at < record.size()) record[at] = std::size_t(i) < text.size() ? text[std::size_t(i)] : ' ';
  }
}

int16_t field_int(std::string_view record, Field f) {
  const std::string_view in = inside(record, f);
  // Going through uint8_t keeps a byte above 127 from spreading its sign into the other half. Two
  // blanks give 32 + 32 * 256 = 8224, which is kTwoBlanks.
  const uint8_t low = in.size() > 0 ? uint8_t(in[0]) : 0, high = in.size() > 1 ? uint8_t(in[1]) : 0;
  return int16_t(uint16_t(low | (high << 8)));
}

void put_int(std::string& record, Field f, int value) {
  // Keeps the low 16 bits: -1 is stored as two bytes of 255 and reads back as -1, while 70000
  // would read back as 4464.
  const auto v = uint16_t(value);
  const char b[2] = {char(v & 0xFF), char(v >> 8)};
  put_bytes(record, f, std::string_view(b, 2));
}

float field_single(std::string_view record, Field f) {
  const std::string_view in = inside(record, f);
  if (in.size() == std::size_t(f.width)) return FCVS(in);
  return FCVS(field_text(record, f));
}
void put_single(std::string& record, Field f, float value) {
  // pack_single gets a bare pointer and cannot see the record's length, so it is used only when
  // all its bytes fit; otherwise put_bytes drops those past the end.
  if (f.width == int(kPackedSingleBytes) && std::size_t(f.offset) + kPackedSingleBytes <= record.size())
    pack_single(value, record.data() + f.offset);
  else
    put_bytes(record, f, FMKS(value));
}
double field_double(std::string_view record, Field f) { return FCVD(field_text(record, f)); }
void put_double(std::string& record, Field f, double value) { put_bytes(record, f, FMKD(value)); }

// --- record classification ---------------------------------------------------------

namespace {
char byte_at(std::string_view record, int at) {
  return std::size_t(at) < record.size() ? record[std::size_t(at)] : '\0';
}
}  // namespace

bool is_header(std::string_view record) {
  return byte_at(record, logsheet::kSlash1) == '/' && byte_at(record, logsheet::kSlash2) == '/';
}

bool has_a_slash(std::string_view record) {
  return byte_at(record, logsheet::kSlash1) == '/' || byte_at(record, logsheet::kSlash2) == '/';
}

bool is_end_marker(std::string_view record) {
  const char first = byte_at(record, 0);
  // An empty record counts as the end too, since byte_at gives NUL for it.
  return first == '\0' || first == kEndOfData;
}

int leg_count(std::string_view header) {
  const int n = field_int(header, logsheet::kLegCount);
  // Two blanks read as 8224, so a count that was not entered also becomes 0.
  return (n < 0 || n > logsheet::kMaxLegs) ? 0 : n;
}

bool is_filler(std::string_view aircraft_record) {
  return field_text(aircraft_record, aircraft::kRegistration) ==
         std::string(std::size_t(aircraft::kRegistration.width), aircraft::kFiller);
}

// The cast matters: as a signed char, a byte above 127 would be negative and end the table early.
bool ends_table(std::string_view record) { return uint8_t(byte_at(record, 0)) <= 26; }

// --- built-in tables ------------------------------------------------------------------

const std::array<FlightType, 7> kFlightTypes = {{
    {"PAX FLIGHT  ", "PAX", 'P', 'Y', 'Y'},
    {"PAX FERRY   ", "FER", 'F', 'Y', 'N'},
    {"PERSONAL    ", "PER", 'E', 'Y', 'Y'},
    {"MAINT FERRY ", "MNT", 'M', 'N', 'N'},
    {"CARGO       ", "CAR", 'C', 'N', 'N'},
    {"TRAINING    ", "TRG", 'T', 'N', 'N'},
    {"OTHER       ", "OTH", 'O', 'N', 'N'},
}};

std::string built_in_leg_type(int k) {
  std::string record(std::size_t(leg_type::kLength), ' ');
  // A type outside 1 to 7 gets a record of 20 blanks.
  if (k < 1 || k > leg_type::kTypes) return record;
  const FlightType& t = kFlightTypes[std::size_t(k - 1)];
  put_text(record, leg_type::kName, t.name);
  put_text(record, leg_type::kCode, t.code);
  put_text(record, leg_type::kLetter, std::string(1, t.letter));
  put_text(record, leg_type::kCharged, std::string(1, t.charged));
  put_text(record, leg_type::kPassenger, std::string(1, t.passenger));
  put_text(record, leg_type::kTail, "");
  return record;
}

const std::array<std::string_view, 12> kDirectAccountNames = {
    "FUEL/OIL", "LANDING FEES",   "PARKING FEES",         "SERVICE",
    "CATERING", "TIPS",           "CREW EXPENSE",         "TRANSPORTATION",
    "AIRCRAFT MAINTENANCE", "EQUIPMENT MAINTENANCE", "ENGINE RESERVE", "MISCELLANEOUS"};

const std::array<std::string_view, 10> kFixedAccountNames = {
    "DEPRECIATION",      "HANGAR",        "RENTAL FEES", "INSURANCE", "PROPERTY TAXES",
    "SALARIES/BENEFITS", "SUBSCRIPTIONS", "UTILITIES",   "TRAINING",  "MISCELLANEOUS"};

// --- configuration ---------------------------------------------------------------------

namespace {
std::string flags_or(std::string_view flags, std::string_view fallback) {
  for (char c : flags) {
    // One other character discards the whole string, not just its own place; the NULs of a short
    // record do the same.
    if (c != '0' && c != '1') return std::string(fallback);
  }
  return std::string(flags);
}
}  // namespace

CompanyValues company_values(std::string_view record2) {
  CompanyValues v;
  const char unit = field_text(record2, company::kDistanceUnit)[0];
  v.distance_unit = (unit == 'N' || unit == 'S' || unit == 'K') ? unit : 'N';
  // Character k belongs to flight type k; both defaults agree with the Y and N columns of
  // kFlightTypes.
  v.charged_flags = flags_or(field_text(record2, company::kChargedFlags), company::kDefaultChargedFlags);
  v.passenger_flags =
      flags_or(field_text(record2, company::kPassengerFlags), company::kDefaultPassengerFlags);
  return v;
}

// --- times ---------------------------------------------------------------------------------

bool is_unentered(int16_t value) { return value == -1 || value == kTwoBlanks; }

double duration_hours(int16_t value) {
  if (value >= 0) {
    // The minutes' part of every time, divided once (the same quotients).
    static constexpr std::array<double, 100> kMinutes = [] {
      std::array<double, 100> hours{};
      for (int minutes = 0; minutes < 100; ++minutes) hours[std::size_t(minutes)] = minutes / 60.0;
      return hours;
    }();
    // 130 gives 1 + 30/60 = 1.5. The minutes part may exceed 59, which is why the table runs to
    // 99: 175 gives 1 + 75/60 = 2.25.
    return double(value / 100) + kMinutes[std::size_t(value % 100)];
  }
  // floor rounds down where integer division would round towards zero, so the rest stays positive:
  // -130 gives -2 + 70/60, about -0.83.
  const double whole = std::floor(value / 100.0);
  return whole + (value - 100.0 * whole) / 60.0;
}

// Without the test, two blanks would count as 82 hours 24 minutes.
double counted_hours(int16_t value) { return counted(value) == 0 ? 0.0 : duration_hours(value); }

int counted(int16_t value) { return (value < 0 || value == kTwoBlanks) ? 0 : value; }

// --- file names ------------------------------------------------------------------------------

AircraftFiles aircraft_files(std::string_view registration) {
  AircraftFiles f;
  f.registration = trim(registration);
  const std::string& r = f.registration;
  // With eight characters the suffix letter moves into the extension, keeping the base name at
  // eight: N650BH gives N650BHa.dat, but ABCDEFGH gives ABCDEFGH.ada.
  const bool full = r.size() >= 8;
  f.logsheet = r + ".dat";
  f.accumulation = full ? r + ".ada" : r + "a.dat";
  f.companion = full ? r + ".xda" : r + "x.dat";
  f.department = full ? r + ".dda" : r + "d.dat";
  f.purpose = r + ".PUR";
  f.rejects = r + ".REJ";
  f.new_logsheet = r + std::string(kNewLogsheetExt);
  f.new_companion = r + std::string(kNewCompanionExt);
  f.new_rejects = r + std::string(kNewRejectsExt);
  f.pending_note = r + std::string(kPendingNoteExt);
  f.new_accumulation = r + std::string(kNewAccumulationExt);
  return f;
}

}  // namespace virn::logmend
