// The library's machine facts, whole-file loads and saves, the block copy
// with its stamps, and the directory search.
#include "screen/files.h"

#include <gtest/gtest.h>

#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "support/file_harness.h"
#include "virn/platform/dos.h"
#include "virn/platform/drives.h"

namespace virn {
namespace {

using test::FileHarness;
using test::TempDir;

// The fixed clock's stamp (2026-12-23 10:30:00) as DOS words.
constexpr int32_t kClockDate = (46 << 9) | (12 << 5) | 23;
// Hours start at bit 11 and minutes at bit 5. The low five bits count seconds in steps of two and
// are zero here.
constexpr int32_t kClockTime = (10 << 11) | (30 << 5);

// --- DOSVER, OPENMODE ----------------------------------------------------------

TEST(DosVersion, WritesOnlyTheLowBytes) {
  FileHarness h;
  h.platform.dos_major = 3;
  h.platform.dos_minor = 30;
  // The high bytes are filled on purpose: 30 is 0x1E, so 0x3400 must become 0x341E with its upper
  // half kept.
  int major = 0x1200, minor = 0x3400;
  DOSVER(h.rt, major, minor);
  EXPECT_EQ(major, 0x1203);
  EXPECT_EQ(minor, 0x341E);
}

TEST(OpenMode, TakesTheLowByteAndGovernsTheLibrarysOwnOpens) {
  FileHarness h;
  h.write("DATA.BIN", "abc");
  // Only 0x01 of 0x0101 is kept. FILELOAD opens with this stored mode, so a write-only setting
  // makes the read fail although the file exists, and the block keeps its dots.
  OPENMODE(h.rt, 0x0101);  // write only
  EXPECT_EQ(h.rt.library.open_mode, 0x01);
  std::string block(3, '.');
  int result = -1;
  FILELOAD(h.rt, std::string("DATA.BIN") + '\0', memory_of(block), 3, result);
  EXPECT_EQ(result, dos_error::kAccessDenied);
  EXPECT_EQ(block, "...");

  OPENMODE(h.rt, open_mode::kSharedReadWrite);
  FILELOAD(h.rt, std::string("DATA.BIN") + '\0', memory_of(block), 3, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(block, "abc");
}

// --- DRVINFO --------------------------------------------------------------------

struct DriveFigures {
  // No real figure is -1, so a field that still holds it was not written by DRVINFO.
  int media = -1, spc = -1, total = -1, bps = -1, free = -1;
};

// Callers that pass no status pointer drop the return code; on a failed call they would see only
// the -1 values.
DriveFigures drive_figures(Runtime& rt, std::string_view drive, int* status = nullptr) {
  DriveFigures f;
  const int s = DRVINFO(rt, drive, f.media, f.spc, f.total, f.bps, f.free);
  if (status) *status = s;
  return f;
}

class DisketteDrive : public ::testing::Test {
 protected:
  // Formats the folder and then mounts it as A, and may be called again within a test to change
  // the diskette. A failed ASSERT leaves only this function, not the test that called it.
  void insert(const DisketteGeometry& g) {
    std::string why;
    ASSERT_TRUE(format_diskette(disk.path().string(), g, &why)) << why;
    h.drives.mount_diskette('A', disk.path().string());
  }
  FileHarness h;
  TempDir disk;
};

TEST_F(DisketteDrive, HighDensityDisketteReportsItsOwnDescriptor) {
  insert(DisketteGeometry::hd_1440k());
  const DriveFigures f = drive_figures(h.rt, "A");
  EXPECT_EQ(f.media, 0xF0);
  EXPECT_EQ(f.spc, 1);
  EXPECT_EQ(f.total, 2847);
  EXPECT_EQ(f.bps, 512);
  EXPECT_EQ(f.free, 2847);
}

TEST_F(DisketteDrive, EveryDisketteTypeReportsItsDescriptorAndCounts) {
  struct Case {
    const char* type;
    int media, spc, total;
  } cases[] = {
      {"1.44M", 0xF0, 1, 2847}, {"1.2M", 0xF9, 1, 2371}, {"720K", 0xF9, 2, 713},
      {"360K", 0xFD, 2, 354},   {"320K", 0xFF, 2, 315},  {"180K", 0xFC, 1, 351},
      {"160K", 0xFE, 1, 313},
  };
  // 1.2M and 720K share the descriptor 0xF9, so only sectors per cluster and the cluster count
  // tell them apart. A fresh diskette must report as many free clusters as it has in all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    insert(*DisketteGeometry::by_name(c.type));
    const DriveFigures f = drive_figures(h.rt, "A");
    EXPECT_EQ(f.media, c.media);
    EXPECT_EQ(f.spc, c.spc);
    EXPECT_EQ(f.total, c.total);
    EXPECT_EQ(f.bps, 512);
    EXPECT_EQ(f.free, c.total);
  }
}

TEST_F(DisketteDrive, FullDisketteHasNoFreeClusters) {
  insert(DisketteGeometry::hd_1440k());
  // With one sector to a cluster, 2847 * 512 bytes take up exactly every cluster.
  test::write_file(disk.path() / "BIG.DAT", std::string(2847 * 512, 'x'));
  const DriveFigures f = drive_figures(h.rt, "A");
  EXPECT_EQ(f.media, 0xF0);
  EXPECT_EQ(f.total, 2847);
  EXPECT_EQ(f.free, 0);
}

// Either of two things makes the drive a fixed disk: a total of at least 65 x 64 KB, or clusters
// of 64 KB. The 128-sector row has only 640 KB in all, so there the cluster size alone decides.
TEST_F(DisketteDrive, LargeDrivesReportTheFixedDiskDescriptor) {
  struct Case {
    int sectors_per_cluster, total_clusters, media;
  } cases[] = {
      {1, 8319, 0xF0},   // 4 259 328 bytes: still a diskette
      {1, 8320, 0xF8},   // 4 259 840 bytes: 65 x 64 KB
      {1, 40000, 0xF8},  // a 20 MB drive
      {128, 10, 0xF8},   // clusters of 64 KB
      {64, 10, 0xF0},    // clusters of 32 KB, 320 KB in all
  };
  for (const Case& c : cases) {
    // Starts from a valid geometry and changes only the two figures under test.
    DisketteGeometry g = DisketteGeometry::hd_1440k();
    g.sectors_per_cluster = uint16_t(c.sectors_per_cluster);
    g.total_clusters = uint16_t(c.total_clusters);
    insert(g);
    const DriveFigures f = drive_figures(h.rt, "A");
    EXPECT_EQ(f.media, c.media) << c.sectors_per_cluster << " x " << c.total_clusters;
    EXPECT_EQ(f.total, c.total_clusters);
  }
}

TEST(DriveInfo, FolderDriveIsAFixedDiskWithSixteenBitCounts) {
  FileHarness h;
  // The expected size is read from the host at run time, so the test holds on disks of differing
  // size and picks its checks accordingly.
  const uint64_t capacity = std::filesystem::space(h.dir.path()).capacity;
  for (std::string_view drive : {"@", "C"}) {
    const DriveFigures f = drive_figures(h.rt, drive);
    EXPECT_EQ(f.media, 0xF8) << drive;
    EXPECT_EQ(f.bps, 512);
    EXPECT_LE(f.free, f.total);
    // The limit is 64 * 512 * 65536 = 2^31 bytes. The first factor is widened because the product
    // doesn't fit a 32-bit int.
    if (capacity >= uint64_t(64) * 512 * 65536) {
      // Beyond what 16-bit counts of 32 KB clusters can say: the counts stop.
      EXPECT_EQ(f.spc, 64) << drive;
      EXPECT_EQ(f.total, 65535) << drive;
    } else {
      EXPECT_LE(f.spc, 64);
      EXPECT_LE(f.total, 65535);
      // The total counts whole clusters, so it may differ from the true capacity by up to one
      // cluster.
      EXPECT_NEAR(double(f.total) * f.spc * 512, double(capacity), f.spc * 512.0) << drive;
    }
  }
}

TEST(DriveInfo, UnknownOrUnreadyDrivesLeaveTheValuesAlone) {
  FileHarness h;
  // B exists but is empty, which must be told apart from a letter with no drive behind it: not
  // ready against invalid drive.
  h.drives.mount_diskette('B');  // no diskette in it
  struct Case {
    std::string drive;
    int status;
  } cases[] = {
      {"c", dos_error::kInvalidDrive},  // lower case names no drive
      {"Q", dos_error::kInvalidDrive},
      {"", dos_error::kInvalidDrive},
      {"B", dos_error::kNotReady},
  };
  for (const Case& c : cases) {
    int status = 0;
    const DriveFigures f = drive_figures(h.rt, c.drive, &status);
    EXPECT_EQ(status, c.status) << c.drive;
    EXPECT_EQ(f.media, -1) << c.drive;
    EXPECT_EQ(f.free, -1) << c.drive;
  }
}

// --- FILELOAD, FILESAVE ------------------------------------------------------------

TEST(WholeFile, SaveThenLoadRoundTripsAndSaveEmptiesAnOldFile) {
  FileHarness h;
  h.write("INDEX.IDX", std::string(100, 'z'));
  std::string out = "KEY1KEY2KEY3";
  int result = -1;
  // Only the first 8 of the 12 bytes are asked for. The file must end there too; any "z" left over
  // would mean the old 100 bytes were not cut off.
  FILESAVE(h.rt, std::string("INDEX.IDX") + '\0', memory_of(std::string_view(out)), 8, result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(h.read("INDEX.IDX"), "KEY1KEY2");

  std::string in(12, '.');
  // Asks for 12 bytes of an 8-byte file: the last four places keep their dots. The lower-case name
  // finds the same file.
  FILELOAD(h.rt, std::string("index.idx") + '\0', memory_of(in), 12, result);
  EXPECT_EQ(result, 0);  // a short file is no error
  EXPECT_EQ(in, "KEY1KEY2....");
}

TEST(WholeFile, FailuresLeaveMemoryAndFilesAlone) {
  FileHarness h;
  std::string block = "unchanged";
  int result = -1;
  FILELOAD(h.rt, std::string("MISSING.DAT") + '\0', memory_of(block), 9, result);
  EXPECT_EQ(result, dos_error::kFileNotFound);
  EXPECT_EQ(block, "unchanged");

  // A missing folder has a code of its own, distinct from a missing file in a folder that exists.
  FILELOAD(h.rt, std::string("NODIR\\X.DAT") + '\0', memory_of(block), 9, result);
  EXPECT_EQ(result, dos_error::kPathNotFound);

  // A count beyond the memory block is refused before anything is touched.
  h.write("OLD.DAT", "old");
  // The block has 9 bytes and the count is 10. The check has to come before the file is opened for
  // writing, or "old" would already be lost.
  FILESAVE(h.rt, std::string("OLD.DAT") + '\0', memory_of(std::string_view(block)), 10, result);
  EXPECT_EQ(result, kBadMemoryBlock);
  EXPECT_EQ(h.read("OLD.DAT"), "old");
  FILELOAD(h.rt, std::string("OLD.DAT") + '\0', memory_of(block), 10, result);
  EXPECT_EQ(result, kBadMemoryBlock);
  EXPECT_EQ(block, "unchanged");
}

// --- FCOPY --------------------------------------------------------------------------

// The source's own stamp: 1994-03-15 08:42:10.
constexpr uint16_t kSourceDate = (14 << 9) | (3 << 5) | 15;
// The 10 seconds are stored as 5, in units of two.
constexpr uint16_t kSourceTime = (8 << 11) | (42 << 5) | 5;

class BlockCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // The letters repeat every 26 bytes, so data taken from a wrong offset differs unless the
    // error is a multiple of 26.
    for (int i = 0; i < 2000; ++i) source += char('A' + i % 26);
    h.write("SOURCE.DAT", source);
    int handle = 0;
    ASSERT_EQ(h.dos->open("SOURCE.DAT", open_mode::kReadWrite, &handle), 0);
    // Stamps the file through its open handle; later tests rely on this stamp surviving the close,
    // to tell the source's time from the clock's.
    ASSERT_EQ(h.dos->set_stamp(handle, kSourceDate, kSourceTime), 0);
    ASSERT_EQ(h.dos->close(handle), 0);
  }
  int open(const char* name) {
    int handle = 0;
    EXPECT_EQ(h.dos->open(name, open_mode::kReadWrite, &handle), 0) << name;
    return handle;
  }
  int create(const char* name) {
    int handle = 0;
    EXPECT_EQ(h.dos->create(name, 0, &handle), 0) << name;
    return handle;
  }
  // The position fields work both ways: ps and ws go in as offset and seek method for the source
  // and come back as its date and time, and pd and wd do the same for the destination. Set them
  // again before a further call, or a stamp is taken for an offset.
  void copy(int mode, std::string_view from, std::string_view to, long block) {
    FCOPY(h.rt, mode, from, to, hs, hd, ps, pd, ws, wd, memory_of(buffer), block, result);
  }

