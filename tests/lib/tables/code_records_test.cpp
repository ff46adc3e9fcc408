/*
 * Checks record counting, record moving, the work buffer and prefix search against small files of
 * fixed-length records. Tests build the bytes in memory, write and open them through a FileHarness
 * and call the routine on h.rt; the cases that set a buffer limit take a new harness each, because
 * a buffer once made is kept. A record that begins with NUL or Ctrl-Z ends the data, and that rule
 * settles the counts expected after moves as well as those of LASTREC.
 */
#include <gtest/gtest.h>

#include "core/numtext.h"
#include "support/file_harness.h"
#include "screen/files.h"
#include "tables/code_tables.h"
#include "virn/platform/numbered_files.h"

namespace virn {
namespace {

using test::FileHarness;

// Records of length 20 whose first bytes tell them apart: "R01...", "R02...".
std::string numbered_records(int count, int length = 20) {
  std::string bytes;
  for (int k = 1; k <= count; ++k) bytes += pad_right("R" + pad_left(std::to_string(k), 2), length);
  return bytes;
}

std::string nul_records(int count, int length) { return std::string(count * length, '\0'); }

long open_and_count(FileHarness& h, const std::string& bytes, int length) {
  h.write("DATA.DAT", bytes);
  h.files->open_record(1, "DATA.DAT", length, false);
  const long n = LASTREC(h.rt, length, 1);
  h.files->close(1);
  return n;
}

TEST(LastRec, CountsTheRecordsBeforeTheFirstEndMarker) {
  struct Case {
    const char* what;
    std::string bytes;
    int length;
    long count;
  } cases[] = {
      {"zero-length file", "", 20, 0},
      {"one NUL record", nul_records(1, 20), 20, 0},
      {"first record NUL, data after it", nul_records(1, 20) + numbered_records(8), 20, 0},
      {"first record Ctrl-Z, data after it", "\x1A" + numbered_records(9).substr(1), 20, 0},
      {"data then NUL-filled tail", numbered_records(3) + nul_records(5, 20), 20, 3},
      {"data, an end marker, more records", numbered_records(4) + "\x1A" + numbered_records(3).substr(1),
       20, 4},
      {"a short last record counts", numbered_records(3) + "R04", 20, 4},
      {"no end marker at all", numbered_records(12), 20, 12},
      // Longer than one block of the scan: 150 records of 600 bytes.
      {"long file", std::string(150 * 600, 'x') + nul_records(2, 600), 600, 150},
  };
  // Ctrl-Z replaces the first byte of a record, so the records after it stay aligned: four records
  // fill bytes 0 to 79, the marker is byte 80 and the count is 4. In the 63-byte file the 3 bytes
  // left over count as record 4.
  for (const auto& c : cases) {
    FileHarness h;
    EXPECT_EQ(open_and_count(h, c.bytes, c.length), c.count) << c.what;
  }
}

// The file as its records read: padded with NUL records to `records`.
std::string as_records(const std::string& bytes, int records, int length) {
  std::string out = bytes;
  // Makes files equal that differ only in NUL records at the end. A longer file would be cut, so
  // bytes past `records` records are not compared.
  out.resize(static_cast<std::size_t>(records) * length, '\0');
  return out;
}

TEST(MoveRec, BothWaysGiveTheSameRecordsByBlockAndRecordByRecord) {
  constexpr int kLength = 20;
  constexpr int kCount = 30;
  const std::string original = numbered_records(kCount, kLength);
  auto rec = [&](int k) { return original.substr((k - 1) * kLength, kLength); };

  struct Case {
    long first;
    long distance;
  } cases[] = {{1, +1}, {5, +1}, {19, +1}, {2, -1}, {6, -1}, {19, -1}};
  for (const auto& c : cases) {
    std::string expected;
    if (c.distance > 0) {
      for (int k = 1; k < c.first; ++k) expected += rec(k);
      for (int k = static_cast<int>(c.first); k <= kCount; ++k) expected += rec(k);
      // With first 5, the insert at byte 80 puts a second copy of record 5 before the one already
      // there: records 5 and 6 are equal and old record 30 becomes 31.
      expected.insert((c.first - 1) * kLength, rec(static_cast<int>(c.first)));  // the gap keeps its record
    } else {
      for (int k = 1; k <= kCount; ++k) {
        // Moving down writes over the record before `first`: with first 6, record 5 disappears and
        // old record 6 takes its place.
        if (k != c.first - 1) expected += rec(k);
      }
      expected += nul_records(1, kLength);  // the freed last record is an end marker
    }

    std::string results[2];
    bool fast_flags[2];
    for (int way = 0; way < 2; ++way) {
      FileHarness h;
      h.write("DATA.DAT", original);
      h.files->open_record(1, "DATA.DAT", kLength, false);
      long count = 0, buffer = 0;
      bool fast = false;
      MOVEREC(h.rt, 1, way == 0 ? "DATA.DAT" : "", kLength, c.first, c.distance, count, buffer, fast);
      EXPECT_EQ(count, kCount);
      EXPECT_EQ(buffer, kDefaultWorkLimit);
      EXPECT_EQ(LASTREC(h.rt, kLength, 1), c.distance > 0 ? kCount + 1 : kCount - 1);
      h.files->close(1);
      fast_flags[way] = fast;
      results[way] = as_records(h.read("DATA.DAT"), kCount + 1, kLength);
    }
    const std::string label = "first " + std::to_string(c.first) + " distance " + std::to_string(c.distance);
    // First 19 is the edge: 30 - 19 leaves 11 records after it, one more than the 10 that must be
    // exceeded.
    EXPECT_EQ(fast_flags[0], kCount - c.first > 10) << label;
    EXPECT_FALSE(fast_flags[1]) << label;  // no name: always record by record
    expected = as_records(expected, kCount + 1, kLength);
    EXPECT_EQ(results[0], expected) << label;
    EXPECT_EQ(results[1], expected) << label;
  }
}

TEST(MoveRec, SmallFilesAndSmallBuffersMoveRecordByRecord) {
  struct Case {
    int records;
    long first;
    float limit;
    bool fast;
  } cases[] = {
      {11, 1, 0, false},   // not more than 10 records
      {15, 5, 0, false},   // 10 records after the first
      {15, 4, 0, true},    // 11 after the first
      {30, 1, 99, false},  // the buffer holds fewer than five records
      {30, 1, 100, true},
      {30, 1, -1, false},  // no buffer at all
  };
  for (const auto& c : cases) {
    FileHarness h;
    // Five 20-byte records need 100 bytes, so a limit of 99 rules out the block move and 100
    // allows it; 0 selects the default limit. It is set before MOVEREC, since a buffer keeps its
    // first size.
    SETWBUF(h.rt, c.limit);
    h.write("DATA.DAT", numbered_records(c.records));
    h.files->open_record(1, "DATA.DAT", 20, false);
    long count = 0, buffer = 0;
    bool fast = false;
    MOVEREC(h.rt, 1, "DATA.DAT", 20, c.first, +1, count, buffer, fast);
    EXPECT_EQ(fast, c.fast) << c.records << " " << c.first << " " << c.limit;
    EXPECT_EQ(LASTREC(h.rt, 20, 1), c.records + 1);
  }
}

TEST(MoveRec, AnEmptyFileIsLeftAlone) {
  FileHarness h;
  h.write("DATA.DAT", nul_records(2, 20));
  h.files->open_record(1, "DATA.DAT", 20, false);
  // The file has 40 bytes, but its first record starts with NUL and so it counts as empty; MOVEREC
  // has to replace this 7 and the true below.
  long count = 7, buffer = 0;
  bool fast = true;
  MOVEREC(h.rt, 1, "DATA.DAT", 20, 1, +1, count, buffer, fast);
  h.files->close(1);
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(fast);
  EXPECT_EQ(h.read("DATA.DAT"), nul_records(2, 20));
}

TEST(WorkBuf, SizeFollowsLimitAndMemoryAndIsMadeOnce) {
  struct Case {
    float limit;
    float default_limit;
    long free_memory;
    long size;
  } cases[] = {
      {0, 65500, 1 << 20, 65500},
      {0, 0, 1 << 20, 65500},   // no default either: 65500
      {4000, 65500, 1 << 20, 4000},
      {4002, 65500, 1 << 20, 4000},  // whole 4-byte units
      {0, 65500, 1000, 984},    // free memory less 16
      {0, 65500, 10, 0},
      {-1, 65500, 1 << 20, 0},  // no buffer
  };
  for (const auto& c : cases) {
    FileHarness h;
    h.rt.tables.default_work_limit = c.default_limit;
    h.rt.tables.free_memory = c.free_memory;
    // 4002 holds 1000 whole units and gives 4000; 1000 free bytes less 16 give 984; 10 less 16 is
    // negative and gives 0.
    SETWBUF(h.rt, c.limit);
    EXPECT_EQ(WORKBUF(h.rt), c.size) << c.limit << " " << c.free_memory;
    if (c.limit != -1) {
      EXPECT_EQ(static_cast<long>(work_buffer(h.rt).size()), c.size);
      SETWBUF(h.rt, 40);  // the buffer is made once and kept
      EXPECT_EQ(WORKBUF(h.rt), c.size);
    }
  }
}

TEST(WorkBuf, ALimitThatDoesNotLastGivesTheDefault) {
  FileHarness h;
  h.rt.tables.work_limit_lasts = false;
  SETWBUF(h.rt, 400);
  EXPECT_EQ(WORKBUF(h.rt), 65500);
}

// Sorted AIRPORTS records: the city is the sort field at offset 4.
std::string airports(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string bytes;
  // The code takes bytes 0 to 3, which puts the city at the offset 4 passed to QF2. Rows must come
  // in city order, as nothing here sorts them.
  for (const auto& [code, city] : rows) bytes += pad_right(pad_right(code, 4) + city, 80);
  return bytes;
}

TEST(Qf2, FindsTheFirstPrefixMatchOrTheFirstGreaterRecord) {
  FileHarness h;
  h.write("CITIES.DAT", airports({{"ATL", "ATLANTA"},
                                  {"BOS", "BOSTON"},
                                  {"BED", "BOSTON"},
                                  {"ORD", "CHICAGO"},
                                  {"MDW", "CHICAGO"},
                                  {"DEN", "DENVER"}}));
  h.files->open_record(1, "CITIES.DAT", 80, false);
  struct Case {
    const char* s;
    long position;
    long last;
    int status;
  } cases[] = {
      {"BOSTON", 2, 3, 1}, {"B", 2, 3, 1},   {"CHICAGO", 4, 5, 1}, {"ATLANTA", 1, 1, 1},
      {"DENVER", 6, 6, 1}, {"AAA", 1, 1, 2}, {"BZ", 4, 4, 2},      {"ZZZ", 7, 7, 2},
  };
  // Status 1 is a prefix match, with position and last at its two ends: "B" gives 2 and 3. Status
  // 2 is no match, with both at the first greater record: "BZ" falls between BOSTON and CHICAGO
  // and gives 4, "ZZZ" gives 7, one past the end.
  for (const auto& c : cases) {
    long count = 0, position = 0, low = 0, last = 0;
    int status = 0;
    QF2(h.rt, 80, 1, c.s, 4, count, position, low, last, status);
    EXPECT_EQ(count, 6) << c.s;  // computed and given back
    EXPECT_EQ(position, c.position) << c.s;
    EXPECT_EQ(last, c.last) << c.s;
    EXPECT_EQ(status, c.status) << c.s;
  }
}

TEST(Qf2, EmptyFileAndBlankTextLeavePositionOne) {
  FileHarness h;
  h.write("EMPTY.DAT", "");
  h.write("CITIES.DAT", airports({{"ATL", "ATLANTA"}, {"BOS", "BOSTON"}}));
  h.files->open_record(1, "EMPTY.DAT", 80, false);
  h.files->open_record(2, "CITIES.DAT", 80, false);
  struct Case {
    int file;
    const char* s;
    long count;
  } cases[] = {{1, "BOSTON", 0}, {2, "   ", 2}, {2, "", 2}};
  for (const auto& c : cases) {
    // Position and status start at 9, so the 1 and 0 found later come from QF2. Blank text finds
    // nothing but the records are still counted, giving 2.
    long count = 0, position = 9, low = 0, last = 0;
    int status = 9;
    QF2(h.rt, 80, c.file, c.s, 4, count, position, low, last, status);
    EXPECT_EQ(position, 1) << c.file << " '" << c.s << "'";
    EXPECT_EQ(count, c.count) << c.file << " '" << c.s << "'";
    EXPECT_EQ(status, 0);
  }
}

}  // namespace
}  // namespace virn
