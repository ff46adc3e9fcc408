// The help library builder: screen sources, packed images, library files,
// and libraries painted through the help screens exactly as their sources.
#include "helpc/helpc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "help/help.h"
#include "screen/screen.h"
#include "support/file_harness.h"
#include "virn/platform/cp437.h"

namespace virn {
namespace {

using helpc::BuildError;
using helpc::Cell;
using helpc::Screen;

// Pairs the bytes low byte first, so a cell's character is the low half of a word and its
// attribute the high half: bytes 41 1F become 0x1F41, an 'A' in attribute 1Fh. An odd byte at the
// end is dropped without notice.
std::vector<uint16_t> words(const std::string& bytes) {
  std::vector<uint16_t> out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  return out;
}

// Reads from the highest byte down, so that each shift makes room for the next lower one. The
// caller must know that four bytes are there, since nothing here checks the length.
uint32_t le32(const std::string& s, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[at + i]);
  return v;
}

// The first member is the transparent flag. A default Cell{} stands for a transparent cell in
// these tests.
Cell opaque(uint8_t ch, uint8_t attr) { return Cell{false, ch, attr}; }

// Fills the display with cells that no source paints, so transparent cells
// show as left alone.
void fill_pattern(Display& d) {
  // The letter and the 5Ah attribute are worked out again in mismatches(), so a change here must
  // be made there too.
  for (int cell = 0; cell < Display::kCells; ++cell) {
    d.memory()[cell * 2] = static_cast<uint8_t>('a' + cell % 26);
    d.memory()[cell * 2 + 1] = 0x5A;
  }
}

// Cells where the display does not show the screen painted over the pattern.
std::string mismatches(const Display& d, const Screen& s) {
  // An empty result means the display matches. Positions are row and column counted from 1, so
  // cell 85 is reported as (2,6), and the list is cut after six to keep a failure readable.
  std::string out;
  int shown = 0;
  for (int cell = 0; cell < Display::kCells; ++cell) {
    const Cell& c = s.cells[cell];
    const uint8_t ch = c.transparent ? static_cast<uint8_t>('a' + cell % 26) : c.ch;
    const uint8_t attr = c.transparent ? 0x5A : c.attr;
    if (d.memory()[cell * 2] != ch || d.memory()[cell * 2 + 1] != attr) {
      if (++shown > 6) return out + " ...";
      out += "(" + std::to_string(cell / 80 + 1) + "," + std::to_string(cell % 80 + 1) + ")";
    }
  }
  return out;
}

// The colour rows line up with the text rows by character: "bbbb.rr" covers the seven cells of the
// first row, its dot making the blank in column 5 transparent. The second and third rows are
// deliberately shorter or longer than others to reach the fill letter.
const char kSample[] =
    "# a sample\n"
    "@screen sample.scr   # stored upper case\n"
    "@colour b 1F\n"
    "@colour r 4E\n"
    "@fill b\n"
    "@text\n"
    "╔══╗ A☺\n"
    "\n"
    "  end\n"
    "@end\n"
    "@colours\n"
    "bbbb.rr\n"
    "..\n"
    "rrrrr\n"
    "@end\n";

TEST(HelpcSource, TextAndColourLayersMakeTheCells) {
  const Screen s = helpc::parse_screen(kSample, "sample");
  EXPECT_EQ(s.name, "SAMPLE.SCR");
  // Columns count characters, not bytes. Each frame glyph takes three bytes in UTF-8, yet the
  // right corner is expected in column 4, as code page 437 character BBh.
  EXPECT_EQ(s.at(1, 1), opaque(0xC9, 0x1F));
  EXPECT_EQ(s.at(1, 4), opaque(0xBB, 0x1F));
  EXPECT_TRUE(s.at(1, 5).transparent);
  EXPECT_EQ(s.at(1, 6), opaque('A', 0x4E));
  EXPECT_EQ(s.at(1, 7), opaque(0x01, 0x4E));  // the glyph, not a control character
  EXPECT_EQ(s.at(1, 8), opaque(' ', 0x1F));   // past the colour row: the fill letter
  EXPECT_TRUE(s.at(2, 2).transparent);
  // The second colour row has only two dots, so column 3 is already past its end and takes the
  // fill letter.
  EXPECT_EQ(s.at(2, 3), opaque(' ', 0x1F));
  EXPECT_EQ(s.at(3, 3), opaque('e', 0x4E));
  EXPECT_EQ(s.at(25, 80), opaque(' ', 0x1F));  // rows left out: blanks in the fill letter
}

TEST(HelpcSource, FaultsNameTheirLine) {
  // These four lines are the least that completes a source after its @screen line. They are
  // appended after the faulty line, so they don't shift the number expected for it.
  const std::string tail = "@text\n@end\n@colours\n@end\n";
  struct Case {
    std::string source;
    const char* line;  // "origin:line:"
    const char* words;
  } cases[] = {
      {tail, "x:4:", "no @screen"},
      {"@screen A\n@colours\n@end\n", "x:3:", "no @text"},
      {"@screen A\n@text\n@end\n", "x:3:", "no @colours"},
      {"@screen A\n@screen B\n" + tail, "x:2:", "a second @screen"},
      {"@screen ABCDEFGHIJKLM\n" + tail, "x:1:", "longer than 12"},
      {"@screen A B\n" + tail, "x:1:", "takes 1 argument"},
      {"@screen A\n@colour . 07\n" + tail, "x:2:", "transparent"},
      {"@screen A\n@colour bb 07\n" + tail, "x:2:", "one character"},
      {"@screen A\n@colour b 7\n" + tail, "x:2:", "two hex digits"},
      {"@screen A\n@colour b 07\n@colour b 1F\n" + tail, "x:3:", "defined twice"},
      {"@screen A\n@fill z\n" + tail, "x:2:", "has no @colour"},
      {"@screen A\n@title X\n" + tail, "x:2:", "unknown line"},
      {"@screen A\n@text\nabc\n", "x:2:", "has no @end"},
      {"@screen A\n@text\n" + std::string(26, '\n') + "@end\n", "x:28:", "more than 25 rows"},
      {"@screen A\n@text\n" + std::string(81, 'x') + "\n@end\n@colours\n@end\n", "x:3:", "81 characters"},
      {"@screen A\n@text\n\tx\n@end\n@colours\n@end\n", "x:3:", "tab"},
      {"@screen A\n@text\n\xE2\x82\xAC\n@end\n@colours\n@end\n", "x:3:", "no code page 437 glyph"},
      {"@screen A\n@text\nhi\n@end\n@colours\n@end\n", "x:3:", "text under a transparent cell"},
      {"@screen A\n@text\n@end\n@colours\nq\n@end\n", "x:5:", "'q' has no @colour"},
      {"@screen A\n@colour n 07\n@text\n☺\n@end\n@colours\nn\n@end\n", "x:7:", "01h in attribute 07h"},
  };
  for (const auto& c : cases) {
    try {
      helpc::parse_screen(c.source, "x");
      ADD_FAILURE() << "accepted: " << c.source;
    } catch (const BuildError& e) {
      const std::string what = e.what();
      // A search backwards from position 0 can match only at the very start, so a line number
      // further on in the message doesn't count.
      EXPECT_EQ(what.rfind(c.line, 0), 0u) << what;
      EXPECT_NE(what.find(c.words), std::string::npos) << what;
    }
  }
}

// A word with FFh in its low byte is a count in its high byte, applied to the word after it;
// 0xFFFF in place of a count ends the image. A count therefore stops at FEh, and 300 blanks become
// 254 and 46 (2Eh). A lone character FFh would itself read as a count, hence its 0x01FF prefix.
// The word 0x0701 stands for a transparent cell and is repeated in the same way.
TEST(HelpcPack, RunsRepeatsAndTransparentCellsPackAsTheLoaderReadsThem) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, Cell>> runs;  // consecutive cells from the top-left
    std::vector<uint16_t> expected;
  } cases[] = {
      {"nothing painted", {}, {0xFFFF}},
      {"one cell", {{1, opaque('A', 0x1F)}}, {0x1F41, 0xFFFF}},
      {"two equal cells stay single", {{2, opaque('A', 0x1F)}}, {0x1F41, 0x1F41, 0xFFFF}},
      {"three make a repeat", {{3, opaque('A', 0x1F)}}, {0x03FF, 0x1F41, 0xFFFF}},
      {"a run longer than 254 is split", {{300, opaque(' ', 0x07)}}, {0xFEFF, 0x0720, 0x2EFF, 0x0720, 0xFFFF}},
      {"character FFh always behind a count", {{1, opaque(0xFF, 0x1F)}, {2, opaque(0xFF, 0xFF)}},
       {0x01FF, 0x1FFF, 0x02FF, 0xFFFF, 0xFFFF}},
      {"transparent cells", {{1, Cell{}}, {1, opaque('B', 0x02)}, {4, Cell{}}, {1, opaque('C', 0x02)}},
       {0x0701, 0x0242, 0x04FF, 0x0701, 0x0243, 0xFFFF}},
      {"trailing transparent cells are left out", {{1, opaque('A', 0x1F)}, {1999, Cell{}}}, {0x1F41, 0xFFFF}},
      {"character 01h in another attribute", {{1, opaque(0x01, 0x0F)}}, {0x0F01, 0xFFFF}},
  };
  for (const auto& c : cases) {
    Screen s;
    int at = 0;
    // Runs are laid end to end without regard to rows. The cells after the last run stay
    // transparent, which is why they add nothing to the expected words.
    for (const auto& [n, cell] : c.runs)
      for (int k = 0; k < n; ++k) s.cells[at++] = cell;
    EXPECT_EQ(words(helpc::pack_image(s)), c.expected) << c.what;
  }
  // An opaque 01h in attribute 07h would pack to 0x0701, the very word for a transparent cell, so
  // the packer has to refuse it even for a screen that never went through the parser.
  Screen bad;
  bad.at(2, 5) = opaque(0x01, 0x07);
  EXPECT_THROW(helpc::pack_image(bad), BuildError);
}

