// The demo data folder: a small, invented flight department with the six code
// tables and their key indexes, the installation file COMPANY and the printer
// codes of port 1, so that the suite's programs can be tried at once.
//
// Records are laid out by the library's built-in code table definitions and
// stored the way the table editor stores typed values.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace virn::demo {

// One record of code table `table` (1-6) from its field values, one per field
// (missing trailing values are blank). Each value is padded on the side its
// entry type justifies. Throws std::length_error when a value does not fit
// its field.
std::string make_record(int table, const std::vector<std::string>& values);

using Row = std::vector<std::string>;

// The demo tables' rows, one value per field (the flight logs are made from
// them): airports with their coordinates, passengers, crew, aircraft.
const std::vector<Row>& demo_airports();
const std::vector<Row>& demo_passengers();
const std::vector<Row>& demo_crew();
const std::vector<Row>& demo_aircraft();

struct DemoFile {
  std::string name;  // host name in the data folder (upper case, as DOS creates it)
  std::string bytes;
};

struct CivilDate {
  int year = 2000;
  int month = 1;
  int day = 1;
};

// The demo's end date: VIRN_TODAY when set and valid, else today.
CivilDate demo_end_date();

// Every file of the demo folder except the help library, in writing order:
// the code tables, the installation, the printer codes, then the flight logs
// up to end.
std::vector<DemoFile> demo_files(CivilDate end);
std::vector<DemoFile> demo_files();  // up to demo_end_date()
// The same without the flight logs; and an aircraft table of other rows in
// their place (data and key index).
std::vector<DemoFile> demo_files_without_logs(CivilDate end);
void replace_aircraft_table(std::vector<DemoFile>& files, const std::vector<Row>& rows);

// The program files SAVEREST looks for, as text files that are never run:
// the outside archiver's packer and unpacker, whose presence offers packing
// and unpacking, and the suite's programs, whose presence makes their
// modules installed. Each holds one line saying what it stands for.
std::vector<DemoFile> program_markers();

// Writes the markers that an existing demo folder lacks (names compared in
// upper case); files there are never changed. The names written go to
// notes; the result is empty, or the reason of a failure.
std::string add_missing_markers(const std::filesystem::path& dir, std::ostream& notes);

// The help library MAKMOD.HLP beside the running program (may not exist).
std::filesystem::path help_library_beside_program();

// Writes the demo folder into dir, which must be new or empty. The help
// library is copied when help_library names an existing file; otherwise a
// note goes to notes. On failure nothing is left behind and the reason is
// returned; on success the result is empty.
std::string write_demo_folder(const std::filesystem::path& dir,
                              const std::filesystem::path& help_library, std::ostream& notes);

}  // namespace virn::demo
