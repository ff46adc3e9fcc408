// Builds the restore list VIRNDIR.TMP from an arbitrary VIRNDIR.SYS on a
// diskette in A:, with a file on the diskette for every name the records
// give that a diskette could hold.
//
// Besides the sanitizers' checks: the list holds 80-byte records of
// restorable names only (plain names under a relative prefix, never the
// list or the request file itself), sorted by name, no "C" or "E" record
// whose size matches and no record whose file is absent; VIRNDIR.TMP holds
// exactly the list; nothing but VIRNDIR.TMP appears in the data folder; no
// handle stays open.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_folder.h"
#include "saverest/directory_file.h"
#include "saverest/restore.h"
#include "support/harness.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/numbered_files.h"

namespace {

namespace fs = std::filesystem;
using namespace virn;
using namespace virn::saverest;

void check(bool ok) {
  if (!ok) std::abort();
}

class NullUi : public RestoreUi {
 public:
  ErrorAnswer drive_error(const DriveError&) override { return ErrorAnswer::kAbort; }
  int format_diskette(char) override { std::abort(); }
  void status_open(const StatusHeading&) override {}
  void status_drive(const DriveReport&) override {}
  void status_file(int64_t, std::string_view, int, int64_t) override {}
  void status_log(std::string_view) override {}
  void progress_line(std::string_view) override {}
  bool diskette_window(const std::string&) override { return false; }
  void intermediate_window(const std::string&, int) override { ++intermediate; }
  void notice(RestoreNotice, const std::string&) override {}
  int intermediate = 0;
};

struct World {
  World() : folder("restore-list") {
    diskette = folder.path + "-A";
    fs::remove_all(diskette);
    if (!format_diskette(diskette, DisketteGeometry::hd_1440k())) std::abort();
    folder.drives.mount_diskette('A', diskette);
    fs::create_directories(folder.path + "/DATA");
    h.rt.dos = &folder.dos;
    h.rt.drives = &folder.drives;
    h.rt.files = &files;
  }
  ~World() {
    std::error_code ec;
    fs::remove_all(diskette, ec);
  }
  fuzz::FuzzFolder folder;
  std::string diskette;
  test::Harness h;
  NumberedFiles files{folder.dos};
};

World& world() {
  static World w;
  return w;
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& w = world();
  const fs::path vvirn = fs::path(w.diskette) / "VVIRN";
  const fs::path out = fs::path(w.folder.path) / "DATA";
  fs::remove_all(vvirn);
  fs::remove_all(out);
  fs::create_directories(vvirn);
  fs::create_directories(out);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(vvirn / "VIRNDIR.SYS", std::ios::binary) << bytes;
  // The diskette's files: sizes from the records' own SIZE or a little off it.
  const DirectoryListing listing = parse_directory(bytes);
  for (std::size_t i = 0; i < listing.entries.size() && i < 32; ++i) {
    const DirectoryEntry& e = listing.entries[i];
    const std::string name = trimmed(e.file_name);
    if (!is_plain_dos_name(name) || name == "VIRNDIR.SYS") continue;
    const int64_t n = std::clamp<int64_t>(e.size + int64_t(i % 3) - 1, 0, 4096);
    std::ofstream(vvirn / name, std::ios::binary) << std::string(std::size_t(n), 'x');
  }

  NullUi ui;
  RestoreSettings settings;
  settings.data_folder = "C:\\DATA\\";
  settings.drive = 'A';
  RestoreEngine engine(w.h.rt, ui, settings);
  FirstDiskette first;
  ReadOutcome outcome = ReadOutcome::kNoFiles;
  try {
    outcome = engine.read_first(&first);
  } catch (const RestartRequested&) {
    check(w.folder.dos.open_handle_count() == 0);
    return 0;
  }
  check(w.folder.dos.open_handle_count() == 0);
  w.folder.dos.chdir("C:\\");
  std::size_t in_data = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    check(e.path().filename() == "VIRNDIR.TMP");
    ++in_data;
  }
  if (outcome != ReadOutcome::kRead || first.old_format) {
    check(in_data == 0);
    return 0;
  }
  check(ui.intermediate == 0);
  std::string joined;
  for (std::size_t i = 0; i < first.list.size(); ++i) {
    const std::string& r = first.list[i];
    check(r.size() == kRecordLength);
    const DirectoryEntry e = parse_entry(r);
    check(is_restorable_name(trimmed(e.file_name), trimmed(e.path_name)));
    check(fs::exists(vvirn / trimmed(e.file_name)));
    check(e.portion != 'E');
    if (i > 0) check(first.list[i - 1].substr(0, 12) <= r.substr(0, 12));
    joined += r;
  }
  std::ifstream in(out / "VIRNDIR.TMP", std::ios::binary);
  const std::string tmp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  check(tmp == joined);
  return 0;
}
