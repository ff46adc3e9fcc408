/*
 * Checks a DOS file layer that works on host folders, from handles and name lookup to disk space,
 * stamps, searches, directories and devices. The fixture gives a test its own temporary folder for
 * C:, a formatted diskette folder for A: and a clock the test can set. Calls return the DOS code,
 * 0 for success, and last_error() pairs that code with a second, runtime one, which the tests read
 * right after the failing call. Where the result on the host matters, files are planted and read
 * back there directly, around the layer under test.
 */
#include "virn/platform/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "virn/platform/recording.h"
#include "temp_dir.h"

namespace virn {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

using test::slurp;

// Writes past the DOS layer, so the host name keeps its case and no diskette limit applies. The
// temporary stream closes at the end of the statement, so the bytes are in the file before the
// next DOS call looks.
void spit(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A C: drive, an A: diskette drive with a formatted diskette, a fixed clock.
class DosTest : public ::testing::Test {
 protected:
  // Must stay ahead of c and a, whose initialisers use its path. Being declared first it is also
  // destroyed last, after dos and drives.
  TempDir tmp;
  fs::path c = tmp.path / "c";
  fs::path a = tmp.path / "floppy";
  // The odd second is on purpose: DOS words count seconds in twos, and the stamp test relies on
  // the rounding.
  DateTime clock_time{1994, 3, 15, 10, 20, 31, 0};
  MemoryPrinters printers;
  Drives drives;
  std::unique_ptr<Dos> dos;

  void SetUp() override {
    fs::create_directories(c);
    ASSERT_TRUE(format_diskette(a.string(), DisketteGeometry::hd_1440k()));
    drives = Drives::from_settings({{'C', c.string()}, {'A', a.string()}});
    // Built here because the drives have to be set up first. Later calls to drives.insert() reach
    // this object, which is how tests change the diskette in A:. The clock is read through this,
    // so setting clock_time takes effect too.
    dos = std::make_unique<Dos>(drives, &printers, [this] { return clock_time; });
  }

  // Returns the DOS code and asserts nothing, because some tests want the create to fail.
  int create_with(const std::string& name, std::string_view bytes) { return test::create_dos_file(*dos, name, bytes); }
};

TEST_F(DosTest, CreateWriteSeekReadByHandle) {
  int h = -1;
  ASSERT_EQ(dos->create("c:\\data.bin", 0, &h), 0);
  EXPECT_GE(h, 5);  // 0-4 are the standard devices
  uint32_t n = 0, pos = 0;
  ASSERT_EQ(dos->write(h, "HELLO WORLD", 11, &n), 0);
  EXPECT_EQ(n, 11u);
  EXPECT_TRUE(fs::exists(c / "DATA.BIN"));  // created in upper case

  struct Seek {
    int32_t offset;
    int method;
    uint32_t pos;
  };
  // The steps build on one another. Method 0 counts from the start, 1 from the current position, 2
  // from the end: 6, then 6 - 2 = 4, then 11 - 5 = 6, then 11. A position past the end, 20, is
  // accepted.
  const Seek seeks[] = {{6, 0, 6}, {-2, 1, 4}, {-5, 2, 6}, {0, 2, 11}, {20, 0, 20}};
  for (const auto& s : seeks) {
    ASSERT_EQ(dos->seek(h, s.offset, s.method, &pos), 0);
    EXPECT_EQ(pos, s.pos) << s.offset << "," << s.method;
  }
  EXPECT_EQ(dos->seek(h, -1, 0, &pos), 25);  // before the start
  EXPECT_EQ(dos->last_error().runtime, 63);
  EXPECT_EQ(dos->seek(h, 0, 3, &pos), 1);

  char buf[16] = {};
  ASSERT_EQ(dos->seek(h, 6, 0, &pos), 0);
  // Asks for 16 bytes and gets 5, which is 11 - 6: the earlier seek to 20 did not lengthen the
  // file. A short read is no error, and at the end the code is still 0 with a count of 0.
  ASSERT_EQ(dos->read(h, buf, 16, &n), 0);
  EXPECT_EQ(std::string(buf, n), "WORLD");
  ASSERT_EQ(dos->read(h, buf, 16, &n), 0);
  EXPECT_EQ(n, 0u);  // at the end

  // A write of nothing sets the end of the file at the position.
  ASSERT_EQ(dos->seek(h, 5, 0, &pos), 0);
  ASSERT_EQ(dos->write(h, "", 0, &n), 0);
  uint32_t len = 0;
  ASSERT_EQ(dos->length(h, &len), 0);
  EXPECT_EQ(len, 5u);
  EXPECT_EQ(dos->close(h), 0);
  EXPECT_EQ(slurp(c / "DATA.BIN"), "HELLO");
  EXPECT_EQ(dos->close(h), 6);  // not open any more
  EXPECT_EQ(dos->last_error().runtime, 52);
}

TEST_F(DosTest, NamesResolveWhateverTheHostCase) {
  spit(c / "company", "ACME");
  spit(c / "data" / "Aircraft.Dat", "N123");
  int h = -1;
  ASSERT_EQ(dos->open("COMPANY", open_mode::kRead, &h), 0);
  dos->close(h);
  // Blanks after the name are ignored, and the leading backslash starts at the root of the current
  // drive.
  ASSERT_EQ(dos->open("\\DATA\\AIRCRAFT.DAT   ", open_mode::kRead, &h), 0);
  dos->close(h);
  ASSERT_EQ(dos->chdir("data"), 0);
  ASSERT_EQ(dos->open("aircraft.dat", open_mode::kRead, &h), 0);
  dos->close(h);
  // Rewriting a file keeps its host name.
  ASSERT_EQ(create_with("AIRCRAFT.DAT", "N456"), 0);
  EXPECT_EQ(slurp(c / "data" / "Aircraft.Dat"), "N456");
  // A second host file differing just in case would leave two candidates for one DOS name.
  EXPECT_FALSE(fs::exists(c / "data" / "AIRCRAFT.DAT"));
}

TEST_F(DosTest, FailuresInBothFamilies) {
  spit(c / "FILE.DAT", "x");
  fs::create_directories(c / "DIR");
  // A second program on the same folder holding FILE.DAT in compatibility mode.
  Drives other_drives = Drives::from_settings({{'C', c.string()}});
  // The sharing conflict is between two Dos objects; a second opening through the fixture's own
  // object would be let through.
  Dos other(other_drives, nullptr, [this] { return clock_time; });
  int held = -1;
  // Stays open while the table below runs, or the sharing case would succeed.
  ASSERT_EQ(other.open("FILE.DAT", open_mode::kPlainReadWrite, &held), 0);

  struct Case {
    const char* name;
    uint8_t mode;
    FileError error;
  };
  // A missing file (2) is told apart from a missing folder (3), and an unknown drive (15) from a
  // drive without a diskette (21). The last case names the file that is locked elsewhere and still
  // gets 12, so the access code is checked before sharing.
  const Case cases[] = {
      {"MISSING.DAT", open_mode::kRead, {2, 53}},
      {"NODIR\\FILE.DAT", open_mode::kRead, {3, 76}},
      {"FILE.DAT", open_mode::kSharedReadWrite, {32, 70}},  // locked elsewhere
      {"DIR", open_mode::kRead, {5, 75}},
      {"Q:FILE.DAT", open_mode::kRead, {15, 68}},
      {"B:FILE.DAT", open_mode::kRead, {21, 71}},  // no diskette in B:
      {"BAD NAME.DAT", open_mode::kRead, {3, 64}},
      {"FILE.DAT", 0x07, {12, 54}},  // no such access code
  };
  // This c hides the fixture's folder of the same name inside the loop.
  for (const auto& c : cases) {
    int h = -1;
    EXPECT_EQ(dos->open(c.name, c.mode, &h), c.error.dos) << c.name;
    EXPECT_EQ(dos->last_error(), c.error) << c.name;
  }
  // Hides the namespace alias fs from here to the end of the test.
  FindState fs;
  EXPECT_EQ(dos->find_first("NODIR\\*.*", 0, &fs), 3);
  // A search without a match has its own DOS code, 18, but shares runtime code 53 with a missing
  // file.
  EXPECT_EQ(dos->find_first("*.XYZ", 0, &fs), 18);
  EXPECT_EQ(dos->last_error().runtime, 53);
  EXPECT_EQ(dos->remove("MISSING.DAT"), 2);
}

TEST_F(DosTest, FullDisketteGivesDiskFull) {
  // A small diskette: four 512-byte clusters.
  DisketteGeometry tiny{0xF0, 512, 1, 4, 16, {}};
  fs::path small = tmp.path / "tiny";
  ASSERT_TRUE(format_diskette(small.string(), tiny));
  drives.insert('A', small.string());
  // 700 bytes need two clusters of 512, which leaves 1024 bytes free for the new file.
  spit(small / "OLD.DAT", std::string(700, 'o'));  // two clusters taken

  int h = -1;
  ASSERT_EQ(dos->create("A:NEW.DAT", 0, &h), 0);
  std::string data(1500, 'n');
  uint32_t put = 0;
  // The write fails with 39 and yet stores what it can, so a caller must look at the count as well
  // as the code.
  EXPECT_EQ(dos->write(h, data.data(), uint32_t(data.size()), &put), 39);
  EXPECT_EQ(dos->last_error(), (FileError{39, 61}));
  EXPECT_EQ(put, 1024u);  // what fits in the two free clusters
  // Rewriting inside the clusters the file holds still works.
  uint32_t pos = 0;
  ASSERT_EQ(dos->seek(h, 0, 0, &pos), 0);
  EXPECT_EQ(dos->write(h, data.data(), 1000, &put), 0);
  // After 1000 bytes the position is 24 short of the 1024 the file holds, and no cluster is free
  // to grow into.
  EXPECT_EQ(dos->write(h, data.data(), 100, &put), 39);
  EXPECT_EQ(put, 24u);
  dos->close(h);
  DiskSpace s;
  ASSERT_EQ(dos->disk_space('A', &s), 0);
  EXPECT_EQ(s.free_clusters, 0);
  EXPECT_EQ(fs::file_size(small / "NEW.DAT"), 1024u);

  // The root directory holds root_entries names.
  fs::path few = tmp.path / "few";
  // Two root entries and 100 clusters: the names run out long before the room does, and the empty
  // files take the question of room out of it.
  ASSERT_TRUE(format_diskette(few.string(), DisketteGeometry{0xF0, 512, 1, 100, 2, {}}));
  drives.insert('A', few.string());
  EXPECT_EQ(create_with("A:ONE", ""), 0);
  EXPECT_EQ(create_with("A:TWO", ""), 0);
  EXPECT_EQ(create_with("A:THREE", ""), 5);
  EXPECT_EQ(dos->last_error().runtime, 67);
}

// copy() is a read and a write: by the kernel between files, through a
// buffer where the kernel is not asked or a device takes the bytes; either
// way the same bytes, positions, room on the diskette and codes.
TEST_F(DosTest, CopyIsAReadAndAWriteWhoeverCopies) {
  DisketteGeometry tiny{0xF0, 512, 1, 4, 16, {}};
  const fs::path small = tmp.path / "tiny";
  ASSERT_TRUE(format_diskette(small.string(), tiny));
  drives.insert('A', small.string());
  std::string source;
  // A period of 23 does not divide 512, 1000 or 2048, so a copy that starts at one of those wrong
  // offsets gives different bytes.
  for (int i = 0; i < 3000; ++i) source += char('A' + i % 23);
  spit(c / "SOURCE.DAT", source);
  // Both passes use the same file names. COPY.DAT is emptied by the second create, and FULL.DAT is
  // removed at the end of its part so that the second pass finds four free clusters again.
  for (const bool kernel : {true, false}) {
    SCOPED_TRACE(kernel ? "kernel" : "buffer");
    Dos::Options options;
    options.kernel_copy = kernel;
    Dos d(drives, &printers, [this] { return clock_time; }, options);
    int from = -1, to = -1;
    ASSERT_EQ(d.open("C:SOURCE.DAT", open_mode::kRead, &from), 0);
    uint32_t pos = 0, copied = 0;
    // From the middle, to a new file on C:: the rest, then nothing.
    ASSERT_EQ(d.create("C:COPY.DAT", 0, &to), 0);
    ASSERT_EQ(d.seek(from, 1000, 0, &pos), 0);
    // 5000 asked for, 2000 left after position 1000. As with read(), reaching the end shows in the
    // count and not in the code.
    EXPECT_EQ(d.copy(from, to, 5000, &copied), 0);
    EXPECT_EQ(copied, 2000u);
    EXPECT_EQ(d.copy(from, to, 5000, &copied), 0);
    EXPECT_EQ(copied, 0u);
    // Moving by 0 from the current position just reports it: the copy must have advanced the
    // target handle.
    ASSERT_EQ(d.seek(to, 0, 1, &pos), 0);
    EXPECT_EQ(pos, 2000u);
    d.close(to);
    EXPECT_EQ(slurp(c / "COPY.DAT"), source.substr(1000));
    // To the diskette of four clusters: what fits, then 39, and the next
    // copy goes on from where the first stopped.
    ASSERT_EQ(d.create("A:FULL.DAT", 0, &to), 0);
    ASSERT_EQ(d.seek(from, 0, 0, &pos), 0);
    // Four clusters of 512 take 2048 of the 3000 bytes.
    EXPECT_EQ(d.copy(from, to, 3000, &copied), 39);
    EXPECT_EQ(d.last_error(), (FileError{39, 61}));
    EXPECT_EQ(copied, 2048u);
    // The source must stand at 2048 as well. If it had advanced by what was read and not by what
    // was stored, the next copy would skip bytes.
    ASSERT_EQ(d.seek(from, 0, 1, &pos), 0);
    EXPECT_EQ(pos, 2048u);
    d.close(to);
    EXPECT_EQ(slurp(small / "FULL.DAT"), source.substr(0, 2048));
    DiskSpace s;
    ASSERT_EQ(d.disk_space('A', &s), 0);
    EXPECT_EQ(s.free_clusters, 0);
    ASSERT_EQ(d.remove("A:FULL.DAT"), 0);
    // To a device: the bytes go through the buffer.
    ASSERT_EQ(d.open("NUL", open_mode::kWrite, &to), 0);
    // The source still stands at 2048, with 952 bytes left, enough for the 100.
    EXPECT_EQ(d.copy(from, to, 100, &copied), 0);
    EXPECT_EQ(copied, 100u);
    d.close(to);
    // A bad handle is the side it was on.
    bool source_failed = false;
    // Both calls return 6, so the flag is what tells the caller which handle was bad: true for the
    // source, false for the target.
    EXPECT_EQ(d.copy(99, from, 10, &copied, &source_failed), 6);
    EXPECT_TRUE(source_failed);
    EXPECT_EQ(d.copy(from, 99, 10, &copied, &source_failed), 6);
    EXPECT_FALSE(source_failed);
    d.close(from);
  }
}

TEST_F(DosTest, StampsFollowTheFixedClock) {
  // The year counts from 1980 in the top seven bits, then four bits of month and five of day: 1994
  // gives 14. In the time word 31 seconds are stored as 15, which reads back as 30.
  const uint16_t want_date = uint16_t((14 << 9) | (3 << 5) | 15);
  const uint16_t want_time = uint16_t((10 << 11) | (20 << 5) | 15);  // 31 s in 2-second steps
  EXPECT_EQ(dos_date_word(clock_time), want_date);
  EXPECT_EQ(dos_time_word(clock_time), want_time);

  int h = -1;
  ASSERT_EQ(dos->create("STAMPED.DAT", 0, &h), 0);
  uint32_t put = 0;
  dos->write(h, "abc", 3, &put);
  uint16_t d = 0, t = 0;
  // Asked while the file is still open: the stamp must be right before the close, not just after
  // it.
  ASSERT_EQ(dos->get_stamp(h, &d, &t), 0);
  EXPECT_EQ(d, want_date);
  EXPECT_EQ(t, want_time);
  dos->close(h);

  FindState f;
  ASSERT_EQ(dos->find_first("STAMPED.DAT", 0, &f), 0);
  EXPECT_EQ(f.found.date, want_date);
  EXPECT_EQ(f.found.time, want_time);

  // An explicit stamp survives later writes and the close.
  clock_time = {2001, 12, 31, 23, 59, 58, 0};
  ASSERT_EQ(dos->open("STAMPED.DAT", open_mode::kReadWrite, &h), 0);
  // 4 July 1990, 08:00:04. The clock now says 2001, so a stamp taken from it by the write or the
  // close would show.
  const uint16_t set_date = uint16_t((10 << 9) | (7 << 5) | 4), set_time = uint16_t((8 << 11) | 2);
  ASSERT_EQ(dos->set_stamp(h, set_date, set_time), 0);
  dos->write(h, "x", 1, &put);
  dos->close(h);
  ASSERT_EQ(dos->find_first("STAMPED.DAT", 0, &f), 0);
  EXPECT_EQ(f.found.date, set_date);
  EXPECT_EQ(f.found.time, set_time);

  // Only reading leaves the stamp alone.
  ASSERT_EQ(dos->open("STAMPED.DAT", open_mode::kRead, &h), 0);
  char b[4];
  uint32_t got = 0;
  dos->read(h, b, 4, &got);
  dos->close(h);
  ASSERT_EQ(dos->find_first("STAMPED.DAT", 0, &f), 0);
  EXPECT_EQ(f.found.time, set_time);

  // A host time keeps its odd second on the host, reads as DOS words, and
  // survives later writes as a stamp does.
  const std::time_t odd = to_host_time(set_date, set_time) + 61;
  ASSERT_EQ(dos->open("STAMPED.DAT", open_mode::kReadWrite, &h), 0);
  ASSERT_EQ(dos->set_host_time(h, odd), 0);
  dos->write(h, "y", 1, &put);
  ASSERT_EQ(dos->get_stamp(h, &d, &t), 0);
  EXPECT_EQ(d, set_date);
  // 61 seconds after 08:00:04 is 08:01:05. The minute goes up by one, and 5 / 2 = 2 leaves the
  // seconds field as it was.
  EXPECT_EQ(t, set_time + (1 << 5));
  dos->close(h);
  // Compared in host time, because the DOS words cannot tell 08:01:05 from 08:01:04.
  EXPECT_EQ(fs::last_write_time(c / "STAMPED.DAT").time_since_epoch(),
            fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(odd)).time_since_epoch());
}

TEST_F(DosTest, FindSkipsNamesThatAreNot83) {
  // Some of these have no 8.3 form: a long name, one with a blank, one starting with a dot and one
  // with a four-letter extension. They must stay out of the lists below, while crew.dat is listed
  // in upper case.
  for (const char* n : {"AIRCRAFT.DAT", "crew.dat", "longfilename.dat", "a b.txt", ".hidden",
                        "NAME.TOOL", "TYP2.DAT", "ATYP2.DAT", "ABTYP2.DAT", "COMPANY"})
    spit(c / n, "12345");
  fs::create_directories(c / "SUB");
  spit(c / "SUB" / "X.DAT", "");

  // Collects names until a code other than 0 comes back, so a failed search looks the same as an
  // empty one. f carries the position from one call to the next.
  auto names = [&](const char* pattern, uint8_t attr) {
    std::vector<std::string> out;
    FindState f;
    for (int rc = dos->find_first(pattern, attr, &f); rc == 0; rc = dos->find_next(&f))
      out.push_back(f.found.name);
    return out;
  };
  using V = std::vector<std::string>;
  // The comparison includes the order: the search returns names sorted, whatever order the host
  // lists them in.
  EXPECT_EQ(names("*.*", 0), (V{"ABTYP2.DAT", "AIRCRAFT.DAT", "ATYP2.DAT", "COMPANY", "CREW.DAT", "TYP2.DAT"}));
  // The directory bit adds directories to the plain files; it does not restrict the search to
  // them.
  EXPECT_EQ(names("*.*", dos_attr::kDirectory),
            (V{"ABTYP2.DAT", "AIRCRAFT.DAT", "ATYP2.DAT", "COMPANY", "CREW.DAT", "SUB", "TYP2.DAT"}));
  // The question mark stands for one character here: TYP2.DAT is too short for the pattern and
  // ABTYP2.DAT too long.
  EXPECT_EQ(names("?TYP2.DAT", 0), (V{"ATYP2.DAT"}));
  // Without a dot the pattern asks for an empty extension. SUB has none either but is a directory,
  // which attribute 0 leaves out.
  EXPECT_EQ(names("*", 0), (V{"COMPANY"}));
  // A subdirectory lists "." and ".." first; the root, searched above with the same attribute, has
  // neither.
  EXPECT_EQ(names("SUB\\*.*", dos_attr::kDirectory), (V{".", "..", "X.DAT"}));
  EXPECT_EQ(names("C:\\SUB\\*.*", 0), (V{"X.DAT"}));

  FindState f;
  ASSERT_EQ(dos->find_first("AIRCRAFT.DAT", 0x16, &f), 0);
  EXPECT_EQ(f.found.size, 5u);
  EXPECT_EQ(f.found.attr, dos_attr::kArchive);
  unsigned char rec[43];
  // The fill shows which bytes write_find_record() touches: bytes it leaves alone still read AAh.
  std::fill(std::begin(rec), std::end(rec), 0xAA);
  write_find_record(f.found, rec);
  EXPECT_EQ(rec[0], 0xAA);  // the search's own bytes are left alone
  EXPECT_EQ(rec[21], 0x20);
  EXPECT_EQ(rec[22] | (rec[23] << 8), f.found.time);
  EXPECT_EQ(rec[24] | (rec[25] << 8), f.found.date);
  EXPECT_EQ(rec[26], 5);
  // Bytes 26-29 are the size, low byte first, so the top byte of 5 is 0.
  EXPECT_EQ(rec[29], 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rec + 30)), "AIRCRAFT.DAT");
  // AIRCRAFT.DAT has the full twelve characters, so its NUL falls on byte 42, the last of the
  // record.
  EXPECT_EQ(rec[42], 0);
}

