// Help screens over real files on drive C: the library directory and its
// lookups, screens of their own in both orders, the once-per-run warning.
#include "help/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "startup/setcolor.h"
#include "support/file_harness.h"

namespace virn {
namespace {

using test::FileHarness;

// An image that paints five cells of ch in 1Fh from the top-left cell.
std::string image(char ch) { return std::string("\xFF\x05", 2) + ch + "\x1F" + "\xFF\xFF"; }

std::string le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

struct Entry {
  std::string name;  // written as given, blank-padded to 12
  std::string image;
};

// A library file: record 1 stating `stated` screens (the entries' count when
// negative), the directory of the entries given, then their images.
std::string library(const std::vector<Entry>& entries, long long stated = -1) {
  std::string out(12, '\0');
  out += le32(static_cast<uint32_t>(stated < 0 ? entries.size() : stated));
  uint32_t position = 16 * static_cast<uint32_t>(entries.size() + 1) + 1;
  std::string images;
  for (const Entry& e : entries) {
    out += pad_right(e.name, 12) + le32(position);
    position += static_cast<uint32_t>(e.image.size());
    images += e.image;
  }
  return out + images;
}

class HelpTest : public ::testing::Test {
 protected:
  HelpTest() {
    COLORSET(h.rt);
    h.display.clear(0x07);
  }
  char painted() const { return static_cast<char>(h.display.char_at(1, 1)); }
  std::vector<std::string> data_files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(h.dir.path()))
      names.push_back(std::filesystem::relative(e.path(), h.dir.path()).string());
    std::sort(names.begin(), names.end());
    return names;
  }
  FileHarness h;
};

TEST_F(HelpTest, LibraryKeyIsTheUpperCaseNameBlankPaddedToTwelve) {
  struct Case {
    const char* asked;
    std::string directory_name;  // 12 bytes or shorter (then blank-padded)
    bool found;
  } cases[] = {
      {"makmod0.out", "MAKMOD0.OUT ", true},
      {"makmod0.out", std::string("MAKMOD0.OUT\0", 12), false},  // NUL is not the padding
      {"makmod0.out", "makmod0.out", false},                     // entries are compared as stored
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL", true},                // only the first 12 count
      {"ABCDEFGHIJKL", "ABCDEFGHIJK", false},
      {"HELP1", "HELP1.OUT", false},
  };
  for (const auto& c : cases) {
    FileHarness f;
    f.write("LIB.HLP", library({{"OTHER", image('O')}, {c.directory_name, image('S')}}));
    HELPLOAD(f.rt, "LIB.HLP", 10);
    f.rt.help.warned = true;  // a miss shows nothing
    HELPSHOW(f.rt, c.asked);
    EXPECT_EQ(f.display.char_at(1, 1) == 'S', c.found) << c.asked << " / " << c.directory_name;
  }
  // A name cut at a NUL that stands later than the first character.
  FileHarness f;
  f.write("LIB.HLP", library({{"HELP1", image('S')}}));
  HELPLOAD(f.rt, "LIB.HLP", 10);
  HELPSHOW(f.rt, std::string("help1\0junk", 10));
  EXPECT_EQ(f.display.char_at(1, 1), 'S');
}

TEST_F(HelpTest, FirstEqualEntryWinsAndPositionsNeedNotFollowTheDirectory) {
  // Images stored in the other order from the directory, and a duplicate name.
  const std::string a = image('A'), b = image('B');
  std::string lib(12, '\0');
  lib += le32(3);
  const uint32_t first = 16 * 4 + 1;
  lib += pad_right("TWO", 12) + le32(first + static_cast<uint32_t>(a.size()));
  lib += pad_right("ONE", 12) + le32(first);
  lib += pad_right("TWO", 12) + le32(first);
  lib += a + b;
  h.write("LIB.HLP", lib);
  HELPLOAD(h.rt, "LIB.HLP", 10);
  HELPSHOW(h.rt, "two");
  EXPECT_EQ(painted(), 'B');
  HELPSHOW(h.rt, "ONE");
  EXPECT_EQ(painted(), 'A');
  EXPECT_TRUE(h.files->is_open(10));  // the library stays open
}

