// SAVEREST's backup and restore against cp -r and tar on the same data.
//
// A generated flight log module (fixed seed) is backed up to new blank 1.44M
// diskettes and restored into fresh folders, plain and packed, through the
// engine entry points the program uses, with the headless display and a user
// that answers every diskette prompt by inserting the next diskette: on the
// diskette shelf as a user works (the shelf tools' "A: next", 200 other
// diskettes on the shelf, and 2,000 for the scaling line), and with the
// diskettes mounted as folders for comparison.
// Each SAVEREST run is a child process that does nothing else (this program
// started again with --child), so its ru_maxrss is the run's own peak. Every
// restore is compared byte for byte with the source. Beside the restore, the
// floor its durability rules set on this disk: the data folder copied with
// one commit per diskette of the set (this program started with --floor).
//
//   saverest_bench [--size-mb N] [--rounds N] [--no-warm-up] [--work DIR] [--others N]
//                  [--scaling N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "saverest/backup.h"
#include "saverest/catalogue.h"
#include "saverest/restore.h"
#include "support/harness.h"
#include "virn/platform/diskette_tools.h"
#include "virn/platform/dos.h"
#include "virn/platform/drives.h"
#include "virn/platform/numbered_files.h"
#include "virn/platform/recording.h"
#include "virn/platform/settings.h"
#include "virn/platform/shelf.h"

// One process plays both sides of the measurement. The parent writes the test data once, then in
// each round times cp, tar and SAVEREST as spawned commands and reads their wall time, exit status
// and peak memory from the finished process. The two sides share nothing but the work folder and
// the arguments: the backup child fills a shelf of numbered diskette folders, and the restore
// child reads that shelf into an OUT folder. The parent then compares OUT with the source and
// deletes both OUT and the shelf. Any failed step ends the whole program, so the table at the end
// is printed only after all rounds passed.
extern char** environ;

namespace fs = std::filesystem;
using namespace virn;
using namespace virn::saverest;

namespace {

// --- the generator ---------------------------------------------------------------------------

// Fixed-length records of a flight log: texts, MM-DD-YY dates, packed
// decimals, written with a small buffer.
class RecordWriter {
 public:
  // Binary mode keeps the CR LF that record() stores as it is. Records gather in buffer_ and reach
  // the file through flush().
  explicit RecordWriter(const fs::path& path) : out_(path, std::ios::binary) {}
  // Writes one record of exactly length bytes. The text part fills columns 0 to 33 (8 for the
  // date, 4 + 4 for airports, 12 for crew, 6 for the leg number), the decimals start at 40 and the
  // last two bytes are CR LF. The lengths used here start at 64, so the text fits.
  void record(std::mt19937& rng, int length, int leg) {
    std::string r(std::size_t(length), ' ');
    static const char* kAirports[] = {"KTEB", "KBED", "KPBI", "KASE", "KMDW", "KHPN", "KSDL", "KVNY"};
    static const char* kCrew[] = {"HOLLOWAY J", "MARCHETTI R", "OKAFOR T", "LINDQVIST M", "PRAKASH S"};
    std::snprintf(r.data(), r.size(), "%02u-%02u-%02u%-4s%-4s%-12s%06d", unsigned(1 + rng() % 12),
                  unsigned(1 + rng() % 28), unsigned(rng() % 100), kAirports[rng() % 8], kAirports[rng() % 8],
                  kCrew[rng() % 5], leg);
    // snprintf ends its text with a NUL inside the record, at index 34 for a six-digit leg. It is
    // turned back into a blank so that the padding is unbroken.
    r[std::strlen(r.c_str())] = ' ';
    // Packed decimals: block time, Hobbs, fuel.
    for (int k = 40; k + 4 <= length - 2; k += 6) {
      // Two digits go into each byte, the lowest pair first, and a closing 0x0C follows. With v =
      // 12345 the bytes are 45 23 01 0C in hex. In a 64-byte record the fields start at 40, 46, 52
      // and 58, and the last one ends at 61, just before the CR at 62.
      unsigned v = rng() % 100000;
      for (int d = 0; d < 3; ++d, v /= 100) r[std::size_t(k + d)] = char(((v % 100) / 10) << 4 | (v % 10));
      r[std::size_t(k + 3)] = 0x0C;
    }
    r[std::size_t(length - 2)] = '\r';
    r[std::size_t(length - 1)] = '\n';
    buffer_ += r;
    // 4096 bytes are 32 records of 128 bytes. Whole records are appended before the test, so a
    // write never splits a record.
    if (buffer_.size() >= 4096) flush();
  }
  void flush() {
    out_.write(buffer_.data(), std::streamsize(buffer_.size()));
    buffer_.clear();
  }
  // The remainder below 4096 bytes is written here. The body runs before out_ is destroyed, so the
  // stream is still open.
  ~RecordWriter() { flush(); }

