// SAVEREST's module catalogue: which files of the data folder belong to which
// module of the suite, the program that marks a module installed, and the
// "all" entry over every module. The flight log row is made afresh at start
// from the registrations of AIRCRAFT.DAT.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "saverest/backup.h"

namespace virn {
class Dos;
}

namespace virn::saverest {

// The built-in rows as stored: label, program (empty: data of no single
// program, always installed) and patterns, some with a folder prefix.
struct CatalogueRow {
  std::string_view label;
  std::string_view program;
  std::vector<std::string_view> patterns;
};
const std::vector<CatalogueRow>& built_in_catalogue();

// The catalogue as the program holds it: rows 1 to 12, then the "all" entry.
struct Catalogue {
  struct Module {
    BackupModule backup;  // number, trimmed label, (prefix, pattern) pairs
    std::string program;  // upper case, trimmed; empty: always installed
  };
  std::vector<Module> modules;  // rows 1-12 (index 0 = row 1)
  std::string all_label;        // mode word + " all Data"
  std::size_t longest_label = 0;
  int rows() const { return static_cast<int>(modules.size()) + 1; }
  // The 13 pick-list lines.
  std::vector<std::string> pick_lines() const;
  std::vector<std::string> labels() const;
};

// Splits "MTXTFILE\*.*" into its folder prefix (up to the last "\") and the
// pattern.
BackupPattern split_pattern(std::string_view stored);

// The flight log's patterns from AIRCRAFT.DAT's bytes: 200-byte records from
// the first on, at most 19, up to the first starting with 0 or 26; the
// trimmed registration (the first 8 bytes) + ".*" when it is 8 long, else +
// "*.*". A blank registration, or one holding anything but plain name
// characters, makes no pattern: it would match far more than one aircraft's
// files (blank: the whole folder).
std::vector<BackupPattern> flight_log_patterns(std::string_view aircraft_bytes);

// The catalogue with row 2 from the data folder's AIRCRAFT.DAT (read, never
// created; absent gives no flight log patterns).
Catalogue load_catalogue(Dos& dos, std::string_view data_folder, std::string_view mode_word);

// The files a LOGMEND run makes and removes again, which no backup carries
// although the flight log patterns match them: a rewrite's new files and its
// note (registration + ".LMN", ".LMC", ".LMR", ".LMP", ".LMA") and the run's
// aircraft work list ("LM" + six hexadecimal digits + ".RPT"). A backup
// taken while a run works would carry them half written, and a restored
// note would replay an old rewrite over newer flight logs.
bool is_run_work_file(std::string_view name);

// The data folder's "*.EXE" names, upper case, every one of them.
std::vector<std::string> program_list(Dos& dos, std::string_view data_folder);
// A module is installed when its program + ".EXE" is in the list.
bool is_installed(const Catalogue::Module& module, const std::vector<std::string>& programs);

}  // namespace virn::saverest
