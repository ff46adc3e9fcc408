#include "startup/opener.h"

#include <gtest/gtest.h>

#include "core/numtext.h"
#include "screen/screen.h"
#include "support/file_harness.h"
#include "support/other_station.h"
#include "virn/platform/exit.h"

namespace virn {
namespace {

using test::FileHarness;

// The stem begins after the last backslash or colon and is cut to eight characters. The extension
// stays whole at any length shown here: B:VERYLONGNAME.X becomes B:VERYLONG.X, but A.LONGEXTENSION
// is left alone.
TEST(Opener, ShortensLongStemsAndKeepsExtensions) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"COMPANY", "COMPANY"},
      {"AIRCRAFT.DAT", "AIRCRAFT.DAT"},
      {"LONGFILENAME.DAT", "LONGFILE.DAT"},
      {"C:\\DATA\\VERYLONGNAME", "C:\\DATA\\VERYLONG"},
      {"A.LONGEXTENSION", "A.LONGEXTENSION"},
      {"B:VERYLONGNAME.X", "B:VERYLONG.X"},
  };
  for (const auto& c : cases) EXPECT_EQ(shorten_name(c.in), c.out) << c.in;
}

TEST(Opener, RecordFileOpensUnderItsNumberOnTheFixedDisk) {
  FileHarness h;
  h.write("AIRCRAFT.DAT", std::string(40, 'A'));
  std::string mode = "r", name = "aircraft.dat", drive;
  // Option 2 stands for drive B: when the current drive is a diskette, but here it brings back
  // "@". The mode is changed in the caller's string, from "r" to "R".
  OPENER(h.rt, mode, 5, name, 20, 2, drive);
  EXPECT_EQ(mode, "R");
  EXPECT_EQ(drive, "@");  // a fixed disk gets no drive letter
  EXPECT_TRUE(h.files->is_open(5));
  EXPECT_EQ(h.files->lof(5), 40u);
}

TEST(Opener, RemovingAMissingFileIsSilentAndLeavesTheNumberClosed) {
  FileHarness h;
  h.write("OLD.DAT", "x");
  std::string name = "OLD.DAT";
  OPENER(h.rt, "R", 3, name, 1, 0);  // open it under 3 ...
  // If the number were not open at this point, finding it closed after the remove would prove
  // nothing.
  ASSERT_TRUE(h.files->is_open(3));
  std::string missing = "NOSUCH.DAT";
  std::string before = h.display.dump();
  OPENER(h.rt, "R", 3, missing, 1, opener_option::kRemove);
  EXPECT_FALSE(h.files->is_open(3));  // ... the remove closes the number first
  EXPECT_EQ(h.display.dump(), before);
  EXPECT_FALSE(h.exists("NOSUCH.DAT"));

  // The same call deletes a file that does exist. Number 3 held OLD.DAT until the first remove
  // released it.
  OPENER(h.rt, "R", 3, name, 1, opener_option::kRemove);
  EXPECT_FALSE(h.exists("OLD.DAT"));
}

// Fails the first `failures` opens of every device with `code`.
class FlakyPrinters : public Printers {
 public:
  FlakyPrinters(int failures, int code) : failures_(failures), code_(code) {}
  std::unique_ptr<PrinterStream> open(const std::string& device, int* error) override {
    // Noted before the failure is decided, so refused attempts count as well.
    opened.push_back(device);
    if (failures_ > 0) {
      --failures_;
      *error = code_;
      return nullptr;
    }
    return inner.open(device, error);
  }
  std::vector<std::string> opened;
  MemoryPrinters inner;

 private:
  // One count serves all device names: with 1, the first open fails and the next goes through to
  // `inner`, whichever device it asks for.
  int failures_;
  int code_;
};

// Records row 25 as the user saw it at every key wait.
struct Row25Presenter : Presenter {
  void draw(const Display& d) override { rows.push_back(d.row_text(25)); }
  std::vector<std::string> rows;
};