TEST_F(HelpTest, SignOfTheFileNumberChoosesLibraryOrOwnFileFirst) {
  struct Case {
    int file_number;
    const char* screen;
    char expected;
  } cases[] = {
      {10, "BOTH.SCR", 'L'},   // in both: the library first
      {-10, "BOTH.SCR", 'F'},  // in both: its own file first
      {10, "FILE.SCR", 'F'},   // only on disk: found either way
      {-10, "FILE.SCR", 'F'},
      {10, "LIB.SCR", 'L'},    // only in the library: found either way
      {-10, "LIB.SCR", 'L'},
  };
  for (const auto& c : cases) {
    FileHarness f;
    f.write("LIB.HLP", library({{"BOTH.SCR", image('L')}, {"LIB.SCR", image('L')}}));
    f.write("BOTH.SCR", image('F'));
    f.write("FILE.SCR", image('F'));
    HELPLOAD(f.rt, "LIB.HLP", c.file_number);
    HELPSHOW(f.rt, c.screen);
    EXPECT_EQ(static_cast<char>(f.display.char_at(1, 1)), c.expected) << c.file_number << " " << c.screen;
    EXPECT_TRUE(f.files->is_open(c.file_number < 0 ? -c.file_number : c.file_number));
    // The screen file is closed again: the next free number is the lowest.
    EXPECT_EQ(f.files->freefile(), 1);
  }
}

TEST_F(HelpTest, ScreenFoundNowhereWarnsOnceAndLeavesNoFile) {
  h.write("LIB.HLP", library({{"ONE", image('A')}}));
  HELPLOAD(h.rt, "LIB.HLP", 10);
  const std::string before = h.display.dump();
  int rows_at_wait = 0;
  std::string warning, hint;
  h.keys.on_wait = [&](int) {
    ++rows_at_wait;
    warning = rtrim(h.row(12).substr(13, 56));
    hint = h.row(13).substr(28, 26);
    EXPECT_EQ(h.display.char_at(10, 10), 0xDA);  // the single frame
    EXPECT_EQ(h.display.attr_at(12, 14), 0x4F);  // the message colour
  };
  h.type("ENTER");
  HELPSHOW(h.rt, "nowhere.scr");
  EXPECT_EQ(rows_at_wait, 1);
  EXPECT_EQ(warning, "WARNING -- The Help file NOWHERE.SCR cannot be found!");
  EXPECT_EQ(hint, "Press any key to continue.");
  EXPECT_EQ(h.display.dump(), before);  // the window gave the screen back

  // The second miss, of this or any other name, shows nothing and waits for nothing.
  HELPSHOW(h.rt, "nowhere.scr");
  HELPSHOW(h.rt, "OTHER.SCR");
  EXPECT_EQ(rows_at_wait, 1);
  EXPECT_EQ(h.display.dump(), before);
  EXPECT_EQ(data_files(), std::vector<std::string>{"LIB.HLP"});
}

TEST_F(HelpTest, LibraryStatingNoScreensOrFewerThanItHoldsFindsOnlyWhatIsThere) {
  struct Case {
    long long stated;
    const char* screen;
    bool found;
  } cases[] = {
      {0, "ONE", false},           // N = 0: nothing is ever found
      {0, "TWO", false},
      {1, "TWO", false},           // only the first N entries are read
      {1, "ONE", true},
      {0x10002, "TWO", true},      // the low 16 bits of N count
      {0x10000, "ONE", false},
      {-1LL & 0xFFFF, "ONE", false},  // a negative count reads nothing
      {9, "TWO", true},            // N past the end of the file: the entries there
  };
  for (const auto& c : cases) {
    FileHarness f;
    f.write("LIB.HLP", library({{"ONE", image('A')}, {"TWO", image('B')}}, c.stated));
    HELPLOAD(f.rt, "LIB.HLP", 10);
    f.rt.help.warned = true;
    HELPSHOW(f.rt, c.screen);
    EXPECT_EQ(f.display.char_at(1, 1) != ' ', c.found) << c.stated << " " << c.screen;
  }
}

