/*
 * Runs two sorts over small files of fixed-length records and checks the bytes they leave, their
 * result codes and what row 25 shows. A test writes its records to WORK.DAT, opens that file under
 * one file number, sorts it by a slice of each record, then closes it and reads it back. QSORT is
 * the disk sort; SORT answers 1 when it sorted in memory and 0 when it used the disk sort or had
 * nothing to do. Most checks look at the keys for order and at the whole records, sorted, for loss
 * or mixing. The fixture's record length is set on opening, so a file must be opened before it is
 * sorted or read back.
 */
#include "tables/record_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/settings.h"
#include "support/file_harness.h"
#include "virn/platform/numbered_files.h"

namespace virn {
namespace {

using test::FileHarness;

constexpr int kFile = 2;
// Exactly 80 characters, one screen row. The ten blanks after the colon are columns 57 to 66; the
// swap count is written from column 58, so tests compare the text on either side of it.
constexpr std::string_view kDiskLine =
    "QUIKSORT: (Disk File Sort in Progress)  SWAPS COMPLETED:          (ESC TO ABORT)";

class RecordSort : public ::testing::Test {
 protected:
  RecordSort() { h.rt.settings.colours[int(Colour::Window)] = 0x3F; }

  // Writes the records and opens them as the work file.
  void open(const std::vector<std::string>& records) {
    // The first record sets the length for the whole file, so all records passed in must be
    // equally long.
    R = records.empty() ? 8 : int(records.front().size());
    std::string bytes;
    for (const auto& r : records) bytes += r;
    h.write("WORK.DAT", bytes);
    h.files->open_record(kFile, "WORK.DAT", R, false);
  }
  // Closes the file before reading it, so a test must call open again before another sort. A tail
  // shorter than R bytes is left out of the list.
  std::vector<std::string> records() {
    h.files->close(kFile);
    const std::string bytes = h.read("WORK.DAT");
    std::vector<std::string> out;
    for (std::size_t i = 0; i + std::size_t(R) <= bytes.size(); i += std::size_t(R)) out.push_back(bytes.substr(i, std::size_t(R)));
    return out;
  }
  static std::vector<std::string> keys(const std::vector<std::string>& recs, int start, int length) {
    std::vector<std::string> out;
    // Key positions count from 1, as the sorts take them: start 1 and length 2 is substr(0, 2).
    for (const auto& r : recs) out.push_back(r.substr(std::size_t(start - 1), std::size_t(length)));
    return out;
  }
  int qsort(long n, int start, int length) {
    // 99 is a result no test expects, so a sort that never sets its result is caught.
    int result = 99;
    QSORT(h.rt, kFile, n, R, start, length, result);
    return result;
  }
  int sort(long n, int start, int length) {
    int result = 99;
    SORT(h.rt, kFile, "WORK.DAT", n, R, start, length, result);
    return result;
  }
  // A record per key: "<key>#<number>." so that whole records can be followed.
  static std::vector<std::string> tagged(const std::vector<std::string>& ks) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ks.size(); ++i) {
      // Numbering from 100 keeps every tag three digits wide for up to 900 records, so keys of
      // equal length give records of equal length: "ZZ" becomes "ZZ#100.", 7 bytes.
      std::string n = std::to_string(100 + i);
      out.push_back(ks[i] + "#" + n + ".");
    }
    return out;
  }
  // std::string compares bytes as unsigned codes, so this gives the expected text order for keys;
  // applied to whole records before and after a sort, it shows that the same records are still
  // there.
  static std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  }

  FileHarness h;
  int R = 0;
};

// The pivot keeps the bytes both keys share, averages two-byte numbers around the first difference
// and takes the rest from the low key. For "AA" and "AB", 4141h + 4142h = 8283h, whose half is cut
// to 4141h, so the pivot can equal the low key.
TEST(DiskSortPivot, MeanOfTheEndKeysAtTheirFirstDifference) {
  struct Case {
    std::string klo, khi, pivot;
  } cases[] = {
      {"AXYZ", "CABC", "BLYZ"},            // "AX" 4158h and "CA" 4341h: mean 424Ch, then "YZ"
      {"ABCD", "ABXY", std::string("ABM\xCE")},  // agree up to k-2: the last two bytes, 4DCEh
      {"AB", "AD", "AC"},
      {"AA", "AB", "AA"},                  // the mean's fraction is dropped
      {"MMMM", "MMMM", "MMMM"},
      {"A", "C", "B"},                     // one byte: the mean code
      {"A", "B", "A"},
      {"\x80", "\xFF", "\xBF"},           // codes 0-255
      {"PQRS", "PQRT", "PQRS"},
  };
  for (const Case& c : cases) EXPECT_EQ(disk_sort_pivot(c.klo, c.khi), c.pivot) << c.klo << " " << c.khi;
}

