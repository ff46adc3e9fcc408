// VIRNDIR.SYS and VIRNDIR.TMP: the heading and entry records byte for byte,
// every field read back, the append rule, record counting and the old
// format's test.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "saverest/directory_file.h"
#include "support/file_harness.h"
#include "virn/platform/dos.h"

namespace virn::saverest {
namespace {

// Packs a date as DOS does: years since 1980 in the top seven bits, then four bits of month and
// five of day. 2026-12-23 gives 46 << 9 | 12 << 5 | 23 = 23959. Nothing checks the arguments, so
// callers must pass a year from 1980 to 2107 and real months and days, or the fields run into each
// other.
constexpr uint16_t date_word(int year, int month, int day) {
  return uint16_t(((year - 1980) << 9) | (month << 5) | day);
}
// DOS keeps seconds in five bits as pairs, so an odd second is rounded down: 10:30:58 stores 29 in
// the low bits.
constexpr uint16_t time_word(int hour, int minute, int second = 0) {
  return uint16_t((hour << 11) | (minute << 5) | (second / 2));
}

// Gives every test the same two stamps, so the expected record texts can be written out literally.
// The source stamp carries 58 seconds on purpose: a record has room for hours and minutes only,
// and the read-back test still expects an equal entry.
DirectoryEntry entry(std::string name, int64_t size, int disk = 1, char portion = ' ', int module = 1) {
  DirectoryEntry e;
  e.file_name = std::move(name);
  e.set_source_stamp(date_word(2026, 12, 23), time_word(10, 30, 58));
  e.set_backup_stamp(date_word(2027, 1, 4), time_word(9, 5));
  e.size = size;
  e.disk = disk;
  e.portion = portion;
  e.module = module;
  return e;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A refused entry is
// reported here and yields an empty string, on which a later substr(43, 3) throws instead of
// comparing.
std::string record_of(const DirectoryEntry& e) {
  const auto r = entry_record(e);
  EXPECT_TRUE(r.has_value());
  return r.value_or("");
}

TEST(DirectoryFile, HeadingRecordsByteForByte) {
  EXPECT_EQ(heading_record(1),
            "FILENAME     DOF      TOF   DOB      TOB   FN  SIZE     OPT PATHNAME        DB\r\n");
  EXPECT_EQ(heading_record(2),
            "------------ -------- ----- -------- ----- --- -------- --- --------------- --\r\n");
  // The 15 characters of version text, 63 blanks and the line end make the same 80 bytes as an
  // entry.
  EXPECT_EQ(heading_record(3), "(version  1.17)" + std::string(63, ' ') + "\r\n");
  for (int r = 1; r <= 3; ++r) {
    EXPECT_EQ(heading_record(r).size(), 80u);
    // Index 46 is where entry records hold the portion letter; headings must keep it blank.
    EXPECT_EQ(heading_record(r)[46], ' ') << "column 47 of record " << r;
  }
}

TEST(DirectoryFile, StampTextsFromDosWords) {
  EXPECT_EQ(stamp_date_text(date_word(1980, 1, 1)), "01-01-80");
  EXPECT_EQ(stamp_date_text(date_word(1999, 12, 31)), "12-31-99");
  EXPECT_EQ(stamp_date_text(date_word(2026, 7, 4)), "07-04-26");
  EXPECT_EQ(stamp_time_text(time_word(0, 0)), "00:00");
  EXPECT_EQ(stamp_time_text(time_word(23, 59, 58)), "23:59");
  EXPECT_EQ(stamp_time_text(time_word(9, 5, 30)), "09:05");
}

// Two-digit years 80 to 99 belong to the 1900s and 00 to 79 to the 2000s, so "79" reads as 2079.
// The texts must have exactly the written shape: two digits per part, the right separators and a
// date that exists.
TEST(DirectoryFile, StampTextsReadBackThroughTheCenturyWindow) {
  struct Case {
    const char* date;
    const char* time;
    std::optional<DosStamp> words;
  } cases[] = {
      {"12-31-99", "23:59", DosStamp{date_word(1999, 12, 31), time_word(23, 59)}},
      {"01-01-00", "00:00", DosStamp{date_word(2000, 1, 1), time_word(0, 0)}},
      {"02-29-00", "12:05", DosStamp{date_word(2000, 2, 29), time_word(12, 5)}},
      {"07-04-79", "09:05", DosStamp{date_word(2079, 7, 4), time_word(9, 5)}},
      {"01-01-80", "00:00", DosStamp{date_word(1980, 1, 1), time_word(0, 0)}},
      {"02-29-99", "10:00", std::nullopt},  // no such day
      {"13-01-99", "10:00", std::nullopt},
      {"00-10-99", "10:00", std::nullopt},
      {"12-31-99", "24:00", std::nullopt},
      {"12-31-99", "10:60", std::nullopt},
      {"12/31/99", "10:00", std::nullopt},
      {" 1-31-99", "10:00", std::nullopt},
      {"", "", std::nullopt},
      {"12-31-9", "10:00", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    const std::optional<DosStamp> got = stamp_words(c.date, c.time);
    // Stops the test on a mismatch, so that c.words is dereferenced below only when it holds a
    // value.
    ASSERT_EQ(got.has_value(), c.words.has_value());
    if (got) {
      EXPECT_EQ(got->date, c.words->date);
      EXPECT_EQ(got->time, c.words->time);
      EXPECT_EQ(stamp_date_text(got->date), c.date);
      EXPECT_EQ(stamp_time_text(got->time), c.time);
    }
  }
}

TEST(DirectoryFile, WholeFileOfOneHundredBytes) {
  const std::string r = record_of(entry("AIRCRAFT.DAT", 100));
  EXPECT_EQ(r, "AIRCRAFT.DAT 12-23-26 10:30 01-04-27 09:05  1       100" + std::string(21, ' ') + "1 \r\n");
  // The disk number is right-aligned in bytes 43 to 45, and the portion letter follows directly in
  // byte 46, blank for a whole file.
  EXPECT_EQ(r.substr(43, 3), " 1 ");
  EXPECT_EQ(r.substr(46, 1), " ");
  EXPECT_EQ(r.substr(47, 8), "     100");
}

TEST(DirectoryFile, FieldsOfNumbersAndOptions) {
  struct Case {
    int disk;
    int module;
    bool packed;
    std::string path;
    std::string fn, db, opt, pathname;
  } cases[] = {
      {1, 2, false, "", " 1 ", "2 ", "   ", std::string(15, ' ')},
      {12, 11, false, "", " 12", "11", "   ", std::string(15, ' ')},
      {100, 7, true, "MTXTFILE\\", "100", "7 ", "P  ", "MTXTFILE\\      "},
      {999, 12, false, "", "999", "12", "   ", std::string(15, ' ')},
  };
  for (const Case& c : cases) {
    DirectoryEntry e = entry("A.TXT", 5, c.disk, ' ', c.module);
    e.packed = c.packed;
    e.path_name = c.path;
    const std::string r = record_of(e);
    SCOPED_TRACE(c.fn);
    EXPECT_EQ(r.substr(43, 3), c.fn);
    // Unlike the disk and size, the module number is left-aligned: 2 is written as "2 ".
    EXPECT_EQ(r.substr(76, 2), c.db);
    EXPECT_EQ(r.substr(56, 3), c.opt);
    EXPECT_EQ(r.substr(60, 15), c.pathname);
    // Bytes 55, 59 and 75 separate the fields and stay blank even when a neighbouring field is
    // full, as with disk 100 or module 12.
    EXPECT_EQ(r.substr(59, 1) + r.substr(75, 1) + r.substr(55, 1), "   ");
    EXPECT_EQ(r.substr(78), "\r\n");
  }
}

TEST(DirectoryFile, PackedRecordInASubfolderByteForByte) {
  DirectoryEntry e = entry("NOTES.TXT", 52'000, 1, ' ', 7);
  e.packed = true;
  e.path_name = "MTXTFILE\\";
  EXPECT_EQ(record_of(e), "NOTES.TXT    12-23-26 10:30 01-04-27 09:05  1     52000 P   MTXTFILE\\       7 \r\n");
}

TEST(DirectoryFile, SplitOverThreeDiskettes) {
  const char statuses[] = {'B', 'C', 'E'};
  for (int disk = 1; disk <= 3; ++disk) {
    const std::string r = record_of(entry("BIGFILE.LOG", 3'000'000, disk, statuses[disk - 1], 2));
    EXPECT_EQ(r.substr(43, 4), " " + std::to_string(disk) + " " + statuses[disk - 1]);
    EXPECT_EQ(r.substr(47, 8), " 3000000");
  }
}

// Each refusal breaks one limit: a size of nine digits in eight columns, a negative size, a disk
// number of four digits, an unknown portion letter, a name of 13 characters in 12, and a path of
// 17 in 15. Nothing is cut to fit.
TEST(DirectoryFile, ValuesThatDoNotFitAreRefused) {
  EXPECT_FALSE(entry_record(entry("A.DAT", 100'000'000)));
  EXPECT_TRUE(entry_record(entry("A.DAT", kLargestRecordedSize)));
  EXPECT_FALSE(entry_record(entry("A.DAT", -1)));
  EXPECT_FALSE(entry_record(entry("A.DAT", 1, 1000)));
  EXPECT_FALSE(entry_record(entry("A.DAT", 1, 1, 'X')));
  EXPECT_FALSE(entry_record(entry("ABCDEFGHI.DAT", 1)));
  DirectoryEntry deep = entry("A.DAT", 1);
  deep.path_name = "ABCDEFGH\\ABCDEFG\\";
  EXPECT_FALSE(entry_record(deep));
}

TEST(DirectoryFile, EveryFieldReadsBack) {
  DirectoryEntry packed = entry("NOTES.TXT", 52'000, 100, 'B', 11);
  packed.packed = true;
  packed.path_name = "MTXTFILE\\";
  for (const DirectoryEntry& e : {entry("AIRCRAFT.DAT", 100), entry("X", 0, 12, 'E', 2), packed}) {
    DirectoryEntry back = parse_entry(record_of(e));
    EXPECT_EQ(back, e) << e.file_name;
  }
  DirectoryEntry selected = entry("A.DAT", 1);
  std::string r = record_of(selected);
  set_selection_mark(r, true);
  // The mark takes the blank between the source date and time, so setting it moves no other field,
  // and clearing it restores the record byte for byte.
  EXPECT_EQ(r[21], '>');
  EXPECT_TRUE(parse_entry(r).selected);
  set_selection_mark(r, false);
  EXPECT_EQ(r, record_of(selected));
}

TEST(DirectoryFile, DamagedNumbersReadAsNoNumber) {
  std::string r = record_of(entry("A.DAT", 1));
  r.replace(43, 3, "x1 ");
  r.replace(47, 8, "   1-000");
  // The explicit length matters: without it the text would end at its first NUL, and the replace
  // would shorten the record by two bytes.
  r.replace(76, 2, "\0\0", 2);
  const DirectoryEntry e = parse_entry(r);
  EXPECT_EQ(e.disk, -1);
  EXPECT_EQ(e.size, -1);
  EXPECT_EQ(e.module, -1);
  const DirectoryEntry empty = parse_entry("");
  // Bytes beyond the end of a short record read as NULs, so the name comes back as twelve of them
  // and not as an empty string.
  EXPECT_EQ(empty.file_name, std::string(12, '\0'));
  EXPECT_EQ(empty.disk, -1);
}

std::string headings() { return heading_record(1) + heading_record(2) + heading_record(3); }

// Records are counted in whole 80-byte units and numbered from 1, headings included. 279 bytes
// hold 279 / 80 = 3 records, so the next entry becomes record 4, at offset 240.
TEST(DirectoryFile, RecordsAndTheAppendRule) {
  EXPECT_EQ(record_count(0), 0);
  EXPECT_EQ(record_count(239), 2);
  EXPECT_EQ(record_count(240), 3);
  EXPECT_EQ(append_record_number(240), 4);
  EXPECT_EQ(append_record_number(279), 4);  // a short tail is no record and is written over
  EXPECT_EQ(append_record_number(320), 5);

  const std::string tail = std::string(40, 'Z');
  const DirectoryListing listing = parse_directory(headings() + record_of(entry("A.DAT", 7)) + tail);
  // 240 bytes of headings, one entry of 80 and a tail of 40; the tail counts in the length but not
  // in the records.
  EXPECT_EQ(listing.length, 360u);
  EXPECT_EQ(listing.records, 4);
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].record, 4);
  EXPECT_EQ(listing.entry_records, std::vector<std::string>{record_of(entry("A.DAT", 7))});
  EXPECT_FALSE(listing.old_format);
}

TEST(DirectoryFile, SizeWrittenIntoARecordAsRead) {
  std::string r = record_of(entry("SPLIT.DAT", 3'000'000, 1, 'B'));
  r[12] = '?';  // a byte no entry writes stays as it was
  std::string expected = r;
  expected.replace(47, 8, "   58976");
  ASSERT_TRUE(set_recorded_size(r, 58'976));
  EXPECT_EQ(r, expected);
  // A size that does not fit must leave the record untouched, as the comparison after it checks.
  EXPECT_FALSE(set_recorded_size(r, 100'000'000));
  EXPECT_EQ(r, expected);
}

// A NUL or 0x1A as the first byte of a name ends the list, so B.DAT behind it is not read. The
// record count comes from the length alone and stays at 3 + 3 = 6.
TEST(DirectoryFile, EntriesEndAtTheEndOfData) {
  for (char end : {'\0', '\x1A'}) {
    std::string last = record_of(entry("C.DAT", 3));
    last[0] = end;
    const DirectoryListing listing =
        parse_directory(headings() + record_of(entry("A.DAT", 1)) + last + record_of(entry("B.DAT", 2)));
    EXPECT_EQ(listing.records, 6);
    ASSERT_EQ(listing.entries.size(), 1u);
    EXPECT_EQ(listing.entries[0].file_name, "A.DAT");
  }
}

TEST(DirectoryFile, OldFormatIsBlanksInRecordThree) {
  const std::string blank3 = std::string(78, ' ') + "\r\n";
  EXPECT_TRUE(parse_directory(heading_record(1) + heading_record(2) + blank3).old_format);
  EXPECT_TRUE(is_old_format(std::string(15, ' ') + "x"));
  // A file too short for record 3 reads NULs there: new format.
  EXPECT_FALSE(parse_directory(heading_record(1) + heading_record(2)).old_format);
  EXPECT_FALSE(parse_directory("").old_format);
  // Twenty blanks would cover the 15 tested bytes, but an incomplete third record does not make
  // the file old format.
  EXPECT_FALSE(parse_directory(heading_record(1) + heading_record(2) + std::string(20, ' ')).old_format);
  EXPECT_FALSE(parse_directory(headings()).old_format);
  // The x now stands in the fifteenth byte, the last one tested; in the case above it stood just
  // past it.
  EXPECT_FALSE(is_old_format(std::string(14, ' ') + "x"));
}

TEST(DirectoryFile, WrittenAndReadThroughTheFileServices) {
  test::FileHarness h;
  int handle = -1;
  ASSERT_EQ(h.dos->create("VIRNDIR.SYS", 0, &handle), 0);
  ASSERT_EQ(write_headings(*h.dos, handle), 0);
  const std::string first = record_of(entry("A.DAT", 1));
  const std::string second = record_of(entry("B.DAT", 2, 1, ' ', 2));
  ASSERT_EQ(append_entry(*h.dos, handle, first), 0);
  ASSERT_EQ(append_entry(*h.dos, handle, second), 0);
  ASSERT_EQ(h.dos->close(handle), 0);
  EXPECT_EQ(h.read("VIRNDIR.SYS"), headings() + first + second);

  // The 13 stray bytes make the file 253 long, still three whole records, so the append writes at
  // offset 240 and covers them completely.
  h.write("VIRNDIR.SYS", headings() + "half a record");
  ASSERT_EQ(h.dos->open("VIRNDIR.SYS", open_mode::kReadWrite, &handle), 0);
  ASSERT_EQ(append_entry(*h.dos, handle, first), 0);
  h.dos->close(handle);
  EXPECT_EQ(h.read("VIRNDIR.SYS"), headings() + first);

  DirectoryListing listing;
  ASSERT_EQ(read_directory(*h.dos, "virndir.sys", &listing), 0);
  ASSERT_EQ(listing.entries.size(), 1u);
  EXPECT_EQ(listing.entries[0].file_name, "A.DAT");
  // 2 is the DOS error for a file not found; a failed read must not create the file either.
  EXPECT_EQ(read_directory(*h.dos, "NONE.SYS", &listing), 2);
  EXPECT_FALSE(h.exists("NONE.SYS"));
}

}  // namespace
}  // namespace virn::saverest
