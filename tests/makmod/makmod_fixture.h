// Fixtures of the MAKMOD tests: aircraft-type records, a small help library
// whose screens leave a marker where they paint, and a data folder on the
// file harness.
#pragma once

#include <string>
#include <vector>

#include "support/file_harness.h"

namespace virn::test {

struct AircraftType {
  std::string faa;          // FAA type designator (8)
  std::string code;         // the suite's type code (8), the key
  std::string description;  // (30), the sort field
  std::string category;     // (2)
  std::string extra = "";   // fields 5-9 as one 34-byte text, blank-padded
};

// One 100-byte record of the aircraft-type table.
std::string type_record(const AircraftType& t);
// The data file of the types, in the order given.
std::string type_file(const std::vector<AircraftType>& types);
// The key index of the data file: the key (bytes 8-15) of every record, then
// a terminating entry of eight NULs.
std::string type_index(const std::vector<AircraftType>& types);

// A packed screen image that paints text in attr from (row, col) and leaves
// every other cell as it is.
std::string marker_image(int row, int col, const std::string& text, int attr = 0x1F);
// A help library holding the named images.
std::string help_library(const std::vector<std::pair<std::string, std::string>>& screens);
// MAKMOD's library: makmod0.out paints "MAKMOD0" at row 13, column 40; each
// field screen MAKMODi.OUT paints "HELP i" at row 12, column 2.
std::string makmod_help_library();

}  // namespace virn::test
