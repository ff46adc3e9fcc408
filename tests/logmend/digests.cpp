// logmend_digests: what LOGMEND writes and prints on one generated fleet,
// pinned. The fleet (the benchmark's generator and seed, several aircraft
// and years, charges mixed, the structure faults in the first aircraft's
// last month) goes through a fixed sequence of runs of the built program
// and of the pointer operations; after each step the program's status,
// standard output and error, the printer's bytes and the SHA-256 of every
// file of the data folder are written down. The text must equal the
// recorded one: a change that makes LOGMEND faster changes none of it.
//
//   logmend_digests --check FILE [--logmend PATH]    (ctest: logmend.digests)
//   logmend_digests --record FILE [--logmend PATH]   writes FILE anew
//
// Record again only when LOGMEND's output changes on purpose, from the code
// that changes it on purpose (docs/ARCHITECTURE.md, "The digests").
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "check_fixture.h"
#include "demo-data/flight_log.h"
#include "logmend/formats.h"
#include "logmend/pointer_operations.h"
#include "logmend/sifl.h"
#include "support/file_harness.h"
#include "support/program_run.h"
#include "support/sha256.h"

namespace fs = std::filesystem;
namespace lm = virn::logmend;

namespace {

constexpr virn::demo::CivilDate kEnd{2026, 12, 23};
constexpr uint32_t kSeed = 2026;  // the benchmark's
constexpr int kAircraft = 3;
constexpr int kMonths = 18;
// Output longer than this is written as its digest and first lines.
constexpr std::size_t kVerbatimLines = 200;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void put_text_block(std::string& out, const std::string& label, const std::string& text) {
  const std::vector<std::string> lines = lines_of(text);
  if (lines.size() <= kVerbatimLines) {
    out += label + " " + std::to_string(lines.size()) + " lines\n";
    for (const std::string& l : lines) out += "  | " + l + "\n";
    return;
  }
  out += label + " " + std::to_string(lines.size()) + " lines, sha256 " + virn::test::sha256_hex(text) + ", from:\n";
  for (std::size_t i = 0; i < 10; ++i) out += "  | " + lines[i] + "\n";
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Fleet {
 public:
  explicit Fleet(std::string logmend) : logmend_(std::move(logmend)) {
    virn::demo::LogSize size;
    size.months = kMonths;
    size.logsheets_per_month = 10;
    size.max_legs = 6;
    size.open_one_in = 20;
    size.mixed_charges = true;
    for (const virn::demo::DemoFile& f : virn::demo::fleet_files(kEnd, kAircraft, size, kSeed, {true, true, true}))
      h_.write(f.name, f.bytes);
    for (int i = 0; i < kAircraft; ++i) registrations_.push_back("N" + std::to_string(1001 + i) + "F");
    plant();
  }

  // A batch run of the program.
  void run(const std::string& title, const std::vector<std::string>& words,
           const std::map<std::string, std::string>& settings = {}) {
    std::map<std::string, std::string> env = {{"VIRN_DRIVE_C", h_.dir.path().string()},
                                              {"VIRN_TODAY", "2026-12-23"},
                                              {"XDG_STATE_HOME", (state_.path() / "state").string()},
                                              {"HOME", state_.path().string()},
                                              {"VIRN_LPT1", printer().string()},
                                              {"PATH", "/usr/bin:/bin"}};
    for (const auto& [k, v] : settings) env[k] = v;
    fs::remove(printer());
    const virn::test::ProgramRun r = virn::test::run_piped(logmend_, env, words);
    std::string step = "== " + title + ":";
    for (const std::string& w : words) step += " " + w;
    for (const auto& [k, v] : settings) step += " " + k + "=" + v;
    text_ += step + "\nstatus " + std::to_string(r.status) + "\n";
    put_text_block(text_, "out", r.out);
    put_text_block(text_, "err", r.err);
    if (fs::exists(printer())) put_text_block(text_, "printer", read_all(printer()));
    put_files();
  }

  // The pointer operations over every logsheet, in this process, then the
  // charge walk as the menu item runs it.
  void pointers(const std::string& title, lm::PointerChoice choice, bool rebuild) {
    virn::logmend::test::RecordingReport report;
    lm::RunOutcome outcome;
    for (const std::string& r : registrations_) {
      const lm::AircraftFiles files = lm::aircraft_files(r);
      if (rebuild) lm::rebuild_purpose_pointers(h_.rt, files, report, outcome);
      else lm::pointer_operation(h_.rt, files, "881201", "261223", choice, report, outcome);
      h_.files->close_all();
    }
    text_ += "== " + title + "\nfailed " + std::to_string(outcome.failed) + "\nrow 24: " + h_.row(24) + "\n";
    std::string lines;
    for (const std::string& l : report.lines) lines += l + "\n";
    for (const std::string& l : report.failures) lines += "failure: " + l + "\n";
    put_text_block(text_, "report", lines);
    put_files();
  }

  const std::string& text() const { return text_; }

 private:
  fs::path printer() const { return state_.path() / "LPT1.PRN"; }

  // What the generated logs leave out: weights for three of the aircraft
  // (one in each of the upper classes), legs without block time for the
  // report, and authorizers (a leg's first passenger) for "AUTH".
  void plant() {
    h_.write(std::string(lm::kWeightFileName), "N1001F   30000\r\nN1002F   12000\r\nN1003F    8000\r\n");
    for (const std::string& r : registrations_) {
      std::string name = lm::aircraft_files(r).logsheet;
      for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
      std::string log = h_.read(name);
      long legs = 0;
      for (std::size_t at = 0; at + lm::logsheet::kLength <= log.size(); at += lm::logsheet::kLength) {
        std::string rec = log.substr(at, lm::logsheet::kLength);
        if (lm::is_header(rec) || lm::is_end_marker(rec)) continue;
        ++legs;
        if (legs % 41 == 0) lm::put_int(rec, lm::logsheet::kBlockTime, -1);
        if (legs % 23 == 0)
          lm::put_text(rec, lm::logsheet::kAuthorizerId, lm::field_text(rec, lm::logsheet::kPassengerIds.at(1)));
        log.replace(at, rec.size(), rec);
      }
      h_.write(name, log);
    }
  }
  void put_files() {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(h_.dir.path()))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
      const std::string bytes = read_all(p);
      text_ += "  " + virn::test::sha256_hex(bytes) + " " + std::to_string(bytes.size()) + " " +
               p.filename().string() + "\n";
    }
  }