TEST_F(HelpTest, MissingLibraryWarnsWithItsNameAndScreenFilesStillWork) {
  h.write("OWN.SCR", image('F'));
  std::string warning;
  h.keys.on_wait = [&](int) { warning = rtrim(h.row(12).substr(13, 56)); };
  h.type("ENTER");
  HELPLOAD(h.rt, "MAKMOD.HLP", 10);
  EXPECT_EQ(warning, "WARNING -- The Help file MAKMOD.HLP cannot be found!");
  EXPECT_FALSE(h.rt.help.loaded);
  EXPECT_FALSE(h.files->is_open(10));

  HELPSHOW(h.rt, "own.scr");
  EXPECT_EQ(painted(), 'F');
  HELPSHOW(h.rt, "missing.scr");  // already warned: nothing, no key taken
  EXPECT_EQ(h.keys.waits, 1);
  EXPECT_EQ(data_files(), std::vector<std::string>{"OWN.SCR"});
}

TEST_F(HelpTest, EmptyLibraryFileCountsAsMissing) {
  h.write("MAKMOD.HLP", "");
  h.type("ENTER");
  HELPLOAD(h.rt, "MAKMOD.HLP", 10);
  EXPECT_EQ(h.keys.waits, 1);
  EXPECT_FALSE(h.rt.help.loaded);
  EXPECT_FALSE(h.files->is_open(10));
}

TEST_F(HelpTest, NamesOutsideTheDataFolderAreNeverOpened) {
  // Files that each name would reach if it were followed.
  h.write("HELP.SCR", image('R'));
  h.write("SUB/HELP.SCR", image('S'));
  h.rt.help.warned = true;
  HELPLOAD(h.rt, "NOLIB.HLP", 10);  // no library: every lookup is a file of its own
  const std::vector<std::string> files_before = data_files();
  const char* names[] = {
      "C:HELP.SCR", "C:\\HELP.SCR", "\\HELP.SCR", "SUB\\HELP.SCR", "SUB/HELP.SCR", "..\\HELP.SCR",
      "../HELP.SCR", "..", "LPT1", "PRN", "NUL", "CON", "AUX.SCR", "COM1", "*.SCR", "HELP?.SCR",
      "BAD|NAME", "A.B.C", "<HELP>", "", "   ", "SUB",
      "LPT1    X", "    LPT3AKM",  // a device once the opener cuts the stem to 8
  };
  for (const char* name : names) {
    h.display.clear(0x07);
    HELPSHOW(h.rt, name);
    EXPECT_EQ(painted(), ' ') << name;
    EXPECT_EQ(rtrim(h.row(25)), "") << name;  // no question from the opener
  }
  EXPECT_EQ(data_files(), files_before);
  for (const char* device : {"LPT1", "COM1"}) EXPECT_EQ(h.printers.opens(device), 0) << device;
  EXPECT_EQ(h.files->freefile(), 1);
}

TEST_F(HelpTest, LongNameInTheWarningStaysInsideTheWindow) {
  h.type("ENTER");
  const std::string before = h.display.dump();
  std::string row12;
  h.keys.on_wait = [&](int) { row12 = h.row(12); };
  HELPSHOW(h.rt, "A-VERY-LONG-SCREEN-NAME.OUT");
  EXPECT_EQ(row12.substr(69, 11), "\xB3          ");  // the frame at column 70, nothing beyond
  EXPECT_EQ(h.display.dump(), before);
}

}  // namespace
}  // namespace virn