TEST_F(DosTest, VolumeLabelAndReadOnlyAttributes) {
  fs::path labelled = tmp.path / "labelled";
  DisketteGeometry g = DisketteGeometry::hd_1440k();
  g.label = "VIRNBACKUP1";
  ASSERT_TRUE(format_diskette(labelled.string(), g));
  drives.insert('A', labelled.string());
  spit(labelled / "FILE.DAT", "x");
  FindState f;
  ASSERT_EQ(dos->find_first("A:\\*.*", dos_attr::kVolume, &f), 0);
  // The label is reported in 8.3 form, with a dot after its eighth character.
  EXPECT_EQ(f.found.name, "VIRNBACK.UP1");
  EXPECT_EQ(f.found.attr, dos_attr::kVolume);
  EXPECT_EQ(dos->find_next(&f), 18);  // the label alone

  int h = -1;
  ASSERT_EQ(dos->create("RO.DAT", dos_attr::kReadOnly, &h), 0);
  uint32_t put = 0;
  EXPECT_EQ(dos->write(h, "ok", 2, &put), 0);  // the creating handle may still write
  dos->close(h);
  uint8_t attr = 0;
  ASSERT_EQ(dos->get_attributes("RO.DAT", &attr), 0);
  // The archive bit is set without being asked for.
  EXPECT_EQ(attr, dos_attr::kArchive | dos_attr::kReadOnly);
  // Once closed, the file opens for reading only.
  for (uint8_t mode : {open_mode::kWrite, open_mode::kPlainReadWrite, open_mode::kSharedReadWrite}) {
    EXPECT_EQ(dos->open("RO.DAT", mode, &h), 5) << int(mode);
    EXPECT_EQ(dos->last_error(), (FileError{5, 70})) << int(mode);
  }
  // Creating would empty the file, so the read-only attribute has to stop it as it stops opening
  // for writing.
  EXPECT_EQ(dos->create("RO.DAT", 0, &h), 5);
  ASSERT_EQ(dos->open("RO.DAT", open_mode::kRead, &h), 0);
  dos->close(h);
  EXPECT_EQ(dos->remove("RO.DAT"), 5);
  // The attributes are replaced, not added to: passing the archive bit alone clears read-only, and
  // the remove then works.
  ASSERT_EQ(dos->set_attributes("RO.DAT", dos_attr::kArchive), 0);
  EXPECT_EQ(dos->remove("RO.DAT"), 0);
}

