#include "startup/setcolor.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/numtext.h"
#include "startup/prtcodes.h"
#include "support/file_harness.h"
#include "virn/platform/exit.h"
#include "virn/platform/signon.h"

namespace virn {
namespace {

using test::FileHarness;

// A COMPANY file of `records` records of 80 bytes; record 1 and record 14
// are edited through the callbacks (bytes counted from 1).
struct Company {
  explicit Company(int records) : bytes(static_cast<size_t>(records) * 80, ' ') {}
  void set(int record, int byte, std::string_view text) {
    // Record 14, byte 76 lands at offset 13 * 80 + 75 = 1115. Text that runs over the end
    // lengthens the file, and a start beyond the end throws std::out_of_range.
    bytes.replace(static_cast<size_t>(record - 1) * 80 + byte - 1, text.size(), text);
  }
  std::string bytes;
};

// The place of the D picks the port: third place gives LPT3, and blank letters fall back to LPT1.
// The colon is settled separately, by /D: in NETPRINT.SYS in either letter case or by /DEV=: in
// the command tail.
TEST(SetColor, PrinterDeviceFromThePortLettersAndTheNetworkSuffix) {
  struct Case {
    const char* ports;
    const char* netprint;  // nullptr: no NETPRINT.SYS
    const char* tail;
    const char* device;
  } cases[] = {
      {"  D     ", nullptr, "", "LPT3"},
      {"  D     ", "/D:", "", "LPT3:"},
      {"  D     ", "/d:", "", "LPT3:"},
      {"  D     ", "NET", "", "LPT3"},
      {"  D     ", nullptr, "MONO /DEV=:", "LPT3:"},
      {"        ", nullptr, "", "LPT1"},
      {"    D   ", nullptr, "", "LPT1"},  // a serial port letter does not count
  };
  for (const auto& c : cases) {
    FileHarness h;
    Company co(1);
    co.set(1, 60, c.ports);
    h.write("COMPANY", co.bytes);
    if (c.netprint) h.write("NETPRINT.SYS", c.netprint);
    h.rt.settings.CommandTail = c.tail;
    SETCOLOR(h.rt);
    EXPECT_EQ(h.rt.settings.PrinterDevice, c.device) << c.ports << " " << (c.netprint ? c.netprint : "-");
  }
}

TEST(SetColor, AChosenPrinterIsKeptWhenStartUpRunsAgain) {
  FileHarness h;
  Company co(1);
  co.set(1, 60, "  D");
  h.write("COMPANY", co.bytes);
  h.rt.settings.PrinterDevice = "LPT2";
  SETCOLOR(h.rt);
  SETCOLOR(h.rt);
  EXPECT_EQ(h.rt.settings.PrinterDevice, "LPT2");
}

// Blanks, NULs and 0x1A give the defaults 0xDD, 0xDE and 0x70. A refused colour such as 0x8F does
// not cost the brackets, but a NUL in byte 79 also drops the left one.
TEST(SetColor, FieldBracketsAndInputColour) {
  struct Case {
    std::string marks;  // bytes 77-79
    uint8_t left, right, colour;
  } cases[] = {
      {"[]\x1E", '[', ']', 0x1E},
      {"   ", 0xDD, 0xDE, 0x70},
      {std::string("[]\0", 3), 0xDD, ']', 0x70},  // byte 79 NUL: only the right bracket
      {std::string(3, '\0'), 0xDD, 0xDE, 0x70},
      {"\x1A\x1A\x1A", 0xDD, 0xDE, 0x70},
      {"[]\x8F", '[', ']', 0x70},  // 143 is no input colour
  };
  for (const auto& c : cases) {
    FileHarness h;
    Company co(1);
    co.set(1, 77, c.marks);
    h.write("COMPANY", co.bytes);
    SETCOLOR(h.rt);
    EXPECT_EQ(h.rt.settings.FieldLeft, c.left);
    EXPECT_EQ(h.rt.settings.FieldRight, c.right);
    EXPECT_EQ(h.rt.settings.InputColour, c.colour);
  }
}

// Byte 76 is the sign, byte 77 the digit and byte 78 the decimal point, so "N3," gives -3 and a
// comma. A digit of 7 or a blank gives 2 decimals despite the N, yet the point is still taken.
TEST(SetColor, CurrencyRecordIsReadOnlyPastThirteenRecords) {
  struct Case {
    int records;
    const char* b76_78;
    int decimals;
    const char* point;
  } cases[] = {
      {13, "N3,", 2, "."},  // exactly 13 records: record 14 is not read
      {14, "N3,", -3, ","},
      {14, " 3,", 3, ","},
      {14, "N7,", 2, ","},
      {14, "N ,", 2, ","},
      {14, "N0\x05", 0, "."},  // a control character is no decimal point
  };
  for (const auto& c : cases) {
    FileHarness h;
    Company co(c.records);
    // With 13 records, record 14 would begin at offset 1040, the very end of the bytes. Setting it
    // would append to the file and spoil the size under test.
    if (c.records >= 14) {
      co.set(14, 1, "\xFF");
      co.set(14, 76, c.b76_78);
    }
    h.write("COMPANY", co.bytes);
    SETCOLOR(h.rt);
    EXPECT_EQ(h.rt.settings.MoneyDecimals, c.decimals) << c.records << " " << c.b76_78;
    EXPECT_EQ(h.rt.settings.DecimalPoint, c.point) << c.records << " " << c.b76_78;
  }
}

TEST(SetColor, MissingFilesGiveTheDefaultsAndAreLeftEmpty) {
  FileHarness h;
  SETCOLOR(h.rt);
  const SharedSettings& s = h.rt.settings;
  EXPECT_EQ(s.PrinterDevice, "LPT1");
  EXPECT_EQ(s.SecurityFlag, std::string(1, '\0'));
  EXPECT_TRUE(s.NetworkFlag.empty());
  EXPECT_EQ(s.MoneyDecimals, 2);
  EXPECT_EQ(s.DecimalPoint, ".");
  EXPECT_EQ(s.FieldLeft, 0xDD);
  EXPECT_EQ(s.InputColour, 0x70);
  EXPECT_EQ(s.colours, kColourColours);
  EXPECT_EQ(h.rt.printer.PrtCondensedOn, "\x0F");
}

// The start-up files an installation lacks are made where the folder takes
// new files and read as empty where it does not; a COMPANY the host lets
// nobody write is read all the same.
TEST(SetColor, StartUpFilesInAFolderThatCannotBeWritten) {
  namespace fs = std::filesystem;
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable);
    FileHarness h;
    if (!writable) fs::permissions(h.dir.path(), fs::perms::owner_write | fs::perms::group_write |
                                                     fs::perms::others_write, fs::perm_options::remove);
    ASSERT_NO_THROW(SETCOLOR(h.rt));
    EXPECT_EQ(h.rt.settings.PrinterDevice, "LPT1");
    EXPECT_EQ(h.rt.printer.PrtCondensedOn, "\x0F");
    for (const char* name : {"NETPRINT.SYS", "COMPANY", "PRTCODES"}) {
      EXPECT_EQ(h.exists(name), writable) << name;
      if (writable) {
        EXPECT_EQ(h.read(name), "") << name;
      }
    }
    fs::permissions(h.dir.path(), fs::perms::owner_all, fs::perm_options::add);
  }