  FileHarness h;
  std::string source;
  std::string buffer = std::string(1024, '\0');
  // The start value of result matches neither success nor a byte count, so it shows whether FCOPY
  // set it.
  int hs = 0, hd = 0, result = -99;
  int32_t ps = 0, pd = 0, ws = 0, wd = 0;
};

TEST_F(BlockCopy, ByNameCopiesTheWholeFileClosesBothAndReportsTheStamps) {
  // Modes 0 and 1, and also 7 and -1 outside the range, all act as a copy by name.
  for (int mode : {0, 1, 7, -1}) {
    h.write("COPY.DAT", "an older and longer file than the copy will leave, longer still");
    // The round before left the stamps here; clearing them proves that each mode reports them
    // itself.
    ps = pd = ws = wd = 0;
    copy(mode, std::string("SOURCE.DAT") + '\0', std::string("COPY.DAT") + '\0', 512);
    EXPECT_EQ(result, 0) << mode;
    EXPECT_EQ(h.read("COPY.DAT"), source) << mode;
    EXPECT_EQ(ps, kSourceDate) << mode;
    EXPECT_EQ(ws, kSourceTime) << mode;
    EXPECT_EQ(pd, kClockDate) << mode;
    EXPECT_EQ(wd, kClockTime) << mode;
    EXPECT_EQ(h.dos->open_handle_count(), 0) << mode;
  }
}

TEST_F(BlockCopy, OpenHandlesCopyToTheEndFromTheirPositionsAndStayOpen) {
  hs = open("SOURCE.DAT");
  hd = create("COPY.DAT");
  ps = 1500;  // from the start (method 0)
  // Mode 2 works on the handles already in hs and hd. From offset 1500 there are 500 bytes left,
  // copied as blocks of 256 and 244, and the result is 0 rather than a count.
  copy(2, "", "", 256);
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(h.dos->is_open_handle(hs));
  EXPECT_TRUE(h.dos->is_open_handle(hd));
  EXPECT_EQ(ps, kSourceDate);
  EXPECT_EQ(pd, kClockDate);
  h.dos->close(hd);
  h.dos->close(hs);
  EXPECT_EQ(h.read("COPY.DAT"), source.substr(1500));
}

TEST_F(BlockCopy, OneBlockFromAnOffsetToAnOffsetLeavesBothOpen) {
  h.write("COPY.DAT", std::string(600, '-'));
  hs = open("SOURCE.DAT");
  hd = open("COPY.DAT");
  struct Step {
    int32_t from, to;
    long block;
    // Mode 3 returns the number of bytes written, so a short or zero count at the end of the
    // source is not an error.
    int written;
  } steps[] = {
      {1024, 0, 512, 512},
      {1900, 100, 512, 100},  // the source ends first
      {2000, 0, 512, 0},      // nothing left to read
  };
  std::string expect(600, '-');
  for (const Step& s : steps) {
    ps = s.from;
    pd = s.to;
    // Back to seeking from the start: after the last step these hold time words, which are no
    // valid seek method.
    ws = wd = 0;
    copy(3, "", "", s.block);
    EXPECT_EQ(result, s.written) << s.from;
    EXPECT_EQ(ps, kSourceDate);
    EXPECT_EQ(ws, kSourceTime);
    EXPECT_TRUE(h.dos->is_open_handle(hs));
    EXPECT_TRUE(h.dos->is_open_handle(hd));
    // Applies the same move to a model of the file. The second step puts source bytes 1900 to 1999
    // over places 100 to 199 of what the first one wrote, and places 512 to 599 keep their dashes.
    expect.replace(std::size_t(s.to), std::size_t(s.written), source.substr(std::size_t(s.from), std::size_t(s.written)));
  }
  EXPECT_EQ(pd, kClockDate);
  EXPECT_EQ(wd, kClockTime);
  h.dos->close(hd);
  h.dos->close(hs);
  EXPECT_EQ(h.read("COPY.DAT"), expect);
}

TEST_F(BlockCopy, SeekFromTheEndAndFromTheCurrentPosition) {
  hs = open("SOURCE.DAT");
  hd = create("COPY.DAT");
  ps = -10;
  ws = 2;  // ten bytes before the end
  copy(3, "", "", 512);
  EXPECT_EQ(result, 10);
  pd = 5;
  wd = 1;  // five bytes past where the last block ended
  // The offset has to be given again because the first copy replaced it with the source's date.
  ps = -20;
  ws = 2;
  copy(3, "", "", 4);
  EXPECT_EQ(result, 4);
  h.dos->close(hd);
  h.dos->close(hs);
  // Ten bytes from 1990, five zero bytes where the destination was moved on from 10 to 15, then
  // four bytes from 1980.
  EXPECT_EQ(h.read("COPY.DAT"), source.substr(1990) + std::string(5, '\0') + source.substr(1980, 4));
}

TEST_F(BlockCopy, AFailedMoveCopiesNothingButStillReportsTheStamps) {
  struct Case {
    int32_t ps, ws, pd, wd;
    int result;
  } cases[] = {
      {0, 5, 0, 0, dos_error::kInvalidFunction},  // no such method
      {-1, 0, 0, 0, dos_error::kSeekError},        // before the start of the source
      {0, 0, -5, 0, dos_error::kSeekError},        // before the start of the destination
  };
  for (const Case& c : cases) {
    hs = open("SOURCE.DAT");
    // Creating the file again in every case starts it empty, so the last check sees only what this
    // case did.
    hd = create("COPY.DAT");
    ps = c.ps, ws = c.ws, pd = c.pd, wd = c.wd;
    copy(3, "", "", 512);
    EXPECT_EQ(result, c.result) << c.ps << " " << c.ws << " " << c.pd;
    EXPECT_EQ(ps, kSourceDate);
    EXPECT_EQ(ws, kSourceTime);
    EXPECT_EQ(pd, kClockDate);
    h.dos->close(hd);
    h.dos->close(hs);
    EXPECT_EQ(h.read("COPY.DAT"), "");
  }
}

TEST_F(BlockCopy, ReportOnlyCopiesNothingAndClosesBoth) {
  hs = open("SOURCE.DAT");
  hd = create("COPY.DAT");
  // Mode 4 goes by the open handles: the names passed along must be neither opened nor created,
  // and a missing OTHER.DAT is no error.
  copy(4, std::string("OTHER.DAT") + '\0', std::string("NEW.DAT") + '\0', 512);
  EXPECT_EQ(ps, kSourceDate);
  EXPECT_EQ(ws, kSourceTime);
  EXPECT_EQ(h.dos->open_handle_count(), 0);
  EXPECT_EQ(h.read("COPY.DAT"), "");
  EXPECT_FALSE(h.exists("NEW.DAT"));
  EXPECT_FALSE(h.exists("OTHER.DAT"));
}

TEST_F(BlockCopy, OpenFailuresEndTheCopyWithTheirCode) {
  // A missing source: its code where the handle would go, nothing opened.
  copy(1, std::string("NOSUCH.DAT") + '\0', std::string("COPY.DAT") + '\0', 512);
  EXPECT_EQ(hs, dos_error::kFileNotFound);
  EXPECT_EQ(result, dos_error::kFileNotFound);
  // The source is opened before the destination is created, so a bad source name leaves no empty
  // copy behind.
  EXPECT_FALSE(h.exists("COPY.DAT"));
  EXPECT_EQ(h.dos->open_handle_count(), 0);

  // A destination that cannot be created: the source is closed again.
  copy(0, std::string("SOURCE.DAT") + '\0', std::string("NODIR\\COPY.DAT") + '\0', 512);
  EXPECT_EQ(result, dos_error::kPathNotFound);
  EXPECT_EQ(h.dos->open_handle_count(), 0);
}

TEST_F(BlockCopy, BlockLargerThanTheBufferCopiesNothing) {
  hs = open("SOURCE.DAT");
  hd = create("COPY.DAT");
  // Refused because the buffer holds 1024 bytes. The test closes the handles itself.
  copy(2, "", "", 2048);
  EXPECT_EQ(result, kBadMemoryBlock);
  h.dos->close(hd);
  h.dos->close(hs);
  EXPECT_EQ(h.read("COPY.DAT"), "");
}

// --- FFIRST, FNEXT ------------------------------------------------------------------

uint16_t word_at(const std::string& rec, int at) {
  // Low byte first: 0x2C, 0x01 gives 300. The casts to uint8_t keep bytes from 0x80 up from
  // turning negative and spoiling the upper bits.
  return uint16_t(uint8_t(rec[std::size_t(at)]) | (uint8_t(rec[std::size_t(at) + 1]) << 8));
}
uint32_t long_at(const std::string& rec, int at) {
  // The upper word is widened before the shift, since shifting it as an int could overflow.
  return uint32_t(word_at(rec, at)) | (uint32_t(word_at(rec, at + 2)) << 16);
}
// The name starts at offset 30 and is read up to its first zero byte.
std::string name_at(const std::string& rec) { return std::string(rec.c_str() + 30); }

class DirectorySearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.write("BETA.DAT", std::string(300, 'b'));
    h.write("alpha.dat", "a");                   // listed in upper case
    h.write("GAMMA.TXT", "g");                   // does not match
    h.write("longfilename.dat", "x");            // not an 8.3 name
    h.write("two.dots.dat", "x");                // not an 8.3 name
    std::filesystem::create_directory(h.dir / "SUBDIR.DAT");
  }
  // Lists the matches in search order with a space after each name, or gives an empty string if
  // the first search fails. The limit of ten keeps a search that never reports its end from
  // looping for ever.
  std::string found() {
    std::string names;
    if (FFIRST(h.rt, rec, std::string("*.DAT") + '\0', attributes) != 0) return names;
    for (int i = 0; i < 10; ++i) {
      names += name_at(text()) + " ";
      if (FNEXT(h.rt, rec) != 0) break;
    }
    return names;
  }
  std::string text() const { return std::string(rec.data(), rec.size()); }

  FileHarness h;
  // The record is 43 bytes, ending with the 13 for the name from offset 30. The "#" filling shows
  // which bytes a call has written. It stands before rec, which points into it.
  std::string storage = std::string(43, '#');
  std::span<char> rec{storage.data(), storage.size()};
  int attributes = 0;
};

