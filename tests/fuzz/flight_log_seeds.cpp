// Writes seed inputs for LOGMEND's fuzz targets, cut from the demo flight
// logs, so that each run starts from whole records rather than from inputs
// too short for one logsheet record.
//
//   flight_log_seeds <target> <corpus folder>    target: charge_fuzz,
//                                                pointers_fuzz, logmend_fuzz,
//                                                report_fuzz
//
// A seed has the layout flight_log_fuzz.h reads: the option byte, the
// 16-bit little-endian lengths, then the files. Each file keeps only its
// first records, so the lengths fit and a run stays fast. Seeds are only
// added (named by their contents); the fuzzer's own corpus files stay.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "demo-data/demo_data.h"
#include "demo-data/flight_log.h"
#include "logmend/formats.h"

namespace {

using namespace virn;

std::string upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The demo files of one aircraft "N1" with the structure faults, and the
// suite's files, by upper-case name.
std::map<std::string, std::string> demo_source() {
  const demo::CivilDate end{2026, 12, 23};
  std::map<std::string, std::string> by_name;
  auto add = [&](const std::vector<demo::DemoFile>& files) {
    for (const auto& f : files) by_name[upper(f.name)] = f.bytes;
  };
  add(demo::demo_files_without_logs(end));
  demo::LogAircraft a;
  a.registration = "N1";
  demo::LogSize size;
  size.months = 3;
  size.open_one_in = 5;
  size.mixed_charges = true;
  add(demo::flight_log_files(a, 7, end, size, demo::LogFaults{true, true, true}));
  add(demo::flight_log_suite_files(end, 3));
  return by_name;
}

// The record length of the files cut by records; 0: cut by bytes.
int record_length(const std::string& name) {
  namespace lm = logmend;
  if (name == "N1.DAT") return lm::logsheet::kLength;
  if (name == "N1X.DAT") return lm::companion::kLength;
  if (name == "N1D.DAT") return lm::department::kLength;
  if (name == "N1.PUR") return lm::purpose::kLength;
  if (name == "N1A.DAT") return lm::accumulation::kLength;
  return 0;
}

std::string cut(const std::string& name, const std::string& bytes, int records) {
  const int length = record_length(name);
  const size_t keep = length > 0 ? size_t(records) * size_t(length) : 4096;
  return bytes.substr(0, std::min({keep, bytes.size(), size_t(65535)}));
}

std::string seed(uint8_t option, const std::vector<std::string>& names,
                 const std::map<std::string, std::string>& source, int records) {
  std::string header(1, char(option)), body;
  for (const std::string& name : names) {
    const auto it = source.find(upper(name));
    const std::string bytes = it == source.end() ? std::string() : cut(upper(name), it->second, records);
    header += char(bytes.size() & 0xff);
    header += char(bytes.size() >> 8);
    body += bytes;
  }
  return header + body;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: flight_log_seeds <target> <corpus folder>\n");
    return 2;
  }
  const std::string target = argv[1];
  const std::filesystem::path dir = argv[2];
  std::vector<std::string> names;
  std::vector<uint8_t> options;
  if (target == "charge_fuzz") {
    names = {"N1.DAT", "N1X.DAT", "N1D.DAT", "N1.PUR", "chgrates.dat", "stdcharg.dat", "SIFL.DAT",
             "ACWEIGHT.SYS", "PASSEN.DAT"};
    options = {0x00, 0x05, 0x33, 0x4a, 0x6f};
  } else if (target == "pointers_fuzz") {
    names = {"N1.DAT", "N1X.DAT", "N1.PUR"};
    options = {0, 1, 2, 3};
  } else if (target == "logmend_fuzz") {
    names = {"N1.DAT", "N1X.DAT", "N1A.DAT", "FISCAL", "COMPANY"};
    options = {0x00, 0x01, 0x13, 0x25, 0x71};
  } else if (target == "report_fuzz") {
    // Bit 0 puts aircraft N1 in place of the table; the others choose the months.
    names = {"AIRCRAFT.DAT", "PASSEN.DAT", "COMPANY", "N1.DAT", "N1X.DAT", "N1.PUR", "N1D.DAT"};
    options = {0x01, 0x1f, 0x3f, 0x1e};
  } else {
    std::fprintf(stderr, "flight_log_seeds: no seeds for %s\n", target.c_str());
    return 2;
  }
  const auto source = demo_source();
  if (source.find("N1.DAT") == source.end() || source.at("N1.DAT").size() < size_t(logmend::logsheet::kLength)) {
    std::fprintf(stderr, "flight_log_seeds: the demo flight log has no logsheet records\n");
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  int written = 0;
  for (const int records : {8, 24, 40}) {
    for (const uint8_t option : options) {
      const std::string bytes = seed(option, names, source, records);
      char file_name[64];
      std::snprintf(file_name, sizeof file_name, "seed-%02d-%02x", records, option);
      std::ofstream out(dir / file_name, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), std::streamsize(bytes.size()));
      out.close();
      if (!out) {
        std::fprintf(stderr, "flight_log_seeds: cannot write %s\n", (dir / file_name).c_str());
        return 1;
      }
      ++written;
    }
  }
  std::printf("%s: %d seeds in %s\n", target.c_str(), written, dir.c_str());
  return 0;
}