TEST_F(DosTest, ChangeableIsAskedOfTheFileAndItsFolder) {
  ASSERT_EQ(dos->mkdir("DATA"), 0);
  ASSERT_EQ(create_with("DATA\\TABLE.DAT", "RECORD"), 0);
  EXPECT_EQ(dos->check_changeable("data\\table.dat"), 0);
  EXPECT_EQ(dos->check_changeable("DATA\\NONE.DAT"), 2);
  // A device name has no file behind it and still counts as changeable.
  EXPECT_EQ(dos->check_changeable("LPT1"), 0);

  ASSERT_EQ(dos->set_attributes("DATA\\TABLE.DAT", dos_attr::kReadOnly), 0);
  EXPECT_EQ(dos->check_changeable("DATA\\TABLE.DAT"), 5);
  EXPECT_EQ(dos->last_error(), (FileError{5, 70}));
  ASSERT_EQ(dos->set_attributes("DATA\\TABLE.DAT", dos_attr::kArchive), 0);

  // A folder that takes no new files: refused whoever the host user is.
  const fs::path folder = tmp.path / "c" / "DATA";
  // Takes the write bit from owner, group and others alike. The answer has to come from these
  // bits, since a host superuser could write here regardless.
  fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(dos->check_changeable("DATA\\TABLE.DAT"), 5);
  // Puts the owner's write bit back, which an ordinary user also needs for deleting the folder's
  // contents afterwards.
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(dos->check_changeable("DATA\\TABLE.DAT"), 0);
}

