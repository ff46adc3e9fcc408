/*
 * Builds the aircraft table as joined 200-byte records, reads a folder back as a map from file
 * name to bytes, and runs the program with a given command tail, turning a ProgramExit into the
 * status the caller gets.
 */
#include "flow_fixture.h"

#include <filesystem>

#include "core/numtext.h"
#include "logmend/program.h"
#include "virn/platform/exit.h"

namespace virn::test {

std::string aircraft_record(const Aircraft& a) {
  std::string r = pad_right(a.registration, 8) + pad_right(a.description, 15);
  // 8 + 15 + 10 bytes stand here, and the last pad brings 33 to 200.
  r += "        02";  // type, seats
  return pad_right(r, 200);
}

std::string aircraft_file(const std::vector<Aircraft>& list) {
  std::string bytes;
  for (const Aircraft& a : list) bytes += aircraft_record(a);
  return bytes;
}

std::map<std::string, std::string> folder_files(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_file(entry.path());
  }
  return files;
}

int run_logmend_in(FileHarness& harness, const std::string& tail) {
  harness.rt.settings.CommandTail = tail;
  try {
    return logmend::run_logmend(harness.rt);
  } catch (const ProgramExit& e) {
    return e.status();
  }
}

}  // namespace virn::test
