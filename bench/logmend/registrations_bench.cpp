// registrations_bench: how long LOGMEND's check of the work list's
// registrations takes (which aircraft may be worked on: safe names, no two
// aircraft sharing a file), in the program and on its own, against reading
// AIRCRAFT.DAT with cat, and how much memory the program takes.
//
//   registrations_bench [--aircraft N] [--logmend PATH]
//
// It makes a data folder holding only an AIRCRAFT.DAT of N aircraft (default
// 8,000; every tenth pair of registrations clashes, N123 and N123A) and runs
// `logmend ALL CHECK` on it: no flight log exists, so the run is the start-up
// and the registration check. Fails (status 1) when a child ends with
// another status than expected; never on the figures.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "child_run.h"
#include "logmend/formats.h"
#include "logmend/registrations.h"

namespace fs = std::filesystem;
namespace lm = virn::logmend;

namespace {

constexpr int kRuns = 3;
constexpr double kGoalSeconds = 0.1;  // 8,000 aircraft: printed, never enforced

using Figures = virn::bench::ChildRun;

Figures median_of(const std::vector<std::string>& argv, const std::vector<std::string>& env, int want) {
  return virn::bench::median_run(argv, &env, kRuns, want, "registrations_bench");
}

std::vector<std::string> registrations(long count) {
  std::vector<std::string> regs;
  for (long k = 0; static_cast<long>(regs.size()) < count; ++k) {
    const std::string r = "N" + std::to_string(1000 + k);
    regs.push_back(r);
    // N1000 and N1000A: N1000's accumulations are N1000A's logsheets.
    if (k % 10 == 0 && static_cast<long>(regs.size()) < count) regs.push_back(r + "A");
  }
  for (std::string& r : regs) r.resize(8, ' ');
  return regs;
}

double check_seconds(const std::vector<std::string>& regs) {
  std::vector<double> times;
  for (int i = 0; i < kRuns; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto verdicts = lm::check_registrations(regs);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (verdicts.size() != regs.size()) std::exit(1);
  }
  std::sort(times.begin(), times.end());
  return times[kRuns / 2];
}

}  // namespace

int main(int argc, char** argv) {
  long aircraft = 8000;
  std::string logmend = (fs::path(argv[0]).parent_path() / "logmend").string();
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--aircraft") {
      aircraft = std::max(1L, std::atol(argv[i + 1]));
    } else if (flag == "--logmend") {
      logmend = argv[i + 1];
    } else {
      std::cerr << "usage: registrations_bench [--aircraft N] [--logmend PATH]\n";
      return 2;
    }
  }
  char pattern[] = "/tmp/registrations-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path dir = pattern;
  const fs::path data = dir / "data";
  fs::create_directories(data);
  const std::vector<std::string> regs = registrations(aircraft);
  {
    std::ofstream out(data / "AIRCRAFT.DAT", std::ios::binary);
    for (const std::string& r : regs) {
      std::string record(lm::aircraft::kLength, ' ');
      record.replace(0, r.size(), r);
      out << record;
    }
  }
  const std::vector<std::string> env = {"VIRN_DRIVE_C=" + data.string(), "VIRN_TODAY=2026-12-23",
                                        "HOME=" + dir.string(), "XDG_STATE_HOME=" + (dir / "state").string(),
                                        "PATH=/usr/bin:/bin"};
  const Figures floor = median_of({"/bin/cat", (data / "AIRCRAFT.DAT").string()}, env, 0);
  // The clashing aircraft are skipped, so the run ends with 4.
  const Figures run = median_of({logmend, "ALL", "CHECK"}, env, 4);

  std::printf("registrations_bench: %ld aircraft (AIRCRAFT.DAT %ld KB), median of %d after a warm-up\n",
              aircraft, long(fs::file_size(data / "AIRCRAFT.DAT") / 1024), kRuns);
  std::printf("  floor: cat AIRCRAFT.DAT      %8.4f s\n", floor.seconds);
  std::printf("  logmend ALL CHECK            %8.4f s  %6.1fx cat  peak RSS %5.1f MB\n", run.seconds,
              run.seconds / std::max(floor.seconds, 1e-6), run.peak_kb / 1024.0);
  for (long n : {aircraft / 4, aircraft, aircraft * 4}) {
    const double s = check_seconds(registrations(std::max(1L, n)));
    std::printf("  the check alone, %6ld      %8.4f s  %6.1fx cat", n, s, s / std::max(floor.seconds, 1e-6));
    if (n == 8000) std::printf("  (goal: under %.1f s)", kGoalSeconds);
    std::printf("\n");
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