TEST_F(DosTest, OpenFilesCannotBeRemovedOrEmptied) {
  ASSERT_EQ(create_with("TABLE.DAT", "RECORD"), 0);
  int h1 = -1, h2 = -1, h3 = -1;
  // Two openings of one file by one program share one lock.
  ASSERT_EQ(dos->open("TABLE.DAT", open_mode::kPlainReadWrite, &h1), 0);
  ASSERT_EQ(dos->open("table.dat", open_mode::kSharedReadWrite, &h2), 0);
  EXPECT_TRUE(dos->is_open("TABLE.DAT"));
  EXPECT_EQ(dos->remove("TABLE.DAT"), 5);
  EXPECT_EQ(dos->last_error(), (FileError{5, 55}));
  // The refusal must come before the file is cut to nothing, hence the look at its contents
  // further down.
  EXPECT_EQ(dos->create("TABLE.DAT", 0, &h3), 5);
  EXPECT_EQ(dos->last_error().runtime, 55);
  EXPECT_EQ(dos->rename("TABLE.DAT", "OTHER.DAT"), 5);
  EXPECT_EQ(dos->last_error().runtime, 55);
  EXPECT_EQ(slurp(c / "TABLE.DAT"), "RECORD");  // nothing was emptied
  // Closing one of the two handles must not free the file: it counts as open until its last handle
  // is closed.
  dos->close(h1);
  EXPECT_EQ(dos->remove("TABLE.DAT"), 5);  // still open under h2
  dos->close(h2);
  EXPECT_FALSE(dos->is_open("TABLE.DAT"));
  EXPECT_EQ(dos->remove("TABLE.DAT"), 0);
}

