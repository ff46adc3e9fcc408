/*
 * Checks how drive letters are mapped onto host folders, with temporary directories standing in
 * for disks. Tests build a Drives object from settings or by mounting folders one at a time, then
 * ask it for kinds, roots, free space and geometry. A diskette is a folder holding a geometry
 * file, so format_diskette must succeed before space or diskette_geometry can report on it. Calls
 * that return a FileError convert to false on success, which is why success is asserted with
 * ASSERT_FALSE.
 */
#include "virn/platform/drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "temp_dir.h"

namespace virn {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

// The stream closes on return, so the full size is on disk before a test asks for free space. The
// parent folder must already exist, and n = 0 still creates an empty file.
void write_bytes(const std::string& path, std::size_t n) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(n, 'x');
}

TEST(Drives, SettingsMakeDisketteAndFixedDrives) {
  TempDir t;
  fs::create_directories(t.sub("c"));
  // Only the folder for C exists: a drive's kind follows from its letter and the settings, not
  // from what is on the host. The lower-case 'd' must come out as drive D.
  Drives d = Drives::from_settings({{'C', t.sub("c")}, {'d', t.sub("d")}, {'A', t.sub("a")}});
  EXPECT_EQ(d.kind('A'), DriveKind::kDiskette);
  EXPECT_EQ(d.kind('B'), DriveKind::kDiskette);  // there even when not configured
  EXPECT_EQ(d.kind('C'), DriveKind::kFixed);
  EXPECT_EQ(d.kind('D'), DriveKind::kFixed);
  EXPECT_FALSE(d.kind('E').has_value());
  EXPECT_EQ(d.current(), 'C');
  EXPECT_EQ(d.cwd(), "\\");

  Drives only_d = Drives::from_settings({{'D', t.sub("c")}});
  EXPECT_EQ(only_d.current(), 'D');  // C: not configured: the first fixed drive
}

TEST(Drives, RootReportsWhyADriveCannotBeUsed) {
  TempDir t;
  fs::create_directories(t.sub("c"));
  fs::create_directories(t.sub("blank"));
  Drives d = Drives::from_settings({{'C', t.sub("c")}, {'A', t.sub("blank")}, {'D', t.sub("gone")}});
  std::string root;
  struct Case {
    char letter;
    FileError error;
  };
  const Case cases[] = {
      {'C', {}},
      {'A', {31, 72}},  // a folder with no geometry: an unformatted diskette
      {'B', {21, 71}},  // no diskette
      {'D', {21, 71}},  // a fixed drive whose folder is missing
      {'Q', {15, 68}},  // no such drive
  };
  for (const auto& c : cases) EXPECT_EQ(d.root(c.letter, &root), c.error) << c.letter;
}

TEST(Drives, FormattedDisketteReportsItsGeometryAndUsage) {
  TempDir t;
  ASSERT_TRUE(format_diskette(t.sub("disk1"), DisketteGeometry::hd_1440k()));
  Drives d;
  d.mount_diskette('A', t.sub("disk1"));
  DiskSpace s;
  ASSERT_FALSE(d.space('A', &s));
  EXPECT_EQ(s.media, 0xF0);
  EXPECT_EQ(s.bytes_per_sector, 512);
  EXPECT_EQ(s.sectors_per_cluster, 1);
  EXPECT_EQ(s.total_clusters, 2847);
  EXPECT_EQ(s.free_clusters, 2847);  // the geometry file takes no room

  write_bytes(t.sub("disk1/ONE.DAT"), 1);       // 1 cluster
  write_bytes(t.sub("disk1/TWO.DAT"), 513);     // 2 clusters
  write_bytes(t.sub("disk1/EMPTY.DAT"), 0);     // none
  fs::create_directories(t.sub("disk1/VVIRN"));  // a directory takes a cluster
  write_bytes(t.sub("disk1/VVIRN/X.DAT"), 1024);  // 2 clusters
  ASSERT_FALSE(d.space('A', &s));
  // Sizes round up to 512-byte clusters: 1 + 2 + 0 for the files in the root, 1 for the directory
  // and 2 for the file in it make 6, leaving 2841.
  EXPECT_EQ(s.free_clusters, 2847 - 6);
  EXPECT_EQ(s.free_bytes(), uint64_t(2841) * 512);
}

