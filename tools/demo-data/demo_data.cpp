// The demo flight department: every name, company, telephone number and
// aircraft type in here is invented. Telephone numbers use the 555-01xx
// range that is never assigned.
#include "demo-data/demo_data.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <fstream>
#include <ostream>
#include <set>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include "core/numtext.h"
#include "demo-data/flight_log.h"
#include "virn/platform/clock.h"
#include "tables/code_tables.h"

namespace virn::demo {

namespace fs = std::filesystem;

namespace {


// Fields of the tables that store no questions, kept right-justified: the
// type form's numeric fields (their field editor aligns numbers right) and
// the aircraft's default charge rate.
std::set<int> right_fields_without_questions(int table) {
  if (table == code_table::kAircraftTypes) return {5, 6, 7, 8, 9};
  if (table == code_table::kAircraft) return {18};
  return {};
}

// Data files are kept in ascending order of their sort field.
std::vector<std::string> sorted_records(int table, const std::vector<Row>& rows) {
  const TableDefinition& def = table_definition(table);
  const int offset = field_offset(def.field_widths, def.sort_field);
  const int width = def.field_widths[def.sort_field - 1];
  std::vector<std::string> records;
  for (const Row& row : rows) records.push_back(make_record(table, row));
  std::stable_sort(records.begin(), records.end(), [&](const std::string& a, const std::string& b) {
    return a.compare(offset, width, b, offset, width) < 0;
  });
  return records;
}

std::string joined(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& r : records) bytes += r;
  return bytes;
}

// The key of every record in record order, then the terminating entry.
std::string key_index(int table, const std::vector<std::string>& records) {
  const TableConstants& c = table_constants(table);
  std::string bytes;
  for (const std::string& r : records) bytes += r.substr(c.key_offset, c.key_length);
  bytes += std::string(c.key_length, '\0');
  return bytes;
}

}  // namespace

const std::vector<Row>& demo_airports() {
  // code, city, latitude, longitude, elevation, longest runway, time zone,
  // magnetic variance. A three-letter code is kept as typed.
  static const std::vector<Row> rows = {
      {"ASE", "ASPEN CO", "N 3913.4", "W10652.1", "7820", "8006", "-7", "9E"},
      {"KATL", "ATLANTA GA", "N 3338.2", "W 8425.7", "1026", "12390", "-5", "5W"},
      {"KBOS", "BOSTON MA", "N 4221.8", "W 7100.3", "20", "10083", "-5", "15W"},
      {"KPWK", "CHICAGO WHEELING IL", "N 4206.9", "W 8754.1", "647", "5001", "-6", "3W"},
      {"KCLE", "CLEVELAND OH", "N 4124.6", "W 8151.0", "799", "10000", "-5", "7W"},
      {"KCMH", "COLUMBUS OH", "N 3959.9", "W 8253.5", "815", "10113", "-5", "6W"},
      {"KDAL", "DALLAS LOVE FIELD TX", "N 3250.8", "W 9651.1", "487", "8800", "-6", "4E"},
      {"KDEN", "DENVER CO", "N 3951.7", "W10440.4", "5434", "16000", "-7", "8E"},
      {"EGLF", "FARNBOROUGH UK", "N 5116.5", "W 0046.6", "238", "8005", "0", "1W"},
      {"KHOU", "HOUSTON HOBBY TX", "N 2938.7", "W 9516.7", "46", "7602", "-6", "4E"},
      {"KLAS", "LAS VEGAS NV", "N 3605.0", "W11509.1", "2181", "14515", "-8", "11E"},
      {"KMIA", "MIAMI FL", "N 2547.6", "W 8017.4", "8", "13016", "-5", "6W"},
      {"KTEB", "TETERBORO NJ", "N 4051.0", "W 7403.7", "9", "7000", "-5", "13W"},
      {"MMTO", "TOLUCA MX", "N 1920.2", "W 9933.9", "8466", "13780", "-6", "5E"},
      {"CYYZ", "TORONTO ON", "N 4340.6", "W 7937.9", "569", "11120", "-5", "10W"},
      {"KVNY", "VAN NUYS CA", "N 3412.6", "W11829.4", "802", "8001", "-8", "12E"},
  };
  return rows;
}

