// logmend_bench: how fast LOGMEND recomputes, checks and accumulates a
// fleet's flight logs, against reading the same files with cat, and how much
// memory it takes. A plain program: it runs the built logmend as a child on
// a generated data folder and prints the figures beside their goals.
//
//   logmend_bench [--aircraft N] [--years Y] [--logmend PATH]
//   logmend_bench [--aircraft N] [--years Y] --make DIR
//
// --make writes the generated data folder into DIR (made if missing) and
// stops: a fleet to profile logmend on.
//
// Fails (status 1) when a child ends with a status it should not, when the
// structure check finds faults in the generated logs, or when a completed,
// linked leg is left uncharged; never on the figures.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "demo-data/flight_log.h"
#include "logmend/date_keys.h"
#include "logmend/formats.h"

namespace fs = std::filesystem;
namespace lm = virn::logmend;

namespace {

constexpr virn::demo::CivilDate kEnd{2026, 12, 23};
constexpr const char* kToday = "2026-12-23";
constexpr const char* kAccumMonth = "2606";  // inside every period measured
constexpr uint32_t kSeed = 2026;
constexpr const char* kBatchStart = "881201";  // where a batch run's period starts
constexpr int kRuns = 3;

// Goals: printed, never enforced. Each operation's time as a multiple of
// the cat floor is in its Operation.
constexpr double kGoalFirstRatio = 25;  // the first ALL, which stores every charge
constexpr double kGoalExponent = 1.05;
constexpr double kGoalRssMb = 8.0;

struct Figures {
  double seconds = 0;
  long peak_kb = 0;
  int status = 0;
};

struct Folder {
  fs::path dir;
  fs::path logs;
  long logsheets = 0;
  long legs = 0;
  long long bytes = 0;  // the flight-log files
  std::vector<std::string> registrations;
  ~Folder() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir.parent_path(), ec);
  }
};

// The temporary folder of the size being measured, removed on failure too,
// and on Ctrl-C or a kill: the signal ends the wait for the child.
fs::path g_folder;
pid_t g_owner = 0;
volatile std::sig_atomic_t g_stopped = 0;

void on_stop(int) { g_stopped = 1; }

[[noreturn]] void fail(const std::string& why) {
  std::cerr << "logmend_bench: FAILED: " << why << std::endl;
  std::error_code ec;
  if (!g_folder.empty() && getpid() == g_owner) fs::remove_all(g_folder, ec);
  std::exit(1);
}

// Waits for the child; a stop signal kills it and ends the run.
void wait_for(pid_t pid, int& status, rusage* usage) {
  for (;;) {
    const pid_t got = usage != nullptr ? wait4(pid, &status, 0, usage) : waitpid(pid, &status, 0);
    if (got == pid) break;
    if (got < 0 && errno == EINTR && !g_stopped) continue;
    if (g_stopped) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      fail("stopped");
    }
    fail("lost a child");
  }
  if (g_stopped) fail("stopped");
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Generates the fleet into a new temporary folder.
void generate(Folder& f, int aircraft, double years) {
  virn::demo::LogSize size;
  size.months = std::max(1, int(std::lround(years * 12)));
  size.logsheets_per_month = 24;
  size.max_legs = 6;
  size.open_one_in = 20;
  size.mixed_charges = true;
  for (const virn::demo::DemoFile& file : virn::demo::fleet_files(kEnd, aircraft, size, kSeed)) {
    std::ofstream out(f.dir / file.name, std::ios::binary);
    out.write(file.bytes.data(), std::streamsize(file.bytes.size()));
    if (!out) fail("cannot write " + file.name);
  }
  for (int i = 0; i < aircraft; ++i) {
    const std::string r = "N" + std::to_string(1001 + i) + "F";
    const lm::AircraftFiles names = lm::aircraft_files(r);
    for (const std::string* n : {&names.logsheet, &names.companion, &names.department, &names.purpose,
                                 &names.accumulation}) {
      std::string host;
      for (char c : *n) host += char(std::toupper(static_cast<unsigned char>(c)));
      std::error_code ec;
      const auto s = fs::file_size(f.dir / host, ec);
      if (!ec) f.bytes += static_cast<long long>(s);
    }
    std::string host_log;
    for (char c : names.logsheet) host_log += char(std::toupper(static_cast<unsigned char>(c)));
    const std::string log = read_file(f.dir / host_log);
    for (std::size_t off = 0; off + lm::logsheet::kLength <= log.size(); off += lm::logsheet::kLength) {
      const std::string_view rec(log.data() + off, lm::logsheet::kLength);
      if (lm::is_header(rec)) {
        ++f.logsheets;
        f.legs += lm::leg_count(rec);
      }
    }
  }
}