 private:
  std::ofstream out_;
  std::string buffer_;
};

// The module's files (names relative to the data folder) the restore must give back.
std::vector<std::string> generate(const fs::path& folder, double megabytes) {
  fs::create_directories(folder);
  std::mt19937 rng(19961231);
  std::vector<std::string> module_files;
  const char* registrations[] = {"N101VB", "N202VB", "N33KX", "N4417T", "N55RG",
                                 "N606JT", "N7QZ", "N818CW", "N92HL", "N10WX"};
  {
    // One 200-byte record per registration, blank-padded and without line ends, 2000 bytes in all.
    // The file is not added to module_files, so compare() would report it as a stranger if a
    // restore brought it back.
    std::string all;
    for (const char* reg : registrations) {
      std::string r(reg);
      r.resize(200, ' ');
      all += r;
    }
    std::ofstream(folder / "AIRCRAFT.DAT", std::ios::binary) << all;
  }
  // These files also stay out of module_files, yet cp and tar copy them and folder_bytes counts
  // them.
  for (const char* marker : {"VIRNFLOG.EXE", "PKARC.COM", "PKXARC.COM"})
    std::ofstream(folder / marker, std::ios::binary) << "marker, never run\r\n";
  // Per aircraft: legs, fuel, maintenance, crew duty and a summary, from
  // 2 KB to 8 MB at full size; the share of each fixed.
  const struct {
    const char* ext;
    int length;
    double share;  // of the aircraft's bytes
  } kinds[] = {{"LOG", 128, 0.50}, {"FUE", 64, 0.20}, {"MNT", 256, 0.20}, {"CRW", 96, 0.0995}, {"SUM", 80, 0.0005}};
  const double total = megabytes * 1024 * 1024;
  // Aircraft differ in size: 0.4 to 1.6 of the mean.
  for (int a = 0; a < 10; ++a) {
    // The weights run from 0.4 for the first aircraft to 1.6 for the last and average 1.0, and the
    // shares add up to 1. The files therefore come to about the size asked for, apart from the
    // limits and the rounding below.
    const double weight = 0.4 + 1.2 * a / 9.0;
    for (const auto& k : kinds) {
      const std::string name = std::string(registrations[a]) + "." + k.ext;
      // The limits hold a file between 2 KB and 8 MB. At 50 MB the first aircraft's SUM file would
      // get 5,242,880 * 0.4 * 0.0005, about 1048 bytes, and is raised to 2048. The loop below then
      // writes whole 80-byte records until that is reached: 26 records, 2080 bytes.
      const double bytes = std::max(2048.0, std::min(8.0 * 1024 * 1024, total / 10 * weight * k.share * 1.0));
      RecordWriter w(folder / name);
      for (int n = 0; n * k.length < bytes; ++n) w.record(rng, k.length, n);
      module_files.push_back(name);
    }
  }
  // compare() looks names up with binary_search, which needs this order.
  std::sort(module_files.begin(), module_files.end());
  return module_files;
}

uint64_t folder_bytes(const fs::path& folder) {
  uint64_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) n += e.file_size();
  return n;
}