// The directory is made of 16-byte records, a name padded to 12 bytes and a 32-bit number. The
// first has a blank name and holds the count of screens; the others hold the position of their
// image. Two screens take 3 * 16 = 48 bytes, so the first image starts at position 49.
TEST(HelpcLibrary, DirectoryRecordsPointAtTheImages) {
  Screen a, b;
  a.name = "first.out";
  a.at(1, 1) = opaque('A', 0x1F);
  b.name = "SECOND.OUT";
  b.at(1, 1) = opaque('B', 0x1F);
  b.at(1, 2) = opaque('B', 0x1F);
  const std::string lib = helpc::build_library({a, b});
  // Stops the test here if the directory is short, because le32() below indexes up to byte 47
  // unchecked.
  ASSERT_GE(lib.size(), 48u);
  EXPECT_EQ(lib.substr(0, 12), std::string(12, ' '));
  EXPECT_EQ(le32(lib, 12), 2u);
  EXPECT_EQ(lib.substr(16, 12), "FIRST.OUT   ");
  EXPECT_EQ(lib.substr(32, 12), "SECOND.OUT  ");
  const uint32_t pa = le32(lib, 28), pb = le32(lib, 44);
  EXPECT_EQ(pa, 49u);  // counted from 1, just after the directory
  // Positions lose 1 to become string offsets. An image has no stored length: it runs to the start
  // of the next one, and the last runs to the end of the library.
  EXPECT_EQ(lib.substr(pa - 1, pb - pa), helpc::pack_image(a));
  EXPECT_EQ(lib.substr(pb - 1), helpc::pack_image(b));

  // Names are stored in upper case, so two that differ only in case would give the same directory
  // entry.
  Screen twin = a;
  twin.name = "FIRST.out";
  EXPECT_THROW(helpc::build_library({a, twin}), BuildError);
  Screen nameless;
  EXPECT_THROW(helpc::build_library({nameless}), BuildError);
}