  FileHarness h;
  Company co(1);
  co.set(1, 62, "D");
  h.write("COMPANY", co.bytes);
  fs::permissions(h.dir.path() / "COMPANY", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  SETCOLOR(h.rt);
  EXPECT_EQ(h.rt.settings.PrinterDevice, "LPT3");
}

// Bits 4 and 5 of the equipment word tell the adapter: both set, 0x30, means monochrome. MONO in
// the tail forces the mono set on a colour adapter too.
TEST(SetColor, ColourSetFollowsTheAdapterAndTheMonoWord) {
  struct Case {
    uint16_t equipment;
    const char* tail;
    bool mono;
  } cases[] = {
      {0x0020, "", false},  // 80-column colour
      {0x0010, "", false},  // 40-column colour
      {0x0030, "", true},   // monochrome adapter
      {0x0020, "MONO", true},
      {0x0020, "/XMONOX", true},  // a substring anywhere in the tail
  };
  for (const auto& c : cases) {
    FileHarness h;
    h.display.set_equipment_word(c.equipment);
    h.rt.settings.CommandTail = c.tail;
    SETCOLOR(h.rt);
    EXPECT_EQ(h.rt.settings.colours, c.mono ? kMonoColours : kColourColours) << c.equipment << c.tail;
    // The library's own message attributes follow the same set.
    EXPECT_EQ(h.rt.screen.prompt_attr, c.mono ? 0x70 : 0x1F) << c.equipment << c.tail;
  }
}

TEST(SetColor, EuroWordAndNetworkFlag) {
  FileHarness h;
  Company co(1);
  co.set(1, 68, " NY");
  co.set(1, 80, "M");
  h.write("COMPANY", co.bytes);
  h.rt.settings.CommandTail = "EURO";
  SETCOLOR(h.rt);
  EXPECT_EQ(h.rt.settings.DateStyle, "E");
  EXPECT_EQ(h.rt.settings.NetworkFlag, "N");
  EXPECT_EQ(h.rt.settings.ChangeLogFlag, "Y");
}

// Gives each sign-on test its own harness, a COMPANY file with S in byte 68 and a hand-off path
// inside the harness directory. Only the path is set, so a test that needs a hand-off calls
// write_signon itself.
class SignOn : public ::testing::Test {
 protected:
  void SetUp() override {
    Company co(1);
    co.set(1, 68, "S");
    h.write("COMPANY", co.bytes);
    h.platform.signon_file = (h.dir.path() / "signon").string();
  }
  FileHarness h;
};

TEST_F(SignOn, NoSignedOnUserEndsTheProgram) {
  // The refusal waits for a key, so ENTER must be queued before start-up runs.
  h.type("ENTER");
  try {
    program_startup(h.rt, StartValues{});
    FAIL() << "start-up went on without a signed-on user";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status(), exit_status::kRefusedSignOn);
  }
  EXPECT_EQ(h.row(1).substr(0, 20), "INVALID VIRN ACCESS!");
  EXPECT_EQ(trim(h.row(1).substr(20)), "");
  EXPECT_NE(h.row(25).find("Press any key to continue..."), std::string::npos);
}