// Reads both files in blocks of 64 KB. Different counts mean different lengths: 70,000 bytes
// against 65,536 match in the first block, then give 4,464 against 0. Two empty files are equal,
// and a file that cannot be opened equals nothing.
bool same_file(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  char bx[65536], by[65536];
  for (;;) {
    x.read(bx, sizeof bx);
    y.read(by, sizeof by);
    if (x.gcount() != y.gcount()) return false;
    if (x.gcount() == 0) return true;
    if (std::memcmp(bx, by, std::size_t(x.gcount())) != 0) return false;
  }
}

// The restored folder holds the module's files, each identical, and
// nothing else but the restore list.
std::string compare(const fs::path& source, const fs::path& restored, const std::vector<std::string>& files) {
  for (const std::string& f : files)
    if (!same_file(source / f, restored / f)) return f + " differs from its source";
  std::size_t count = 0;
  for (const auto& e : fs::recursive_directory_iterator(restored)) {
    if (!e.is_regular_file() || e.path().filename() == "VIRNDIR.TMP") continue;
    if (!std::binary_search(files.begin(), files.end(), fs::relative(e.path(), restored).string()))
      return e.path().filename().string() + " was not in the module";
    ++count;
  }
  return count == files.size() ? "" : "files missing";
}

// --- the child: one SAVEREST run ------------------------------------------------------------------

// The user: a new blank 1.44M diskette for every backup prompt, the set in
// order for the restore. On the shelf the diskettes change as the shelf tool
// changes them ("A: next", "A: NAME"); with folder mounts the blanks lie ready
// as folders made before the clock starts.
class ScriptedUser : public BackupUi, public RestoreUi {
 public:
  ScriptedUser(Drives& drives, fs::path shelf, const PlatformSettings* on_shelf)
      : drives_(drives), shelf_(std::move(shelf)), on_shelf_(on_shelf) {}
  ErrorAnswer drive_error(const DriveError& e) override {
    std::fprintf(stderr, "error window: %s\n", error_window_text(e).c_str());
    return ErrorAnswer::kAbort;
  }
  int format_diskette(char) override { return 0; }
  void status_open(const StatusHeading&) override {}
  void status_drive(const DriveReport&) override {}
  void status_file(int64_t, std::string_view, int, int64_t) override {}
  void status_log(std::string_view line) override {
    if (line.rfind("NOT RESTORED", 0) == 0 || line.rfind("SKIPPED", 0) == 0)
      std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
  }
  void progress_line(std::string_view) override {}
  PromptKey diskette_prompt(const DiskettePrompt& p) override {
    if (p.form == PromptForm::kComplete) return PromptKey::kGoOn;
    if (on_shelf_) {
      change({"A:", "next"});
      return PromptKey::kGoOn;
    }
    // The blank diskettes lie ready; more are made only when they run out.
    const fs::path d = shelf_ / std::to_string(set_.size() + 1);
    if (!fs::exists(d) && !virn::format_diskette(d.string(), DisketteGeometry::hd_1440k())) std::exit(2);
    set_.push_back(d.string());
    drives_.insert('A', d.string());
    return PromptKey::kGoOn;
  }
  bool confirm_erase(const EraseQuestion&) override { return true; }
  bool diskette_window(const std::string&) override {
    if (next_ >= set_.size()) return false;
    insert(set_[next_++]);
    return true;
  }
  void intermediate_window(const std::string&, int) override {}
  void notice(RestoreNotice, const std::string& text) override {
    if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
  }
  double tool_seconds = 0;  // spent in the shelf tool's diskette changes

