// print_bench: how virn-print and the pdf: printer device keep up with a
// long printer capture, against cat of the same capture, and how much memory
// they take (the goal: at most 32 MB whatever the capture's length, and a
// time that grows with it linearly).
//
//   print_bench [--size-mb N] [--virn-print PATH] [--work DIR]
//
// It makes a capture of about N MB (default 100) of report pages and pages
// of every command the renderer steps over, and one of a quarter of that
// size, and times each in a child of its own (median of 3 after a warm-up):
// `cat` into /dev/null (the floor), `virn-print --text` into /dev/null,
// `virn-print -o` to a PDF, and a job through a pdf: printer device (this
// program again, with --device-job). Fails (status 1) when a child fails;
// never on the figures.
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
#include "print/captures.h"
#include "virn/platform/printers.h"
#include "virn/print/pdf.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 3;
constexpr double kGoalPeakMb = 32;

struct Figures {
  double seconds = 0;
  double peak_mb = 0;
};

Figures median_of(const std::vector<std::string>& argv, int runs) {
  const virn::bench::ChildRun r = virn::bench::median_run(argv, nullptr, runs, 0, "print_bench");
  return {r.seconds, double(r.peak_kb) / 1024.0};
}

void make_capture(const fs::path& path, double megabytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  virn::test::CaptureMaker maker(29);
  const auto want = static_cast<std::uintmax_t>(megabytes * 1024 * 1024);
  std::uintmax_t written = 0;
  while (written < want) {
    const std::string block = maker.capture(40, 1);
    out.write(block.data(), std::streamsize(block.size()));
    written += block.size();
  }
}

// The child that prints a capture through a pdf: device, as a program does.
int device_job(const std::string& capture, const std::string& folder) {
  virn::HostPrinters printers({{"LPT1", virn::DeviceTarget{"", {}, folder}}});
  printers.set_printout_maker(virn::print::printout_pdf);
  int error = 0;
  auto job = printers.open("LPT1", &error);
  if (!job) return 2;
  std::ifstream in(capture, std::ios::binary);
  std::string piece(1 << 16, '\0');
  while (in.read(piece.data(), std::streamsize(piece.size())) || in.gcount() > 0) {
    if (!job->write(std::string_view(piece.data(), std::size_t(in.gcount())))) return 3;
  }
  if (!job->close()) return 4;
  for (const auto& e : fs::directory_iterator(folder)) fs::remove(e.path());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  double size_mb = 100;
  std::string virn_print, work_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--device-job" && i + 2 < argc) return device_job(argv[i + 1], argv[i + 2]);
    if (a == "--size-mb" && i + 1 < argc) size_mb = std::atof(argv[++i]);
    else if (a == "--virn-print" && i + 1 < argc) virn_print = argv[++i];
    else if (a == "--work" && i + 1 < argc) work_dir = argv[++i];
    else {
      std::cerr << "usage: print_bench [--size-mb N] [--virn-print PATH] [--work DIR]\n";
      return 2;
    }
  }
  const fs::path self = fs::canonical("/proc/self/exe");
  if (virn_print.empty()) virn_print = (self.parent_path() / "virn-print").string();
  const fs::path work = work_dir.empty() ? fs::temp_directory_path() / ("print-bench-" + std::to_string(getpid())) : fs::path(work_dir);
  fs::create_directories(work / "printouts");

  std::printf("%-24s %8s %8s %10s %10s %12s\n", "operation", "MB", "seconds", "x cat", "peak MB", "goal");
  struct Size {
    const char* name;
    double mb;
  };
  double per_mb[2][3] = {};
  int row = 0;
  for (const Size& s : {Size{"quarter", size_mb / 4}, Size{"full", size_mb}}) {
    const fs::path capture = work / (std::string(s.name) + ".prn");
    make_capture(capture, s.mb);
    const double mb = double(fs::file_size(capture)) / (1024.0 * 1024.0);
    const Figures cat = median_of({"/bin/cat", capture.string()}, kRuns);
    std::printf("%-24s %8.1f %8.3f %10s %10.1f %12s\n", (std::string("cat ") + s.name).c_str(), mb, cat.seconds, "1.0",
                cat.peak_mb, "(floor)");
    const std::vector<std::pair<std::string, std::vector<std::string>>> ops = {
        {"virn-print --text", {virn_print, "--text", capture.string()}},
        {"virn-print -o PDF", {virn_print, "-o", (work / "out.pdf").string(), capture.string()}},
        {"pdf: device", {self.string(), "--device-job", capture.string(), (work / "printouts").string()}},
    };
    int k = 0;
    for (const auto& [name, args] : ops) {
      const Figures f = median_of(args, kRuns);
      const double floor = std::max(cat.seconds, 1e-4);
      std::printf("%-24s %8.1f %8.3f %10.1f %10.1f %12s%s\n", (name + " " + s.name).c_str(), mb, f.seconds,
                  f.seconds / floor, f.peak_mb, "<= 32 MB", f.peak_mb > kGoalPeakMb ? "  OVER GOAL" : "");
      per_mb[row][k++] = f.seconds / mb;
    }
    ++row;
  }
  std::printf("\nseconds per MB, full size against a quarter (linear time: about 1.0):\n");
  const char* names[] = {"virn-print --text", "virn-print -o PDF", "pdf: device"};
  for (int k = 0; k < 3; ++k)
    std::printf("  %-22s %.2f\n", names[k], per_mb[0][k] > 0 ? per_mb[1][k] / per_mb[0][k] : 0.0);
  if (work_dir.empty()) fs::remove_all(work);
  return 0;
}
