// The whole-program fixture of SAVEREST's tests: the real saverest binary,
// headless, in a temporary folder holding the data folder, the shelf of
// diskettes, the folder of return programs and the printer file; key scripts
// with the DISK token, a fixed clock (2026-12-23 10:00) and TZ=UTC. The last
// screen comes from the screen dump, the diskettes' files from the shelf.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <utime.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "saverest/directory_file.h"
#include "support/harness.h"
#include "support/program_run.h"

namespace virn::saverest::test_fixture {

namespace fs = std::filesystem;

// 2024-03-05 14:30:00 UTC: the fixture files' stamp.
constexpr time_t kSourceTime = 1709649000;
constexpr uint16_t kSourceDate = ((2024 - 1980) << 9) | (3 << 5) | 5;
constexpr uint16_t kSourceClock = (14 << 11) | (30 << 5);
// The fixed clock of the runs: 2026-12-23 10:00.
constexpr uint16_t kBackupDate = ((2026 - 1980) << 9) | (12 << 5) | 23;
constexpr uint16_t kBackupClock = 10 << 11;

// The data drive reports the host's free space, capped as DOS capped a big
// drive (65,535 clusters of 32 KB): a screen compared whole shows the cap only
// while the host has more than that free. False (the test skips) on a nearly
// full disk, where the screens show the real figure.
inline bool data_drive_shows_its_cap(const fs::path& folder) {
  struct statvfs v {};
  if (::statvfs(folder.c_str(), &v) != 0) return false;
  const uint64_t unit = v.f_frsize ? v.f_frsize : v.f_bsize;
  return uint64_t(v.f_bavail) * unit > 2'500'000'000ull;
}
#define SKIP_UNLESS_DATA_DRIVE_SHOWS_ITS_CAP(folder)                                                  \
  if (!::virn::saverest::test_fixture::data_drive_shows_its_cap(folder))                              \
  GTEST_SKIP() << "under 2.5 GB free on the host: the screens show the data drive's real free bytes"

// Seeded bytes that do not pack.
inline std::string bytes_of(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (auto& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// UTF-8 text of a dump row, counted in characters.
inline std::u32string decode(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t v = n == 1 ? c : c & (0xFF >> (n + 1));
    for (int k = 1; k < n && i + k < s.size(); ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(v);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

// Everything under a folder, path -> bytes.
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = test::read_file(e.path());
  return out;
}

class SaverestRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(data());
    fs::create_directories(progs());
    fs::create_directories(dir / "state");
  }

  fs::path data() const { return dir / "data"; }
  fs::path progs() const { return dir / "progs"; }
  fs::path shelf() const { return dir / "shelf"; }

  std::map<std::string, std::string> env() const {
    return {{"VIRN_DISPLAY", "headless"},
            {"VIRN_KEYS", (dir / "keys.txt").string()},
            {"VIRN_DRIVE_C", data().string()},
            {"VIRN_DISKETTES", shelf().string()},
            {"VIRN_PROGRAMS", progs().string()},
            {"VIRN_SCREEN_DUMP", (dir / "screen.txt").string()},
            {"VIRN_TODAY", "2026-12-23"},
            {"VIRN_NOW", "10:00"},
            {"TZ", "UTC"},
            {"PATH", "/usr/bin:/bin"},
            {"XDG_STATE_HOME", (dir / "state").string()},
            {"HOME", dir.path().string()},
            {"VIRN_LPT1", (dir / "lpt1.prn").string()}};
  }

  test::ProgramRun run(const std::string& keys, const std::vector<std::string>& args = {},
                       const std::map<std::string, std::string>& extra = {}) {
    dir.write("keys.txt", keys);
    fs::remove(dir / "screen.txt");
    std::map<std::string, std::string> e = env();
    for (const auto& [k, v] : extra) e[k] = v;
    return test::run_piped(test::program_path("saverest"), e, args, data());
  }

  test::ProgramRun disk(const std::vector<std::string>& args) {
    return test::run_piped(test::program_path("virn-disk"), env(), args, dir.path());
  }

  // A file of the data folder (its folders made) with the fixture's stamp.
  void put(const std::string& name, const std::string& bytes) {
    fs::create_directories((data() / name).parent_path());
    test::write_file(data() / name, bytes);
    struct utimbuf t{kSourceTime, kSourceTime};
    ::utime((data() / name).c_str(), &t);
  }
  void install(const std::string& program) { put(program, "marker, never run\r\n"); }

  // The folder holding a shelf diskette's files.
  fs::path diskette(const std::string& name) {
    test::ProgramRun r = disk({"where", name});
    EXPECT_EQ(r.status, 0) << r.err;
    while (!r.out.empty() && (r.out.back() == '\n' || r.out.back() == '\r')) r.out.pop_back();
    return r.out;
  }
  // A file of a diskette's \VVIRN, "(absent)" when it is not there.
  std::string on_diskette(const std::string& disk_name, const std::string& file) {
    const fs::path p = diskette(disk_name) / "VVIRN" / file;
    return fs::exists(p) ? test::read_file(p) : std::string("(absent)");
  }

  // Row r (1-25) of the last screen, as shown.
  std::u32string row(int r) const {
    const std::string dump = test::read_file(dir / "screen.txt");
    std::size_t at = 0;
    for (int i = 1; i < r; ++i) at = dump.find('\n', at) + 1;
    return decode(dump.substr(at, dump.find('\n', at) - at));
  }
  // The row with every character outside ASCII shown as '#'.
  std::string row_text(int r) const {
    std::string out;
    for (char32_t c : row(r)) out.push_back(c < 0x80 ? static_cast<char>(c) : '#');
    return out;
  }
  // The 1-based column at which text starts on row r, 0 when absent.
  int column_of(int r, const std::string& text) const {
    const std::size_t at = row_text(r).find(text);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
  }
  // The attribute at row r, column c (1-based) of the last screen.
  int attr(int r, int c) const {
    const std::string dump = test::read_file(dir / "screen.txt");
    std::size_t at = dump.find("\n--\n");
    if (at == std::string::npos) return -1;
    at += 4;
    for (int i = 1; i < r; ++i) at = dump.find('\n', at) + 1;
    return std::stoi(dump.substr(at + std::size_t(c - 1) * 2, 2), nullptr, 16);
  }
  std::string screen_text() const {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += row_text(r) + "\n";
    return all;
  }

  // A directory record with the fixture's stamps.
  static DirectoryEntry entry(const std::string& name, int disk, char portion, int64_t size, int module,
                              const std::string& path = "", bool packed = false) {
    DirectoryEntry e;
    e.file_name = name;
    e.set_source_stamp(kSourceDate, kSourceClock);
    e.set_backup_stamp(kBackupDate, kBackupClock);
    e.disk = disk;
    e.portion = portion;
    e.size = size;
    e.module = module;
    e.path_name = path;
    e.packed = packed;
    return e;
  }
  // A whole VIRNDIR.SYS: the three heading records, then the entries.
  static std::string directory_bytes(const std::vector<DirectoryEntry>& entries) {
    std::string out = heading_record(1) + heading_record(2) + heading_record(3);
    for (const DirectoryEntry& e : entries) out += entry_record(e).value();
    return out;
  }

  test::TempDir dir;
};

}  // namespace virn::saverest::test_fixture
