// The printer renderer on small byte fixtures: where styled spans land, page
// breaks, tabs, the paper's edge, skipped sequences and the CP437 glyphs.
#include "virn/print/render.h"

#include <gtest/gtest.h>

#include <string>

namespace virn::print {
namespace {

using namespace std::string_literals;

// The styles of the cells of a line as one letter a cell: '.' plain,
// otherwise the sum of B(old) I(talic) U(nderline) C(ondensed) as letters.
std::string styles(const Line& line) {
  std::string out;
  for (const Glyph& g : line.glyphs) {
    std::string cell;
    if (g.style & kBold) cell += 'B';
    if (g.style & kItalic) cell += 'I';
    if (g.style & kUnderline) cell += 'U';
    if (g.style & kCondensed) cell += 'C';
    out += cell.empty() ? "." : cell.size() == 1 ? cell : "[" + cell + "]";
  }
  return out;
}

// The first line of a one-page document (empty for any other).
Line only_line(const Document& d) {
  if (d.pages.size() != 1 || d.pages[0].lines.empty()) return {};
  return d.pages[0].lines[0];
}

TEST(Render, StyledSpansLandOnTheirCells) {
  struct Case {
    std::string bytes, text, styles;
  } cases[] = {
      {"ab\x1b" "-1cd\x1b" "-0e", "abcde", "..UU."},
      {"a\x1b-\x01" "b\x1b-\x00"s "c", "abc", ".U."},
      {"\x1b" "Ebold\x1b" "F.", "bold.", "BBBB."},
      {"\x1b" "4it\x1b" "5x", "itx", "II."},
      {"\x1b" "E\x1b" "-1X\x1b@Y", "XY", "[BU]."},
      {"\x1b" "-2a", "a", "."},  // not an underline value: nothing changes
  };
  for (const Case& c : cases) {
    const Document d = render(c.bytes);
    EXPECT_EQ(line_text(only_line(d)), c.text) << c.bytes;
    EXPECT_EQ(styles(only_line(d)), c.styles) << c.bytes;
    EXPECT_EQ(d.unknown_escapes, 0) << c.bytes;
  }
  // The cells sit one pica cell apart.
  const Line line = only_line(render("ab\x1b" "-1cd"));
  ASSERT_EQ(line.glyphs.size(), 4u);
  EXPECT_EQ(line.glyphs[3].x, 3 * kPicaWidth);
}

TEST(Render, CondensedPrintIsNarrowerAndEndsWithDc2) {
  for (const std::string& on : {"\x0f"s, "\x1b\x0f"s}) {
    const Line line = only_line(render("A" + on + "bcd\x12" "E"));
    ASSERT_EQ(line.glyphs.size(), 5u) << on.size();
    EXPECT_EQ(styles(line), ".CCC.");
    EXPECT_EQ(line.glyphs[2].x, kPicaWidth + kCondensedWidth);
    EXPECT_EQ(line.glyphs[4].x, kPicaWidth + 3 * kCondensedWidth);
    EXPECT_EQ(line_text(line), "AbcdE");
  }
  // 137 condensed cells fit the 8 inches, the 138th is cut.
  Document d = render("\x0f" + std::string(137, 'x'));
  EXPECT_EQ(d.cut_lines, 0);
  d = render("\x0f" + std::string(138, 'x'));
  EXPECT_EQ(d.cut_lines, 1);
  EXPECT_EQ(line_text(only_line(d)), std::string(137, 'x'));
}

TEST(Render, PagesEndAtFormFeedsAndAfterSixtySixLines) {
  struct Case {
    std::string bytes;
    size_t pages;
  } cases[] = {
      {"one\r\n\x0c" "two\r\n\x0c", 2},  // the last form feed makes no empty page
      {"one\x0c\x0c" "three\x0c", 3},   // a form feed alone is a blank sheet
      {"\x0c", 1},
      {"", 0},
      {"tail\r\n\x0c\r\n", 1},  // paper moved after the last page, nothing printed on it
      {"no form feed", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.bytes).pages.size(), c.pages) << c.bytes;

  std::string lines;
  for (int i = 1; i <= 67; ++i) lines += "L" + std::to_string(i) + "\r\n";
  Document d = render(lines);
  ASSERT_EQ(d.pages.size(), 2u);
  EXPECT_EQ(d.pages[0].lines.size(), 66u);
  EXPECT_EQ(line_text(d.pages[0].lines[65]), "L66");
  EXPECT_EQ(line_text(d.pages[1].lines[0]), "L67");
  // A form feed right after a full page moves no paper.
  d = render(std::string(66, '\n') + "\x0c" "next\x0c");
  ASSERT_EQ(d.pages.size(), 2u);
  EXPECT_EQ(line_text(d.pages[1].lines[0]), "next");
}

TEST(Render, LineEndsCarriageReturnsBackspacesAndTabs) {
  struct Case {
    std::string bytes, text;
  } cases[] = {
      {"a\tb", "a       b"},
      {"\t\tc", "                c"},
      {"abcdefgh\tx", "abcdefgh        x"},
      {"abc\rX", "Xbc"},           // CR returns to the first column, overprints
      {"ab\b_", "a_"},             // the glyph struck over shows in the text
      {"a\b\b\bb", "b"},           // BS stops at the margin
      {"ab\r   ", "ab"},           // blanks over glyphs leave the glyphs
  };
  for (const Case& c : cases) EXPECT_EQ(line_text(only_line(render(c.bytes))), c.text) << c.bytes;
  // The struck-over glyph stays in the layout beside the new one.
  EXPECT_EQ(only_line(render("ab\b_")).glyphs.size(), 3u);
  // LF also returns the carriage.
  const Document d = render("abc\nd");
  ASSERT_EQ(d.pages[0].lines.size(), 2u);
  EXPECT_EQ(d.pages[0].lines[1].glyphs[0].x, 0);
}

TEST(Render, LinesPastThePapersEdgeAreCutAndCounted) {
  Document d = render(std::string(80, 'x') + "\r\n" + std::string(85, 'y') + "\r\n" +
                      std::string(81, 'z') + "\rshort\r\n\t\t\t\t\t\t\t\t\t\t\t!");
  EXPECT_EQ(d.cut_lines, 3);  // each line once, however much it lost
  // The tabs carried the last glyph past the edge: that line is empty.
  ASSERT_EQ(d.pages[0].lines.size(), 3u);
  EXPECT_EQ(line_text(d.pages[0].lines[0]), std::string(80, 'x'));
  EXPECT_EQ(line_text(d.pages[0].lines[1]), std::string(80, 'y'));
  EXPECT_EQ(line_text(d.pages[0].lines[2]), "short" + std::string(75, 'z'));
}

TEST(Render, EscapeSequencesAreSkippedByTheirLengths) {
  struct Case {
    std::string bytes, text;
    long unknown;
  } cases[] = {
      {"\x1b@\x1bx\x01" "a\x1b" "3\x18" "b", "ab", 0},                 // reset, quality, spacing
      {"\x1b" "K\x03\x00" "xyz" "c"s, "c", 0},                         // graphics with its data
      {"\x1b*\x21\x02\x00" "123456" "d"s, "d", 0},                     // 24-pin image, 3 bytes a column
      {"\x1b" "D\x08\x10\x00" "e"s, "e", 0},                           // tab stops to the NUL
      {"\x1b(U\x01\x00\x0a" "f"s, "f", 0},                             // extended command
      {"\x1b(^\x02\x00\x01\x03"s, "\u263a\u2665", 0},                  // data printed as glyphs
      {"\x1b" "C\x00\x0b" "g"s, "g", 0},                               // page length in inches
      {"\x1b" "C\x42" "h", "h", 0},                                    // page length in lines
      {"\x1b\x7fij", "ij", 1},                                         // unknown: ESC + 1 byte
      {"\x1b" "zk\x1b" "~l", "kl", 2},
      {"m\x1b", "m", 0},                                               // cut off at the end
      {"n\x1b" "K\xff\xff", "n", 0},                                   // data past the end
  };
  for (const Case& c : cases) {
    const Document d = render(c.bytes);
    EXPECT_EQ(line_text(only_line(d)), c.text) << testing::PrintToString(c.bytes);
    EXPECT_EQ(d.unknown_escapes, c.unknown) << testing::PrintToString(c.bytes);
  }
}

TEST(Render, TextBytesAreCp437Glyphs) {
  EXPECT_EQ(line_text(only_line(render("\xc9\xcd\xbb\xb3\xc4\xdb\x01\x7f\xe1\x9c"))),
            "╔═╗│─█☺⌂ß£");
  // Control bytes that are no printer code print as their screen glyphs.
  EXPECT_EQ(line_text(only_line(render("\x03\x04\x05\x06\x1a"))), "♥♦♣♠→");
}

TEST(Render, PlainTextSeparatesPagesAndDropsTheFoot) {
  const std::string raw = "\x12     Page 1\r\n\r\n  \x1b-1Title\x1b-0\r\n\r\n\r\n\x0cnext\r\n\x0c";
  EXPECT_EQ(to_text(render(raw)), "     Page 1\n\n  Title\n\fnext\n");
  EXPECT_EQ(to_text(render("")), "");
}

}  // namespace
}  // namespace virn::print