const std::vector<Row>& demo_passengers() {
  // ID, name, company (not stored), department, employee code, phone,
  // alternate phone, nationality, date of birth, passport, weight.
  static const std::vector<Row> rows = {
      {"10001", "ASHWORTH, MARGARET", "", "EXECUTIVE", "C", "614-555-0110", "614-555-0111", "USA",
       "04/17/61", "Z48213057", "135"},
      {"10002", "BRANDT, OLIVER", "", "EXECUTIVE", "C", "614-555-0112", "", "USA", "09/02/66",
       "Z50981244", "190"},
      {"10003", "CARVALHO, INES", "", "FINANCE", "E", "614-555-0114", "", "PORTUGAL", "12/11/79",
       "P7730418", "128"},
      {"10004", "DELACROIX, HENRI", "", "SALES", "E", "614-555-0116", "614-555-0117", "FRANCE",
       "06/30/72", "21FD44908", "176"},
      {"10005", "EZEKWESI, CHIDI", "", "ENGINEERING", "E", "614-555-0118", "", "USA", "01/25/84",
       "Z61277310", "182"},
      {"10006", "FAIRCLOUGH, PETER", "", "LEGAL", "E", "614-555-0120", "", "USA", "03/08/58",
       "Z39402265", "201"},
      {"10007", "GUSTAFSSON, LINNEA", "", "SALES", "E", "614-555-0122", "", "SWEDEN", "11/19/88",
       "91550327", "141"},
      {"10008", "HOLLOWAY, JAMES", "", "OPERATIONS", "E", "614-555-0124", "614-555-0125", "USA",
       "07/04/70", "Z45560712", "215"},
      // Names are kept in the PC character set: 9Ah is a capital U umlaut.
      {"10009", "M\x9aLLER, KATJA", "", "", "N", "614-555-0126", "", "GERMANY", "05/14/76",
       "C4RT09X71", "132"},
      {"10010", "NAKAMURA, KENJI", "", "ENGINEERING", "E", "614-555-0128", "", "JAPAN", "10/22/81",
       "TR8830145", "165"},
      {"10011", "OKONJO, GRACE", "", "", "N", "216-555-0130", "", "USA", "02/09/69", "", "150"},
      {"10012", "VANTERPOOL, SAMUEL", "", "", "N", "312-555-0132", "", "USA", "08/16/63", "",
       "188"},
  };
  return rows;
}

const std::vector<Row>& demo_crew() {
  // ID, name, title, flight crew member.
  static const std::vector<Row> rows = {
      {"ABR", "BRENNAN, ALICE", "CHIEF PILOT", "Y"},
      {"DK", "KOWALCZYK, DANIEL", "CAPTAIN", "Y"},
      {"MFE", "FERREIRA, MARTA", "CAPTAIN", "Y"},
      {"TOS", "OSEI, THOMAS", "FIRST OFFICER", "Y"},
      {"LWE", "WEBER, LUKAS", "FIRST OFFICER", "Y"},
      {"JLI", "LINDQVIST, JONAS", "DIR MAINTENANCE", "N"},
      {"RHA", "HALLORAN, RUTH", "SCHEDULER", "N"},
      {"SPA", "PATEL, SUNITA", "CABIN ATTENDANT", "N"},
      {"GRO", "ROUSSEAU, GABRIEL", "MECHANIC", "N"},
  };
  return rows;
}

namespace {

const std::vector<Row>& clients() {
  // code, name, primary contact, contact phone, co-pilot required.
  static const std::vector<Row> rows = {
      {"BHM01", "BLUE HERON MARINE SUPPLY", "DORA PELLETIER", "216-555-0142", "Y"},
      {"CGF01", "CASTLEGATE FOODS INC", "MARTIN OYELARAN", "312-555-0187", "N"},
      {"LKM01", "LARKSPUR MEDICAL GROUP", "HELEN STRAND", "617-555-0123", "Y"},
      {"MRL01", "MERIDIAN RAIL SERVICES", "PAUL ABERNATHY", "214-555-0165", "N"},
      {"OVC01", "ORCHARD VALLEY COOPERATIVE", "ROSA ILIESCU", "614-555-0151", "N"},
      {"QSE01", "QUARRYSTONE ENGINEERING", "YUSUF DEMIR", "412-555-0176", "Y"},
      {"TPP01", "TWIN PINES PAPER CO", "EVAN MACRAE", "715-555-0134", "N"},
      {"WCL01", "WILLOWCREEK LOGISTICS", "NORA FITZWILLIAM", "513-555-0198", "N"},
  };
  return rows;
}

}  // namespace