// The first record differs from a good one in its check byte alone; the second is well formed but
// carries level 0.
TEST_F(SignOn, BrokenHandOffRecordsAreRefused) {
  SignOnRecord bad_check = SignOnRecord::make(5, "PILOT");
  bad_check.bytes[SignOnRecord::kCheckOffset] = 1;
  for (const SignOnRecord& r : {bad_check, SignOnRecord::make(0, "NOBODY")}) {
    ASSERT_TRUE(write_signon(h.platform.signon_file, r, nullptr));
    h.type("ENTER");
    // Both rounds share one harness, so the level is cleared to keep a value from the first out of
    // the second.
    h.rt.settings.UserLevel = 0;
    EXPECT_THROW(program_startup(h.rt, StartValues{}), ProgramExit);
  }
}

TEST_F(SignOn, AValidHandOffGivesTheUserLevel) {
  ASSERT_TRUE(write_signon(h.platform.signon_file, SignOnRecord::make(7, "CHIEF PILOT"), nullptr));
  program_startup(h.rt, StartValues{});
  EXPECT_EQ(h.rt.settings.UserLevel, 7);
}

TEST_F(SignOn, AHandOffOthersCanWriteIsNotTrusted) {
  ASSERT_TRUE(write_signon(h.platform.signon_file, SignOnRecord::make(7, "CHIEF PILOT"), nullptr));
  // Adds one bit and keeps the rest. Replacing the permissions would also take away the owner's
  // read access, and the refusal could then have another cause.
  std::filesystem::permissions(h.platform.signon_file, std::filesystem::perms::others_write,
                               std::filesystem::perm_options::add);
  h.type("ENTER");
  EXPECT_THROW(program_startup(h.rt, StartValues{}), ProgramExit);
}