TEST_F(DosTest, DirectoriesAndCurrentDirectoryPerDrive) {
  ASSERT_EQ(dos->mkdir("DATA"), 0);
  EXPECT_EQ(dos->mkdir("data"), 5);
  EXPECT_EQ(dos->last_error().runtime, 75);
  ASSERT_EQ(dos->mkdir("A:\\VVIRN"), 0);
  ASSERT_EQ(dos->chdir("A:\\VVIRN"), 0);  // another drive's directory; C: stays current
  std::string cwd;
  ASSERT_EQ(dos->getcwd('A', &cwd), 0);
  EXPECT_EQ(cwd, "\\VVIRN");
  // Drive 0 means the current one, as does '@' further down, the character just before 'A'.
  ASSERT_EQ(dos->getcwd(0, &cwd), 0);
  EXPECT_EQ(cwd, "\\");
  ASSERT_EQ(create_with("A:VIRNDIR.SYS", "x"), 0);  // relative to A:'s directory
  EXPECT_TRUE(fs::exists(a / "VVIRN" / "VIRNDIR.SYS"));

  ASSERT_EQ(dos->chdir("DATA"), 0);
  // From \DATA the first ".." reaches the root, and the other three change nothing.
  ASSERT_EQ(dos->chdir("..\\..\\..\\.."), 0);  // ".." at the root stays there
  ASSERT_EQ(dos->getcwd('@', &cwd), 0);
  EXPECT_EQ(cwd, "\\");
  EXPECT_EQ(dos->chdir("NOWHERE"), 3);
  std::string t;
  // Works on the name alone: X.DAT does not exist. The result is absolute, in upper case and free
  // of "..".
  ASSERT_EQ(dos->truename("data\\..\\..\\x.dat", &t), 0);
  EXPECT_EQ(t, "C:\\X.DAT");
  ASSERT_EQ(dos->truename("a:virndir.sys", &t), 0);
  EXPECT_EQ(t, "A:\\VVIRN\\VIRNDIR.SYS");

  ASSERT_EQ(dos->set_drive('A'), 0);
  EXPECT_EQ(dos->current_drive(), 'A');
  // The directory also holds a file at this point, yet the code is 16 and not 5: being current is
  // checked before being empty.
  EXPECT_EQ(dos->rmdir("\\VVIRN"), 16);  // A:'s current directory
  EXPECT_EQ(dos->set_drive('Q'), 15);
  // A: is still the current drive, as the failed set_drive() changed nothing. Leaving \VVIRN is
  // needed for the next refusal to be about its contents.
  ASSERT_EQ(dos->chdir("\\"), 0);
  EXPECT_EQ(dos->rmdir("\\VVIRN"), 5);  // not empty
  EXPECT_EQ(dos->last_error().runtime, 75);
  ASSERT_EQ(dos->remove("\\VVIRN\\VIRNDIR.SYS"), 0);
  EXPECT_EQ(dos->rmdir("\\VVIRN"), 0);
  EXPECT_EQ(dos->rmdir("C:\\NOWHERE"), 3);
}