// A screen of random runs, with FFh and 01h characters and transparent
// stretches among them.
Screen random_screen(std::mt19937& rng, const std::string& name) {
  Screen s;
  s.name = name;
  // The sequence of the generator is fixed by the standard, but that of the distributions is not,
  // so the screens repeat from run to run yet may differ with another standard library.
  std::uniform_int_distribution<int> len(1, 300), kind(0, 9), byte(0, 255);
  int at = 0;
  while (at < helpc::kCells) {
    // The last run is cut to the cells that remain, so at never passes the end of the screen.
    const int n = std::min(len(rng), helpc::kCells - at);
    Cell c;
    switch (kind(rng)) {
      case 0: case 1: c = Cell{}; break;
      case 2: c = opaque(0xFF, static_cast<uint8_t>(byte(rng))); break;
      case 3: c = opaque(0x01, 0x0F); break;
      default: c = opaque(static_cast<uint8_t>(byte(rng)), static_cast<uint8_t>(byte(rng))); break;
    }
    // The random branch can hit the one pair that pack_image() refuses, so it is moved to another
    // attribute.
    if (!c.transparent && c.ch == 0x01 && c.attr == 0x07) c.attr = 0x70;
    const bool single_cells = kind(rng) < 3;  // cells that differ one by one
    for (int k = 0; k < n; ++k, ++at) {
      s.cells[at] = c;
      // The character steps past 01h, so no attribute can make the refused pair here either: FEh,
      // FFh, 00h, 02h. The cast wraps FFh to 00h.
      if (single_cells && !c.transparent) c.ch = static_cast<uint8_t>(c.ch + 1 == 0x01 ? 0x02 : c.ch + 1);
    }
  }
  return s;
}