TEST(Drives, InsertSwapsTheDisketteAndResetsTheDirectory) {
  TempDir t;
  DisketteGeometry small = DisketteGeometry::dd_720k();
  small.label = "BACKUP 1";
  ASSERT_TRUE(format_diskette(t.sub("d1"), DisketteGeometry::hd_1440k()));
  ASSERT_TRUE(format_diskette(t.sub("d2"), small));
  Drives d;
  d.mount_diskette('A', t.sub("d1"));
  // Moves off the root first, so that the check after insert can tell a reset from a directory
  // that was never changed.
  d.set_cwd('A', "\\VVIRN");
  EXPECT_TRUE(d.insert('A', t.sub("d2")));
  EXPECT_EQ(d.cwd('A'), "\\");
  DisketteGeometry g;
  ASSERT_FALSE(d.diskette_geometry('A', &g));
  EXPECT_EQ(g.media, 0xF9);
  EXPECT_EQ(g.total_clusters, 713);
  EXPECT_EQ(g.label, "BACKUP 1");
  EXPECT_TRUE(d.eject('A'));
  std::string root;
  EXPECT_EQ(d.root('A', &root), (FileError{21, 71}));
  d.mount_fixed('C', t.sub("d1"));
  EXPECT_FALSE(d.insert('C', t.sub("d2")));  // a fixed disk has no diskette to change
}

TEST(Drives, FormatProtectsFoldersThatAreNoDiskette) {
  TempDir t;
  fs::create_directories(t.sub("docs"));
  // A folder with contents but no geometry file must be refused before anything in it is deleted.
  write_bytes(t.sub("docs/LETTER.TXT"), 10);
  std::string why;
  EXPECT_FALSE(format_diskette(t.sub("docs"), DisketteGeometry::hd_1440k(), &why));
  EXPECT_TRUE(fs::exists(t.sub("docs/LETTER.TXT")));
  EXPECT_FALSE(why.empty());

  // A diskette is emptied by formatting it again, subfolders included.
  ASSERT_TRUE(format_diskette(t.sub("disk"), DisketteGeometry::hd_1440k()));
  fs::create_directories(t.sub("disk/VVIRN"));
  write_bytes(t.sub("disk/VVIRN/VIRNDIR.SYS"), 80);
  ASSERT_TRUE(format_diskette(t.sub("disk"), DisketteGeometry::dd_360k()));
  EXPECT_FALSE(fs::exists(t.sub("disk/VVIRN")));
  auto g = read_diskette_geometry(t.sub("disk"));
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->media, 0xFD);
}

TEST(Drives, MalformedGeometryIsAnUnformattedDiskette) {
  TempDir t;
  // The middle three bodies each spoil one value: a sector size of 500, 3 sectors per cluster, and
  // 99999 clusters, which is more than 16 bits hold (65535).
  const char* bodies[] = {
      "media=F0\n",  // incomplete
      "media=F0\nbytes_per_sector=500\nsectors_per_cluster=1\ntotal_clusters=2847\nroot_entries=224\n",
      "media=F0\nbytes_per_sector=512\nsectors_per_cluster=3\ntotal_clusters=2847\nroot_entries=224\n",
      "media=F0\nbytes_per_sector=512\nsectors_per_cluster=1\ntotal_clusters=99999\nroot_entries=224\n",
      "garbage\n",
  };
  for (const char* body : bodies) {
    fs::create_directories(t.sub("d"));
    // The temporary stream is destroyed at the end of this statement, so the body is flushed
    // before it is read back. Opening truncates, so nothing of the previous body remains.
    std::ofstream(t.sub("d/.VIRNDISK")) << body;
    EXPECT_FALSE(read_diskette_geometry(t.sub("d")).has_value()) << body;
  }
  EXPECT_TRUE(DisketteGeometry::by_name("720k").has_value());
  EXPECT_EQ(DisketteGeometry::by_name("1.2M")->total_bytes(), 2371u * 512);
  EXPECT_FALSE(DisketteGeometry::by_name("2.88M").has_value());
}

// The figures come from the host's own disk and differ between machines, so mostly ranges are
// checked. At 64 sectors of 512 bytes, a cluster is at most 32768 bytes.
TEST(Drives, FixedDriveFiguresFitSixteenBits) {
  TempDir t;
  Drives d;
  d.mount_fixed('C', t.path.string());
  DiskSpace s;
  ASSERT_FALSE(d.space('C', &s));
  EXPECT_EQ(s.media, 0xF8);
  EXPECT_EQ(s.bytes_per_sector, 512);
  EXPECT_GE(s.sectors_per_cluster, 1);
  EXPECT_LE(s.sectors_per_cluster, 64);
  EXPECT_GT(s.total_clusters, 0);
  EXPECT_LE(s.free_clusters, s.total_clusters);
}

}  // namespace
}  // namespace virn