TEST_F(DosTest, RenameStaysOnItsDriveAndNeverOverwrites) {
  ASSERT_EQ(create_with("OLD.DAT", "old"), 0);
  ASSERT_EQ(create_with("TAKEN.DAT", "taken"), 0);
  ASSERT_EQ(dos->mkdir("SUB"), 0);
  // A taken name and another drive are different failures: 5 with runtime 58 here, 17 with runtime
  // 74 below.
  EXPECT_EQ(dos->rename("OLD.DAT", "TAKEN.DAT"), 5);
  EXPECT_EQ(dos->last_error().runtime, 58);
  EXPECT_EQ(slurp(c / "TAKEN.DAT"), "taken");
  EXPECT_EQ(dos->rename("OLD.DAT", "A:OLD.DAT"), 17);
  EXPECT_EQ(dos->last_error().runtime, 74);
  EXPECT_EQ(dos->rename("MISSING.DAT", "X.DAT"), 2);
  // On the same drive a rename may move the file into another directory.
  ASSERT_EQ(dos->rename("OLD.DAT", "SUB\\NEW.DAT"), 0);
  EXPECT_EQ(slurp(c / "SUB" / "NEW.DAT"), "old");
  spit(c / "lower.dat", "l");
  // The new name finds the very file being renamed, which must not count as taken. The host name
  // comes out in upper case although the new name was given in lower case.
  ASSERT_EQ(dos->rename("LOWER.DAT", "lower.dat"), 0);  // only the case differs
  EXPECT_TRUE(fs::exists(c / "LOWER.DAT"));
  EXPECT_FALSE(fs::exists(c / "lower.dat"));
}