TEST(HelpcLibrary, PaintedThroughTheHelpScreensAsTheSourceShowsThem) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 rng(1987);
  std::vector<Screen> screens;
  screens.push_back(helpc::parse_screen(kSample, "sample"));
  for (int k = 0; k < 6; ++k) screens.push_back(random_screen(rng, "R" + std::to_string(k)));

  test::FileHarness h;
  SCHEME(h.rt, 0);  // the colour scheme: attributes painted as stored
  h.write("TEST.HLP", helpc::build_library(screens));
  HELPLOAD(h.rt, "TEST.HLP", 10);
  for (const Screen& s : screens) {
    // The pattern is laid again before each screen; otherwise cells left by the one before would
    // show through the transparent cells and count as mismatches.
    fill_pattern(h.display);
    HELPSHOW(h.rt, s.name);
    EXPECT_EQ(mismatches(h.display, s), "") << s.name;
  }
  // The same image as a file of its own.
  h.write("OWN.SCR", helpc::pack_image(screens[1]));
  fill_pattern(h.display);
  // The library in memory has no such name, so the image has to come from the file, and the
  // lower-case name must still find it.
  HELPSHOW(h.rt, "own.scr");
  EXPECT_EQ(mismatches(h.display, screens[1]), "");
}

// --- MAKMOD's help library ------------------------------------------------------

std::vector<Screen> makmod_screens() {
  // The path also serves as the origin, so a fault in a source is reported with its file and line.
  // The index in the result is the digit in the file name, which the tests below rely on.
  std::vector<Screen> out;
  for (int k = 0; k <= 9; ++k) {
    const std::string path = std::string(VIRN_SOURCE_DIR) + "/makmod/help/makmod" + std::to_string(k) + ".scr";
    out.push_back(helpc::parse_screen(test::read_file(path), path));
  }
  return out;
}

TEST(MakmodHelp, BackgroundLeavesTheListAndPromptRowsToTheProgram) {
  const Screen s = makmod_screens()[0];
  EXPECT_EQ(s.name, "MAKMOD0.OUT");
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) {
      // The program's own area is rows 1 to 12 from column 31 on, and the whole of rows 24 and 25.
      // A cell painted there would overwrite what the program shows.
      const bool program_area = (r <= 12 && c >= 31) || r >= 24;
      EXPECT_EQ(s.at(r, c).transparent, program_area) << r << "," << c;
    }
  // Each field's label on its row, ending before the field's left bracket
  // (column 48); the field area itself is blank.
  const char* labels[] = {"FAA Type", "Type Code", "Description", "Category", "Field 5",
                          "Field 6", "Field 7", "Field 8", "Field 9"};
  // Field i is on row 13 + i, so the nine fields take rows 14 to 22. The string counts from 0:
  // offsets 31 to 46 are columns 32 to 47, and offsets 47 to 78 are columns 48 to 79.
  for (int i = 1; i <= 9; ++i) {
    std::string row;
    for (int c = 1; c <= 80; ++c) row.push_back(static_cast<char>(s.at(13 + i, c).ch));
    EXPECT_NE(row.substr(31, 16).find(labels[i - 1]), std::string::npos) << i;
    EXPECT_EQ(row.substr(47, 32), std::string(32, ' ')) << i;
  }
  // The field help box that MAKMOD blanks after the form is blank text colour
  // under its guide text.
  for (int r = 12; r <= 22; ++r) EXPECT_EQ(s.at(r, 2), opaque(' ', 0x02)) << r;
}