  // The set is the diskettes 1, 2, ... that hold a backup (named so by
  // "next" on the shelf, made so as folders).
  void load_set() {
    for (int n = 1; fs::exists(shelf_ / std::to_string(n) / "VVIRN"); ++n)
      set_.push_back(on_shelf_ ? std::to_string(n) : (shelf_ / std::to_string(n)).string());
    insert(set_.front());
    next_ = 1;
  }

 private:
  void insert(const std::string& diskette) {
    if (on_shelf_)
      change({"A:", diskette});
    else
      drives_.insert('A', diskette);
  }
  void change(const std::vector<std::string>& words) {
    // The user's own time at the prompt, which the parent takes off the run's.
    const auto start = std::chrono::steady_clock::now();
    const ToolOutcome o = disk_tool(*on_shelf_, words);
    tool_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (o.status != tool_status::kDone) {
      std::fprintf(stderr, "virn-disk %s %s: %s\n", words[0].c_str(), words[1].c_str(), o.error.c_str());
      std::exit(2);
    }
  }

  Drives& drives_;
  fs::path shelf_;
  const PlatformSettings* on_shelf_;
  std::vector<std::string> set_;
  std::size_t next_ = 0;
};

// The time the scripted user spent changing diskettes, written where the
// parent reads it.
int reported(int status, const ScriptedUser& user, const fs::path& report) {
  std::ofstream(report) << user.tool_seconds << "\n";
  return status;
}

// --child backup|restore ROOT SHELF packed|plain OUTNAME shelf|folder REPORT
int child(const std::string& what, const fs::path& root, const fs::path& shelf, bool packed, const std::string& out,
          bool on_shelf, const fs::path& report) {
  test::Harness h;
  Drives drives;
  drives.mount_fixed('C', root.string());
  drives.set_current('C');
  drives.mount_diskette('A');
  MemoryPrinters printers;
  PlatformSettings platform;
  platform.diskettes = shelf.string();
  if (on_shelf) drives.use_shelf(std::make_shared<const Shelf>(shelf.string()));
  const Clock* c = &h.clock;
  Dos dos(drives, &printers, [c] { return c->now(); });
  NumberedFiles files(dos);
  h.rt.dos = &dos;
  h.rt.drives = &drives;
  h.rt.files = &files;
  h.rt.printers = &printers;
  h.rt.platform = &platform;
  ScriptedUser user(drives, shelf, on_shelf ? &platform : nullptr);
  Catalogue catalogue = load_catalogue(dos, "C:\\SRC\\", "Backup");
  if (what == "backup") {
    BackupSettings s;
    s.data_folder = "C:\\SRC\\";
    s.module_labels = catalogue.labels();
    s.packer_present = s.pack_switch = packed;
    BackupPass pass(h.rt, user, s);
    const BackupResult r = pass.backup_module(catalogue.modules[1].backup);
    return reported(r.outcome == BackupOutcome::kComplete && r.not_backed_up == 0 ? 0 : 1, user, report);
  }
  user.load_set();
  RestoreSettings s;
  s.data_folder = "C:\\" + out + "\\";
  s.module_labels = catalogue.labels();
  s.unpacker_present = true;
  RestoreEngine engine(h.rt, user, s);
  FirstDiskette first;
  if (engine.read_first(&first) != ReadOutcome::kRead) return 1;
  const RestoreResult r = engine.restore_pass(first.module, true, {});
  files.close_all();
  return reported(r.end == RestoreEnd::kFinished && r.not_restored == 0 ? 0 : 1, user, report);
}

// --- the restore's floor under its rules ----------------------------------------------------------