const std::vector<Row>& demo_aircraft() {
  // registration, description, aircraft-type code, passenger seats, seven
  // fields of 6, fields of 2 and 5, Hobbs flag, two flags, default charge
  // method, default charge rate.
  static const std::vector<Row> rows = {
      {"N650BH", "ALDERMOOR 650", "AM650", "08", "", "", "", "", "", "", "", "", "", "N", "", "",
       "S", "3250"},
      {"N940BH", "ALDERMOOR 940", "AM940", "12", "", "", "", "", "", "", "", "", "", "N", "", "",
       "S", "4800"},
      {"N230BH", "CAIRNFELL 230", "CF230", "07", "", "", "", "", "", "", "", "", "", "N", "", "",
       "G", "1450"},
      {"N81BH", "CAIRNFELL 81", "CF81", "08", "", "", "", "", "", "", "", "", "", "Y", "", "",
       "R", "2900"},
  };
  return rows;
}

namespace {

const std::vector<Row>& aircraft_types() {
  // FAA type designator, aircraft-type code, description, category, then the
  // five values of the type form: engines, maximum take-off weight (lb),
  // fuel capacity (lb), range (nm), passenger seats.
  static const std::vector<Row> rows = {
      {"AM65", "AM650", "ALDERMOOR 650 MIDSIZE JET", "JT", "2", "23500", "7400", "2700", "9"},
      {"AM94", "AM940", "ALDERMOOR 940 LONG RANGE JET", "JT", "2", "45500", "16800", "5900", "14"},
      {"CF31", "CF310", "CAIRNFELL 310 LIGHT JET", "JT", "2", "16300", "4900", "2000", "7"},
      {"SH73", "SH73", "STORMHOLT 73 TRIJET", "JT", "3", "73000", "31800", "6450", "14"},
      {"TW28", "TW280", "TARNWICK 280 SUPER MIDSIZE", "JT", "2", "38800", "14200", "3400", "10"},
      {"CF23", "CF230", "CAIRNFELL 230 TWIN TURBOPROP", "PT", "2", "12500", "3600", "1580", "8"},
      {"FG12", "FG125", "FELLGATE 125 SINGLE TURBOPROP", "PT", "1", "10450", "2700", "1500", "8"},
      {"LM45", "LM345", "LOWMERE 345 COMMUTER", "PT", "2", "16500", "3900", "1800", "19"},
      {"DM91", "DM910", "DUNMORROW 910 UTILITY", "PT", "1", "8800", "2200", "900", "9"},
      {"HV62", "HV62", "HALVARD 62 PISTON TWIN", "PP", "2", "5500", "1140", "1400", "6"},
      {"HV39", "HV39", "HALVARD 39 SIX SEAT SINGLE", "PP", "1", "3650", "444", "900", "6"},
      {"VL64", "VL164", "VESPERLINE 164 TRAINER", "PP", "1", "2450", "318", "640", "4"},
      {"CF81", "CF81", "CAIRNFELL 81 MEDIUM TWIN", "HT", "2", "11900", "2500", "450", "12"},
      {"SH35", "SH335", "STORMHOLT 335 LIGHT SINGLE", "HT", "1", "4960", "950", "360", "5"},
      {"DM48", "DM148", "DUNMORROW 148 INTERMEDIATE", "HT", "2", "14100", "3700", "530", "15"},
      {"VL46", "VL46", "VESPERLINE 46 PISTON HELO", "HP", "1", "2500", "300", "300", "4"},
      {"VL24", "VL24", "VESPERLINE 24 TRAINING HELO", "HP", "1", "1370", "170", "200", "2"},
      {"FG2G", "FG2", "FELLGATE 2 TWO SEAT GLIDER", "GL", "0", "1300", "0", "0", "2"},
      {"LM61", "LM615", "LOWMERE 615 TILTROTOR", "TR", "2", "16800", "2500", "700", "9"},
      {"TWB7", "TWB7", "TARNWICK B7 HOT AIR BALLOON", "BA", "0", "1700", "120", "0", "4"},
  };
  return rows;
}

// Sets bytes from a 1-based position in an 80-byte COMPANY record.
void put(std::string& record, int position, std::string_view text) {
  record.replace(position - 1, text.size(), text);
}

std::string company() {
  std::vector<std::string> records(15, std::string(80, ' '));
  // Record 1: the parallel printer on port 1, no sign-on check, no network,
  // no change log; brackets and input colour left to the defaults (blanks);
  // the date month first.
  put(records[0], 60, "D       ");
  // Record 2: distance unit and the charged and passenger flags of the
  // seven flight types.
  put(records[1], 9, "N");
  put(records[1], 20, "1110000");
  put(records[1], 27, "1010000");
  // Record 11: the company texts.
  put(records[10], 1, "BRAMBLEFORD HOLDINGS INC");
  put(records[10], 31, "FLIGHT DEPARTMENT  COLUMBUS OH");
  // Record 14: the currency fields, marked valid: two decimals, a point, dollars.
  records[13][0] = '\xff';
  put(records[13], 77, "2.$ ");
  return joined(records);
}

// The printer codes of port 1, each record one code padded with blanks.
std::string printer_codes() {
  const std::vector<std::string> codes = {"\x0c",   "\x0f",   "\x12",  "\x1b" "E",
                                          "\x1b" "F", "\x1b" "-1", "\x1b" "-0"};
  std::string bytes;
  for (const std::string& c : codes) bytes += pad_right(c, 80);
  return bytes;
}

}  // namespace

