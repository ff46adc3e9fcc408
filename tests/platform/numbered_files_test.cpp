/*
 * Drives NumberedFiles through its public calls and checks the bytes on the host, the state of the
 * numbers and the BASIC runtime error numbers. The fixture puts a temporary folder behind drive
 * C:, builds a Dos on it with in-memory printers and a settable clock, and hands that Dos to
 * NumberedFiles. Data goes from a number's record or output buffer through a Dos handle to a host
 * file, which tests read back with slurp. Errors arrive as RuntimeError exceptions, and
 * runtime_error_of turns them into plain numbers to compare.
 */
#include "virn/platform/numbered_files.h"

#include <gtest/gtest.h>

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

void spit(const fs::path& p, std::string_view bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// Gives 0 when f returns normally, so a comparison with 0 means "did not throw". Another exception
// type is not caught and fails the test.
int runtime_error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

// Members are destroyed in reverse order, so files goes before the Dos it was given, and dos
// before the drives and printers it was built on. Keep this order when adding members.
class NumberedFilesTest : public ::testing::Test {
 protected:
  TempDir tmp;
  fs::path c = tmp.path / "c";
  MemoryPrinters printers;
  Drives drives;
  std::unique_ptr<Dos> dos;
  std::unique_ptr<NumberedFiles> files;
  DateTime now{1996, 6, 1, 8, 0, 0, 0};

  void SetUp() override {
    fs::create_directories(c);
    drives = Drives::from_settings({{'C', c.string()}});
    dos = std::make_unique<Dos>(drives, &printers, [this] { return now; });
    files = std::make_unique<NumberedFiles>(*dos);
  }
};

TEST_F(NumberedFilesTest, RecordsThroughFieldViews) {
  files->open_record(1, "CREW.DAT", 10, false);
  FieldView code = files->field(1, 0, 3);
  FieldView name = files->field(1, 3, 6);
  FieldView mark = files->field(1, 9, 1);
  const char* rows[][2] = {{"AB", "SMITH"}, {"CDE", "JONESBURY"}, {"F", ""}};
  for (int r = 0; r < 3; ++r) {
    // lset pads on the right and rset on the left, both with spaces, and a value too long for its
    // field keeps its first characters. Row 1 becomes "AB " + " SMITH" + "*"; JONESBURY is cut to
    // the six characters JONESB.
    code.lset(rows[r][0]);
    name.rset(rows[r][1]);
    mark.set_bytes("*");
    files->put(1, r + 1);
  }
  EXPECT_EQ(files->lof(1), 30u);
  EXPECT_EQ(slurp(c / "CREW.DAT"), "AB  SMITH*CDEJONESB*F        *");

  files->get(1, 2);
  EXPECT_EQ(code.get(), "CDE");  // a view shows the record last read
  EXPECT_EQ(name.get(), "JONESB");
  EXPECT_EQ(files->loc(1), 2);
  files->get(1);  // the next one
  EXPECT_EQ(code.get(), "F  ");
  // Record 3 was read whole, so eof stays false even though nothing follows it; a read that comes
  // up short sets it.
  EXPECT_FALSE(files->eof(1));

  // Offset 8 plus width 3 is 11, one past the 10-byte record, so the view is refused with 50.
  EXPECT_EQ(runtime_error_of([&] { files->field(1, 8, 3); }), 50);
  EXPECT_EQ(runtime_error_of([&] { files->get(1, -1); }), 63);
  files->close(1);
  EXPECT_EQ(code.get(), "F  ");  // a view outlives its file without harm
}

TEST_F(NumberedFilesTest, ReadingPastTheEndGivesNulBytes) {
  spit(c / "SHORT.DAT", std::string("ABCDEFGHIJ") + "KLM");  // one record and a piece
  files->open_record(3, "SHORT.DAT", 10, true);
  files->get(3, 2);
  // Record 2 begins at byte 10 of a 13-byte file, so three bytes arrive and the other seven are
  // filled with NUL.
  EXPECT_EQ(files->buffer(3), std::string("KLM") + std::string(7, '\0'));
  EXPECT_TRUE(files->eof(3));
  files->get(3, 50);
  // Record 50 lies wholly past the end. The buffer is cleared, so the KLM of the earlier read does
  // not linger in it.
  EXPECT_EQ(files->buffer(3), std::string(10, '\0'));

  // PUT past the end extends the file; the gap reads as NUL records.
  files->buffer(3).assign("0123456789");
  // Record 5 covers bytes 40 to 49, which makes the length 50; record 3, bytes 20 to 29, falls in
  // the gap.
  files->put(3, 5);
  EXPECT_EQ(files->lof(3), 50u);
  files->get(3, 3);
  EXPECT_EQ(files->buffer(3), std::string(10, '\0'));
  files->get(3, 5);
  EXPECT_EQ(files->buffer(3), "0123456789");
}

TEST_F(NumberedFilesTest, SequentialOutputAppendAndInput) {
  files->open_output(2, "REPORT.TXT", 16);
  // print adds no line end, so the next print_line continues the same line; an empty print_line
  // writes a bare CR LF.
  files->print(2, "TOTAL:");
  files->print_line(2, " 5");
  files->print_line(2, "");
  files->close(2);
  EXPECT_EQ(slurp(c / "REPORT.TXT"), "TOTAL: 5\r\n\r\n");

  files->open_append(2, "REPORT.TXT");
  files->print_line(2, "END");
  files->close(2);
  EXPECT_EQ(slurp(c / "REPORT.TXT"), "TOTAL: 5\r\n\r\nEND\r\n");

  files->open_output(2, "REPORT.TXT");  // output empties the file
  files->close(2);
  EXPECT_EQ(fs::file_size(c / "REPORT.TXT"), 0u);

  // CR LF, a lone LF and a lone CR each end one line, and the CR LF pair counts once, so no empty
  // lines appear in the result.
  spit(c / "LINES.TXT", std::string("ONE\r\nTWO\nTHREE\rFOUR\r\n\x1AGARBAGE"));
  files->open_input(4, "LINES.TXT");
  std::vector<std::string> lines;
  while (!files->eof(4)) lines.push_back(files->line_input(4));
  EXPECT_EQ(lines, (std::vector<std::string>{"ONE", "TWO", "THREE", "FOUR"}));  // Ctrl-Z ends the data
  EXPECT_EQ(runtime_error_of([&] { files->line_input(4); }), 62);
  files->close(4);

  spit(c / "CHARS.TXT", "ABCDEF");
  files->open_input(4, "CHARS.TXT");
  EXPECT_EQ(files->input_chars(4, 4), "ABCD");
  // Two characters, E and F, are left. Asking for three gives error 62 and not a shorter string.
  EXPECT_EQ(runtime_error_of([&] { files->input_chars(4, 3); }), 62);
  EXPECT_EQ(runtime_error_of([&] { files->print(4, "x"); }), 54);  // input is no output
  files->close(4);
}

TEST_F(NumberedFilesTest, NumbersAndTheirErrors) {
  EXPECT_EQ(files->freefile(), 1);
  files->open_record(1, "A.DAT", 8, false);
  files->open_record(2, "A.DAT", 8, false);  // a second record opening by one program
  EXPECT_EQ(files->freefile(), 3);
  // The number itself is taken, so 55 comes back although B.DAT is a different file.
  EXPECT_EQ(runtime_error_of([&] { files->open_record(1, "B.DAT", 8, false); }), 55);
  // Here number 3 is free, but A.DAT is open under 1 and 2. A second record opening is allowed,
  // while output, append and kill are refused.
  EXPECT_EQ(runtime_error_of([&] { files->open_output(3, "A.DAT"); }), 55);
  EXPECT_EQ(runtime_error_of([&] { files->open_append(3, "A.DAT"); }), 55);
  EXPECT_EQ(runtime_error_of([&] { files->kill("A.DAT"); }), 55);
  EXPECT_EQ(runtime_error_of([&] { files->kill("NOFILE.DAT"); }), 53);
  EXPECT_EQ(runtime_error_of([&] { files->open_input(3, "MISSING.TXT"); }), 53);
  EXPECT_EQ(runtime_error_of([&] { files->open_record(3, "NODIR\\X.DAT", 8, false); }), 76);
  EXPECT_EQ(runtime_error_of([&] { files->open_record(0, "X.DAT", 8, false); }), 52);
  // Numbers run from 1 to 255; 0 and 256 are the nearest values outside and both give 52.
  EXPECT_EQ(runtime_error_of([&] { files->open_record(256, "X.DAT", 8, false); }), 52);
  EXPECT_EQ(runtime_error_of([&] { files->open_record(3, "BAD NAME", 8, false); }), 64);
  EXPECT_EQ(runtime_error_of([&] { files->get(9); }), 52);
  EXPECT_FALSE(files->is_open(3));  // nothing is left open by the failures
  files->close(9);  // closing a number that is not open is harmless

  // The handle behind a number works with the operating-system calls.
  files->buffer(1).assign("RECORD01");
  // Written through number 1 and read below through the handle of number 2, so this also shows
  // that both openings reach the same file.
  files->put(1, 1);
  int h = files->handle(2);
  char b[8];
  uint32_t got = 0;
  uint32_t pos = 0;
  ASSERT_EQ(dos->seek(h, 0, 0, &pos), 0);
  ASSERT_EQ(dos->read(h, b, 8, &got), 0);
  EXPECT_EQ(std::string(b, got), "RECORD01");

  files->close_all();
  EXPECT_FALSE(files->is_open(1));
  EXPECT_FALSE(files->is_open(2));
  EXPECT_EQ(dos->open_handle_count(), 0);
  files->kill("A.DAT");
  EXPECT_FALSE(fs::exists(c / "A.DAT"));
}

TEST_F(NumberedFilesTest, ReadOnlyFileIsReadInRecordModeButNotWritten) {
  spit(c / "RO.DAT", "RECORD01");
  fs::permissions(c / "RO.DAT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (bool shared : {false, true}) {
    files->open_record(1, "RO.DAT", 8, shared);
    files->get(1, 1);
    EXPECT_EQ(files->buffer(1), "RECORD01");
    // The opening succeeds in either sharing mode, and the refusal comes at the first put, as
    // error 70.
    EXPECT_EQ(runtime_error_of([&] { files->put(1, 2); }), 70) << shared;
    files->close(1);
  }
  EXPECT_EQ(runtime_error_of([&] { files->open_output(2, "RO.DAT"); }), 70);
  EXPECT_EQ(slurp(c / "RO.DAT"), "RECORD01");
}

TEST_F(NumberedFilesTest, PrinterDevicesByName) {
  files->open_output(5, "LPT1");
  files->print_line(5, "LINE ONE");
  files->close(5);
  files->open_output(5, "LPT1:");
  files->print_line(5, "LINE TWO");
  files->close(5);
  // Closing and reopening does not start the device's output afresh, and the name with a colon
  // reaches the same device.
  EXPECT_EQ(printers.output("LPT1"), "LINE ONE\r\nLINE TWO\r\n");
  printers.set_unavailable("LPT2");
  EXPECT_EQ(runtime_error_of([&] { files->open_output(5, "LPT2"); }), 68);
  EXPECT_EQ(runtime_error_of([&] { files->open_record(5, "LPT1", 10, false); }), 54);
}

TEST_F(NumberedFilesTest, FullDisketteIsDiskFull) {
  fs::path disk = tmp.path / "disk";
  // This geometry leaves room for two 512-byte records, so the third put meets a full disk.
  ASSERT_TRUE(format_diskette(disk.string(), DisketteGeometry{0xF0, 512, 1, 2, 16, {}}));
  drives.mount_diskette('A', disk.string());
  files->open_record(1, "A:BIG.DAT", 512, false);
  files->put(1, 1);
  files->put(1, 2);
  EXPECT_EQ(runtime_error_of([&] { files->put(1, 3); }), 61);
  files->close(1);
  files->open_output(1, "A:OUT.TXT", 64);
  // 100 bytes do not fit the 64-byte buffer, so print itself has to write and reports 61 at once.
  EXPECT_EQ(runtime_error_of([&] { files->print(1, std::string(100, 'x')); }), 61);
  EXPECT_EQ(runtime_error_of([&] { files->close(1); }), 0);  // what did not fit is dropped
  EXPECT_FALSE(files->is_open(1));
  // Output held in the buffer that finds no room at the close: 61, and closed.
  files->open_output(1, "A:OUT.TXT", 512);
  // With 512 bytes of buffer the same 100 bytes just wait there, which moves the failure to the
  // close.
  files->print(1, std::string(100, 'x'));
  EXPECT_EQ(runtime_error_of([&] { files->close(1); }), 61);
  EXPECT_FALSE(files->is_open(1));
  EXPECT_EQ(dos->open_handle_count(), 0);
}

TEST_F(NumberedFilesTest, RecordWritesCarryTheFixedStamp) {
  files->open_record(1, "STAMP.DAT", 4, false);
  files->buffer(1).assign("ABCD");
  files->put(1, 1);
  files->close(1);
  FindState f;
  ASSERT_EQ(dos->find_first("STAMP.DAT", 0, &f), 0);
  // The stamp comes from the clock passed to Dos, not from the host's time, so it can be compared
  // exactly.
  EXPECT_EQ(f.found.date, dos_date_word(now));
  EXPECT_EQ(f.found.time, dos_time_word(now));
}

}  // namespace
}  // namespace virn
