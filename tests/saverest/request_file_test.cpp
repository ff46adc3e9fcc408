// SAVEREST.SYS: record 1 and the entries read back, the rules that refuse a
// request or an entry, the done marks, the "ERROR" record and the answer
// copy.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "saverest/request_file.h"
#include "support/file_harness.h"
#include "support/kill_at_mutation.h"
#include "support/other_station.h"
#include "virn/platform/dos.h"

namespace virn::saverest {
namespace {

// Fills a text with blanks to the width of its column; resize also cuts a longer one.
std::string pad(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}

// Builds record 1 as 80 bytes: program 12, kind 1, count 2, first text 20, drive 1, second text
// 22, module 2 and 20 blanks. Count and module are not padded here, so a caller must pass two
// characters for each, as in " 6"; a single digit would shift the columns after it.
std::string header(const std::string& program, char kind, const std::string& count, const std::string& module,
                   char drive = 'A', const std::string& first = "CREW LOGBOOK", const std::string& second = "JANUARY") {
  return pad(program, 12) + kind + count + pad(first, 20) + drive + pad(second, 22) + module + std::string(20, ' ');
}

// Stores the lowest byte first, so 512 becomes the bytes 00 02 00 00. The shifts work on an
// unsigned copy because of negative values, and the braces make a string of exactly four
// characters, zero bytes included.
std::string le32(int32_t v) {
  const auto u = uint32_t(v);
  return {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
}

// Builds one 80-byte entry: data name in bytes 0 to 11, disk name in 12 to 23, done mark at 24,
// offset at 25 to 28, count at 29 to 32, then 47 bytes of rest. A rest of another length would
// misplace the entries that follow.
std::string entry(const std::string& data, const std::string& disk, int32_t offset, int32_t count,
                  char done = ' ', const std::string& rest = std::string(47, ' ')) {
  return pad(data, 12) + pad(disk, 12) + done + le32(offset) + le32(count) + rest;
}

TEST(RequestFile, RequestsOfBothKinds) {
  struct Case {
    std::string name;
    std::string bytes;
    RequestHeader header;
    std::size_t entries;
    // Entries that N announces but the file does not hold in full: N of 5 with two records present
    // gives 3, and N of 2 with one whole record and five stray bytes gives 1. The request stays
    // valid in both cases.
    int missing;
  } cases[] = {
      {"archive",
       header("LOGBOOK.EXE", 'A', " 2", " 6", 'B') + entry("JSMITH.ADM", "JSMITH.ADM", 0, 1000) +
           entry("JTYP2.DAT", "JT0127.DAT", 512, 256),
       {"LOGBOOK.EXE", 'A', 2, pad("CREW LOGBOOK", 20), pad("JANUARY", 22), 'B', 6}, 2, 0},
      {"restore, numbers written left", header("VIRNCREW", 'R', "1 ", "6 ") + entry("A.ADM", "A.ADM", 0, 0),
       {"VIRNCREW", 'R', 1, pad("CREW LOGBOOK", 20), pad("JANUARY", 22), 'A', 6}, 1, 0},
      {"numbers with a leading zero and no return program", header("", 'R', "01", "12") + entry("A", "B", 0, 0),
       {"", 'R', 1, pad("CREW LOGBOOK", 20), pad("JANUARY", 22), 'A', 12}, 1, 0},
      {"N larger than the records present",
       header("LOGBOOK.EXE", 'A', " 5", " 6") + entry("A.ADM", "A.ADM", 0, 1) + entry("B.ADM", "B.ADM", 0, 1),
       {"LOGBOOK.EXE", 'A', 5, pad("CREW LOGBOOK", 20), pad("JANUARY", 22), 'A', 6}, 2, 3},
      {"a short last record is not present",
       header("LOGBOOK.EXE", 'A', " 2", " 6") + entry("A.ADM", "A.ADM", 0, 1) + "B.ADM",
       {"LOGBOOK.EXE", 'A', 2, pad("CREW LOGBOOK", 20), pad("JANUARY", 22), 'A', 6}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Request r = parse_request(c.bytes);
    EXPECT_TRUE(r.valid());
    EXPECT_EQ(r.header.return_program, c.header.return_program);
    EXPECT_EQ(r.header.kind, c.header.kind);
    EXPECT_EQ(r.header.count, c.header.count);
    EXPECT_EQ(r.header.first_text, c.header.first_text);
    EXPECT_EQ(r.header.second_text, c.header.second_text);
    EXPECT_EQ(r.header.drive, c.header.drive);
    EXPECT_EQ(r.header.module, c.header.module);
    EXPECT_EQ(r.entries.size(), c.entries);
    EXPECT_EQ(r.missing_entries, c.missing);
    // Records are counted from 1 and the header is record 1, so the entry at index 0 must carry 2.
    // write_done_mark takes the same numbering.
    for (std::size_t i = 0; i < r.entries.size(); ++i) EXPECT_EQ(r.entries[i].record, int(i) + 2);
  }
  const Request archive = parse_request(cases[0].bytes);
  const RequestEntry& e = archive.entries[1];
  EXPECT_EQ(e.data_name, "JTYP2.DAT");
  EXPECT_EQ(e.disk_name, "JT0127.DAT");
  EXPECT_EQ(e.prefix, "");
  EXPECT_EQ(e.offset, 512);
  EXPECT_EQ(e.count, 256);
  EXPECT_FALSE(e.done);
  EXPECT_TRUE(e.valid);
  EXPECT_TRUE(archive.archive());
}

// Shows that fields are cut by position. In the first entry the rest holds "X\Y\" as well, yet the
// prefix stays empty because it comes from the data name alone.
TEST(RequestFile, BinaryColumnsAreNeverText) {
  // Offsets and counts whose bytes are backslashes, blanks, "Y" or negative
  // numbers change neither the names, the prefix nor the done mark.
  const std::string bytes = header("LOGBOOK.EXE", 'A', " 4", " 6") +
                            entry("A.DAT", "A.DAT", 0x5C5C5C5C, 0x5C5C5C5C, ' ', pad("X\\Y\\", 47)) +
                            entry("B.DAT", "B.DAT", -1, int32_t(0x80000000)) +
                            entry("C.DAT", "C.DAT", 0x20202020, 0x59595959) +
                            entry("MTXTFILE\\A.T", "A.TXT", 0, 10, 'Y');
  const Request r = parse_request(bytes);
  ASSERT_EQ(r.entries.size(), 4u);
  EXPECT_EQ(r.entries[0].prefix, "");
  EXPECT_EQ(r.entries[0].name, "A.DAT");
  EXPECT_EQ(r.entries[0].offset, 0x5C5C5C5C);
  EXPECT_EQ(r.entries[0].count, 0x5C5C5C5C);
  EXPECT_EQ(r.entries[1].offset, -1);
  EXPECT_EQ(r.entries[1].count, INT32_MIN);
  EXPECT_EQ(r.entries[2].offset, 0x20202020);
  EXPECT_FALSE(r.entries[2].done);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(r.entries[std::size_t(i)].valid);

  // This data name fills all 12 bytes, so no blank ends it. The prefix keeps its backslash, and
  // prefix plus name gives the data name again.
  const RequestEntry& sub = r.entries[3];
  EXPECT_EQ(sub.data_name, "MTXTFILE\\A.T");
  EXPECT_EQ(sub.prefix, "MTXTFILE\\");
  EXPECT_EQ(sub.name, "A.T");
  EXPECT_EQ(sub.disk_name, "A.TXT");
  EXPECT_TRUE(sub.done);
  EXPECT_TRUE(sub.valid);
}

TEST(RequestFile, InvalidRequests) {
  struct Case {
    std::string program;
    char kind;
    std::string count, module;
    // Values at the edges fix the ranges: modules 1 and 18 pass while 0 and 19 fail, and a count
    // of 0 is accepted. SAVEREST and NETPRINT are refused with or without the extension, in
    // capitals or small letters.
    RequestProblem problem;
  } cases[] = {
      {"LOGBOOK.EXE", 'A', " 1", " 6", RequestProblem::kNone},
      {"", 'R', " 1", "18", RequestProblem::kNone},
      {"logbook.exe", 'A', " 0", " 1", RequestProblem::kNone},
      {"..\\X.EXE", 'A', " 1", " 6", RequestProblem::kReturnProgram},
      {"C:X", 'A', " 1", " 6", RequestProblem::kReturnProgram},
      {"CON", 'A', " 1", " 6", RequestProblem::kReturnProgram},
      {"A B", 'A', " 1", " 6", RequestProblem::kReturnProgram},
      {"X*.EXE", 'A', " 1", " 6", RequestProblem::kReturnProgram},
      {"SAVEREST.EXE", 'A', " 1", " 6", RequestProblem::kSelf},
      {"saverest", 'R', " 1", " 6", RequestProblem::kSelf},
      {"NETPRINT.EXE", 'A', " 1", " 6", RequestProblem::kAnswerCopy},
      {"netprint", 'R', " 1", " 6", RequestProblem::kAnswerCopy},
      {"LOGBOOK.EXE", 'A', " 1", " 0", RequestProblem::kModule},
      {"LOGBOOK.EXE", 'R', " 1", "19", RequestProblem::kModule},
      {"LOGBOOK.EXE", 'A', " 1", "  ", RequestProblem::kModule},
      {"LOGBOOK.EXE", 'A', " 1", "-1", RequestProblem::kModule},
      {"LOGBOOK.EXE", 'A', "  ", " 6", RequestProblem::kCount},
      {"LOGBOOK.EXE", 'R', "1x", " 6", RequestProblem::kCount},
      {"LOGBOOK.EXE", 'R', "+1", " 6", RequestProblem::kCount},
      // Neither archive nor restore: nothing is served, nothing is refused.
      {"LOGBOOK.EXE", 'Q', "xx", "xx", RequestProblem::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.kind + " N=" + c.count + " module=" + c.module);
    EXPECT_EQ(parse_request(header(c.program, c.kind, c.count, c.module)).problem, c.problem);
  }
  // A file shorter than record 1 reads NULs: the return program is no name.
  EXPECT_EQ(parse_request("LOGBOOK").problem, RequestProblem::kReturnProgram);
}

// A bad name spoils its own entry and not the request: bad entries keep their places in the list,
// and the good one after them is still accepted.
TEST(RequestFile, InvalidEntriesOneByOne) {
  const std::vector<std::pair<std::string, std::string>> names = {
      {"..\\X", "X"},        {"X", "..\\X"},     {"LPT1", "LPT1"},   {"CON.DAT", "A"},  {"\\X.DAT", "X.DAT"},
      {"C:X.DAT", "X.DAT"},  {"A*B", "A"},       {"A?B", "A"},       {"A B", "A"},      {"A", "A B"},
      {"", "A"},             {"A", ""},          {"MTXTFILE\\", "A"}, {"A\\..\\B", "B"}, {"CLOCK$", "A"},
      {"A.LONG", "A"},       {std::string("A\x01"), "A"},
  };
  // The count column is two characters wide and to_string does not pad. The 17 pairs plus the good
  // entry give "18"; with fewer than nine pairs a single digit would shift the header.
  std::string bytes = header("LOGBOOK.EXE", 'A', std::to_string(names.size() + 1), " 7");
  for (const auto& [data, disk] : names) bytes += entry(data, disk, 0, 1);
  bytes += entry("GOOD.DAT", "GOOD.DAT", 0, 1);
  const Request r = parse_request(bytes);
  EXPECT_TRUE(r.valid());
  ASSERT_EQ(r.entries.size(), names.size() + 1);
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_FALSE(r.entries[i].valid) << names[i].first << " / " << names[i].second;
  EXPECT_TRUE(r.entries.back().valid);
}

TEST(RequestFile, DoneMarksAndTheErrorRecord) {
  test::FileHarness h;
  const std::string first = entry("A.DAT", "A.DAT", 0x5C5C5C5C, 1);
  const std::string second = entry("B.DAT", "B.DAT", 0, 2);
  const std::string record1 = header("LOGBOOK.EXE", 'A', " 2", " 6");
  h.write("SAVEREST.SYS", record1 + first + second);
  int handle = -1;
  ASSERT_EQ(h.dos->open("SAVEREST.SYS", open_mode::kReadWrite, &handle), 0);
  // Record 3 is the second entry, so its mark lies at byte 2 * 80 + 24 = 184 of the file.
  // set_done_mark makes the same change in memory, and comparing the whole file shows that no
  // other byte changed.
  ASSERT_EQ(write_done_mark(*h.dos, handle, 3), 0);
  std::string marked = second;
  set_done_mark(marked);
  EXPECT_EQ(marked[24], 'Y');
  EXPECT_EQ(h.read("SAVEREST.SYS"), record1 + first + marked);

  // Replaces the first 80 bytes only. The entries stay behind the new record with the marks they
  // already had, and the file keeps its length.
  ASSERT_EQ(write_error_record(*h.dos, handle), 0);
  h.dos->close(handle);
  EXPECT_EQ(error_record(), "ERROR" + std::string(75, ' '));
  EXPECT_EQ(h.read("SAVEREST.SYS"), "ERROR" + std::string(75, ' ') + first + marked);

  Request r;
  ASSERT_EQ(read_request(*h.dos, "SAVEREST.SYS", &r), 0);
  EXPECT_EQ(r.header.return_program, "ERROR");
}

TEST(RequestFile, AnswerCopyName) {
  EXPECT_EQ(answer_copy_name("LOGBOOK.EXE"), "LOGBOOK.SYS");
  EXPECT_EQ(answer_copy_name("VIRNCREW"), "VIRNCREW.SYS");
  EXPECT_EQ(answer_copy_name("A.B"), "A.SYS");
  // An empty return program is valid in a request but gives no name to build from, so a caller
  // must check the result before using it.
  EXPECT_EQ(answer_copy_name(""), std::nullopt);
}

TEST(RequestFile, AnswerCopyByteForByte) {
  test::FileHarness h;
  // The four bytes of "tail" bring the length to 164, no multiple of 80, so a copy made in whole
  // records would lose them.
  const std::string answer = header("LOGBOOK.EXE", 'A', " 1", " 6") + entry("A.DAT", "A.DAT", -1, 5, 'Y') + "tail";
  h.write("SAVEREST.SYS", answer);
  h.write("LOGBOOK.SYS", "the old answer");
  ASSERT_EQ(write_answer_copy(*h.dos, "C:\\SAVEREST.SYS", "C:\\LOGBOOK.SYS"), 0);
  EXPECT_EQ(h.read("LOGBOOK.SYS"), answer);
  EXPECT_EQ(h.read("SAVEREST.SYS"), answer);
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(h.dir.path())) ++files;
  EXPECT_EQ(files, 2) << "no work file is left";
}

TEST(RequestFile, AnswerCopyKilledAtAnyMomentLeavesTheOldAnswerOrTheNew) {
  const std::string answer = header("LOGBOOK.EXE", 'A', " 1", " 6") + entry("A.DAT", "A.DAT", 0, 5, 'Y');
  // Each round stops the copy at its k-th change. The loop ends at the first k beyond the last
  // change, when the copy runs to its end and only the new answer is acceptable.
  for (int k = 1;; ++k) {
    SCOPED_TRACE(k);
    // A new harness for each round, since a killed copy may leave a work file that would disturb
    // the next one.
    test::FileHarness h;
    h.write("SAVEREST.SYS", answer);
    h.write("LOGBOOK.SYS", "the old answer");
    test::KillAtMutation kill(*h.dos, k);
    try {
      EXPECT_EQ(write_answer_copy(*h.dos, "SAVEREST.SYS", "LOGBOOK.SYS"), 0);
    } catch (const test::ProgramKilled&) {
    }
    const std::string now = h.read("LOGBOOK.SYS");
    EXPECT_TRUE(now == "the old answer" || now == answer) << now;
    EXPECT_EQ(h.read("SAVEREST.SYS"), answer);
    if (!kill.fired()) {
      EXPECT_EQ(now, answer);
      break;
    }
  }
}

TEST(RequestFile, AnswerCopyRefusedWhileAnotherStationHoldsIt) {
  test::FileHarness h;
  h.write("SAVEREST.SYS", header("LOGBOOK.EXE", 'A', " 0", " 6"));
  h.write("LOGBOOK.SYS", "the old answer");
  {
    test::OtherStation other(h.dir.path().string(), "LOGBOOK.SYS", open_mode::kReadWrite);
    ASSERT_TRUE(other.started());
    // 32 is the DOS code for a sharing violation. The refusal must come back as a result, with the
    // old answer untouched and no work file left.
    EXPECT_EQ(write_answer_copy(*h.dos, "SAVEREST.SYS", "LOGBOOK.SYS"), 32);
  }
  EXPECT_EQ(h.read("LOGBOOK.SYS"), "the old answer");
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(h.dir.path())) ++files;
  EXPECT_EQ(files, 2) << "no work file is left";
}

}  // namespace
}  // namespace virn::saverest
