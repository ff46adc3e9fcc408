// The built-in archiver: its members open with the system's gzip, the
// system's members open here, anything damaged or foreign is refused and
// leaves no file, and the "REDUCED BY" figure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "saverest/archiver.h"
#include "support/file_harness.h"
#include "virn/platform/dos.h"

namespace virn::saverest {
namespace {

namespace fs = std::filesystem;

// The lambda holds only a reference to the string, so the string must outlive the reader. A
// temporary passed within one call expression lives long enough.
ByteReader reader_of(const std::string& bytes) {
  // The cursor sits behind a shared pointer, so copies of the lambda advance one common position
  // instead of drifting apart.
  auto at = std::make_shared<std::size_t>(0);
  return [&bytes, at](uint8_t* buffer, std::size_t count, std::size_t* got) {
    *got = std::min(count, bytes.size() - *at);
    // At the end of the string the count is 0 and the return code is still 0: the end shows in
    // *got, not as an error.
    std::copy_n(bytes.data() + *at, *got, buffer);
    *at += *got;
    return 0;
  };
}

// Appends to the caller's string, which must outlive the writer. Nothing is cleared here, so
// earlier content stays in front.
ByteWriter writer_to(std::string& out) {
  return [&out](const uint8_t* bytes, std::size_t count) {
    out.append(reinterpret_cast<const char*>(bytes), count);
    return 0;
  };
}

// A failed pack is recorded without stopping the test, and the caller then gets whatever bytes
// were written before the failure.
std::string packed(const std::string& data, const std::string& name = "SOURCE.DAT", uint32_t mtime = 0) {
  std::string out;
  EXPECT_TRUE(pack_stream(reader_of(data), writer_to(out), name, mtime).ok());
  return out;
}

// Clears the string first so that one buffer can serve several calls. After a refusal it may still
// hold the bytes that came out before the fault was found.
ArchiveResult unpacked(const std::string& member, std::string* out) {
  out->clear();
  return unpack_stream(reader_of(member), writer_to(*out));
}

// Lines are 29 or 30 bytes and repeat after 97 of them, so the text compresses well. The loop
// overshoots and the resize cuts the last line to give exactly n bytes.
std::string text_data(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; s.size() < n; ++i) s += "N123AB 12/23/26 KTEB KPBI " + std::to_string(i % 97) + "\r\n";
  s.resize(n);
  return s;
}

// The fixed seed gives the same bytes on each run. One full-range byte per draw leaves deflate no
// pattern to shrink.
std::string random_data(std::size_t n) {
  std::mt19937 gen(12);
  std::string s(n, '\0');
  for (char& c : s) c = char(gen());
  return s;
}

// Goes through the shell, so pipes and cd work; 0 means the command line succeeded. Callers put
// paths in single quotes.
int run(const std::string& command) { return std::system(command.c_str()); }

// Counts host directory entries, subfolders included, without descending. Hidden files count too,
// which is how a leftover that DOS does not list would show up.
int count_files(const fs::path& dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
  return n;
}

TEST(Archiver, MemberLayout) {
  const std::string data = text_data(5000);
  const std::string m = packed(data, "AIRCRAFT.DAT", 0x12345678);
  // Stops here if the member is too short, since the offsets below are read without further
  // checks.
  ASSERT_GT(m.size(), 30u);
  // Gzip's two magic bytes, method 8 for deflate, and flag 8, which says that a file name is the
  // only optional field.
  EXPECT_EQ(m.substr(0, 4), std::string("\x1F\x8B\x08\x08", 4));
  // The modification time is stored low byte first, so 0x12345678 appears as 78 56 34 12.
  EXPECT_EQ(m.substr(4, 4), std::string("\x78\x56\x34\x12", 4));
  EXPECT_EQ(uint8_t(m[9]), 3);
  // With no extra field the name starts right after the ten fixed header bytes. The explicit
  // length of 13 keeps the closing NUL in the comparison.
  EXPECT_EQ(m.substr(10, 13), std::string("AIRCRAFT.DAT\0", 13));
  const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size())));
  // Reads four bytes, lowest first. The uint8_t casts matter: a negative char would otherwise
  // spread its sign bits over the higher bytes.
  const auto le = [&](std::size_t at) {
    return uint32_t(uint8_t(m[at])) | uint32_t(uint8_t(m[at + 1])) << 8 | uint32_t(uint8_t(m[at + 2])) << 16 |
           uint32_t(uint8_t(m[at + 3])) << 24;
  };
  // The last eight bytes are the CRC32 of the unpacked data and then its length.
  EXPECT_EQ(le(m.size() - 8), crc);
  EXPECT_EQ(le(m.size() - 4), data.size());
}

