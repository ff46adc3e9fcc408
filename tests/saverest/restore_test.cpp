// The restore engine with diskettes in temporary folders and a user that
// answers without a screen: round trips through the backup on every
// diskette size, packed and unpacked, and the files a restore must refuse
// to finish (a full data drive, damaged or foreign packed data) with the old
// file left exactly as it was.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>
#include <fcntl.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "saverest/archiver.h"
#include "saverest/backup.h"
#include "saverest/directory_file.h"
#include "saverest/restore.h"
#include "support/file_harness.h"
#include "support/kill_at_mutation.h"
#include "support/other_station.h"

namespace virn::saverest {
namespace {

namespace fs = std::filesystem;

// One object plays the user for the backup and the restore alike, so a test can run both with the
// same `ui`. The answers are fixed unless a test sets a hook, and what the engines reported stays
// in the vectors. Nothing here empties them, so a test that restores twice has to clear what it
// wants to read afresh.
class FakeUi : public BackupUi, public RestoreUi {
 public:
  // Abort is the one answer to a drive error, so a failing drive ends the run instead of looping
  // on retries. The window's text is kept in `texts`, which shows which of several errors the
  // engine reported.
  ErrorAnswer drive_error(const DriveError& e) override {
    errors.push_back(e.runtime);
    texts.push_back(error_window_text(e));
    return ErrorAnswer::kAbort;
  }
  int format_diskette(char) override {
    ++formats;
    return 0;
  }
  void status_open(const StatusHeading&) override {}
  void status_drive(const DriveReport&) override {}
  void status_file(int64_t, std::string_view, int, int64_t) override {}
  void status_log(std::string_view line) override { log.emplace_back(line); }
  void progress_line(std::string_view) override {}
  // The closing prompt does not reach `on_prompt`. The fixture's hook formats and inserts one more
  // diskette, so calling it there would add a diskette to the set that the backup never asked for.
  PromptKey diskette_prompt(const DiskettePrompt& p) override {
    if (p.form != PromptForm::kComplete && on_prompt) on_prompt();
    return PromptKey::kGoOn;
  }
  bool confirm_erase(const EraseQuestion&) override { return true; }
  // With no hook set the answer is false. `restore_all()` sets a hook that changes the diskette
  // and answers true.
  bool diskette_window(const std::string& line) override {
    windows.push_back(line);
    return on_window ? on_window(line) : false;
  }
  void intermediate_window(const std::string&, int) override {}
  void notice(RestoreNotice, const std::string& text) override { notices.push_back(text); }

  // These run inside the engine's own call, while it waits for an answer: the place to change the
  // diskette in A:.
  std::function<void()> on_prompt;
  std::function<bool(const std::string&)> on_window;
  std::vector<int> errors;
  std::vector<std::string> texts, log, windows, notices;
  int formats = 0;
};

// Text uses the eight letters A to H, about three bits to a byte, so a packer can shrink it well;
// the other kind uses all byte values and hardly shrinks at all. One draw is spent on each byte,
// so the same seed and the same order of calls give the same data again.
std::string random_bytes(std::mt19937& rng, std::size_t n, bool text) {
  std::string s(n, '\0');
  for (auto& c : s) c = text ? char('A' + rng() % 8) : char(rng());
  return s;
}

// Backup and restore work on one harness: C:\SRC is the source, C:\OUT the target, and A: holds
// whichever diskette folder was inserted last. The backup's prompts fill `diskettes` in the order
// of use, and `restore_all()` feeds them back in that order. A test therefore writes its source
// files, calls `back_up()`, spoils or changes what it wants to, and then restores.
class RestoreEngine_ : public ::testing::Test {
 protected:
  RestoreEngine_() {
    h.drives.mount_diskette('A');
    backup.data_folder = "C:\\SRC\\";
    backup.module_labels = restore.module_labels = {"Shared Data", "Flight Log", "Maintenance"};
    restore.data_folder = "C:\\OUT\\";
    restore.unpacker_present = true;
    fs::create_directories(h.dir.path() / "SRC");
    fs::create_directories(h.dir.path() / "OUT");
    // A prompt during the backup gets a freshly formatted diskette, so afterwards
    // `diskettes.size()` tells whether the set was spread over more than one.
    ui.on_prompt = [this] { insert(new_diskette()); };
  }