TEST_F(DirectorySearchTest, FindsTheDosNamesOnlyAndHonoursTheAttributeMask) {
  EXPECT_EQ(found(), "ALPHA.DAT BETA.DAT ");
  // The mask adds to the result: folders join the ordinary files, which are listed with a mask of
  // 0 as well.
  attributes = dos_attr::kDirectory;
  EXPECT_EQ(found(), "ALPHA.DAT BETA.DAT SUBDIR.DAT ");
}

TEST_F(DirectorySearchTest, FillsTheFindRecord) {
  // The host file's modification time, 2001-02-03 04:05:06 local time.
  std::tm local{};
  // Years count from 1900 and months from 0, so 101 and 1 mean February 2001. The -1 below lets
  // mktime work out daylight saving, so the local hour stays 4.
  local.tm_year = 101;
  local.tm_mon = 1;
  local.tm_mday = 3;
  local.tm_hour = 4;
  local.tm_min = 5;
  local.tm_sec = 6;
  local.tm_isdst = -1;
  const struct utimbuf times{std::mktime(&local), std::mktime(&local)};
  ASSERT_EQ(::utime((h.dir / "BETA.DAT").c_str(), &times), 0);

  ASSERT_EQ(FFIRST(h.rt, rec, std::string("C:\\B*.*") + '\0', 0), 0);
  const std::string r = text();
  EXPECT_EQ(uint8_t(r[21]), dos_attr::kArchive);
  // Time comes before date in the record. 6 seconds are stored as 3, and the year as 2001 - 1980 =
  // 21.
  EXPECT_EQ(word_at(r, 22), (4 << 11) | (5 << 5) | 3);
  EXPECT_EQ(word_at(r, 24), (21 << 9) | (2 << 5) | 3);
  EXPECT_EQ(long_at(r, 26), 300u);
  // The 8 characters are followed by zeros to the end of the 13-byte field, so no "#" is left
  // there.
  EXPECT_EQ(r.substr(30, 13), std::string("BETA.DAT") + std::string(5, '\0'));
}