// Runs work in a child process and returns the numbers it reports. The
// generator and the byte checks hold whole files in memory: done here, a
// forked child of this program would start with that memory, and the peak
// resident memory wait4 reports for logmend would include it.
std::vector<long long> in_child(const std::function<std::vector<long long>()>& work) {
  int fds[2];
  if (pipe(fds) != 0) fail("cannot make a pipe");
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = fork();
  if (pid < 0) fail("cannot start a child");
  if (pid == 0) {
    close(fds[0]);
    std::string text;
    for (long long v : work()) text += std::to_string(v) + " ";
    text += "\n";
    const bool written = write(fds[1], text.data(), text.size()) == ssize_t(text.size());
    std::fflush(stderr);
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) text.append(buffer, std::size_t(n));
    else if (errno != EINTR || g_stopped) break;
  }
  close(fds[0]);
  int status = 0;
  wait_for(pid, status, nullptr);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("see the line above");
  std::vector<long long> values;
  std::istringstream in(text);
  for (long long v; in >> v;) values.push_back(v);
  return values;
}

void make_folder(Folder& f, int aircraft, double years) {
  char pattern[] = "/tmp/logmend_bench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) fail("cannot make a temporary folder");
  g_folder = pattern;
  g_owner = getpid();
  f.dir = fs::path(pattern) / "data";
  f.logs = fs::path(pattern) / "logs";
  fs::create_directories(f.dir);
  fs::create_directories(f.logs);
  for (int i = 0; i < aircraft; ++i) f.registrations.push_back("N" + std::to_string(1001 + i) + "F");
  const std::vector<long long> counts = in_child([&] {
    Folder g;
    g.dir = f.dir;
    generate(g, aircraft, years);
    g.dir.clear();  // the folder stays
    return std::vector<long long>{g.logsheets, g.legs, g.bytes};
  });
  if (counts.size() != 3) fail("the generator reported nothing");
  f.logsheets = long(counts[0]);
  f.legs = long(counts[1]);
  f.bytes = counts[2];
}

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs argv as a child in the folder, its output to out/err files; the wall
// time and the child's peak resident memory.
Figures run_child(const Folder& f, const std::vector<std::string>& argv,
                  const std::map<std::string, std::string>& extra_env, const std::string& log_name) {
  std::vector<std::string> env = {"VIRN_DRIVE_C=" + f.dir.string(), std::string("VIRN_TODAY=") + kToday,
                                  "XDG_STATE_HOME=" + (f.logs / "state").string(), "HOME=" + f.logs.string(),
                                  "PATH=/usr/bin:/bin"};
  for (const auto& [k, v] : extra_env) env.push_back(k + "=" + v);
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const std::string out = (f.logs / (log_name + ".out")).string();
  const std::string err = (f.logs / (log_name + ".err")).string();
  // What this program printed must not be printed again by the child.
  std::fflush(stdout);
  std::fflush(stderr);
  const double start = now();
  const pid_t pid = fork();
  if (pid < 0) fail("cannot start a child");
  if (pid == 0) {
    if (chdir(f.dir.c_str()) != 0) _exit(127);
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(127);
    if (!freopen("/dev/null", "r", stdin)) _exit(127);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait_for(pid, status, &usage);
  Figures r;
  r.seconds = now() - start;
  r.peak_kb = usage.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

// Median of three after a warm-up; every run must end with `expected`.
Figures measure(const Folder& f, const std::vector<std::string>& argv,
                const std::map<std::string, std::string>& env, int expected, const std::string& name) {
  std::vector<Figures> runs;
  for (int i = 0; i <= kRuns; ++i) {
    const Figures r = run_child(f, argv, env, name + std::to_string(i));
    if (r.status != expected) {
      const std::string err = read_file(f.logs / (name + std::to_string(i) + ".err"));
      if (name == "check" && r.status == 1) fail("the structure check found faults in the generated logs");
      fail(name + " ended with status " + std::to_string(r.status) + " (expected " + std::to_string(expected) +
           "): " + err.substr(0, 400));
    }
    if (i > 0) runs.push_back(r);
  }
  std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
  Figures m = runs[runs.size() / 2];
  for (const Figures& r : runs) m.peak_kb = std::max(m.peak_kb, r.peak_kb);
  return m;
}

std::vector<std::string> read_files_of(const Folder& f) {
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(f.dir))
    if (e.is_regular_file()) files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

Figures cat_floor(const Folder& f) {
  std::vector<std::string> argv = {"/bin/cat"};
  for (const std::string& p : read_files_of(f)) argv.push_back(p);
  std::vector<Figures> runs;
  for (int i = 0; i <= kRuns; ++i) {
    // cat's output goes to the log file here; /dev/null is what the floor
    // means, so the child writes there.
    std::vector<std::string> a = {"/bin/sh", "-c", "exec cat \"$@\" >/dev/null", "cat"};
    a.insert(a.end(), argv.begin() + 1, argv.end());
    const Figures r = run_child(f, a, {}, "cat" + std::to_string(i));
    if (r.status != 0) fail("cat ended with status " + std::to_string(r.status));
    if (i > 0) runs.push_back(r);
  }
  std::sort(runs.begin(), runs.end(), [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
  return runs[runs.size() / 2];
}

// Every completed leg with a purpose pointer and a passenger charged by
// code "N" has a charge stored: a passenger amount or the header's entry.
long uncharged_legs(const Folder& f) {
  long uncharged = 0;
  std::map<std::string, char> default_method;
  const std::string table = read_file(f.dir / "AIRCRAFT.DAT");
  for (std::size_t off = 0; off + lm::aircraft::kLength <= table.size(); off += lm::aircraft::kLength) {
    const std::string rec = table.substr(off, lm::aircraft::kLength);
    std::string reg = lm::field_text(rec, lm::aircraft::kRegistration);
    while (!reg.empty() && reg.back() == ' ') reg.pop_back();
    default_method[reg] = rec[std::size_t(lm::aircraft::kChargeMethod.offset)];
  }
  for (const std::string& r : f.registrations) {
    const lm::AircraftFiles names = lm::aircraft_files(r);
    auto host = [](std::string n) {
      for (char& c : n) c = char(std::toupper(static_cast<unsigned char>(c)));
      return n;
    };
    const std::string log = read_file(f.dir / host(names.logsheet));
    const std::string comp = read_file(f.dir / host(names.companion));
    const std::string pur = read_file(f.dir / host(names.purpose));
    auto record = [](const std::string& file, int length, long n) {
      std::string rec = std::size_t((n - 1) * length) < file.size() ? file.substr(std::size_t((n - 1) * length), std::size_t(length)) : "";
      rec.resize(std::size_t(length), '\0');
      return rec;
    };
    const long count = long(log.size() / lm::logsheet::kLength);
    for (long h = 1; h <= count;) {
      const std::string header = record(log, lm::logsheet::kLength, h);
      const int legs = lm::is_header(header) ? lm::leg_count(header) : 0;
      if (legs == 0) {
        ++h;
        continue;
      }
      // A batch run's period starts at kBatchStart: older logsheets (the
      // 40-year size reaches back to 1986) are not its to charge.
      const bool completed = header[lm::logsheet::kCompletionMark.offset] == lm::logsheet::kCompleted &&
                             !lm::key_less(lm::read_key(lm::field_text(header, lm::logsheet::kDateKey)), kBatchStart);
      const std::string header_comp = record(comp, lm::companion::kLength, h);
      for (int u = 1; u <= legs && completed; ++u) {
        const std::string leg = record(log, lm::logsheet::kLength, h + u);
        const int pointer = lm::field_int(leg, lm::logsheet::kPurposePointer);
        if (pointer < 1 || pointer == lm::kTwoBlanks || long(pointer) * lm::purpose::kLength > long(pur.size())) continue;
        const std::string p = record(pur, lm::purpose::kLength, pointer);
        const int passengers = lm::field_int(leg, lm::logsheet::kPassengerCount);
        char method = p[std::size_t(lm::purpose::kChargeMethod.offset)];
        if (method == ' ') method = default_method.at(r);
        // Who pays: the requester (the first passenger) for "R", so a first
        // passenger of another code ("U", "X", "S") leaves nobody the
        // share; the authorizer for "A" (the generated logs name none);
        // else each passenger charged by code "N".
        if (method == 'A') continue;
        bool charged_row = false;
        for (int j = 1; j <= std::min(passengers, method == 'R' ? 1 : 18); ++j) {
          const std::string block = lm::field_text(p, lm::purpose::kPassengerBlocks.at(j));
          if (block.size() > 1 && block[1] == 'N') charged_row = true;
        }
        if (!charged_row) continue;
        const std::string leg_comp = record(comp, lm::companion::kLength, h + u);
        bool stored = lm::field_single(header_comp, lm::companion::kLegCharges.at(u)) != 0.0f;
        for (int j = 1; j <= 18 && !stored; ++j)
          stored = lm::field_single(leg_comp, lm::companion::kPassengerCharges.at(j)) != 0.0f;
        if (!stored && ++uncharged == 1)
          std::fprintf(stderr, "logmend_bench: %s uncharged at logsheet %s leg %d (method '%c', basis '%c', rate '%s')\n",
                       r.c_str(), lm::field_text(header, lm::logsheet::kDate).c_str(), u, p[22], p[21], p.substr(23, 8).c_str());
      }
      h += legs + 1;
    }
  }
  return uncharged;
}

// Least-squares slope of log(time) on log(legs).
double exponent(const std::vector<double>& legs, const std::vector<double>& seconds) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  const double n = double(legs.size());
  for (std::size_t i = 0; i < legs.size(); ++i) {
    const double x = std::log(legs[i]), y = std::log(std::max(seconds[i], 1e-6));
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double d = n * sxx - sx * sx;
  return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

struct Operation {
  std::string name;
  std::vector<std::string> words;
  std::map<std::string, std::string> env;
  int expected = 0;
  double goal_ratio = 0;  // x cat
};

double megabytes(const Figures& r) { return double(r.peak_kb) / 1024.0; }

// A figure and its goals; "OVER GOAL" where it is above one.
void row(const std::string& name, const Figures& r, const Folder& f, double floor, double goal_ratio) {
  const double ratio = r.seconds / floor;
  const bool over = ratio > goal_ratio || megabytes(r) > kGoalRssMb;
  std::printf("%-14s %8.3f %11.0f %7.2f %9.1f   <= %.0fx cat, <= %.0f MB%s\n", name.c_str(), r.seconds,
              double(f.legs) / r.seconds, ratio, megabytes(r), goal_ratio, kGoalRssMb, over ? "  OVER GOAL" : "");
}

}  // namespace

int main(int argc, char** argv) {
  int aircraft = 10;
  double years = 20;
  fs::path program;
  fs::path make_only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--aircraft" && i + 1 < argc) aircraft = std::atoi(argv[++i]);
    else if (a == "--years" && i + 1 < argc) years = std::atof(argv[++i]);
    else if (a == "--logmend" && i + 1 < argc) program = argv[++i];
    else if (a == "--make" && i + 1 < argc) make_only = argv[++i];
    else {
      std::cerr << "usage: logmend_bench [--aircraft N] [--years Y] [--logmend PATH | --make DIR]\n";
      return 2;
    }
  }
  if (aircraft < 1 || years <= 0) {
    std::cerr << "logmend_bench: --aircraft and --years must be positive\n";
    return 2;
  }
  if (!make_only.empty()) {
    std::error_code ec;
    fs::create_directories(make_only, ec);
    Folder g;
    g.dir = make_only;
    generate(g, aircraft, years);
    g.dir.clear();  // the folder stays
    std::printf("%s: logsheets %ld, legs %ld, flight-log bytes %lld\n", make_only.c_str(), g.logsheets, g.legs,
                g.bytes);
    return 0;
  }
  struct sigaction stop {};
  stop.sa_handler = on_stop;  // no SA_RESTART: the signal ends a wait
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  if (program.empty()) program = fs::read_symlink("/proc/self/exe").parent_path() / "logmend";
  if (!fs::exists(program)) fail(program.string() + " does not exist");
  const std::string logmend = fs::absolute(program).string();

  const std::vector<Operation> operations = {
      {"ALL", {logmend, "ALL"}, {}, 0, 10},
      {"ALL CHECK", {logmend, "ALL", "CHECK"}, {}, 0, 6},
      {"ALL ACCUM", {logmend, "ALL", "ACCUM"}, {{"VIRN_ACCUM_MONTH", kAccumMonth}, {"VIRN_ACCUM_COSTS", "Y"}}, 0, 10},
  };

  // The main table at the size asked for; the scaling over an eighth of it
  // to twice it (2.5 to 40 years by default: FISCAL then holds one period a
  // month over 40 years).
  std::map<std::string, std::vector<double>> times;
  std::vector<double> legs_of_size;
  std::vector<double> peak_of_size;
  const double fractions[] = {0.125, 0.25, 0.5, 1.0, 2.0};
  for (double fraction : fractions) {
    Folder f;
    make_folder(f, aircraft, years * fraction);
    const bool main_size = fraction == 1.0;
    const Figures floor = cat_floor(f);
    if (main_size) {
      std::printf("LOGMEND benchmark: %d aircraft x %g years up to %s (seed %u)\n", aircraft, years, kToday, kSeed);
      std::printf("logsheets %ld, legs %ld, flight-log bytes %lld\n", f.logsheets, f.legs, f.bytes);
      std::printf("cat floor (every file of the folder to /dev/null): %.3f s\n\n", floor.seconds);
      std::printf("%-14s %8s %11s %7s %9s   %s\n", "operation", "wall s", "legs/s", "x cat", "peak MB", "goal");
    }
    // The first ALL stores the charges the generator left out.
    const Figures first = run_child(f, operations[0].words, {}, "first");
    if (first.status != 0) {
      fail("the first ALL ended with status " + std::to_string(first.status) + ": " +
           read_file(f.logs / "first.err").substr(0, 400));
    } else {
      const long uncharged = long(in_child([&] { return std::vector<long long>{uncharged_legs(f)}; }).at(0));
      if (uncharged > 0) fail(std::to_string(uncharged) + " completed, linked legs were left uncharged");
    }
    if (main_size) row("ALL (first)", first, f, floor.seconds, kGoalFirstRatio);
    times["ALL (first)"].push_back(first.seconds);
    double peak = megabytes(first);
    for (const Operation& op : operations) {
      std::string name = op.name;
      std::replace(name.begin(), name.end(), ' ', '_');
      const Figures r = measure(f, op.words, op.env, op.expected, name == "ALL_CHECK" ? "check" : name);
      times[op.name].push_back(r.seconds);
      peak = std::max(peak, megabytes(r));
      if (main_size) row(op.name, r, f, floor.seconds, op.goal_ratio);
    }
    legs_of_size.push_back(double(f.legs));
    peak_of_size.push_back(peak);
  }
  std::printf("\nscaling over %d aircraft x", aircraft);
  for (double fraction : fractions) std::printf(" %g", years * fraction);
  std::printf(" years (legs");
  for (double l : legs_of_size) std::printf(" %.0f", l);
  std::printf(")\n");
  std::vector<std::string> names = {"ALL (first)"};
  for (const Operation& op : operations) names.push_back(op.name);
  for (const std::string& name : names) {
    const double e = exponent(legs_of_size, times[name]);
    std::printf("  %-12s time ~ legs^%.3f   goal <= %.2f%s   seconds", name.c_str(), e, kGoalExponent,
                e > kGoalExponent ? "  OVER GOAL" : "");
    for (double t : times[name]) std::printf(" %.3f", t);
    std::printf("\n");
  }
  std::printf("  peak MB at each size");
  bool over = false;
  for (double p : peak_of_size) {
    std::printf(" %.1f", p);
    over = over || p > kGoalRssMb;
  }
  std::printf("   goal <= %.0f MB%s\n", kGoalRssMb, over ? "  OVER GOAL" : "");
  return 0;
}