TEST_F(RecordSort, DiskSortCases) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
    int length;  // negative: descending
    std::vector<std::string> expect;
  } cases[] = {
      {"one record", {"B"}, 1, {"B"}},
      {"two records out of order", {"ZZ", "AA"}, 2, {"AA", "ZZ"}},
      {"three records", {"C", "A", "B"}, 1, {"A", "B", "C"}},
      {"descending", {"B", "A", "C", "D"}, -1, {"D", "C", "B", "A"}},
      {"two records descending", {"AA", "ZZ"}, -2, {"ZZ", "AA"}},
      {"all keys equal", {"KK", "KK", "KK", "KK", "KK", "KK", "KK"}, 2, {"KK", "KK", "KK", "KK", "KK", "KK", "KK"}},
      {"keys that differ only in their last byte", {"AAAC", "AAAA", "AAAD", "AAAB"}, 4, {"AAAA", "AAAB", "AAAC", "AAAD"}},
      {"bytes above 7Fh follow 7-bit text", {"\xE9", "z", "\x80", "A"}, 1, {"A", "z", "\x80", "\xE9"}},
      {"bytes above 7Fh descending", {"\xE9", "z", "\x80", "A"}, -1, {"\xE9", "\x80", "z", "A"}},
  };
  for (const Case& c : cases) {
    const auto before = tagged(c.keys);
    open(before);
    // The sign of the length only chooses the direction; cutting the keys out of the records needs
    // its size.
    const int k = std::abs(c.length);
    EXPECT_EQ(qsort(long(c.keys.size()), 1, c.length), 0) << c.what;
    const auto after = records();
    EXPECT_EQ(keys(after, 1, k), c.expect) << c.what;
    EXPECT_EQ(sorted(after), sorted(before)) << c.what << ": records must move whole";
  }
}

TEST_F(RecordSort, DiskSortOfOneRecordTouchesNothing) {
  open({"ONLY#1.."});
  // Taken after the file is opened, so any difference later comes from the sort calls alone.
  const std::string screen = h.display.text();
  EXPECT_EQ(qsort(1, 1, 4), 0);
  EXPECT_EQ(qsort(0, 1, 4), 0);
  EXPECT_EQ(records(), std::vector<std::string>{"ONLY#1.."});
  EXPECT_EQ(h.display.text(), screen);
}

TEST_F(RecordSort, DiskSortShowsItsLineAndTheSwapCountInTheWindowColour) {
  std::vector<std::string> ks;
  for (char c = 'A'; c <= 'Z'; ++c) ks.push_back(std::string(1, c) + c);
  open(tagged(ks));
  // Every one of the 26 records is out of place and an exchange can settle at most two, so at
  // least 13 are needed and the count must have been shown.
  EXPECT_EQ(qsort(long(ks.size()), 1, -2), 0);  // reversing 26 records: many swaps
  const std::string row = h.row(25);
  EXPECT_EQ(row.substr(0, 57), kDiskLine.substr(0, 57));
  EXPECT_EQ(row.substr(66), kDiskLine.substr(66));
  // The count is a multiple of 10, written with its leading blank at column 58.
  const std::string count = row.substr(57, 9);
  ASSERT_EQ(count[0], ' ');
  // Takes the characters from the second one up to the next blank: in " 10      " that blank is at
  // index 3, so two characters, "10", are taken.
  const std::string digits = count.substr(1, count.find(' ', 1) - 1);
  ASSERT_FALSE(digits.empty()) << row;
  EXPECT_EQ(digits.back(), '0') << row;
  for (int col = 1; col <= 80; ++col) EXPECT_EQ(h.display.attr_at(25, col), 0x3F) << col;
}

