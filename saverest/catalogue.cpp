/*
 * Turns the fixed table of modules into the catalogue the user picks from, with file patterns
 * ready for matching in the data folder. load_catalogue numbers the rows from 1, splits their
 * patterns and then takes row 2's patterns from the registrations in AIRCRAFT.DAT. Installed
 * modules are found by comparing program_list's names with a module's program, both in upper case.
 * is_run_work_file stands apart and judges a file by its name alone.
 */
#include "saverest/catalogue.h"

#include <algorithm>

#include "core/numtext.h"
#include "saverest/file_bytes.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"

namespace virn::saverest {

const std::vector<CatalogueRow>& built_in_catalogue() {
  // A row's position is its module number, which goes into every diskette record, and
  // load_catalogue reaches row 2 by index. Inserting or reordering rows would make existing
  // diskettes point to another module.
  static const std::vector<CatalogueRow> rows{
      {"Shared Data", "",
       {"aircraft.dat", "airports.dat", "airports.idx", "passen.dat", "passen.idx", "crew.dat", "crew.idx",
        "makmod.dat", "makmod.idx", "prtcodes.*", "company", "fiscal", "timezone.dat", "dir.acx", "reasoncd.dat",
        "legtypes.dat", "stdcharg.dat", "chgrates.dat", "sifl.dat", "airdir.dat", "airdir.idx", "services.dat",
        // The aircraft weights the SIFL charges are classed by, and the fixed
        // cost accounts' names (LOGMEND fills only empty ones): both read by
        // LOGMEND, kept nowhere else.
        "svclass?.dat", "acweight.sys", "fix.acx"}},
      {"Flight Log Recordkeeping", "virnflog", {"*.log", "virnrept.dat"}},
      {"Scheduling", "virnsch", {"*.sch", "sch*.dat", "virnsch.dat"}},
      {"Cost Tracking/Accounting", "wq", {"wq*.dat", "wq*.bud"}},
      {"Inventory", "invmenu", {"*.idf"}},
      {"Logbook", "virncrew", {"*.adm", "?typ2.dat", "??typ2.dat", "???typ2.dat"}},
      {"Maintenance", "maintmnu", {"*.mdf", "MTXTFILE\\*.*"}},
      {"VIRN Watch", "vwatch", {"*.vw"}},
      {"VIRN Plan", "virnplan", {"*.vp"}},
      {"VIRN Quote", "vquote", {"*.vq", "*.vqr", "vquote.dat"}},
      {"VIRN Abroad", "abroad", {"destrte.dat", "fpfixes.dat", "fpfixes.idx", "routes.dat", "fpclass.dat", "*.ept"}},
      {"A/C Performance Data", "", {"*.apd"}},
  };
  return rows;
}

namespace {
constexpr std::size_t kAircraftRecord = 200;
constexpr int kMostAircraft = 19;

std::string trim_blanks(std::string_view s) {
  std::size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

bool plain_name_characters(std::string_view text) {
  if (text.empty()) return false;
  // Each character one a plain name may hold: no wildcard, separator,
  // drive, dot or blank.
  for (char c : text)
    if (c == '.' || c == ' ' || !is_plain_dos_name(std::string("X") + c)) return false;
  return true;
}
}  // namespace

BackupPattern split_pattern(std::string_view stored) {
  std::size_t slash = stored.rfind('\\');
  if (slash == std::string_view::npos) return {"", dos_upper(stored)};
  return {dos_upper(stored.substr(0, slash + 1)), dos_upper(stored.substr(slash + 1))};
}

// Reads 200-byte records with the registration in the first 8 bytes, at most 19 of them. A
// 450-byte file gives two records and its last 50 bytes are ignored.
std::vector<BackupPattern> flight_log_patterns(std::string_view bytes) {
  std::vector<BackupPattern> out;
  for (int i = 0; i < kMostAircraft; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * kAircraftRecord;
    if (at + kAircraftRecord > bytes.size()) break;  // a short tail is no record
    const unsigned char first = static_cast<unsigned char>(bytes[at]);
    // A zero byte or 26, the DOS end-of-file mark, ends the list, whereas an unusable registration
    // below skips just its own record.
    if (first == 0 || first == 26) break;
    const std::string registration = trim_blanks(bytes.substr(at, 8));
    if (!plain_name_characters(registration)) continue;
    // N123 becomes N123*.*, while an eight-character N12345AB already fills the DOS name part and
    // becomes N12345AB.*.
    out.push_back({"", dos_upper(registration) + (registration.size() > 7 ? ".*" : "*.*")});
  }
  return out;
}

bool is_run_work_file(std::string_view name) {
  const std::string upper = dos_upper(name);
  const std::size_t dot = upper.rfind('.');
  if (dot != std::string::npos) {
    const std::string_view ext = std::string_view(upper).substr(dot);
    for (std::string_view run_ext : {".LMN", ".LMC", ".LMR", ".LMP", ".LMA"})
      if (ext == run_ext) return true;
  }
  // The aircraft work list: "LM", six hexadecimal digits, ".RPT".
  if (upper.size() == 12 && upper.starts_with("LM") && upper.ends_with(".RPT")) {
    // The length of 12 is 2 + 6 + 4, so the six digits are at offsets 2 to 7: LM00A1F3.RPT passes,
    // LMREPORT.RPT fails at its R.
    return std::all_of(upper.begin() + 2, upper.begin() + 8,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
  }
  return false;
}

std::vector<std::string> Catalogue::labels() const {
  std::vector<std::string> out;
  for (const Module& m : modules) out.push_back(m.backup.label);
  return out;
}

std::vector<std::string> Catalogue::pick_lines() const {
  std::vector<std::string> out = labels();
  // Goes last so that each module's line keeps the index the module has in modules.
  out.push_back(all_label);
  return out;
}

Catalogue load_catalogue(Dos& dos, std::string_view data_folder, std::string_view mode_word) {
  Catalogue c;
  int number = 0;
  for (const CatalogueRow& row : built_in_catalogue()) {
    Catalogue::Module m;
    m.backup.number = ++number;
    m.backup.label = trim_blanks(row.label);
    m.program = dos_upper(trim_blanks(row.program));
    for (std::string_view p : row.patterns) m.backup.patterns.push_back(split_pattern(p));
    c.longest_label = std::max(c.longest_label, m.backup.label.size());
    c.modules.push_back(std::move(m));
  }
  std::string aircraft;
  // Folder and name are joined as they stand, so data_folder must end in a backslash. A failed
  // read counts as an empty file, which leaves row 2 with no patterns.
  if (read_whole_file(dos, std::string(data_folder) + "AIRCRAFT.DAT", &aircraft) != 0) aircraft.clear();
  c.modules[1].backup.patterns = flight_log_patterns(aircraft);
  c.all_label = std::string(mode_word) + " all Data";
  return c;
}

std::vector<std::string> program_list(Dos& dos, std::string_view data_folder) {
  std::vector<std::string> out = dos.find_names(std::string(data_folder) + "*.EXE");
  for (std::string& name : out) name = dos_upper(trim_blanks(name));
  return out;
}

bool is_installed(const Catalogue::Module& module, const std::vector<std::string>& programs) {
  // A module without a program of its own, such as Shared Data, counts as installed whatever the
  // list holds.
  if (module.program.empty()) return true;
  const std::string wanted = module.program + ".EXE";
  return std::find(programs.begin(), programs.end(), wanted) != programs.end();
}

}  // namespace virn::saverest