TEST(Opener, DisketteDriveLetterGoesInFrontWhenTheCurrentDriveIsNoFixedDisk) {
  struct Case {
    int option;
    const char* drive;
    const char* folder;  // where the file is created
  } cases[] = {{0, "@", "diskA"}, {1, "A:", "diskA"}, {2, "B:", "diskB"}};
  for (const auto& c : cases) {
    // New diskettes for each case, so a LIST.TXT left by an earlier option cannot satisfy the
    // check.
    FileHarness h;
    for (const char* disk : {"diskA", "diskB"})
      ASSERT_TRUE(format_diskette((h.dir.path() / disk).string(), DisketteGeometry::hd_1440k()));
    h.drives.mount_diskette('A', (h.dir.path() / "diskA").string());
    h.drives.mount_diskette('B', (h.dir.path() / "diskB").string());
    // With a diskette as current drive, options 1 and 2 name A: and B:, while 0 adds no letter and
    // the file lands on the current drive.
    ASSERT_TRUE(h.drives.set_current('A'));
    std::string mode = "O", name = "LIST.TXT", drive;
    OPENER(h.rt, mode, 3, name, 80, c.option, drive);
    h.files->close(3);
    EXPECT_EQ(drive, c.drive) << "option " << c.option;
    EXPECT_EQ(name, "LIST.TXT") << "the caller's name gets no drive letter";
    EXPECT_TRUE(h.exists(std::string(c.folder) + "/LIST.TXT")) << "option " << c.option;
  }
}

TEST(Opener, MissingPathIsAskedThenReportedAsAConfigurationFault) {
  FileHarness h;
  Row25Presenter seen;
  h.display.set_presenter(&seen);
  h.type("\"N\" ENTER");
  std::string name = "C:\\NODIR\\X.DAT";
  EXPECT_THROW(OPENER(h.rt, "R", 2, name, 10, 0), ProgramExit);
  ASSERT_FALSE(seen.rows.empty());
  // The message is padded to 64 columns, and the 13 characters of the question and three blanks
  // fill the row to 80.
  EXPECT_EQ(seen.rows[0], pad_right("PATH NOT FOUND C:\\NODIR\\X.DAT", 64) + "RE-TRY (Y/N)?" + "   ");
  EXPECT_EQ(h.screen().substr(0, 66), "Check your CONFIG.SYS file.\nVIRN requires BUFFERS=20 and Files=20\n");
}

TEST(Opener, UnavailablePrinterIsRetriedWithAColonSilently) {
  FileHarness h;
  // One failure is enough: the plain LPT1 is refused and the second attempt, with the colon,
  // succeeds.
  FlakyPrinters printers(1, rt_error::kDeviceUnavailable);
  Dos dos(h.drives, &printers, [] { return DateTime{}; });
  NumberedFiles files(dos);
  h.rt.dos = &dos;
  h.rt.files = &files;
  h.rt.settings.PrinterDevice = "LPT1";
  std::string before = h.display.dump();
  std::string name = "LPT1";
  OPENER(h.rt, "O", 7, name, 80, 0);
  EXPECT_TRUE(files.is_open(7));
  EXPECT_EQ(h.rt.settings.PrinterDevice, "LPT1:");  // kept for later opens
  EXPECT_EQ(printers.opened.size(), 2u);
  EXPECT_EQ(h.display.dump(), before);
  files.close_all();
  h.rt.files = h.files.get();
}

TEST(Opener, DeviceErrorIsAskedOnRow25AndRefusalEndsWithTheReport) {
  FileHarness h;
  // So many failures that the attempt with the colon fails too and the user has to be asked.
  FlakyPrinters printers(100, rt_error::kDeviceIO);
  Dos dos(h.drives, &printers, [] { return DateTime{}; });
  NumberedFiles files(dos);
  h.rt.dos = &dos;
  h.rt.files = &files;
  h.rt.settings.PrinterDevice = "LPT1";
  Row25Presenter seen;
  h.display.set_presenter(&seen);
  h.type("\"n\" ENTER");
  std::string name = "LPT1";
  try {
    OPENER(h.rt, "O", 7, name, 80, 0);
    // Reached only if OPENER comes back, which it must not do after a refusal.
    FAIL() << "the opener returned";
  } catch (const ProgramExit& e) {
    EXPECT_EQ(e.status(), exit_status::kFatal);
  }
  ASSERT_FALSE(seen.rows.empty());
  // The device already carries its colon when the question appears, and the message runs straight
  // into the name.
  EXPECT_EQ(seen.rows[0].substr(0, 18), "DEV I/O ERRORLPT1:");
  EXPECT_EQ(seen.rows[0].substr(64, 13), "RE-TRY (Y/N)?");
  std::string screen = h.screen();
  EXPECT_NE(screen.find("AN ERROR HAS OCCURRED IN VIRN\n\nPLEASE CONTACT TARNWICK SOFTWARE AT (555) 010-4477\n"
                        "ERROR: 57\nFILE: LPT1:\nBUFFER NUMBER: 7\n"),
            std::string::npos)
      << screen;
  h.rt.files = h.files.get();
}