std::string make_record(int table, const std::vector<std::string>& values) {
  const TableDefinition& def = table_definition(table);
  if (values.size() > def.field_widths.size())
    throw std::length_error(def.name + ": more values than fields");
  const std::set<int> right = right_fields_without_questions(table);
  std::string record;
  for (int k = 1; k <= static_cast<int>(def.field_widths.size()); ++k) {
    const int width = def.field_widths[k - 1];
    const std::string value = k <= static_cast<int>(values.size()) ? values[k - 1] : "";
    EntryType type;
    if (k <= static_cast<int>(def.questions.size())) {
      type = parse_entry_type(def.questions[k - 1].type_code);
    } else {
      type.right = right.contains(k);
    }
    if (static_cast<int>(trim(value).size()) > width)
      throw std::length_error(def.name + " field " + std::to_string(k) + ": \"" + value +
                              "\" is wider than " + std::to_string(width));
    record += entry_value(type, value, width);
  }
  return record;
}

CivilDate demo_end_date() {
  if (const char* fixed = std::getenv("VIRN_TODAY")) {
    if (const std::optional<DateTime> d = parse_fixed_date(fixed)) return {d->year, d->month, d->day};
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

namespace {

// ACWEIGHT.SYS: each demo aircraft with the maximum take-off weight of its
// type, for the class of its SIFL values.
std::string aircraft_weights() {
  std::string bytes;
  for (const Row& a : demo_aircraft()) {
    for (const Row& t : aircraft_types()) {
      if (t[1] != a[2]) continue;
      bytes += pad_right(a[0], 8) + pad_left(t[5], 6) + "\r\n";
      break;
    }
  }
  return bytes;
}

}  // namespace

std::vector<DemoFile> demo_files() { return demo_files(demo_end_date()); }

std::vector<DemoFile> demo_files(CivilDate end) {
  std::vector<DemoFile> files = demo_files_without_logs(end);
  for (DemoFile& f : demo_flight_logs(end)) files.push_back(std::move(f));
  files.push_back({"ACWEIGHT.SYS", aircraft_weights()});
  return files;
}

void replace_aircraft_table(std::vector<DemoFile>& files, const std::vector<Row>& rows) {
  const int table = code_table::kAircraft;
  const TableDefinition& def = table_definition(table);
  const std::vector<std::string> records = sorted_records(table, rows);
  for (DemoFile& f : files) {
    if (f.name == table_constants(table).data_name) f.bytes = joined(records);
    if (def.has_index != 0 && f.name == def.name + ".IDX") f.bytes = key_index(table, records);
  }
}

std::vector<DemoFile> demo_files_without_logs(CivilDate) {
  std::vector<DemoFile> files;
  const std::vector<std::pair<int, const std::vector<Row>*>> tables = {
      {code_table::kAirports, &demo_airports()},     {code_table::kPassengers, &demo_passengers()},
      {code_table::kCrew, &demo_crew()},             {code_table::kClients, &clients()},
      {code_table::kAircraft, &demo_aircraft()},     {code_table::kAircraftTypes, &aircraft_types()},
  };
  for (const auto& [table, rows] : tables) {
    const TableDefinition& def = table_definition(table);
    const std::vector<std::string> records = sorted_records(table, *rows);
    files.push_back({table_constants(table).data_name, joined(records)});
    if (def.has_index != 0) files.push_back({def.name + ".IDX", key_index(table, records)});
  }
  files.push_back({"COMPANY", company()});
  // "PRTCODES." on DOS: the trailing dot is not part of the host name.
  files.push_back({"PRTCODES", printer_codes()});
  for (DemoFile& marker : program_markers()) files.push_back(std::move(marker));
  return files;
}

std::vector<DemoFile> program_markers() {
  const std::pair<const char*, const char*> markers[] = {
      {"PKARC.COM", "the outside archiver's packer: SAVEREST offers packing while it is here"},
      {"PKXARC.COM", "the outside archiver's unpacker: SAVEREST unpacks packed backups while it is here"},
      {"LOGMEND.EXE", "the flight-log maintenance program LOGMEND, installed"},
      {"MAKMOD.EXE", "the aircraft-type program MAKMOD, installed"},
      {"SAVEREST.EXE", "the backup and restore program SAVEREST, installed"},
      {"VIRNFLOG.EXE", "the flight log recordkeeping program: its module is installed"},
  };
  std::vector<DemoFile> files;
  for (const auto& [name, meaning] : markers)
    files.push_back({name, std::string("Demo marker for ") + meaning + "; never run.\r\n"});
  return files;
}

std::string add_missing_markers(const fs::path& dir, std::ostream& notes) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return dir.string() + " is not a folder";
  std::set<std::string> present;
  for (const auto& entry : fs::directory_iterator(dir, ec)) present.insert(upper(entry.path().filename().string()));
  if (ec) return "cannot read " + dir.string() + ": " + ec.message();
  for (const DemoFile& f : program_markers()) {
    if (present.contains(f.name)) continue;
    const fs::path path = dir / f.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
    out.close();
    if (!out) {
      fs::remove(path, ec);
      return "cannot write " + path.string();
    }
    notes << "added " << f.name << "\n";
  }
  return {};
}

fs::path help_library_beside_program() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path() / "MAKMOD.HLP";
}