  // `geometry` is read at this moment, so a test must choose the size before it calls `back_up()`.
  // `made` goes on counting when a test clears `diskettes`; a second set thus gets new folders (D4
  // after D3) and does not meet the files of the first.
  std::string new_diskette() {
    const std::string folder = (shelf / ("D" + std::to_string(++made))).string();
    EXPECT_TRUE(format_diskette(folder, geometry));
    diskettes.push_back(folder);
    return folder;
  }
  void insert(const std::string& folder) { h.drives.insert('A', folder); }

  // The ASSERTs need a function that returns void, and a failed one leaves this helper, not the
  // test that called it.
  void back_up(const BackupModule& module) {
    BackupPass pass(h.rt, ui, backup);
    const BackupResult r = pass.backup_module(module);
    ASSERT_EQ(r.outcome, BackupOutcome::kComplete);
    ASSERT_EQ(r.not_backed_up, 0);
  }
  // Restore-all of the set, diskettes fed in order.
  RestoreResult restore_all() {
    // Needs a set with at least one diskette. The first goes in before the engine is made, because
    // `read_first()` reads it without a window; the hook therefore starts at index 1.
    insert(diskettes.front());
    std::size_t next = 1;
    // The hook holds `next` by reference and is good only while this function runs; a further call
    // puts a new one in its place. Once the set is used up it still answers true and leaves the
    // last diskette in the drive.
    ui.on_window = [&](const std::string&) {
      if (next < diskettes.size()) insert(diskettes[next++]);
      return true;
    };
    RestoreEngine engine(h.rt, ui, restore);
    // `read_first()` has to come before the pass: it fills in the module that `restore_pass()` is
    // then asked to restore.
    FirstDiskette first;
    EXPECT_EQ(engine.read_first(&first), ReadOutcome::kRead);
    return engine.restore_pass(first.module, true, {});
  }
  // Maps relative path to content, so two folders compare equal only if names, subfolders and
  // bytes all agree. VIRNDIR.TMP is left out because a restore leaves that list in the data folder
  // and the source has none. Empty folders do not show.
  std::map<std::string, std::string> tree(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(h.dir.path() / folder))
      if (e.is_regular_file() && e.path().filename() != "VIRNDIR.TMP")
        out[fs::relative(e.path(), h.dir.path() / folder).string()] = test::read_file(e.path());
    return out;
  }
  // `name` is a host path below the harness folder. Making the parent first lets a test write
  // SRC/MTXTFILE/NOTE1.TXT right after it removed SRC.
  void put(const std::string& name, const std::string& bytes) {
    fs::create_directories((h.dir.path() / name).parent_path());
    h.write(name, bytes);
  }

  test::FileHarness h;
  // The diskettes lie in a temporary folder of their own, so listings of the data drive do not
  // include them.
  test::TempDir shelf;
  FakeUi ui;
  BackupSettings backup;
  RestoreSettings restore;
  DisketteGeometry geometry = DisketteGeometry::hd_1440k();
  std::vector<std::string> diskettes;
  int made = 0;
};

// Takes the *.DAT files of the data folder itself and everything in MTXTFILE, so a round trip with
// it also has to carry a subfolder over.
BackupModule module_with_subfolder() {
  return {3, "Maintenance", {{"", "*.DAT"}, {"MTXTFILE\\", "*.*"}}};
}

// A moment of the host's local time, as the file services read stamps.
std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  // `tm` counts years from 1900 and months from 0: December 1999 goes in as 99 and 11.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Minus one lets `mktime` find out from the zone's rules whether summer time applies; a fixed 0
  // could put a summer date an hour off.
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}
void set_mtime(const fs::path& path, std::time_t when) {
  // The first entry is the access time, left as it is; the second sets the modification time to a
  // whole second.
  struct timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
// Fractions of a second are dropped. If `stat` fails the test is marked failed and the zeroed
// structure gives 0.
std::time_t mtime_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mtim.tv_sec;
}

// A gzip member of `plain` as an older packer wrote it: no MTIME.
std::string member_without_time(const std::string& plain, std::string_view stored_name) {
  // `pack_stream` pulls its input through the first function and hands its output to the second.
  // `at` remembers how far the input has been read; at the end of `plain` the count given back is
  // 0, which marks the end of the data. The last argument, 0, is the time: in a gzip header that
  // value means none is given.
  std::size_t at = 0;
  std::string packed;
  const ArchiveResult pr = pack_stream(
      [&](uint8_t* buffer, std::size_t count, std::size_t* got) {
        *got = std::min(count, plain.size() - at);
        std::copy_n(plain.data() + at, *got, reinterpret_cast<char*>(buffer));
        at += *got;
        return 0;
      },
      [&](const uint8_t* bytes, std::size_t count) {
        packed.append(reinterpret_cast<const char*>(bytes), count);
        return 0;
      },
      stored_name, 0);
  EXPECT_TRUE(pr.ok());
  return packed;
}