TEST_F(RecordSort, DiskSortWithFewerThanTenSwapsShowsNoCount) {
  // One exchange puts these two in order, so the blanks for the count must stay untouched.
  open(tagged({"ZZ", "AA"}));
  EXPECT_EQ(qsort(2, 1, 2), 0);
  EXPECT_EQ(h.row(25), std::string(kDiskLine));
}

TEST_F(RecordSort, EscBeforeTheStartLeavesTheFileUnchanged) {
  for (int length : {2, -2}) {
    const auto before = tagged({"CC", "AA", "BB", "ZZ", "DD"});
    open(before);
    h.type("~ESC");
    EXPECT_EQ(qsort(5, 1, length), -1) << length;
    EXPECT_EQ(records(), before) << length;
  }
}

TEST_F(RecordSort, EscDuringTheSortStopsWithEveryExchangeComplete) {
  std::vector<std::string> ks;
  // 17 has no common factor with 26, so the first letters are scattered over the alphabet. From i
  // = 26 the keys repeat those from i = 0, which gives 14 pairs of equal keys told apart only by
  // their tags.
  for (int i = 0; i < 40; ++i) ks.push_back(std::string(1, char('A' + (i * 17) % 26)) + char('a' + i % 26));
  for (int length : {2, -2}) {
    const auto before = tagged(ks);
    open(before);
    h.type("~\"x\" ~\"y\" ~ESC");  // other keys are taken and ignored
    EXPECT_EQ(qsort(long(ks.size()), 1, length), -1) << length;
    const auto after = records();
    EXPECT_NE(after, before) << length;  // some work was done before Esc
    // An exchange broken off halfway would leave one record twice and another missing, which this
    // comparison would show.
    EXPECT_EQ(sorted(after), sorted(before)) << length;
  }
}

TEST_F(RecordSort, SortOfFewerThanTwoRecordsOrAnEmptyKeyDoesNothing) {
  struct Case {
    long count;
    int start, length;
  } cases[] = {{0, 1, 2}, {1, 1, 2}, {3, 1, 0}, {3, 9, 2}};
  for (const Case& c : cases) {
    const auto before = tagged({"CC", "AA", "BB"});
    open(before);
    const std::string screen = h.display.text();
    EXPECT_EQ(sort(c.count, c.start, c.length), 0) << c.count << " " << c.start << " " << c.length;
    EXPECT_EQ(records(), before);
    EXPECT_EQ(h.display.text(), screen);
  }
}

TEST_F(RecordSort, SortUsesMemoryWhenTheFileFitsTheWorkBuffer) {
  // Five records take 35 bytes and fit in 36; six take 42 and do not, which sends the sort to the
  // disk.
  h.rt.tables.default_work_limit = 36;  // room for five 7-byte records
  struct Case {
    int count, length, result;
    std::string bar;  // how row 25 begins
  } cases[] = {
      {5, 2, 1, "SORT: 0% |"},
      {5, -2, 1, "SORT: 0% |"},
      {6, 2, 0, "QUIKSORT: "},
      {6, -2, 0, "QUIKSORT: "},
  };
  const std::vector<std::string> ks = {"DD", "BB", "FF", "AA", "EE", "CC"};
  for (const Case& c : cases) {
    std::vector<std::string> first(ks.begin(), ks.begin() + c.count);
    open(tagged(first));
    EXPECT_EQ(sort(c.count, 1, c.length), c.result) << c.count << " " << c.length;
    std::vector<std::string> want = sorted(first);
    if (c.length < 0) std::reverse(want.begin(), want.end());
    EXPECT_EQ(keys(records(), 1, 2), want) << c.count << " " << c.length;
    EXPECT_EQ(h.row(25).substr(0, 10), c.bar) << c.count << " " << c.length;
  }
}

TEST_F(RecordSort, RecordsLongerThanTheExchangeAreaGoToTheDiskSort) {
  std::vector<std::string> before;
  // Each record is 1200 bytes: its key letter, then 1199 copies of the next letter, so a record
  // moved only in part would no longer match.
  for (char c : std::string("QMAZ")) before.push_back(std::string(1, c) + std::string(1199, char(c + 1)));
  open(before);
  EXPECT_EQ(sort(4, 1, 1), 0);
  EXPECT_EQ(h.row(25).substr(0, 10), "QUIKSORT: ");
  EXPECT_EQ(records(), sorted(before));
}