TEST(MakmodHelp, FieldHelpFillsExactlyTheFieldHelpBox) {
  const std::vector<Screen> screens = makmod_screens();
  for (int k = 1; k <= 9; ++k) {
    const Screen& s = screens[k];
    EXPECT_EQ(s.name, "MAKMOD" + std::to_string(k) + ".OUT");
    int text_cells = 0;
    for (int r = 1; r <= 25; ++r)
      for (int c = 1; c <= 80; ++c) {
        // The box is 11 rows by 28 columns. The comparison works both ways: a hole inside it
        // fails, and so does a painted cell outside it.
        const bool box = r >= 12 && r <= 22 && c >= 2 && c <= 29;
        // Every cell of the box painted, so no word of the last help stays.
        EXPECT_EQ(!s.at(r, c).transparent, box) << s.name << " " << r << "," << c;
        if (box && s.at(r, c).ch != ' ') ++text_cells;
      }
    EXPECT_GT(text_cells, 0) << s.name;
  }
  // Building all ten together also shows that their names don't clash and that every image can be
  // packed.
  EXPECT_NO_THROW(helpc::build_library(screens));
}

#ifdef MAKMOD_HLP
TEST(MakmodHelp, BuiltLibraryPaintsTheBackgroundAndEachFieldHelpOverIt) {
  const std::vector<Screen> screens = makmod_screens();
  const std::string built = test::read_file(MAKMOD_HLP);
  // Compares the file made by the build with one built here from the same sources, so a stale
  // library fails before anything is painted.
  EXPECT_EQ(built, helpc::build_library(screens));

  test::FileHarness h;
  SCHEME(h.rt, 0);
  h.write("MAKMOD.HLP", built);
  HELPLOAD(h.rt, "MAKMOD.HLP", 10);
  fill_pattern(h.display);
  HELPSHOW(h.rt, "makmod0.out");
  EXPECT_EQ(mismatches(h.display, screens[0]), "");
  // Each field's help over the background (and over the help before it)
  // shows the background with the help box replaced.
  for (int k = 1; k <= 9; ++k) {
    HELPSHOW(h.rt, "MAKMOD" + std::to_string(k) + ".OUT");
    // Starts from the background each time, though the display still holds the help before. This
    // works because every help paints the same box completely. Cells transparent in both must
    // still show the pattern laid before the loop.
    Screen expected = screens[0];
    for (int cell = 0; cell < helpc::kCells; ++cell)
      if (!screens[k].cells[cell].transparent) expected.cells[cell] = screens[k].cells[cell];
    EXPECT_EQ(mismatches(h.display, expected), "") << k;
  }
  EXPECT_FALSE(h.rt.help.warned);
}
#endif

// --- the program ----------------------------------------------------------------------

int run(const std::string& args) { return std::system((std::string(HELPC_BIN) + " " + args + " 2>/dev/null").c_str()); }

// Runs the real program and compares its files with what the library functions give in this
// process. A run that fails must exit non-zero and leave no file behind.
TEST(HelpcProgram, WritesTheLibraryWholeOrNotAtAll) {
  test::TempDir dir;
  dir.write("good.scr", kSample);
  dir.write("bad.scr", "@screen X\n@text\n");
  const std::string out = (dir / "OUT.HLP").string();
  EXPECT_EQ(run("-o " + out + " " + (dir / "good.scr").string()), 0);
  // The origin "x" differs from the path the program read, which doesn't matter: the stored name
  // comes from the @screen line.
  EXPECT_EQ(test::read_file(out), helpc::build_library({helpc::parse_screen(kSample, "x")}));

  const std::string failed = (dir / "FAILED.HLP").string();
  // The good source comes first, so the fault turns up only after one screen has been accepted.
  EXPECT_NE(run("-o " + failed + " " + (dir / "good.scr").string() + " " + (dir / "bad.scr").string()), 0);
  EXPECT_NE(run("-o " + failed + " " + (dir / "missing.scr").string()), 0);
  // With --screen the output is a single image without a directory, so two sources are refused.
  EXPECT_NE(run("--screen -o " + failed + " " + (dir / "good.scr").string() + " " + (dir / "good.scr").string()), 0);
  // The three entries are the two sources and OUT.HLP; a partial or temporary file would make a
  // fourth. The count must be taken before ONE.OUT is written below.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);  // nothing new

  const std::string single = (dir / "ONE.OUT").string();
  EXPECT_EQ(run("--screen -o " + single + " " + (dir / "good.scr").string()), 0);
  EXPECT_EQ(test::read_file(single), helpc::pack_image(helpc::parse_screen(kSample, "x")));
}

}  // namespace
}  // namespace virn
