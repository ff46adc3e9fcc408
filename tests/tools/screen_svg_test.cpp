/*
 * Checks the path from a text display to an SVG picture: a Display is filled, dumped as text,
 * parsed into a ScreenImage and rendered. The tests take the SVG apart by plain string searches,
 * so they depend on the order and spelling of its attributes as well as on the shapes. They cover
 * colours, positions and escaping, frame characters drawn as lines, and damaged dumps, which must
 * be refused with a message that names the fault.
 */
#include "screen-svg/screen_svg.h"

#include <gtest/gtest.h>


#include "virn/platform/display.h"

namespace virn {
namespace {

using pictures::parse_dump;
using pictures::render_svg;
using pictures::ScreenImage;

// A dump that fails to parse is recorded as a failure but doesn't stop the test, so the checks
// after it then run on whatever the image holds.
ScreenImage image_of(const Display& d) {
  ScreenImage image;
  std::string error;
  EXPECT_TRUE(parse_dump(d.dump(), image, error)) << error;
  return image;
}

// Bytes go into the cells as they are, as code page 437 codes and not UTF-8, one cell for each
// byte. Rows and columns count from 1.
void put(Display& d, int row, int col, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i)
    d.set_cell(row, col + static_cast<int>(i), static_cast<uint8_t>(text[i]), attr);
}

// The text elements of the picture as (x of the first cell, y, colour, text).
struct TextRun {
  std::string x, y, fill, text;
};
// The space before the name keeps "x" from matching the end of a longer attribute name. The 3
// skips that space, the equals sign and the opening quote. A missing attribute gives an empty
// string.
std::string attribute(const std::string& element, const std::string& name) {
  const size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  const size_t start = at + name.size() + 3;
  return element.substr(start, element.find('"', start) - start);
}
std::vector<TextRun> text_runs(const std::string& svg) {
  std::vector<TextRun> runs;
  for (size_t at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
    const size_t open_end = svg.find('>', at);
    const std::string element = svg.substr(at, open_end - at);
    const std::string x = attribute(element, "x");
    // The x attribute may list several positions separated by spaces, and only the first is kept.
    // The text stays escaped, as it stands in the SVG.
    runs.push_back({x.substr(0, x.find(' ')), attribute(element, "y"), attribute(element, "fill"),
                    svg.substr(open_end + 1, svg.find("</text>", open_end) - open_end - 1)});
  }
  return runs;
}

// Matches the whole element, so a background must be one rectangle of exactly this width; the same
// area split in two would not be found.
bool has_rect(const std::string& svg, int x, int y, int w, const std::string& fill) {
  const std::string want = "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
                           "\" width=\"" + std::to_string(w) + "\" height=\"16\" fill=\"" + fill + "\"/>";
  return svg.find(want) != std::string::npos;
}

TEST(ScreenPicture, CellsBecomeTextAndBackgroundsInThePcColours) {
  Display d;
  d.clear(0x07);
  put(d, 1, 1, "AB", 0x1E);     // yellow on blue
  put(d, 1, 3, "C", 0x4F);      // white on red
  put(d, 3, 10, "x<&>\"'y", 0x02);
  put(d, 25, 79, "Z", 0x8F);    // blinking bright white on black: steady, background black
  put(d, 5, 1, "\x9a\xe1", 0x70); // CP437 U umlaut and sharp s, black on grey
  const std::string svg = render_svg(image_of(d));

  ASSERT_EQ(svg.rfind("<?xml", 0), 0u);
  // Cells are 9 by 16 pixels: 80 * 9 = 720 and 25 * 16 = 400. The text baseline lies 12 pixels
  // below the top of its row, so row 3, column 10 gives x = 9 * 9 = 81 and y = 2 * 16 + 12 = 44.
  EXPECT_NE(svg.find("width=\"720\" height=\"400\""), std::string::npos);
  const std::vector<TextRun> runs = text_runs(svg);
  struct Want {
    const char* x;
    const char* y;
    const char* fill;
    const char* text;
  } wants[] = {
      {"0", "12", "#FFFF55", "AB"},
      {"18", "12", "#FFFFFF", "C"},
      {"81", "44", "#00AA00", "x&lt;&amp;&gt;&quot;&apos;y"},
      {"0", "76", "#000000", "\u00dc\u00df"},
      {"702", "396", "#FFFFFF", "Z"},
  };
  // Runs are expected from the top row down, not in the order they were put: row 5 comes before
  // row 25. The count is checked first because the loop indexes both lists.
  ASSERT_EQ(runs.size(), std::size(wants));
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(wants[i].text);
    EXPECT_EQ(runs[i].x, wants[i].x);
    EXPECT_EQ(runs[i].y, wants[i].y);
    EXPECT_EQ(runs[i].fill, wants[i].fill);
    EXPECT_EQ(runs[i].text, wants[i].text);
  }
  EXPECT_TRUE(has_rect(svg, 0, 0, 18, "#0000AA"));
  EXPECT_TRUE(has_rect(svg, 18, 0, 9, "#AA0000"));
  // Neighbouring cells with the same background share one rectangle. After three coloured cells,
  // 27 pixels, the rest of the row is 720 - 27 = 693 wide.
  EXPECT_TRUE(has_rect(svg, 27, 0, 693, "#000000"));
  EXPECT_TRUE(has_rect(svg, 0, 64, 18, "#AAAAAA"));
  EXPECT_TRUE(has_rect(svg, 0, 384, 720, "#000000"));  // blink is no bright background
  EXPECT_NE(render_svg(image_of(d), "F1 & <F10>").find("<title>F1 &amp; &lt;F10&gt;</title>"),
            std::string::npos);
}