TEST_F(DosTest, DevicesAreNeverFiles) {
  std::string console;
  dos->set_console([&](std::string_view b) { console.append(b); });
  struct Case {
    const char* name;
    const char* device;  // printer that receives the bytes, or nullptr
  };
  // A device is recognised in either case, with a colon, an extension or a path in front, even a
  // folder that does not exist. PRN and LPT1 are one printer, so LPT1 receives the four bytes
  // twice.
  const Case cases[] = {{"LPT1", "LPT1"}, {"lpt2:", "LPT2"}, {"PRN", "LPT1"}, {"C:\\SUB\\COM1.TXT", "COM1"},
                        {"NUL", nullptr}, {"nul.dat", nullptr}, {"CON", nullptr}};
  for (const auto& c : cases) {
    int h = -1;
    ASSERT_EQ(dos->create(c.name, 0, &h), 0) << c.name;
    EXPECT_TRUE(dos->is_device(h));
    uint32_t n = 0;
    ASSERT_EQ(dos->write(h, "AB\r\n", 4, &n), 0);
    EXPECT_EQ(n, 4u);
    char b[4];
    // Reading from a device succeeds with no bytes, the same answer as at the end of a file.
    ASSERT_EQ(dos->read(h, b, 4, &n), 0);
    EXPECT_EQ(n, 0u);
    dos->close(h);
  }
  EXPECT_EQ(printers.output("LPT1"), "AB\r\nAB\r\n");
  EXPECT_EQ(printers.output("LPT2"), "AB\r\n");
  EXPECT_EQ(printers.output("COM1"), "AB\r\n");
  EXPECT_EQ(console, "AB\r\n");
  EXPECT_TRUE(fs::is_empty(c));  // no file was made for any of them

  printers.set_unavailable("LPT3");
  int h = -1;
  EXPECT_EQ(dos->open("LPT3", open_mode::kWrite, &h), 21);
  EXPECT_EQ(dos->last_error().runtime, 68);
}

