// The work buffer, the record shift and the in-memory record sort inside an
// open file.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "screen/files.h"
#include "support/file_harness.h"
#include "virn/platform/dos.h"

namespace virn {
namespace {

using test::FileHarness;

// Record files are built in the harness, changed in place by RECSHIFT or RECSORT through an open
// handle, then closed and read back for comparison. Both routines work through the buffer that
// SETWORKBUF registers, so each test registers one first. Its size decides how many records a
// shift moves at a time and whether a sort can run at all. The block_read hook logs the offset and
// length of reads, which reveals the order of the blocks as well as the final contents.
class RecordFile : public ::testing::Test {
 protected:
  // Records "01..", "02..", ... of length R.
  static std::string numbered(int count, int R) {
    std::string out;
    for (int i = 1; i <= count; ++i) {
      // The number takes two characters and a letter fills the rest, so record 1 of length 5 is
      // "01bbb". This needs R of at least 2 and at most 99 records; beyond that the lengths would
      // no longer be R.
      std::string r = (i < 10 ? "0" : "") + std::to_string(i);
      out += r + std::string(std::size_t(R - 2), char('a' + i % 26));
    }
    return out;
  }
  int open(const std::string& bytes) {
    h.write("RECS.DAT", bytes);
    int handle = 0;
    EXPECT_EQ(h.dos->open("RECS.DAT", open_mode::kReadWrite, &handle), 0);
    return handle;
  }
  // The handle is closed before the file is read back and must not be used afterwards.
  std::string close_and_read(int handle) {
    h.dos->close(handle);
    return h.read("RECS.DAT");
  }
  // The log keeps growing over several calls, so a test that loops over cases has to clear it
  // before each one.
  void watch_reads() {
    h.rt.library.block_read = [this](uint32_t offset, uint32_t bytes) { reads.emplace_back(offset, bytes); };
  }