TEST(ScreenPicture, FramesAndBlocksAreShapesNotText) {
  Display d;
  d.clear(0x07);
  put(d, 2, 2, "\xc9\xcd\xbb", 0x1F);  // double frame corner, line, corner
  put(d, 3, 2, "\xda\xc4\xbf", 0x0E);  // single frame
  put(d, 4, 2, "\xdd\xde\xdb", 0x70);  // field brackets and a full block, black
  const std::string svg = render_svg(image_of(d));
  EXPECT_TRUE(text_runs(svg).empty());
  // The stroke takes the foreground colour: the low digit of 1Fh gives white, that of 0Eh yellow.
  EXPECT_NE(svg.find("<path fill=\"none\" stroke=\"#FFFFFF\""), std::string::npos);
  EXPECT_NE(svg.find("<path fill=\"none\" stroke=\"#FFFF55\""), std::string::npos);
  // The double line of row 2 crosses its cell on two lines, 4 pixels apart.
  for (const char* half : {"M18 22.5H22.5", "M18 26.5H22.5", "M22.5 22.5H27", "M22.5 26.5H27"})
    EXPECT_NE(svg.find(half), std::string::npos) << half;
  // The left field bracket is the cell's left half in the foreground colour.
  EXPECT_NE(svg.find("<rect x=\"9\" y=\"48\" width=\"4.5\" height=\"16\" fill=\"#000000\"/>"),
            std::string::npos);
}

TEST(ScreenPicture, MalformedDumpsAreRefusedWithTheLine) {
  Display d;
  const std::string good = d.dump();
  const size_t attrs = good.find("--\n") + 3;
  struct Case {
    std::string dump;
    const char* message;
  } cases[] = {
      {"", "51 lines"},
      {good.substr(0, attrs), "51 lines"},
      {"short line\n" + good.substr(good.find('\n') + 1), "line 1: 80 characters"},
      {std::string(good).replace(attrs - 3, 2, "=="), "line 26"},
      {std::string(good).replace(attrs, 1, "G"), "line 27, column 1"},
      {std::string(good).replace(attrs, 2, ""), "line 27: 160"},
      {good + "more\n", "line 52"},
  };
  for (const Case& c : cases) {
    ScreenImage image;
    std::string error;
    EXPECT_FALSE(parse_dump(c.dump, image, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // The unedited dump must still parse, which shows that each refusal above comes from its edit
  // and not from the dump they share.
  ScreenImage image;
  std::string error;
  EXPECT_TRUE(parse_dump(good, image, error)) << error;
}

}  // namespace
}  // namespace virn