TEST(Archiver, SystemGunzipRestoresNameAndBytes) {
  test::TempDir dir;
  const std::string data = text_data(200'000);
  // The file on disk and the name inside the member differ on purpose, so a restored FLIGHTS.LOG
  // can only come from the header.
  dir.write("COPY.GZ", packed(data, "FLIGHTS.LOG", 1'700'000'000));
  const std::string gz = (dir / "COPY.GZ").string();
  ASSERT_EQ(run("gzip -l -N '" + gz + "' | grep -q FLIGHTS.LOG"), 0);
  // -N takes the name and time from the header, and -S tells gunzip about the upper-case suffix.
  ASSERT_EQ(run("cd '" + dir.path().string() + "' && gunzip -N -S .GZ COPY.GZ"), 0);
  EXPECT_EQ(dir.read("FLIGHTS.LOG"), data);
  struct stat st{};
  ASSERT_EQ(stat((dir / "FLIGHTS.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1'700'000'000);
}

TEST(Archiver, SystemGzipMembersUnpack) {
  test::TempDir dir;
  const std::string data = text_data(70'000);
  dir.write("src.txt", data);
  const std::string d = "'" + dir.path().string() + "'";
  ASSERT_EQ(run("gzip -c " + d + "/src.txt > " + d + "/named.gz"), 0);
  // -n leaves out the name and time, which gives the member without a stored name that the second
  // half of the test needs.
  ASSERT_EQ(run("gzip -n -9 -c " + d + "/src.txt > " + d + "/plain.gz"), 0);
  std::string out;
  ArchiveResult r = unpacked(dir.read("named.gz"), &out);
  ASSERT_TRUE(r.ok()) << archive_error_text(r.error);
  EXPECT_EQ(out, data);
  EXPECT_EQ(r.stored_name, "src.txt");
  r = unpacked(dir.read("plain.gz"), &out);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(out, data);
  EXPECT_EQ(r.stored_name, "");
}

TEST(Archiver, OptionalHeaderFieldsUnpack) {
  const std::string data = text_data(3000);
  z_stream z{};
  // Window bits of 31 are 15 for the largest window plus 16, which makes zlib write a gzip wrapper
  // instead of its own.
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string extra = "AB\x04\x00WXYZ", comment = "a comment", name = "X.DAT";
  // The header structure holds bare pointers, so the strings above must stay alive and unmoved
  // until deflate has written the header.
  gz_header h{};
  h.extra = reinterpret_cast<Bytef*>(extra.data());
  h.extra_len = uInt(extra.size());
  h.comment = reinterpret_cast<Bytef*>(comment.data());
  h.name = reinterpret_cast<Bytef*>(name.data());
  // Adds a CRC16 over the header itself, one more field the unpacker has to step over before the
  // data starts.
  h.hcrc = 1;
  h.text = 1;
  deflateSetHeader(&z, &h);
  // The buffer must take the whole member at once, because the single Z_FINISH call below is
  // required to reach the end of the stream.
  std::string member(deflateBound(&z, uLong(data.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(member.data());
  z.avail_out = uInt(member.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Cuts the unused tail; left in place it would count as bytes after the member.
  member.resize(z.total_out);
  deflateEnd(&z);
  ASSERT_EQ(uint8_t(member[3]), 0x1F);  // FTEXT, FHCRC, FEXTRA, FNAME, FCOMMENT
  std::string out;
  const ArchiveResult r = unpacked(member, &out);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(out, data);
  EXPECT_EQ(r.stored_name, "X.DAT");
}

TEST(Archiver, DamagedAndForeignMembersAreRefused) {
  const std::string data = text_data(50'000);
  const std::string m = packed(data);
  std::string flipped = m;
  // An XOR with a nonzero mask is sure to change the byte, whatever value the packer put there.
  flipped[m.size() / 2] = char(flipped[m.size() / 2] ^ 0x10);
  std::string bad_crc = m;
  // The CRC32 occupies the bytes from size - 8 to size - 5, so this alters its third byte; size -
  // 4 below is the lowest byte of the length.
  bad_crc[m.size() - 6] = char(bad_crc[m.size() - 6] ^ 1);
  std::string bad_length = m;
  bad_length[m.size() - 4] = char(bad_length[m.size() - 4] ^ 1);
  std::string bad_method = m;
  bad_method[2] = 7;
  // Some boundaries worth knowing: the first 12 bytes end inside the stored name, as ten fixed
  // bytes and SOURCE.DAT with its NUL make 21. A file too short to show both magic bytes counts as
  // foreign, not truncated. A second member is refused although gzip itself accepts joined
  // members.
  struct Case {
    std::string name, member;
    ArchiveError error;
  } cases[] = {
      {"flipped data byte", flipped, ArchiveError::kCorrupt},
      {"wrong CRC32", bad_crc, ArchiveError::kCorrupt},
      {"wrong length", bad_length, ArchiveError::kCorrupt},
      {"unknown method", bad_method, ArchiveError::kCorrupt},
      {"truncated in the data", m.substr(0, m.size() / 2), ArchiveError::kTruncated},
      {"truncated in the trailer", m.substr(0, m.size() - 1), ArchiveError::kTruncated},
      {"header only", m.substr(0, 12), ArchiveError::kTruncated},
      {"two members", m + packed("more"), ArchiveError::kTrailing},
      {"a byte after the member", m + std::string(1, '\0'), ArchiveError::kTrailing},
      {"another archiver's file", "PK\x03\x04" + data.substr(0, 100), ArchiveError::kNotGzip},
      {"plain text", data, ArchiveError::kNotGzip},
      {"empty", "", ArchiveError::kNotGzip},
      {"one byte", "\x1F", ArchiveError::kNotGzip},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(unpacked(c.member, &out).error, c.error) << c.name;
  }
}

TEST(Archiver, IncompressibleDataPacksLargerAndRoundTrips) {
  const std::string data = random_data(100'000);
  const std::string m = packed(data);
  // Random bytes do not shrink, so the header and trailer make the member larger than its source,
  // and the figure below must stop at 0 rather than go negative.
  EXPECT_GT(m.size(), data.size());
  EXPECT_EQ(reduced_by_percent(data.size(), m.size()), 0);
  std::string out;
  ASSERT_TRUE(unpacked(m, &out).ok());
  EXPECT_EQ(out, data);
  // Empty input still gives a complete member, which unpacks to nothing without an error.
  ASSERT_TRUE(unpacked(packed(""), &out).ok());
  EXPECT_EQ(out, "");
}

TEST(Archiver, ReducedByFigure) {
  // The percentage is cut, not rounded: 3 to 1 saves 66.7 and gives 66, and 1000 to 999 saves 0.1
  // and gives 0. Growth gives 0, and size 0 must not lead to a division.
  struct Case {
    uint64_t size, packed;
    int percent;
  } cases[] = {
      {1000, 500, 50}, {200, 100, 50}, {1000, 1000, 0}, {1000, 1500, 0}, {0, 0, 0},
      {3, 1, 66},      {3, 2, 33},     {100, 0, 100},   {99'999'999, 1, 99}, {1000, 999, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(reduced_by_percent(c.size, c.packed), c.percent) << c.size << " -> " << c.packed;
}

TEST(Archiver, PresenceByTheMarkerFiles) {
  test::FileHarness h;
  EXPECT_FALSE(archiver_presence(*h.dos, "").packer);
  // Only the file's presence counts: the lower-case name is found, and neither this text nor the
  // empty file below is a program.
  h.write("pkarc.com", "stands for the packer");
  ArchiverPresence p = archiver_presence(*h.dos, "C:\\");
  EXPECT_TRUE(p.packer);
  EXPECT_FALSE(p.unpacker);
  h.write("PKXARC.COM", "");
  p = archiver_presence(*h.dos, "");
  EXPECT_TRUE(p.packer && p.unpacker);
}

// --- through the file services and work files ---------------------------------------

class ArchiverFiles : public ::testing::Test {
 protected:
  test::FileHarness h;
  // Looks at the host folder, so a work file left behind is counted even though a DOS search does
  // not list it.
  int file_count() const { return count_files(h.dir.path()); }
};

TEST_F(ArchiverFiles, PackedCopyInAWorkFileOpensWithGunzip) {
  const std::string data = text_data(150'000);
  h.write("N123AB.LOG", data);
  // The last path decides which drive and folder the work file goes to; nothing is created under
  // that name yet.
  PackedFile p = pack_file(*h.dos, "N123AB.LOG", "N123AB.LOG", "C:\\N123AB.LOG");
  ASSERT_TRUE(p.result.ok()) << archive_error_text(p.result.error) << " " << p.result.dos_code;
  EXPECT_EQ(p.result.in_bytes, data.size());
  EXPECT_LT(p.result.out_bytes, data.size() / 3);
  FindState found;
  ASSERT_EQ(h.dos->find_first("*.*", 0, &found), 0);
  EXPECT_EQ(found.found.name, "N123AB.LOG");
  // DOS code 18 means no more files, so the search saw only the source while the work file was
  // still open.
  EXPECT_EQ(h.dos->find_next(&found), 18) << "the work file is no DOS file";
  std::string member;
  uint32_t length = 0;
  ASSERT_EQ(h.dos->length(p.handle, &length), 0);
  EXPECT_EQ(length, p.result.out_bytes);
  member.resize(length);
  uint32_t got = 0;
  // There is no seek before this read, so it also proves that pack_file hands back the handle
  // positioned at the start.
  ASSERT_EQ(h.dos->read(p.handle, member.data(), length, &got), 0);
  ASSERT_EQ(got, length);
  ASSERT_EQ(h.dos->discard_work_file(p.handle), 0);
  EXPECT_EQ(file_count(), 1);

  test::TempDir out;
  out.write("COPY.GZ", member);
  ASSERT_EQ(run("cd '" + out.path().string() + "' && gunzip -N -S .GZ COPY.GZ"), 0);
  EXPECT_EQ(out.read("N123AB.LOG"), data);
  struct stat src{}, back{};
  ASSERT_EQ(stat((h.dir / "N123AB.LOG").c_str(), &src), 0);
  ASSERT_EQ(stat((out / "N123AB.LOG").c_str(), &back), 0);
  // DOS file times count in steps of two seconds, so the restored time may differ by that much.
  EXPECT_LE(std::abs(long(src.st_mtime) - long(back.st_mtime)), 2);
}

TEST_F(ArchiverFiles, PackFailuresLeaveNothing) {
  PackedFile missing = pack_file(*h.dos, "NONE.DAT", "NONE.DAT", "C:\\NONE.DAT");
  EXPECT_EQ(missing.handle, -1);
  EXPECT_EQ(missing.result.error, ArchiveError::kRead);
  // DOS code 2 is file not found, passed through beside the archiver's own error.
  EXPECT_EQ(missing.result.dos_code, 2);

  // The work file's drive has no room for the packed copy.
  test::TempDir diskette;
  ASSERT_TRUE(format_diskette((diskette / "A").string(), DisketteGeometry::dd_360k()));
  h.drives.mount_diskette('A', (diskette / "A").string());
  // Random data stays near 400,000 bytes when packed, more than a 360K diskette holds, so the
  // write fails partway through.
  h.write("RANDOM.DAT", random_data(400'000));
  PackedFile full = pack_file(*h.dos, "RANDOM.DAT", "RANDOM.DAT", "A:\\RANDOM.DAT");
  EXPECT_EQ(full.handle, -1);
  EXPECT_EQ(full.result.error, ArchiveError::kWrite);
  EXPECT_EQ(full.result.dos_code, 39);
  EXPECT_EQ(count_files(diskette / "A"), 1) << "only the diskette's geometry file";
  EXPECT_EQ(h.dos->open_handle_count(), 0);
}

TEST_F(ArchiverFiles, UnpackIntoAWorkFileBesideTheTarget) {
  const std::string data = text_data(80'000);
  // The stored name tries to climb out of the folder. It is reported back as it stands but must
  // play no part in where the data lands.
  h.write("JOINED.GZ", packed(data, "..\\ELSEWHERE.DAT"));
  fs::create_directory(h.dir / "MTXTFILE");
  int in = -1;
  ASSERT_EQ(h.dos->open("JOINED.GZ", open_mode::kRead, &in), 0);
  UnpackedFile u = unpack_file(*h.dos, in, "C:\\MTXTFILE\\NOTES.TXT");
  // The input handle still belongs to the caller after unpacking, so the test closes it itself.
  h.dos->close(in);
  ASSERT_TRUE(u.result.ok()) << archive_error_text(u.result.error);
  EXPECT_EQ(u.result.out_bytes, data.size());
  EXPECT_EQ(u.result.stored_name, "..\\ELSEWHERE.DAT");
  // A reverse search limited to position 0 is a starts-with test: the work file already lies in
  // the target's folder.
  EXPECT_EQ(h.dos->work_file_host_path(u.handle).rfind((h.dir / "MTXTFILE").string() + "/", 0), 0u);
  ASSERT_EQ(h.dos->finish_work_file(u.handle, "C:\\MTXTFILE\\NOTES.TXT"), 0);
  EXPECT_EQ(h.read("MTXTFILE/NOTES.TXT"), data);
  EXPECT_FALSE(fs::exists(h.dir.path().parent_path() / "ELSEWHERE.DAT"));
  EXPECT_EQ(count_files(h.dir / "MTXTFILE"), 1);
}

TEST_F(ArchiverFiles, RefusedMembersLeaveNoFile) {
  const std::string m = packed(text_data(30'000));
  // The three cases fail at different moments: in the trailer, after one complete member, and at
  // the first bytes. In the first two, output has already been produced and must be discarded.
  for (const std::string& bad : {m.substr(0, m.size() - 3), m + m, std::string("PK\x03\x04 not gzip")}) {
    h.write("BAD.GZ", bad);
    int in = -1;
    ASSERT_EQ(h.dos->open("BAD.GZ", open_mode::kRead, &in), 0);
    UnpackedFile u = unpack_file(*h.dos, in, "C:\\TARGET.DAT");
    h.dos->close(in);
    EXPECT_FALSE(u.result.ok());
    EXPECT_EQ(u.handle, -1);
    EXPECT_EQ(file_count(), 1) << "only BAD.GZ";
    EXPECT_EQ(h.dos->open_handle_count(), 0);
  }
}

}  // namespace
}  // namespace virn::saverest