TEST_F(SignOn, ProgramsThatPresetTheLevelDoNotCheck) {
  program_startup(h.rt, StartValues{.user_level = 1});
  EXPECT_EQ(h.rt.settings.UserLevel, 1);
  EXPECT_EQ(h.row(1).find("INVALID"), std::string::npos);
}

// Each code has its own record of 80 bytes. A blank record sets an empty code, whereas a NUL in
// the first byte keeps the default, 0x12 for condensed off.
TEST(PrinterCodes, DefaultsAndOverridesPerPort) {
  FileHarness h;
  std::string rec(7 * 80, ' ');
  rec.replace(0, 2, "\x1B@");              // form feed replaced
  rec[2 * 80] = '\0';                      // third record: keeps its default
  rec.replace(3 * 80, 4, std::string("\x1BG\0X", 4));  // cut at the NUL
  h.write("PRTCODES.3", rec);
  h.rt.settings.PrinterDevice = "LPT3:";
  PRTCODES(h.rt, 1);
  EXPECT_EQ(h.rt.printer.PrtFormFeed, "\x1B@");
  EXPECT_EQ(h.rt.printer.PrtCondensedOn, "");  // a blank record is an empty code
  EXPECT_EQ(h.rt.printer.PrtCondensedOff, "\x12");
  EXPECT_EQ(h.rt.printer.PrtBoldOn, "\x1BG");
  EXPECT_EQ(h.rt.printer.PrtUnderlineOff, "");

  // Port 1 reads "PRTCODES." with an empty extension; without it, the defaults.
  h.rt.settings.PrinterDevice = "LPT1";
  // The second call must bring back the defaults, or codes loaded for LPT3 would stay in force for
  // LPT1.
  PRTCODES(h.rt, 1);
  EXPECT_EQ(h.rt.printer.PrtFormFeed, "\x0C");
  EXPECT_EQ(h.rt.printer.PrtUnderlineOn, "\x1B-1");
  EXPECT_FALSE(h.files->is_open(1));
}

// The letters D in places 1 and 3 enable LPT1 and LPT3. A port digit counts as the answer Y and
// selects that port; choosing 1 under "LPT1:" keeps the colon.
TEST(PrinterCheck, OffersTheOtherEnabledPortsAndSwitches) {
  struct Case {
    const char* device;
    const char* answer_key;
    const char* question;
    const char* answer;
    const char* device_after;
  } cases[] = {
      {"LPT1", "\"3\"", "PRINTER READY ? (Enter Y=Yes, N=No, 3=LPT3) : ", "Y", "LPT3"},
      {"LPT1", "\"n\"", "PRINTER READY ? (Enter Y=Yes, N=No, 3=LPT3) : ", "N", "LPT1"},
      {"LPT1:", "\"1\"", "PRINTER READY ? (Enter Y=Yes, N=No, 1=LPT1, 3=LPT3) : ", "Y", "LPT1:"},
  };
  for (const auto& c : cases) {
    FileHarness h;
    h.rt.settings.PortLetters = "D D     ";
    h.rt.settings.PrinterDevice = c.device;
    int bells = 0;
    h.display.set_bell_handler([&] { ++bells; });
    h.type(std::string("\"2\" ") + c.answer_key);  // 2 is not offered: refused
    std::string answer;
    CHKPRT(h.rt, 24, 0x07, 1, answer);
    // The key is echoed at the column of the question's length, on its last blank.
    std::string q = c.question;
    // The key script has quotes around the key, so substr(1, 1) picks the key itself, and upper is
    // needed because n is echoed as N.
    EXPECT_EQ(h.row(24).substr(0, q.size()), q.substr(0, q.size() - 1) + upper(c.answer_key).substr(1, 1));
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(h.rt.settings.PrinterDevice, c.device_after);
    EXPECT_EQ(bells, 1) << "the refused key rings the bell";
  }
}

}  // namespace
}  // namespace virn