  FileHarness h;
  std::vector<std::pair<uint32_t, uint32_t>> reads;
};

// --- SETWORKBUF, RECSHIFT ---------------------------------------------------------

TEST_F(RecordFile, WorkBufferIsRegisteredInFourByteUnits) {
  SETWORKBUF(h.rt, 4);
  EXPECT_EQ(work_buffer(h.rt).size(), 16u);
  SETWORKBUF(h.rt, 1);  // a smaller registration keeps the memory
  EXPECT_EQ(work_buffer(h.rt).size(), 4u);
  // library.work_buffer is the storage itself, while work_buffer() returns just the registered
  // part, here 4 bytes of at least 16.
  EXPECT_GE(h.rt.library.work_buffer.size(), 16u);
  SETWORKBUF(h.rt, 0);
  EXPECT_EQ(work_buffer(h.rt).size(), 0u);
}

// Six records move in two blocks of three. Going from the front would write records 5-7 to places
// 7-9 and destroy 8 and 9 before they were read, so the last block has to go first.
TEST_F(RecordFile, ShiftTowardsTheEndWorksBackwardsThroughASmallBuffer) {
  const int R = 5;
  SETWORKBUF(h.rt, 4);  // 16 bytes: three records, rounded down for good
  const std::string before = numbered(10, R);
  const int handle = open(before);
  watch_reads();
  EXPECT_EQ(RECSHIFT(h.rt, handle, 10, R, 5, 2), 0);
  EXPECT_EQ(h.rt.library.work_size, 15);
  EXPECT_EQ(work_buffer(h.rt).size(), 15u);
  const std::vector<std::pair<uint32_t, uint32_t>> expect_reads = {{7 * R, 3 * R}, {4 * R, 3 * R}};
  EXPECT_EQ(reads, expect_reads);  // records 8-10 first, then 5-7
  // Records 5-10 now stand at 7-12; 5 and 6 still hold their old contents.
  EXPECT_EQ(close_and_read(handle), before.substr(0, 6 * R) + before.substr(4 * R, 6 * R));
}

// Here the overlap lies the other way: moving records 8-10 first would overwrite 6 and 7 before
// they were read. The file keeps its length, so places 9 and 10 still hold their old records.
TEST_F(RecordFile, ShiftTowardsTheStartWorksForwardsThroughASmallBuffer) {
  const int R = 5;
  SETWORKBUF(h.rt, 4);
  const std::string before = numbered(10, R);
  const int handle = open(before);
  watch_reads();
  EXPECT_EQ(RECSHIFT(h.rt, handle, 10, R, 5, -2), 0);
  const std::vector<std::pair<uint32_t, uint32_t>> expect_reads = {{4 * R, 3 * R}, {7 * R, 3 * R}};
  EXPECT_EQ(reads, expect_reads);  // records 5-7 first, then 8-10
  EXPECT_EQ(close_and_read(handle), before.substr(0, 2 * R) + before.substr(4 * R, 6 * R) + before.substr(8 * R));
}

TEST_F(RecordFile, ShiftCases) {
  const int R = 4;
  // Digits stand for the old records from 0, while first and last count from 1. For the gap at
  // record 3, records 3-5 hold "234" and move to places 4-6, giving "012234" with the old record 3
  // still in place. In the NUL case the explicit length 8 keeps the zero byte in the string.
  struct Case {
    const char* what;
    long units, last, first, distance;
    std::string expect;  // one character per record
    int status;
  } cases[] = {
      {"open a gap at record 3", 2, 5, 3, 1, "012234", 0},
      {"close the gap at record 2", 2, 5, 3, -1, "023445", 0},
      {"a buffer larger than the block", 100, 4, 2, 3, "0123123", 0},
      {"past the physical end reads NUL", 3, 7, 5, 1, std::string("0123445\0", 8), 0},
      {"nothing to move", 2, 5, 3, 0, "012345", 0},
      {"a target before the file", 2, 5, 2, -3, "012345", dos_error::kSeekError},
      {"a buffer smaller than a record", 0, 5, 2, 1, "012345", dos_error::kInsufficientMemory},
  };
  for (const Case& c : cases) {
    reads.clear();
    // A shift can round the registered size down to whole records, so the buffer is registered
    // anew for each case.
    SETWORKBUF(h.rt, c.units);
    std::string file;
    for (char d : std::string("012345")) file += std::string(R, d);
    const int handle = open(file);
    EXPECT_EQ(RECSHIFT(h.rt, handle, c.last, R, c.first, c.distance), c.status) << c.what;
    std::string want;
    for (char d : c.expect) want += std::string(R, d);
    EXPECT_EQ(close_and_read(handle), want) << c.what;
  }
}

// --- RECSORT --------------------------------------------------------------------------

constexpr std::string_view kBar = "SORT: 0% |----|----|----|----|----|----|----|----|----|----| 100%";

// Three-byte records "<key>.." sorted on the one-byte key at position 1.
std::string records_of(std::string_view keys) {
  // The middle byte is the record's original place, so "BAC" becomes "B0|A1|C2|". It stays a digit
  // for up to ten records.
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) out += std::string(1, keys[i]) + char('0' + i) + '|';
  return out;
}
std::string keys_of(const std::string& file, int R = 3) {
  std::string out;
  for (std::size_t i = 0; i < file.size(); i += std::size_t(R)) out += file[i];
  return out;
}

// The top bit of the 16-bit length word selects descending order and the rest is the key length;
// -32768 + 1 has the same low 16 bits as 1 | 0x8000. In descending order E9h counts as -23 and 80h
// as -128, so they follow "z" and "A" in that order. The literal is split before "A" because it
// would otherwise be read as another hex digit of \xE9.
TEST_F(RecordFile, InMemorySortCases) {
  struct Case {
    const char* what;
    std::string keys;
    int key_length;
    std::string expect;
  } cases[] = {
      {"ascending", "BAC", 1, "ABC"},
      {"descending", "BAC", 1 | 0x8000, "CBA"},
      {"descending through a negative length word", "BAC", -32768 + 1, "CBA"},
      // Ascending compares bytes 0-255: 80h and E9h follow "z".
      {"ascending bytes above 7Fh", "\x80z\xE9" "A", 1, "Az\x80\xE9"},
      // Descending compares them as -128..127: below every 7-bit character.
      {"descending bytes above 7Fh", "\x80z\xE9" "A", 1 | 0x8000, "zA\xE9\x80"},
      {"one record", "Q", 1, "Q"},
  };
  SETWORKBUF(h.rt, 100);
  watch_reads();
  for (const Case& c : cases) {
    reads.clear();
    const int handle = open(records_of(c.keys));
    EXPECT_EQ(RECSORT(h.rt, handle, long(c.keys.size()), 3, 1, c.key_length), 0) << c.what;
    EXPECT_EQ(keys_of(close_and_read(handle)), c.expect) << c.what;
    // The whole file in one read.
    const std::vector<std::pair<uint32_t, uint32_t>> one_read = {{0, uint32_t(3 * c.keys.size())}};
    EXPECT_EQ(reads, one_read) << c.what;
  }
}

// Both runs pin where equal keys end up: 1BB stays before 3BB ascending, but 3BB comes first
// descending. A different sorting method could order the keys correctly and still fail here.
TEST_F(RecordFile, InMemorySortMovesWholeRecordsAndExchangesEqualKeysOnlyDescending) {
  SETWORKBUF(h.rt, 100);
  // Key at positions 2-3; the first byte tells the records apart.
  int handle = open("1BB" "2AZ" "3BB" "4AA" "5BA");
  EXPECT_EQ(RECSORT(h.rt, handle, 5, 3, 2, 2), 0);
  EXPECT_EQ(close_and_read(handle), "4AA" "2AZ" "5BA" "1BB" "3BB");
  handle = open("1BB" "2AZ" "3BB" "4AA" "5BA");
  EXPECT_EQ(RECSORT(h.rt, handle, 5, 3, 2, 2 | 0x8000), 0);
  EXPECT_EQ(close_and_read(handle), "3BB" "1BB" "5BA" "2AZ" "4AA");
}

TEST_F(RecordFile, InMemorySortShowsItsBarAndOneMarkerPerPass) {
  SETWORKBUF(h.rt, 100);
  // The two attributes differ so that bar cells and marker cells can be told apart below.
  h.rt.screen.notice_attr = 0x4E;
  h.rt.screen.prompt_attr = 0x1F;
  const int handle = open(records_of("EDCBA"));
  ASSERT_EQ(RECSORT(h.rt, handle, 5, 3, 1, 1), 0);
  close_and_read(handle);
  // Passes 0-3 of five records: columns 10 + 50 (i + 1) / 4.
  std::string expect(kBar);
  // Integer division gives 10 + 12 = 22 for pass 0 and 10 + 37 = 47 for pass 2. The last pass
  // lands on column 60, the final bar stroke before "100%".
  for (int col : {22, 35, 47, 60}) expect[std::size_t(col - 1)] = '>';
  const std::string row = h.row(25);
  EXPECT_EQ(row.substr(0, expect.size()), expect);
  for (int col = 1; col <= int(kBar.size()); ++col) {
    const bool marker = col == 22 || col == 35 || col == 47 || col == 60;
    EXPECT_EQ(h.display.attr_at(25, col), marker ? 0x1F : 0x4E) << col;
  }
}

// Two units are 8 bytes, one short of three 3-byte records. A key of two bytes from position 3
// would end at byte 4. Four records fit the 400-byte buffer but need 12 bytes from a file of 9, so
// that case fails at the read instead.
TEST_F(RecordFile, InMemorySortRefusesWhatItCannotHoldAndWritesNothing) {
  struct Case {
    const char* what;
    long units, count;
    int record_length, key_start, key_length, status;
  } cases[] = {
      {"records beyond the work buffer", 2, 3, 3, 1, 1, dos_error::kInsufficientMemory},
      {"no work buffer", 0, 3, 3, 1, 1, dos_error::kInsufficientMemory},
      {"key past the record", 100, 3, 3, 3, 2, dos_error::kInvalidFunction},
      {"more records than the file holds", 100, 4, 3, 1, 1, dos_error::kReadFault},
  };
  for (const Case& c : cases) {
    SETWORKBUF(h.rt, c.units);
    const int handle = open(records_of("CBA"));
    // The screen is saved as well, because a refused sort must not even draw its progress bar.
    const std::string before = h.display.text();
    EXPECT_EQ(RECSORT(h.rt, handle, c.count, c.record_length, c.key_start, c.key_length), c.status)
        << c.what;
    EXPECT_EQ(close_and_read(handle), records_of("CBA")) << c.what;
    EXPECT_EQ(h.display.text(), before) << c.what;
  }
  // A record longer than the exchange area.
  SETWORKBUF(h.rt, 1000);
  // The buffer of 4000 bytes easily holds these 2050, so the record length alone causes the
  // refusal. The records stand in descending order, so a sort that ran anyway would change the
  // file.
  const std::string wide = std::string(1025, 'b') + std::string(1025, 'a');
  const int handle = open(wide);
  EXPECT_EQ(RECSORT(h.rt, handle, 2, 1025, 1, 1), dos_error::kInvalidFunction);
  EXPECT_EQ(close_and_read(handle), wide);
}

}  // namespace
}  // namespace virn
