// What SAVEREST gives a user, held fixed: on one generated data set, the
// real program backs up and restores on the shelf, unpacked and packed, and
// every screen it waits on (the screen dump of a run whose key script ends
// there), every diskette's files (name, size, stamp, digest) and every
// restored file must match the recorded outcome in outcome_*.txt exactly.
// Work that only makes the program faster must leave them unchanged; a change
// that is meant to show must re-record them (VIRN_OUTCOME_RECORD=1) and say so.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "saverest_run_fixture.h"

namespace virn::saverest {
namespace {

namespace fs = std::filesystem;
using test::ProgramRun;
using namespace test_fixture;

std::string digest(const std::string& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

// Fixed-length records of a flight log: they pack, as the real ones do.
std::string log_records(std::size_t count, unsigned seed) {
  static const char* kAirports[] = {"KTEB", "KBED", "KPBI", "KASE", "KMDW", "KHPN"};
  std::string out;
  uint32_t x = seed * 2654435761u + 7;
  for (std::size_t n = 0; n < count; ++n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    char r[80];
    std::snprintf(r, sizeof r, "%02u-%02u-%02u%s%s%06zu%05u%-35s\r\n", 1 + x % 12, 1 + (x >> 4) % 28,
                  (x >> 9) % 100, kAirports[x % 6], kAirports[(x >> 3) % 6], n, (x >> 12) % 100000,
                  "HOLLOWAY J");
    out += r;
  }
  return out;
}

class SaverestOutcome : public SaverestRun {
 protected:
  // The data set: module 1 (Shared Data) with a file larger than a diskette,
  // and the packer's programs.
  void make_data() {
    fs::remove_all(data());
    fs::remove_all(shelf());
    fs::create_directories(data());
    install("SAVEREST.EXE");
    install("PKARC.COM");
    install("PKXARC.COM");
    put("AIRPORTS.DAT", log_records(300, 1));
    put("PASSEN.DAT", bytes_of(2000, 2));
    put("CREW.DAT", log_records(24000, 3) + bytes_of(200000, 3));
    put("MAKMOD.DAT", log_records(40, 4));
  }

  // The screen dump as written, the shelf's diskettes and the data folder.
  std::string screen() const {
    return "-- screen\n" + test::read_file(dir / "screen.txt");
  }
  static std::string listing(const fs::path& root) {
    std::ostringstream out;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
      const std::string rel = fs::relative(p, root).string();
      if (rel == "shelf.lock" || p.filename().string().starts_with(".virnwork.")) continue;
      struct stat st {};
      ::stat(p.c_str(), &st);
      const std::string bytes = test::read_file(p);
      // The shelf's state file is the tools' own, stamped by the host clock.
      const std::string stamp = rel == "shelf.txt" ? "-" : std::to_string(static_cast<long long>(st.st_mtime));
      out << rel << " " << bytes.size() << " " << stamp << " " << digest(bytes) << "\n";
    }
    return out.str();
  }

  // Runs each prefix of the key script from the same start (restart()), and
  // gives every screen, then the shelf and the data folder after the whole.
  std::string outcome(const std::vector<std::string>& steps, const std::vector<std::string>& args,
                      const std::function<void()>& restart) {
    std::string all;
    std::string keys;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      keys += steps[i] + "\n";
      restart();
      const ProgramRun r = run(keys, args);
      all += "== step " + std::to_string(i + 1) + ": " + steps[i] + " (status " + std::to_string(r.status) +
             ")\n" + screen();
    }
    all += "== shelf\n" + listing(shelf()) + "== data\n" + listing(data());
    return all;
  }

  void expect_recorded(const std::string& name, const std::string& got) {
    const fs::path file = fs::path(VIRN_OUTCOME_DIR) / ("outcome_" + name + ".txt");
    if (std::getenv("VIRN_OUTCOME_RECORD")) {
      std::ofstream(file, std::ios::binary) << got;
      return;
    }
    const std::string want = test::read_file(file);
    if (got == want) return;
    // The first line that differs, to say where.
    std::istringstream a(got), b(want);
    std::string la, lb;
    int line = 0;
    while (true) {
      ++line;
      const bool more_a = bool(std::getline(a, la)), more_b = bool(std::getline(b, lb));
      if (!more_a && !more_b) break;
      if (la != lb || more_a != more_b) break;
    }
    ADD_FAILURE() << name << " differs from " << file << " at line " << line << ":\n  got:  " << la
                  << "\n  want: " << lb;
  }

  // A copy of a folder with its files' stamps.
  static void copy_tree(const fs::path& from, const fs::path& to) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
    for (const auto& e : fs::recursive_directory_iterator(from))
      fs::last_write_time(to / fs::relative(e.path(), from), fs::last_write_time(e.path()));
  }
};

const std::vector<std::string> kBackup = {
    "\"B\" ENTER \"A\"",
    "DISK A: NEXT ENTER",
    "DISK A: NEXT ENTER",
    "DISK A: NEXT ENTER",
    "ENTER",
    "ENTER ESC ESC",
};

const std::vector<std::string> kRestore = {
    "\"R\" \"A\"",
    "DISK A: 1 ENTER",
    "F1 \"Y\"",
    "DISK A: 2 ENTER",
    "DISK A: 3 ENTER",
    "ENTER",
    "ESC ESC",
};

TEST_F(SaverestOutcome, BackupAndRestoreShowAndWriteWhatWasRecorded) {
  SKIP_UNLESS_DATA_DRIVE_SHOWS_ITS_CAP(dir.path());
  struct Case {
    const char* name;
    std::vector<std::string> args;
  } cases[] = {{"unpacked", {}}, {"packed", {"PACK"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = outcome(kBackup, c.args, [&] { make_data(); });
    // The restore starts from the backup's shelf, with two files gone and
    // one changed since, so it both makes files and replaces one.
    const fs::path saved = dir / "saved-shelf";
    copy_tree(shelf(), saved);
    got += outcome(kRestore, c.args, [&] {
      make_data();
      fs::remove(data() / "CREW.DAT");
      fs::remove(data() / "MAKMOD.DAT");
      put("AIRPORTS.DAT", "changed since the backup\r\n");
      copy_tree(saved, shelf());
    });
    expect_recorded(c.name, got);
  }
}

}  // namespace
}  // namespace virn::saverest