TEST_F(DosTest, HandlesRunOut) {
  Dos::Options seven;
  // The limit includes the five standard handles, so 7 leaves room for two files, at 5 and 6.
  seven.max_handles = 7;
  Dos small(drives, nullptr, [this] { return clock_time; }, seven);
  int h1 = -1, h2 = -1, h3 = -1;
  ASSERT_EQ(small.create("ONE", 0, &h1), 0);
  ASSERT_EQ(small.create("TWO", 0, &h2), 0);
  EXPECT_EQ(h1, 5);
  EXPECT_EQ(h2, 6);
  EXPECT_EQ(small.create("THREE", 0, &h3), 4);
  EXPECT_EQ(small.last_error().runtime, 67);
  small.close(h1);
  ASSERT_EQ(small.open("TWO", open_mode::kRead, &h3), 0);
  EXPECT_EQ(h3, 5);  // the lowest free handle again
  // The standard handles are not counted: open are h2 and the reopened h3, both on TWO.
  EXPECT_EQ(small.open_handle_count(), 2);
}

TEST_F(DosTest, DiskSpaceOfDisketteAndFixedDisk) {
  DiskSpace s;
  ASSERT_EQ(dos->disk_space('A', &s), 0);
  EXPECT_EQ(s.media, 0xF0);
  // A 1.44 MB diskette has 2880 sectors. One boot sector, two FATs of 9 and a root directory of 14
  // take 33, which leaves 2847 clusters of one sector.
  EXPECT_EQ(s.total_clusters, 2847);
  // Drive 0 is the current drive, C: here, which reports the media byte of a fixed disk.
  ASSERT_EQ(dos->disk_space(0, &s), 0);
  EXPECT_EQ(s.media, 0xF8);
  EXPECT_EQ(dos->disk_space('B', &s), 21);
  EXPECT_EQ(dos->disk_space('Z', &s), 15);
}

TEST(DosWords, RoundTrip) {
  DateTime t{2023, 11, 5, 17, 45, 59, 0};
  DateTime back = from_dos_words(dos_date_word(t), dos_time_word(t));
  EXPECT_EQ(back.year, 2023);
  EXPECT_EQ(back.month, 11);
  EXPECT_EQ(back.day, 5);
  EXPECT_EQ(back.hour, 17);
  EXPECT_EQ(back.minute, 45);
  // 59 seconds are stored as 29 steps of two and come back as 58.
  EXPECT_EQ(back.second, 58);
}

}  // namespace
}  // namespace virn