TEST_F(RestoreEngine_, RoundTripsOnEveryDisketteSizePackedAndUnpacked) {
  struct Case {
    DisketteGeometry geometry;
    bool packed;
  } cases[] = {{DisketteGeometry::dd_360k(), false}, {DisketteGeometry::dd_720k(), true},
               {DisketteGeometry::hd_1440k(), false}, {DisketteGeometry::dd_360k(), true},
               {DisketteGeometry::hd_1440k(), true}};
  // Each case gets a seed of its own, so the data differs between cases but is the same on every
  // run.
  unsigned seed = 11;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.geometry.total_bytes());
    SCOPED_TRACE(c.packed);
    fs::remove_all(h.dir.path() / "SRC");
    fs::remove_all(h.dir.path() / "OUT");
    fs::create_directories(h.dir.path() / "OUT");
    // Without this `restore_all()` would start with the diskettes of the case before.
    diskettes.clear();
    geometry = c.geometry;
    std::mt19937 rng(seed++);
    const int files = 3 + int(rng() % 4);
    for (int i = 0; i < files; ++i) {
      // The first file can have up to 900,000 bytes, the others up to 60,000; the added 1 keeps a
      // file from being empty.
      const std::size_t size = 1 + rng() % (i == 0 ? 900'000 : 60'000);
      // Files with odd numbers are text that packs well, the even ones noise that does not, so the
      // packed cases meet both.
      put("SRC/F" + std::to_string(i) + ".DAT", random_bytes(rng, size, i % 2 == 1));
    }
    put("SRC/MTXTFILE/NOTE1.TXT", random_bytes(rng, 5000, true));
    // 400,000 bytes of noise do not fit on a 360 KB diskette even when packed, so the small size
    // has to split a file whatever the other sizes turn out to be.
    put("SRC/MTXTFILE/NOTE2.TXT", random_bytes(rng, 400'000, false));
    backup.packer_present = c.packed;
    backup.pack_switch = c.packed;
    back_up(module_with_subfolder());
    // No diskette over its capacity.
    for (const std::string& d : diskettes) {
      uint64_t used = 0;
      // Names with a leading dot, such as .VIRNDISK, are not part of the backup and do not count
      // against the capacity.
      for (const auto& e : fs::recursive_directory_iterator(d))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') used += e.file_size();
      EXPECT_LE(used, c.geometry.total_bytes()) << d;
    }
    const RestoreResult r = restore_all();
    EXPECT_EQ(r.not_restored, 0);
    EXPECT_EQ(r.end, RestoreEnd::kFinished);
    EXPECT_TRUE(tree("OUT") == tree("SRC"));
  }
}

