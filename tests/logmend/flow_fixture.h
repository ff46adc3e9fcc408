// Fixtures of the LOGMEND program tests: aircraft code table records and a
// headless program run on a data folder whose screens are kept at every key
// wait.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/file_harness.h"

namespace virn::test {

struct Aircraft {
  std::string registration;  // 8
  std::string description;   // 15
};
// One 200-byte record of AIRCRAFT.DAT: registration, description, blanks.
std::string aircraft_record(const Aircraft& a);
std::string aircraft_file(const std::vector<Aircraft>& list);

// LOGMEND on the harness with this command tail; its exit status, also
// when it ends by ProgramExit.
int run_logmend_in(FileHarness& harness, const std::string& tail);

// Every file of a folder by name with its bytes.
std::map<std::string, std::string> folder_files(const std::filesystem::path& folder);

}  // namespace virn::test