// --floor SRC DST COMMITS: what the restore's durability rules cost on this
// disk with nothing else: the files of SRC copied by the kernel, each into a
// new file beside its name in DST with its writeback started at its end, and
// COMMITS times over the run (as a pass commits before each diskette prompt)
// the files waiting made durable, renamed into place and the folder synced once.
int floor_child(const fs::path& src, const fs::path& dst, int commits) {
  std::vector<fs::path> names;
  for (const auto& e : fs::directory_iterator(src))
    if (e.is_regular_file()) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  const int folder = ::open(dst.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return 1;
  struct Waiting {
    int fd;
    fs::path work, target;
  };
  std::vector<Waiting> waiting;
  auto commit = [&] {
    bool ok = true;
    for (const Waiting& w : waiting) ok = ::fsync(w.fd) == 0 && ok;
    for (const Waiting& w : waiting) ok = ::rename(w.work.c_str(), w.target.c_str()) == 0 && ::close(w.fd) == 0 && ok;
    waiting.clear();
    return ::fsync(folder) == 0 && ok;
  };
  const std::size_t n = names.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int in = ::open((src / names[i]).c_str(), O_RDONLY | O_CLOEXEC);
    const fs::path work = dst / (".floor." + std::to_string(i));
    const int out = ::open(work.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    struct stat st {};
    if (in < 0 || out < 0 || ::fstat(in, &st) != 0) return 1;
    for (off_t left = st.st_size; left > 0;) {
      const ssize_t k = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(left), 0);
      if (k <= 0) return 1;
      left -= k;
    }
    ::close(in);
    ::sync_file_range(out, 0, 0, SYNC_FILE_RANGE_WRITE);
    waiting.push_back({out, work, dst / names[i]});
    if ((i + 1) * std::size_t(commits) / n != i * std::size_t(commits) / n && !commit()) return 1;
  }
  return waiting.empty() || commit() ? 0 : 1;
}

// --- the parent ------------------------------------------------------------------------------

struct Timed {
  double seconds = 0;
  long max_rss_kb = 0;
  int status = -1;
};

// Runs a command to its end and measures it. The pointers in args borrow the strings of argv,
// which outlive the call. If the command cannot be started, status stays -1, so the callers' test
// for a nonzero status covers that too.
Timed run(const std::vector<std::string>& argv, bool quiet = false) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Timed t;
  // Every operation starts with nothing dirty in the page cache, so one that
  // commits its files does not also wait for what the one before it wrote.
  ::sync();
  // The clock starts after the sync and covers process start, the work and the exit, alike for cp,
  // tar and SAVEREST.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return t;
  }
  int status = 0;
  struct rusage usage {};
  // wait4 returns the resource use of this one child, so the peak memory of earlier children does
  // not mix in.
  wait4(pid, &status, 0, &usage);
  t.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  t.max_rss_kb = usage.ru_maxrss;
  // A command killed by a signal gets 128 plus the signal number, as in a shell: signal 9 gives
  // 137.
  t.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  posix_spawn_file_actions_destroy(&actions);
  return t;
}

// Sorts its own copy. With an even number of values it takes the upper of the middle two, so four
// values give the third; no values give 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Exits at once without clearing the work folder, so the files of the failed step stay on disk.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "saverest_bench: %s\n", why.c_str());
  std::exit(1);
}