TEST_F(DirectorySearchTest, UsedUpOrFruitlessSearchesLeaveTheRecordAlone) {
  ASSERT_EQ(FFIRST(h.rt, rec, std::string("ALPHA.DAT") + '\0', 0), 0);
  const std::string after_first = text();
  EXPECT_EQ(name_at(after_first), "ALPHA.DAT");
  EXPECT_NE(FNEXT(h.rt, rec), 0);
  EXPECT_EQ(text(), after_first);
  // Asked a second time on purpose: a finished search has to stay finished and still leave the
  // last match readable.
  EXPECT_NE(FNEXT(h.rt, rec), 0);
  EXPECT_EQ(text(), after_first);

  std::string fresh(43, '#');
  std::span<char> other{fresh.data(), fresh.size()};
  EXPECT_EQ(FFIRST(h.rt, other, std::string("*.XYZ") + '\0', 0), dos_error::kNoMoreFiles);
  EXPECT_EQ(fresh, std::string(43, '#'));
  EXPECT_EQ(FFIRST(h.rt, other, std::string("NODIR\\*.*") + '\0', 0), dos_error::kPathNotFound);
  EXPECT_EQ(fresh, std::string(43, '#'));
  // No search was ever started in this record, so there is nothing to continue and FNEXT must fail
  // without writing to it.
  EXPECT_NE(FNEXT(h.rt, other), 0);
  EXPECT_EQ(fresh, std::string(43, '#'));
}

TEST_F(DirectorySearchTest, TwoRecordsKeepTheirOwnSearches) {
  std::string outer_storage(43, '\0'), inner_storage(43, '\0');
  std::span<char> outer{outer_storage.data(), 43}, inner{inner_storage.data(), 43};
  ASSERT_EQ(FFIRST(h.rt, outer, std::string("*.DAT") + '\0', 0), 0);
  ASSERT_EQ(FFIRST(h.rt, inner, std::string("*.TXT") + '\0', 0), 0);
  EXPECT_EQ(name_at(inner_storage), "GAMMA.TXT");
  // Running the inner search to its end must not disturb the outer one, which then goes on from
  // ALPHA.DAT to BETA.DAT. The position therefore has to be kept per record, not in one shared
  // place.
  EXPECT_NE(FNEXT(h.rt, inner), 0);
  ASSERT_EQ(FNEXT(h.rt, outer), 0);
  EXPECT_EQ(name_at(outer_storage), "BETA.DAT");
}

}  // namespace
}  // namespace virn