// A member as the first packer wrote it: zlib's deflate at level 1, one
// member with the stored name and the time.
std::string zlib_member(const std::string& plain, const char* name, uint32_t mtime) {
  z_stream z{};
  // The 16 added to the window size makes zlib write a gzip header and trailer in place of its
  // own.
  EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  gz_header header{};
  header.time = mtime;
  header.os = 3;
  header.name = reinterpret_cast<Bytef*>(const_cast<char*>(name));
  // Has to stand between `deflateInit2` and the first `deflate`. zlib keeps the pointer, so
  // `header` must live until the header has been written.
  deflateSetHeader(&z, &header);
  // The bound is asked for after the header is set, so that it covers the stored name. The whole
  // output must fit, since a single `deflate` call is expected to reach the end of the stream.
  std::string out(deflateBound(&z, uLong(plain.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
  z.avail_in = uInt(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Sets packed before the packer changed restore: a whole file and one split
// over two diskettes, each one zlib member, the split one cut anywhere.
TEST_F(RestoreEngine_, SetsPackedByTheFirstPackerRestore) {
  std::mt19937 rng(21);
  const std::string whole = random_bytes(rng, 20'000, true), split = random_bytes(rng, 700'000, true);
  const std::string packed_whole = zlib_member(whole, "WHOLE.DAT", 1'000'000'000);
  const std::string packed_split = zlib_member(split, "SPLIT.DAT", 1'000'000'000);
  // A third of the length plus 7 falls at no meaningful place in the packed data. The second
  // diskette then starts in the middle of the member, with no gzip header of its own, and the
  // restore has to carry the unpacking over the change of diskettes.
  const std::size_t cut = packed_split.size() / 3 + 7;
  // Builds one directory record of a packed file. `size` is that of the unpacked file, and both
  // parts of the split file carry the full 700,000. The portion is a blank for a whole file, B for
  // the part on disk 1 and E for the one on disk 2.
  auto record = [](const char* name, int disk, char portion, std::size_t size) {
    DirectoryEntry e;
    e.file_name = name;
    e.set_source_stamp(0x5A65, 0x7000);
    e.set_backup_stamp(0x5A65, 0x7000);
    e.disk = disk;
    e.portion = portion;
    e.size = int64_t(size);
    e.module = 1;
    e.packed = true;
    return entry_record(e).value();
  };
  // Both diskettes start with the headings of all three modules, although only module 1 has files.
  const std::string headings = heading_record(1) + heading_record(2) + heading_record(3);
  struct Disk {
    std::string directory;
    std::vector<std::pair<const char*, std::string>> files;
  } set[] = {
      {headings + record("WHOLE.DAT", 1, ' ', whole.size()) + record("SPLIT.DAT", 1, 'B', split.size()),
       {{"WHOLE.DAT", packed_whole}, {"SPLIT.DAT", packed_split.substr(0, cut)}}},
      {headings + record("SPLIT.DAT", 2, 'E', split.size()), {{"SPLIT.DAT", packed_split.substr(cut)}}},
  };
  // `new_diskette()` adds to `diskettes`, so the order of `set` is the order of feeding and must
  // agree with the disk numbers in the records.
  for (const Disk& d : set) {
    const fs::path vvirn = fs::path(new_diskette()) / "VVIRN";
    test::write_file(vvirn / "VIRNDIR.SYS", d.directory);
    for (const auto& [name, bytes] : d.files) test::write_file(vvirn / name, bytes);
  }
  const RestoreResult r = restore_all();
  EXPECT_EQ(r.not_restored, 0) << ::testing::PrintToString(ui.log);
  EXPECT_EQ(r.end, RestoreEnd::kFinished);
  EXPECT_TRUE(h.read("OUT/WHOLE.DAT") == whole);
  EXPECT_TRUE(h.read("OUT/SPLIT.DAT") == split);
  // This time can only come from the member's header: it lies 40 seconds past a full minute, and a
  // record holds no seconds.
  EXPECT_EQ(mtime_of(h.dir.path() / "OUT" / "SPLIT.DAT"), 1'000'000'000);
}

TEST_F(RestoreEngine_, RestoredFilesKeepTheirSourcesTimes) {
  // Whole, split over diskettes, and (packed) a member without a time: the
  // years on both sides of 2000, odd seconds that a DOS stamp cannot hold.
  geometry = DisketteGeometry::dd_360k();
  std::mt19937 rng(5);
  struct File {
    const char* name;
    std::string bytes;
    std::time_t when;
  } files[] = {
      {"WHOLE.DAT", std::string(3000, 'w'), local_time(1999, 12, 31, 23, 59, 31)},
      {"SPLIT.DAT", random_bytes(rng, 500'000, false), local_time(2000, 1, 1, 0, 0, 45)},
      {"OLDPACK.DAT", std::string(4000, 'o'), local_time(2001, 2, 28, 13, 7, 9)},
  };
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed);
    fs::remove_all(h.dir.path() / "SRC");
    fs::remove_all(h.dir.path() / "OUT");
    fs::create_directories(h.dir.path() / "OUT");
    diskettes.clear();
    for (const File& f : files) {
      put(std::string("SRC/") + f.name, f.bytes);
      // The stamp is set after the write, since writing the file gives it the current time.
      set_mtime(h.dir.path() / "SRC" / f.name, f.when);
    }
    backup.packer_present = backup.pack_switch = packed;
    back_up({1, "Shared Data", {{"", "*.DAT"}}});
    // With a single diskette SPLIT.DAT would not be split and the test would miss that path.
    ASSERT_GE(diskettes.size(), 2u);
    // Puts a member without a time in place of the one just packed, so the restore has to fall
    // back on the record's stamp. This counts on OLDPACK.DAT lying whole on the first diskette.
    if (packed) {
      const fs::path vvirn = fs::path(diskettes.front()) / "VVIRN";
      test::write_file(vvirn / "OLDPACK.DAT", member_without_time(files[2].bytes, "OLDPACK.DAT"));
    }
    const RestoreResult r = restore_all();
    EXPECT_EQ(r.not_restored, 0) << ::testing::PrintToString(ui.log);
    for (const File& f : files) {
      SCOPED_TRACE(f.name);
      const bool member_time = packed && std::string(f.name) != "OLDPACK.DAT";
      // A member's MTIME holds the stamp the packer read (even seconds);
      // the record holds the minute.
      const std::time_t want = member_time ? f.when - f.when % 2 : f.when - f.when % 60;
      EXPECT_TRUE(h.read(std::string("OUT/") + f.name) == f.bytes);
      EXPECT_EQ(mtime_of(h.dir.path() / "OUT" / f.name), want);
    }
  }
}

TEST_F(RestoreEngine_, AnotherTargetTakesTheFilesAndTheirFoldersBelowIt) {
  put("SRC/ENGINE.DAT", std::string(7000, 'e'));
  put("SRC/MTXTFILE/NOTE.TXT", std::string(900, 'n'));
  back_up(module_with_subfolder());
  fs::create_directories(h.dir.path() / "ELSE" / "OLD");
  // Has the same name as a file in the set, so a restore that went to the data folder after all
  // would overwrite it and be noticed.
  put("OUT/ENGINE.DAT", "today's");
  restore.target_folder = "C:\\ELSE\\OLD\\";
  const RestoreResult r = restore_all();
  EXPECT_EQ(r.restored, 2);
  EXPECT_TRUE(tree("ELSE/OLD") == tree("SRC"));
  // The data folder keeps its files; only the restore's list is new there.
  EXPECT_EQ(tree("OUT"), (std::map<std::string, std::string>{{"ENGINE.DAT", "today's"}}));
  EXPECT_TRUE(h.exists("OUT/VIRNDIR.TMP"));
}

TEST_F(RestoreEngine_, AFullDataDriveLeavesTheOldFile) {
  put("SRC/BIG.DAT", std::string(300'000, 'b'));
  back_up({1, "Shared Data", {{"", "*.DAT"}}});
  put("OUT/BIG.DAT", "old");
  // The drive reports little space: refused before anything is copied.
  restore.drive_query = [](Runtime& rt, std::string_view d) {
    DriveReport r = drive_information(rt, d);
    if (d == "C:") r.free_bytes = 1000;
    return r;
  };
  RestoreResult r = restore_all();
  EXPECT_EQ(r.end, RestoreEnd::kStopped);
  EXPECT_EQ(r.not_restored, 1);
  EXPECT_EQ(h.read("OUT/BIG.DAT"), "old");
  ASSERT_FALSE(ui.notices.empty());
  EXPECT_EQ(ui.notices.back(), "System Hard-drive is full.  Remove files and try again!");

  // The drive says there is room but the write fails with disk full: the
  // data folder on a small diskette in D:.
  const std::string small = (shelf / "SMALL").string();
  // A 160 KB diskette cannot take the 300,000 bytes of BIG.DAT.
  ASSERT_TRUE(format_diskette(small, DisketteGeometry::ss_160k()));
  h.drives.mount_diskette('D', small);
  fs::create_directories(fs::path(small) / "OUT");
  test::write_file(fs::path(small) / "OUT" / "BIG.DAT", "old");
  restore.data_folder = "D:\\OUT\\";
  restore.drive_query = [](Runtime& rt, std::string_view d) {
    DriveReport r = drive_information(rt, d);
    if (d == "C:") r.free_bytes = 100'000'000;
    return r;
  };
  // The first restore ended with the very same notice; without clearing, the check at the end
  // would pass on the old one.
  ui.notices.clear();
  r = restore_all();
  EXPECT_EQ(r.end, RestoreEnd::kStopped);
  EXPECT_EQ(r.not_restored, 1);
  EXPECT_EQ(test::read_file(fs::path(small) / "OUT" / "BIG.DAT"), "old");
  // The partly written copy must be gone too; work files have .virnwork in their names.
  for (const auto& e : fs::directory_iterator(fs::path(small) / "OUT"))
    EXPECT_EQ(e.path().filename().string().find(".virnwork"), std::string::npos);
  ASSERT_FALSE(ui.notices.empty());
  EXPECT_EQ(ui.notices.back(), "System Hard-drive is full.  Remove files and try again!");
}

// VIRNDIR.TMP on a data drive with no room left: the window says the data
// drive is full (not "Insert New Disk": the diskette holds the backup), and
// ESC leaves neither a list nor a work file.
TEST_F(RestoreEngine_, AFullDataDriveWhileTheListIsWrittenNamesTheDataDrive) {
  put("SRC/A.DAT", std::string(4000, 'a'));
  put("SRC/B.DAT", std::string(4000, 'b'));
  back_up({1, "Shared Data", {{"", "*.DAT"}}});
  const std::string small = (shelf / "FULL").string();
  ASSERT_TRUE(format_diskette(small, DisketteGeometry::ss_160k()));
  h.drives.mount_diskette('D', small);
  // Measured after formatting, so that the filler takes up exactly what is left and the first byte
  // of the list finds no room.
  const DriveReport free = drive_information(h.rt, "D:");
  ASSERT_EQ(free.status, 0);
  test::write_file(fs::path(small) / "FILLER", std::string(std::size_t(free.free_bytes), 'f'));
  restore.data_folder = "D:\\";
  insert(diskettes.front());
  // The engine is driven by hand here because `restore_all()` expects `read_first()` to succeed.
  RestoreEngine engine(h.rt, ui, restore);
  FirstDiskette first;
  // The fake user answers the error window with abort, and the engine passes that on as a request
  // to start again.
  EXPECT_THROW(engine.read_first(&first), RestartRequested);
  // Compares the whole vector: a second window, or another text before this one, fails as well.
  EXPECT_EQ(ui.texts, std::vector<std::string>{"Data Drive is Full !!"});
  for (const auto& e : fs::directory_iterator(small)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "FILLER" || name == ".VIRNDISK") << name;
  }
}

TEST_F(RestoreEngine_, PackedFilesThatCannotBeUnpackedAreNotRestored) {
  backup.packer_present = backup.pack_switch = true;
  put("SRC/GOOD.DAT", std::string(5000, 'g'));
  put("SRC/BAD.DAT", std::string(5000, 'x'));
  put("SRC/FOREIGN.DAT", std::string(5000, 'f'));
  put("SRC/ELSEWHR.DAT", std::string(5000, 'e'));
  back_up({1, "Shared Data", {{"", "*.DAT"}}});
  const fs::path vvirn = fs::path(diskettes.front()) / "VVIRN";
  // A damaged member; a "P" file of another archiver; a member whose
  // stored name points out of the data folder.
  std::string bad = test::read_file(vvirn / "BAD.DAT");
  // Flips four bits of the middle byte and keeps the file's length.
  bad[bad.size() / 2] ^= 0x55;
  test::write_file(vvirn / "BAD.DAT", bad);
  test::write_file(vvirn / "FOREIGN.DAT", "PK\x03\x04 another archiver's file, same size?");
  // The content is right and only the stored name is wrong, so the file is expected back under the
  // name in its directory record. That is why two files, not three, count as not restored.
  test::write_file(vvirn / "ELSEWHR.DAT", member_without_time(std::string(5000, 'e'), "..\\..\\EVIL.DAT"));
  for (const char* n : {"GOOD.DAT", "BAD.DAT", "FOREIGN.DAT", "ELSEWHR.DAT"}) put(std::string("OUT/") + n, "old");
  const RestoreResult r = restore_all();
  EXPECT_EQ(r.not_restored, 2);
  EXPECT_TRUE(h.read("OUT/GOOD.DAT") == std::string(5000, 'g'));
  EXPECT_TRUE(h.read("OUT/ELSEWHR.DAT") == std::string(5000, 'e')) << ::testing::PrintToString(ui.log);
  EXPECT_EQ(h.read("OUT/BAD.DAT"), "old");
  EXPECT_EQ(h.read("OUT/FOREIGN.DAT"), "old");
  // One step up from C:\OUT is the root of the drive and two steps lead above it, so both places
  // are looked at.
  EXPECT_FALSE(fs::exists(h.dir.path() / "EVIL.DAT"));
  EXPECT_FALSE(fs::exists(h.dir.path().parent_path() / "EVIL.DAT"));
  auto has = [&](const std::string& line) { return std::find(ui.log.begin(), ui.log.end(), line) != ui.log.end(); };
  EXPECT_TRUE(has("NOT RESTORED: BAD.DAT (PACKED FILE DAMAGED)"));
  EXPECT_TRUE(has("NOT RESTORED: FOREIGN.DAT (NOT A PACKED FILE)"));

  // Without the unpacker nothing packed is copied at all.
  restore.unpacker_present = false;
  // The first restore replaced this file; it is made old again so that a second replacement would
  // show.
  put("OUT/GOOD.DAT", "old");
  ui.notices.clear();
  const RestoreResult none = restore_all();
  EXPECT_EQ(none.end, RestoreEnd::kStopped);
  EXPECT_EQ(h.read("OUT/GOOD.DAT"), "old");
  ASSERT_FALSE(ui.notices.empty());
  EXPECT_EQ(ui.notices.back(), "Cannot Restore Packed File...Unpacking Utility Not on Disk!");
}

TEST_F(RestoreEngine_, AKillAtAnyChangeLeavesTheOldFileOrTheNewOne) {
  geometry = DisketteGeometry::dd_360k();
  const std::string big(500'000, 'n'), small(3000, 's');
  put("SRC/BIG.DAT", big);
  put("SRC/SMALL.DAT", small);
  back_up({1, "Shared Data", {{"", "*.DAT"}}});
  ASSERT_GE(diskettes.size(), 2u);
  // `k` is the change at which the run is killed. It grows by one until a run ends without
  // reaching its kill, so every change gets its turn and no count has to be kept up to date when
  // the engine makes more or fewer of them.
  for (int k = 1;; ++k) {
    SCOPED_TRACE(k);
    // Each round starts from a new data drive, while the diskettes of the one backup serve all
    // rounds.
    test::FileHarness world;
    world.drives.mount_diskette('A', diskettes.front());
    // BIG.DAT is there beforehand and SMALL.DAT is not, so the rounds cover both replacing a file
    // and making a new one.
    world.write("BIG.DAT", "old big");
    FakeUi user;
    std::size_t next = 1;
    user.on_window = [&](const std::string&) {
      if (next < diskettes.size()) world.drives.insert('A', diskettes[next++]);
      return true;
    };
    RestoreSettings s = restore;
    s.data_folder = "C:\\";
    bool fired = false;
    {
      test::KillAtMutation kill(*world.dos, k);
      try {
        RestoreEngine engine(world.rt, user, s);
        FirstDiskette first;
        // The results are not checked, as the kill may strike inside either call; the state of the
        // files afterwards is what counts.
        engine.read_first(&first);
        engine.restore_pass(first.module, true, {});
      } catch (const test::ProgramKilled&) {
      }
      fired = kill.fired();
    }
    const std::string now = world.read("BIG.DAT");
    EXPECT_TRUE(now == "old big" || now == big);
    // A new file may be missing after a kill, but if it has its name it must be complete.
    if (world.exists("SMALL.DAT")) {
      EXPECT_TRUE(world.read("SMALL.DAT") == small);
    }
    // The next start sweeps what the kill left, once the killed run holds
    // nothing any more.
    world.files->close_all();
    world.dos->close_all();
    // A second `Dos` on the same drives stands for the next start of the program, with a fixed
    // clock.
    Dos fresh(world.drives, &world.printers, [] { return DateTime{2026, 12, 23, 10, 30, 0, 0}; });
    fresh.remove_stale_work_files("C:\\");
    for (const auto& e : fs::directory_iterator(world.dir.path()))
      EXPECT_EQ(e.path().filename().string().find(".virnwork"), std::string::npos);
    // The round that was not killed must have finished the job; without this check a restore that
    // changed nothing would pass.
    if (!fired) {
      EXPECT_TRUE(now == big);
      break;
    }
  }
}

// Files wait for the pass's commit; with a cap of two files one pass commits
// several times, and a kill at any change still leaves each target old or new.
TEST_F(RestoreEngine_, AKillAtAnyChangeOfAPassThatCommitsSeveralTimes) {
  geometry = DisketteGeometry::dd_360k();
  std::map<std::string, std::string> files = {{"BIG.DAT", std::string(500'000, 'n')}};
  // Each small file is filled with its own first letter, so contents put under the wrong name
  // would be noticed.
  for (const char* name : {"A.DAT", "B.DAT", "C.DAT", "D.DAT", "E.DAT"})
    files[name] = std::string(3000, name[0]);
  for (const auto& [name, bytes] : files) put("SRC/" + name, bytes);
  back_up({1, "Shared Data", {{"", "*.DAT"}}});
  ASSERT_GE(diskettes.size(), 2u);
  // The set restored into the data folder of `world`, committing every two files.
  auto restore_into = [&](test::FileHarness& world) {
    // A `ProgramKilled` thrown in here passes through to the caller, which catches it in the
    // killed rounds.
    world.drives.mount_diskette('A', diskettes.front());
    FakeUi user;
    std::size_t next = 1;
    user.on_window = [&](const std::string&) {
      if (next < diskettes.size()) world.drives.insert('A', diskettes[next++]);
      return true;
    };
    RestoreSettings s = restore;
    s.data_folder = "C:\\";
    // Six files with a cap of two force commits in the middle of the pass.
    s.commit_files = 2;
    RestoreEngine engine(world.rt, user, s);
    FirstDiskette first;
    engine.read_first(&first);
    return engine.restore_pass(first.module, true, {});
  };
  for (int k = 1;; ++k) {
    SCOPED_TRACE(k);
    test::FileHarness world;
    // All six targets exist beforehand, each with its own old text, so after a kill every one must
    // hold either that text or its new content.
    for (const auto& [name, bytes] : files) world.write(name, "old " + name);
    bool fired = false;
    {
      test::KillAtMutation kill(*world.dos, k);
      try {
        restore_into(world);
      } catch (const test::ProgramKilled&) {
      }
      fired = kill.fired();
    }
    for (const auto& [name, bytes] : files) {
      const std::string now = world.read(name);
      EXPECT_TRUE(now == "old " + name || now == bytes) << name;
      if (!fired) {
        EXPECT_TRUE(now == bytes) << name;
      }
    }
    world.files->close_all();
    world.dos->close_all();
    Dos fresh(world.drives, &world.printers, [] { return DateTime{2026, 12, 23, 10, 30, 0, 0}; });
    fresh.remove_stale_work_files("C:\\");
    for (const auto& e : fs::directory_iterator(world.dir.path()))
      EXPECT_EQ(e.path().filename().string().find(".virnwork"), std::string::npos);
    if (!fired) break;
  }
  // Unkilled: a file is put in place before the last one's work file is
  // made, so the pass committed more than once.
  test::FileHarness world;
  std::vector<std::string> changes;
  // Notes the name of each change in the order it happens, for the comparison below.
  world.dos->set_mutation_hook([&](std::string_view what) { changes.emplace_back(what); });
  EXPECT_EQ(restore_into(world).restored, int(files.size()));
  const auto placed = std::find(changes.begin(), changes.end(), "finish_work_file");
  const auto last_made = std::find(changes.rbegin(), changes.rend(), "create_work_file");
  ASSERT_NE(placed, changes.end());
  // The right side turns the reverse position into an index from the front. For create, finish,
  // create the last creation is 3 - 0 - 1 = 2 and the first finish is 1, so the check holds; had
  // all files been created before the first finish, it would fail.
  EXPECT_LT(placed - changes.begin(), changes.rend() - last_made - 1);
}

TEST_F(RestoreEngine_, AFileAnotherStationHoldsIsNotRestored) {
  put("SRC/HELD.DAT", std::string(4000, 'h'));
  put("SRC/FREE.DAT", std::string(4000, 'f'));
  back_up({1, "Shared Data", {{"", "*.DAT"}}});
  put("OUT/HELD.DAT", "old");
  // `other` lives to the end of the test, so the file stays held during the whole restore.
  test::OtherStation other(h.dir.path().string(), "C:\\OUT\\HELD.DAT", 0x02);
  // If the other station did not get hold of the file, the rest would prove nothing.
  ASSERT_TRUE(other.started());
  const RestoreResult r = restore_all();
  EXPECT_EQ(r.not_restored, 1);
  // A file in use costs only itself: the pass goes on and restores the other one.
  EXPECT_EQ(r.restored, 1);
  EXPECT_EQ(h.read("OUT/HELD.DAT"), "old");
  EXPECT_TRUE(h.read("OUT/FREE.DAT") == std::string(4000, 'f'));
  EXPECT_NE(std::find(ui.log.begin(), ui.log.end(), "NOT RESTORED: HELD.DAT (IN USE)"), ui.log.end());
}

}  // namespace
}  // namespace virn::saverest