std::string write_demo_folder(const fs::path& dir, const fs::path& help_library,
                              std::ostream& notes) {
  std::error_code ec;
  const bool existed = fs::exists(dir, ec);
  // The folders made here, the deepest first, to be removed again on failure.
  std::vector<fs::path> made;
  for (fs::path p = fs::absolute(dir, ec); !existed && !p.empty() && !fs::exists(p, ec);
       p = p.parent_path()) {
    made.push_back(p);
    if (p == p.parent_path()) break;
  }
  if (existed) {
    if (!fs::is_directory(dir, ec)) return dir.string() + " is not a folder";
    const bool empty = fs::is_empty(dir, ec);
    if (ec) return "cannot read " + dir.string() + ": " + ec.message();
    if (!empty)
      return dir.string() + " is not empty: the demo data is written only into a new or empty folder";
  } else if (!fs::create_directories(dir, ec) || ec) {
    return "cannot create " + dir.string() + ": " + ec.message();
  }

  std::vector<DemoFile> files = demo_files();
  if (!help_library.empty() && fs::is_regular_file(help_library, ec)) {
    std::ifstream in(help_library, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) return "cannot read " + help_library.string();
    files.push_back({"MAKMOD.HLP", std::move(bytes)});
  } else {
    notes << "note: no help library at " << help_library.string()
          << "; the demo folder has no MAKMOD.HLP\n";
  }

  // Nothing half-written stays behind: on a failure every file written so
  // far is removed again, and the folders made for them.
  std::vector<fs::path> written;
  auto undo = [&] {
    for (const fs::path& p : written) fs::remove(p, ec);
    for (const fs::path& p : made) fs::remove(p, ec);
  };
  for (const DemoFile& f : files) {
    const fs::path path = dir / f.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) written.push_back(path);
    out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
    out.close();
    if (!out) {
      undo();
      return "cannot write " + path.string();
    }
  }
  return {};
}

}  // namespace virn::demo