TEST(Opener, FileHeldByAnotherStationAsksAndRetries) {
  FileHarness h;
  h.write("LOGSHEET.DAT", std::string(10, 'L'));
  // Held by pointer so that the station can be ended in the middle of the OPENER call.
  auto station = std::make_unique<test::OtherStation>(h.dir.path().string(), "LOGSHEET.DAT", 0x02);
  // The other station must really hold the file first, or the opening would succeed at once and
  // ask nothing.
  ASSERT_TRUE(station->started());
  Row25Presenter seen;
  h.display.set_presenter(&seen);
  PRINTAT(h.rt, 25, 1, 0x07, "row twenty-five as it was");
  // Kept for the comparison at the end, since the question overwrites this row.
  std::string row_before = h.row(25);
  // At the question the other station lets go, then the user answers Y.
  h.keys.on_wait = [&](int) { station.reset(); };
  // A lower-case y is accepted, and no ENTER is needed after it.
  h.type("\"y\"");
  std::string name = "LOGSHEET.DAT";
  OPENER(h.rt, "R", 2, name, 10, 0);
  EXPECT_TRUE(h.files->is_open(2));
  ASSERT_FALSE(seen.rows.empty());
  EXPECT_EQ(seen.rows[0], pad_right("ACCESS DENIED FOR OPENING LOGSHEET.DAT", 64) + "RE-TRY (Y/N)?" + "   ");
  EXPECT_EQ(h.row(25), row_before);  // Y gives row 25 back as it was
}

// A caller that asks for it gets a file in use elsewhere back, in a run
// without dialogue only: an interactive run still asks.
TEST(Opener, AFileInUseElsewhereComesBackToABatchCallerThatAsks) {
  FileHarness h;
  h.write("LOGSHEET.DAT", std::string(10, 'L'));
  h.write("OTHER.DAT", "x");
  test::OtherStation station(h.dir.path().string(), "LOGSHEET.DAT", 0x02);
  ASSERT_TRUE(station.started());
  std::string other = "OTHER.DAT";
  OPENER(h.rt, "R", 1, other, 1, 0);
  std::string name = "LOGSHEET.DAT";
  h.rt.no_dialogue = true;
  {
    InUseComesBack in_use(h.rt);
    try {
      OPENER(h.rt, "R", 2, name, 10, 0);
      ADD_FAILURE() << "the opening came back as done";
    } catch (const FileInUseElsewhere& busy) {
      EXPECT_EQ(busy.open_name(), "LOGSHEET.DAT");
    }
    EXPECT_FALSE(h.files->is_open(2));
    EXPECT_TRUE(h.files->is_open(1)) << "the caller's other files stay open";
  }
  EXPECT_FALSE(h.rt.in_use_comes_back) << "only while the guard lives";
  // Interactive: the retry question, even while the guard lives.
  h.rt.no_dialogue = false;
  InUseComesBack in_use(h.rt);
  Row25Presenter seen;
  h.display.set_presenter(&seen);
  h.type("\"N\" ENTER");
  EXPECT_THROW(OPENER(h.rt, "R", 2, name, 10, 0), ProgramExit);
  ASSERT_FALSE(seen.rows.empty());
  EXPECT_EQ(seen.rows[0].substr(64, 13), "RE-TRY (Y/N)?");
}