  std::string logmend_;
  virn::test::FileHarness h_;
  virn::test::TempDir state_;
  std::vector<std::string> registrations_;
  std::string text_;
};

std::string digests(const std::string& logmend) {
  Fleet f(logmend);
  f.run("first charges", {"ALL"});
  f.run("again", {"ALL"});
  f.run("traced", {"ALL", "DEBUG"});
  f.run("leg checks", {"ALL", "HOBB", "PAX", "CHARGE", "CREW"});
  f.run("last month with costs", {"ALL", "ACCUM"}, {{"VIRN_ACCUM_MONTH", "2612"}, {"VIRN_ACCUM_COSTS", "Y"}});
  f.run("a stored month", {"ALL", "ACCUM"}, {{"VIRN_ACCUM_MONTH", "2606"}, {"VIRN_ACCUM_COSTS", "N"}});
  f.run("check", {"ALL", "CHECK"});
  f.run("check again", {"ALL", "CHECK"});
  f.run("delete a month", {"ALL", "DACCUM"}, {{"VIRN_ACCUM_MONTH", "2606"}});
  f.run("block times", {"ALL", "BLOCKID"});
  f.run("authorizers", {"ALL", "AUTH"});
  f.pointers("purpose pointers cleared", {true, false, false}, false);
  f.run("charges after clearing", {"ALL"});
  f.pointers("purpose pointers rebuilt", {}, true);
  f.run("charges after the rebuild", {"ALL"});
  f.pointers("department pointers cleared", {false, true, false}, false);
  f.run("charges after clearing departments", {"ALL"});
  return f.text();
}

int usage() {
  std::cerr << "usage: logmend_digests --check FILE | --record FILE [--logmend PATH]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode, file, logmend = virn::test::program_path("logmend");
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if ((a == "--check" || a == "--record") && i + 1 < argc) {
      mode = a;
      file = argv[++i];
    } else if (a == "--logmend" && i + 1 < argc) {
      logmend = argv[++i];
    } else {
      return usage();
    }
  }
  if (mode.empty()) return usage();
  const std::string got = "# " + std::string("logmend_digests --record FILE writes this file\n") + digests(logmend);
  if (mode == "--record") {
    std::ofstream out(file, std::ios::binary);
    out << got;
    if (!out) {
      std::cerr << "logmend_digests: cannot write " << file << "\n";
      return 1;
    }
    std::cout << "recorded " << lines_of(got).size() << " lines in " << file << "\n";
    return 0;
  }
  const std::string expected = read_all(file);
  if (got == expected) {
    std::cout << "every file and line as recorded\n";
    return 0;
  }
  const std::vector<std::string> a = lines_of(expected), b = lines_of(got);
  std::cerr << "logmend_digests: differs from " << file << "\n";
  std::string step;
  int shown = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) && shown < 30; ++i) {
    const std::string x = i < a.size() ? a[i] : "<none>", y = i < b.size() ? b[i] : "<none>";
    if (y.rfind("== ", 0) == 0) step = y;
    if (x == y) continue;
    std::cerr << "line " << i + 1 << " (" << step << ")\n  recorded: " << x << "\n  now:      " << y << "\n";
    ++shown;
  }
  return 1;
}