// A shelf with `others` diskettes of earlier sets on it, as years of use
// leave it (one in three write-protected), made in one change of the shelf.
void make_shelf(const fs::path& folder, int others) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  const Shelf shelf(folder.string());
  std::string why;
  const bool made = shelf.update(
      [&](ShelfState& state, std::string*) {
        for (int k = 1; k <= others; ++k) {
          const std::string name = "OLD" + std::to_string(k);
          fs::create_directories(shelf.diskette_folder(name));
          state.diskettes.push_back({name, "1.44M", k % 3 == 0});
        }
        return true;
      },
      &why);
  if (!made) fail("cannot make the shelf: " + why);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 8 && args[0] == "--child")
    return child(args[1], args[2], args[3], args[4] == "packed", args[5], args[6] == "shelf", args[7]);
  if (args.size() == 4 && args[0] == "--floor") return floor_child(args[1], args[2], std::stoi(args[3]));
  double size_mb = 50;
  int rounds = 3;
  bool warm_up = true;
  int others = 200, scaling = 2000;
  fs::path work;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--size-mb" && i + 1 < args.size()) size_mb = std::stod(args[++i]);
    else if (args[i] == "--rounds" && i + 1 < args.size()) rounds = std::max(1, std::stoi(args[++i]));
    else if (args[i] == "--no-warm-up") warm_up = false;
    else if (args[i] == "--work" && i + 1 < args.size()) work = args[++i];
    else if (args[i] == "--others" && i + 1 < args.size()) others = std::max(0, std::stoi(args[++i]));
    else if (args[i] == "--scaling" && i + 1 < args.size()) scaling = std::max(0, std::stoi(args[++i]));
    else
      fail("usage: saverest_bench [--size-mb N] [--rounds N] [--no-warm-up] [--work DIR] [--others N] "
           "[--scaling N]");
  }
  const bool own_work = work.empty();
  if (own_work) {
    char pattern[] = "/tmp/saverest_bench.XXXXXX";
    if (!mkdtemp(pattern)) fail("no temporary folder");
    work = pattern;
  }
  const std::string self = fs::canonical("/proc/self/exe").string();
  const fs::path root = work / "root";
  const fs::path src = root / "SRC";
  const std::vector<std::string> module_files = generate(src, size_mb);
  const double mb = double(folder_bytes(src)) / (1024 * 1024);
  uint64_t module_bytes = 0;
  for (const std::string& f : module_files) module_bytes += fs::file_size(src / f);
  const double module_mb = double(module_bytes) / (1024 * 1024);

  std::vector<double> cp_backup, cp_restore, cp_sync, tar_c, tar_x, floor_times;
  // The SAVEREST runs by mount ("shelf", "folder", "scaling") and kind.
  std::map<std::string, std::vector<double>> times;
  long rss_kb = 0;
  std::map<std::string, int> diskettes;
  uint64_t packed_bytes = 0, tgz_bytes = 0;
  int n = 0;
  auto fresh = [&](const std::string& name) {
    const fs::path p = root / name;
    fs::remove_all(p);
    return p;
  };
  // One backup and its restore; the restore only when asked.
  auto saverest = [&](const std::string& mount, bool packed, int on_shelf, bool counted, bool restore) {
    const std::string kind = packed ? "packed" : "plain";
    const bool shelf_mount = mount != "folder";
    const fs::path shelf = work / ("shelf-" + kind + "-" + std::to_string(++n));
    if (shelf_mount) {
      make_shelf(shelf, on_shelf);
    } else {
      // A stack of blank diskettes, made before the clock starts: the user
      // inserts blanks, the backup does not make them.
      fs::remove_all(shelf);
      fs::create_directories(shelf);
      const uint64_t blanks = module_bytes / (1440 * 1024) + 3;
      for (uint64_t k = 1; k <= blanks; ++k)
        if (!virn::format_diskette((shelf / std::to_string(k)).string(), DisketteGeometry::hd_1440k()))
          fail("cannot make a blank diskette");
    }
    const std::string how = shelf_mount ? "shelf" : "folder";
    const std::string report = (work / "user-time").string();
    // The run's time without the user's diskette changes.
    auto program_seconds = [&](const Timed& t) {
      double user = 0;
      std::ifstream(report) >> user;
      return t.seconds - user;
    };
    Timed t = run({self, "--child", "backup", root.string(), shelf.string(), kind, "-", how, report});
    if (t.status != 0) fail(mount + " " + kind + " backup failed");
    t.seconds = program_seconds(t);
    rss_kb = std::max(rss_kb, t.max_rss_kb);
    if (counted) times[mount + " backup " + kind].push_back(t.seconds);
    int count = 0;
    uint64_t on_diskettes = 0;
    for (const auto& d : fs::directory_iterator(shelf)) {
      if (!fs::exists(d.path() / "VVIRN")) continue;
      ++count;
      for (const auto& f : fs::directory_iterator(d.path() / "VVIRN"))
        if (f.path().filename() != "VIRNDIR.SYS") on_diskettes += f.file_size();
    }
    diskettes[kind] = count;
    if (packed) packed_bytes = on_diskettes;
    if (restore) {
      const std::string out = "OUT" + std::to_string(n);
      fs::create_directories(fresh(out));
      t = run({self, "--child", "restore", root.string(), shelf.string(), kind, out, how, report});
      if (t.status != 0) fail(mount + " " + kind + " restore failed");
      t.seconds = program_seconds(t);
      rss_kb = std::max(rss_kb, t.max_rss_kb);
      if (counted) times[mount + " restore " + kind].push_back(t.seconds);
      const std::string diff = compare(src, root / out, module_files);
      if (!diff.empty()) fail(mount + " " + kind + " restore: " + diff);
      fs::remove_all(root / out);
    }
    fs::remove_all(shelf);
  };

  const int total = rounds + (warm_up ? 1 : 0);
  for (int round = 0; round < total; ++round) {
    const bool counted = !warm_up || round > 0;
    // References.
    fs::remove_all(root / "CP1");
    fs::remove_all(root / "CP2");
    Timed t = run({"cp", "-r", src.string(), (root / "CP1").string()});
    if (t.status != 0) fail("cp -r failed");
    if (counted) cp_backup.push_back(t.seconds);
    t = run({"cp", "-r", (root / "CP1").string(), (root / "CP2").string()});
    if (t.status != 0) fail("cp -r failed");
    const Timed synced = run({"sync"});
    if (counted) cp_restore.push_back(t.seconds), cp_sync.push_back(t.seconds + synced.seconds);
    const fs::path tgz = work / "src.tar.gz";
    fs::remove(tgz);
    t = run({"tar", "czf", tgz.string(), "-C", root.string(), "SRC"});
    if (t.status != 0) fail("tar czf failed");
    if (counted) tar_c.push_back(t.seconds);
    tgz_bytes = fs::file_size(tgz);
    const fs::path untar = fresh("UNTAR");
    fs::create_directories(untar);
    t = run({"tar", "xzf", tgz.string(), "-C", untar.string()});
    if (t.status != 0) fail("tar xzf failed");
    if (counted) tar_x.push_back(t.seconds);

    for (const bool packed : {false, true}) {
      saverest("shelf", packed, others, counted, true);
      saverest("folder", packed, 0, counted, true);
    }
    if (scaling > 0) saverest("scaling", false, scaling, counted, false);
    // The floor of the restore's rules: the module's files copied with one
    // commit before each diskette prompt and one at the end, a commit per
    // diskette of the unpacked set.
    const fs::path floor = fresh("FLOOR");
    fs::create_directories(floor);
    t = run({self, "--floor", src.string(), floor.string(), std::to_string(diskettes["plain"])});
    if (t.status != 0) fail("the floor's copy failed");
    if (counted) floor_times.push_back(t.seconds);
    fs::remove_all(floor);
  }

  const double cp_b = median(cp_backup), cp_r = median(cp_restore), cp_s = median(cp_sync), tc = median(tar_c),
               tx = median(tar_x);
  auto med = [&](const std::string& key) { return median(times[key]); };
  struct Line {
    std::string name;
    double seconds;
    double reference;
    std::string reference_name;
    double goal;
    std::string beside;
  };
  auto lines_of = [&](const std::string& mount) {
    const double restore = med(mount + " restore plain");
    char bare[64];
    std::snprintf(bare, sizeof bare, "  (%.2fx bare cp -r)", cp_r > 0 ? restore / cp_r : 0);
    return std::vector<Line>{
        {"backup, unpacked", med(mount + " backup plain"), cp_b, "cp -r", 1.5, ""},
        {"restore all, unpacked", restore, cp_s, "cp -r && sync", 1.0, bare},
        {"backup, packed", med(mount + " backup packed"), tc, "tar czf", 0.1, ""},
        {"restore all, packed", med(mount + " restore packed"), tx, "tar xzf", 0.6, ""},
    };
  };
  std::printf("SAVEREST backup and restore: %.1f MB in the data folder, %.1f MB in the flight log module "
              "(%zu files); median of %d%s\n",
              mb, module_mb, module_files.size(), rounds, warm_up ? " after a warm-up" : "");
  auto print = [&](const Line& l) {
    const double ratio = l.reference > 0 ? l.seconds / l.reference : 0;
    std::printf("%-28s %8.3f %8.1f %-14s %7.3f %6.2fx <=%.1fx%s%s\n", l.name.c_str(), l.seconds,
                l.seconds > 0 ? module_mb / l.seconds : 0, l.reference_name.c_str(), l.reference, ratio, l.goal,
                ratio > l.goal ? "  OVER GOAL" : "", l.beside.c_str());
  };
  std::printf("\n%-28s %8s %8s %-14s %7s %7s %6s\n", "operation", "seconds", "MB/s", "reference", "ref. s", "ratio",
              "goal");
  std::printf("on the shelf, %d other diskettes on it\n", others);
  for (const Line& l : lines_of("shelf")) print(l);
  if (scaling > 0) {
    std::printf("on the shelf, %d other diskettes on it\n", scaling);
    const double base = med("shelf backup plain");
    const double big = med("scaling backup plain");
    const double ratio = base > 0 ? big / base : 0;
    std::printf("%-28s %8.3f %8.1f %-14s %7.3f %6.2fx <=1.1x%s\n", "backup, unpacked", big,
                big > 0 ? module_mb / big : 0, ("the " + std::to_string(others) + " line").c_str(), base, ratio,
                ratio > 1.1 ? "  OVER GOAL" : "");
  }
  std::printf("with the diskettes mounted as folders\n");
  for (const Line& l : lines_of("folder")) print(l);
  // What the restore's rules cost with nothing else done.
  const double fl = median(floor_times);
  std::printf("the rules' floor: the data folder copied with %d commits (one per diskette prompt and one at the end)\n",
              diskettes["plain"]);
  std::printf("%-28s %8.3f %8.1f %-14s %7.3f %6.2fx  (restore all, unpacked: %.2fx of it on the shelf, %.2fx with "
              "folders)\n",
              "copy and commits", fl, fl > 0 ? mb / fl : 0, "cp -r && sync", cp_s, cp_s > 0 ? fl / cp_s : 0,
              fl > 0 ? med("shelf restore plain") / fl : 0, fl > 0 ? med("folder restore plain") / fl : 0);
  // The goal for the packed set: no more diskettes than the 17 it took at 50 MB.
  const bool full_size = size_mb == 50;
  std::printf("\n%-28s %d unpacked, %d packed (1.44M%s)%s\n", "diskettes used", diskettes["plain"],
              diskettes["packed"], full_size ? "; goal for packed <= 17" : "",
              full_size && diskettes["packed"] > 17 ? "  OVER GOAL" : "");
  std::printf("%-28s %llu bytes packed on diskettes, %llu bytes in the .tar.gz (%.2fx)\n", "packed size",
              (unsigned long long)packed_bytes, (unsigned long long)tgz_bytes,
              tgz_bytes ? double(packed_bytes) / double(tgz_bytes) : 0);
  const double rss_mb = double(rss_kb) / 1024;
  std::printf("%-28s %.1f MB (goal <= 8 MB)%s\n", "peak RSS of SAVEREST", rss_mb, rss_mb > 8 ? "  OVER GOAL" : "");
  std::printf("every restore identical to its source\n");
  if (own_work) fs::remove_all(work);
  return 0;
}