TEST(Opener, RefusingTheRetryEndsTheProgramWithEveryFileClosed) {
  FileHarness h;
  h.write("LOGSHEET.DAT", std::string(10, 'L'));
  h.write("OTHER.DAT", "x");
  test::OtherStation station(h.dir.path().string(), "LOGSHEET.DAT", 0x02);
  ASSERT_TRUE(station.started());
  std::string other = "OTHER.DAT";
  // This file has no part in the conflict. It shows that the exit closes other numbers too, not
  // just the one that failed.
  OPENER(h.rt, "R", 1, other, 1, 0);
  h.type("\"N\" ENTER");
  std::string name = "LOGSHEET.DAT";
  EXPECT_THROW(OPENER(h.rt, "R", 2, name, 10, 0), ProgramExit);
  EXPECT_EQ(h.screen().substr(0, 58), "This Program or File is in use elsewhere...Try Again Later");
  EXPECT_FALSE(h.files->is_open(1));
  EXPECT_FALSE(h.files->is_open(2));
}

// A file that cannot be written is no file in use elsewhere: row 25 and the
// report say it is read-only, and the file stays as it was.
TEST(Opener, AReadOnlyFileIsReportedAsReadOnly) {
  namespace fs = std::filesystem;
  FileHarness h;
  h.write("REPORT.TXT", "old");
  fs::permissions(h.dir.path() / "REPORT.TXT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  Row25Presenter seen;
  h.display.set_presenter(&seen);
  h.type("\"N\" ENTER");
  std::string name = "REPORT.TXT";
  EXPECT_THROW(OPENER(h.rt, "O", 2, name, 128, 0), ProgramExit);
  ASSERT_FALSE(seen.rows.empty());
  EXPECT_EQ(seen.rows[0], pad_right("READ-ONLY FILE OR FOLDER: REPORT.TXT", 64) + "RE-TRY (Y/N)?" + "   ");
  const std::string screen = h.screen();
  EXPECT_EQ(screen.find("This File or its Disk is Read-Only...It Cannot Be Changed Here\nFILE: REPORT.TXT\n"), 0u)
      << screen;
  EXPECT_EQ(h.read("REPORT.TXT"), "old");
}

TEST(Opener, SixthFileAlreadyOpenErrorEndsWithError55) {
  FileHarness h;
  h.write("TABLE.DAT", "x");
  // Sequential output of a file that is open in this program is error 55,
  // and closing the opener's own number does not cure it.
  std::string held = "TABLE.DAT";
  OPENER(h.rt, "R", 1, held, 1, 0);
  // No Y or N is queued: this ENTER is the only key the call gets before it ends.
  h.type("ENTER");
  std::string name = "TABLE.DAT";
  EXPECT_THROW(OPENER(h.rt, "O", 4, name, 80, 0), ProgramExit);
  // The report gives the number passed to this call, 4, and not number 1, which holds the file.
  EXPECT_NE(h.screen().find("ERROR: 55\nFILE: TABLE.DAT\nBUFFER NUMBER: 4\n"), std::string::npos) << h.screen();
}

TEST(Opener, SharedOpeningFollowsTheDriveCodeAndNetworkFlag) {
  // A plain opening elsewhere blocks a shared one here; shared openings of
  // two stations meet no lock at all.
  struct Case {
    // Option 4 shares by itself, option 3 only with network flag "N", and option 0 not even then.
    int option;
    const char* network;
    bool shared;
    // The first four cases keep 6. The last two repeat the sharing combinations with 2, where
    // neither may share.
    int dos_major = 6;
  } cases[] = {{3, "", false}, {3, "N", true}, {4, "", true}, {0, "N", false},
               {4, "", false, 2}, {3, "N", false, 2}};  // before version 3: never shared
  for (const auto& c : cases) {
    FileHarness h;
    h.platform.dos_major = c.dos_major;
    h.write("PAX.DAT", "p");
    test::OtherStation station(h.dir.path().string(), "PAX.DAT", 0x42);
    ASSERT_TRUE(station.started());
    h.rt.settings.NetworkFlag = c.network;
    // An opening that is not shared meets the station's hold and asks. The n turns that into a
    // ProgramExit, so `opened` tells whether the file was shared.
    h.type("\"n\"");
    std::string name = "PAX.DAT";
    bool opened = true;
    try {
      OPENER(h.rt, "R", 1, name, 1, c.option);
    } catch (const ProgramExit&) {
      opened = false;
    }
    EXPECT_EQ(opened, c.shared) << "option " << c.option << " network '" << c.network << "' DOS "
                                << c.dos_major;
  }
}

}  // namespace
}  // namespace virn