// Random files of 7-bit keys, some short, many repeated: the two sorts must
// give the same ascending key order, the one a plain text sort gives.
TEST_F(RecordSort, DiskAndMemorySortsAgreeOnSevenBitKeys) {
  // The fixed seed gives the same files on every run, so a failing round can be repeated.
  std::mt19937 random(20261223);
  for (int round = 0; round < 40; ++round) {
    const int key_length = 1 + int(random() % 5);
    // The key ends at byte 3 + 5 - 1 = 7 at the latest, inside the ten random bytes, so the number
    // added to each record never takes part in the order.
    const int key_start = 1 + int(random() % 3);
    const int count = 2 + int(random() % 120);
    const int alphabet = round % 2 ? 4 : 95;  // few letters: many equal keys
    std::vector<std::string> recs;
    for (int i = 0; i < count; ++i) {
      std::string r;
      for (int b = 0; b < 10; ++b) r += char(' ' + random() % alphabet);
      recs.push_back(r + std::to_string(1000 + i));
    }
    const std::string what = "round " + std::to_string(round) + ": " + std::to_string(count) + " records, key " +
                             std::to_string(key_start) + "+" + std::to_string(key_length);
    // Only keys are compared in order, because records with equal keys may end in a different
    // order in each sort.
    const auto want = sorted(keys(recs, key_start, key_length));

    open(recs);
    ASSERT_EQ(qsort(count, key_start, key_length), 0) << what;
    const auto on_disk = records();
    EXPECT_EQ(keys(on_disk, key_start, key_length), want) << what;
    EXPECT_EQ(sorted(on_disk), sorted(recs)) << what;

    // The original records are written again; otherwise the second sort would start from the first
    // one's sorted file.
    open(recs);
    ASSERT_EQ(sort(count, key_start, key_length), 1) << what;
    const auto in_memory = records();
    EXPECT_EQ(keys(in_memory, key_start, key_length), want) << what;
    EXPECT_EQ(sorted(in_memory), sorted(recs)) << what;
  }
}

// Descending, the in-memory sort compares bytes as signed values and the
// disk sort as text: bytes above 7Fh go last in memory and first on disk.
TEST_F(RecordSort, DescendingSortsDifferOnBytesAboveSevenBits) {
  const std::vector<std::string> ks = {"b\x81", "\xC4z", "a\x7F", "\xC4\x01", "b\x10"};
  open(tagged(ks));
  EXPECT_EQ(sort(long(ks.size()), 1, -2), 1);
  // As signed values 'b' is 98, 'a' is 97 and C4h is -60, so the C4h keys come last; within the
  // 'b' keys, 10h is 16 and 81h is -127, so "b\x10" leads.
  EXPECT_EQ(keys(records(), 1, 2), (std::vector<std::string>{"b\x10", "b\x81", "a\x7F", "\xC4z", "\xC4\x01"}));

  open(tagged(ks));
  EXPECT_EQ(qsort(long(ks.size()), 1, -2), 0);
  EXPECT_EQ(keys(records(), 1, 2), (std::vector<std::string>{"\xC4z", "\xC4\x01", "b\x81", "b\x10", "a\x7F"}));

  // Ascending, both compare as text.
  open(tagged(ks));
  EXPECT_EQ(sort(long(ks.size()), 1, 2), 1);
  const auto memory_order = keys(records(), 1, 2);
  open(tagged(ks));
  EXPECT_EQ(qsort(long(ks.size()), 1, 2), 0);
  EXPECT_EQ(keys(records(), 1, 2), memory_order);
  EXPECT_EQ(memory_order, sorted(ks));
}

// The disk sort in an image of the file and through the file take the same
// steps: the same bytes in the file (equal keys in the same order), the
// same result, row 25, record buffer and LOC, also when Esc stops it at any
// of its checks.
TEST_F(RecordSort, DiskSortInAnImageTakesTheStepsOfTheSortThroughTheFile) {
  // What a finished or stopped sort leaves behind, gathered so that two runs can be compared field
  // by field.
  struct Run {
    int result;
    std::string bytes, row, buffer;
    long loc;
  };
  auto run = [](const std::vector<std::string>& recs, int start, int length, int esc_at, long image_bytes) {
    // A harness for each run also keeps keys that a sort never took from reaching the next run.
    FileHarness harness;  // its own keys and screen
    harness.rt.settings.colours[int(Colour::Window)] = 0x3F;
    std::string bytes;
    for (const auto& r : recs) bytes += r;
    harness.write("WORK.DAT", bytes);
    const int length_of_record = int(recs.front().size());
    harness.files->open_record(kFile, "WORK.DAT", length_of_record, false);
    // Each check takes one key, so esc_at - 1 ignored keys put Esc at check esc_at: for 3, the
    // keys are x, x, Esc. With 0 nothing is typed and the sort runs to its end.
    for (int k = 1; k < esc_at; ++k) harness.type("~\"x\"");
    if (esc_at > 0) harness.type("~ESC");
    int result = 99;
    QSORT(harness.rt, kFile, long(recs.size()), length_of_record, start, length, result, image_bytes);
    // The buffer and position are taken while the file is still open; the bytes are filled in
    // after it is closed.
    Run r{result, "", harness.row(25), harness.files->buffer(kFile), harness.files->loc(kFile)};
    harness.files->close(kFile);
    r.bytes = harness.read("WORK.DAT");
    return r;
  };
  std::mt19937 random(1223);
  for (int round = 0; round < 24; ++round) {
    // The first 20 rounds have 2 to 61 records and the last four up to 401.
    const int count = 2 + int(random() % (round < 20 ? 60 : 400));
    const int alphabet = round % 3 == 0 ? 3 : 90;  // few letters: many equal keys
    std::vector<std::string> recs;
    for (int i = 0; i < count; ++i) {
      std::string r;
      for (int b = 0; b < 4; ++b) r += char(' ' + random() % alphabet);
      recs.push_back(r + std::to_string(1000 + i));
    }
    for (int length : {3, -3}) {
      for (int esc_at : {0, 1, 2, 3, 5, 9, 17, 40}) {
        SCOPED_TRACE("round " + std::to_string(round) + " length " + std::to_string(length) + " Esc at check " +
                     std::to_string(esc_at));
        // An image size of 0 makes the sort work through the file; that run is the reference for
        // the one in the image.
        const Run file = run(recs, 2, length, esc_at, 0);
        const Run image = run(recs, 2, length, esc_at, kDiskSortImageBytes);
        EXPECT_EQ(image.result, file.result);
        EXPECT_EQ(image.bytes, file.bytes);
        EXPECT_EQ(image.row, file.row);
        EXPECT_EQ(image.buffer, file.buffer);
        EXPECT_EQ(image.loc, file.loc);
      }
    }
  }
}

// A file whose last record is cut short keeps its length unless an
// exchange moves that record, as through the file.
TEST_F(RecordSort, DiskSortInAnImageKeepsAShortLastRecordAsTheFileSortDoes) {
  // The last record has 4 of its 6 bytes. "ZZ" already stands where ascending order wants it,
  // while "AA" has to move to the front, so both the kept and the moved short record are covered.
  for (const std::string& last : {std::string("ZZ#9"), std::string("AA#9")}) {
    std::string results[2];
    for (long image_bytes : {0L, kDiskSortImageBytes}) {
      h.write("WORK.DAT", "CC#1..BB#2..DD#3.." + last);
      R = 6;
      h.files->open_record(kFile, "WORK.DAT", R, false);
      int result = 99;
      QSORT(h.rt, kFile, 4, R, 1, 2, result, image_bytes);
      EXPECT_EQ(result, 0);
      h.files->close(kFile);
      // Slot 0 holds the file left by the sort through the file, slot 1 the one left by the image;
      // they are compared with each other, not with a fixed text.
      results[image_bytes == 0 ? 0 : 1] = h.read("WORK.DAT");
    }
    EXPECT_EQ(results[1], results[0]) << last;
  }
}

}  // namespace
}  // namespace virn
