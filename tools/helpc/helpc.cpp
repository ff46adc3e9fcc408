/*
 * Turns a readable screen source into a 25 by 80 grid of cells, packs such grids into run-length
 * coded images, and joins the images behind a directory of names and positions. parse_screen makes
 * a Screen, and build_library takes finished Screens and calls pack_image for each of them. No
 * state is kept between calls. Faults found here end the work with a BuildError, so a caller gets
 * a whole result or none.
 */
#include "helpc/helpc.h"

#include <map>
#include <set>

#include "virn/platform/cp437.h"

namespace virn::helpc {

namespace {

constexpr char kClearLetter = '.';
// Attribute 07h in the high byte, character 01h in the low one. A painted cell with that pair
// could not be told from a transparent one, so both parse_screen and pack_image refuse it.
constexpr uint16_t kTransparentWord = 0x0701;
constexpr uint16_t kEndWord = 0xFFFF;
constexpr int kLongestRun = 254;  // a count of FFh would make the end word

[[noreturn]] void fail(std::string_view origin, int line, const std::string& what) {
  throw BuildError(std::string(origin) + ":" + std::to_string(line) + ": " + what);
}

// Changes only a to z, whatever the locale; other bytes stay as they are.
std::string upper_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Empty when the name can go into a library directory, else why not.
std::string name_fault(const std::string& name) {
  if (name.empty()) return "a screen needs a name";
  if (name.size() > static_cast<std::size_t>(kNameLength))
    return "screen name " + name + " is longer than 12 characters";
  for (unsigned char c : name)
    if (c <= 0x20 || c >= 0x7F) return "screen name " + name + " holds a blank or a character that is not plain ASCII";
  return {};
}

// Splits at blanks and tabs. A # starts a comment only at the start of a word, so a#b is one word,
// while "@colour # 02" leaves just "@colour" and fails its argument count.
std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    out.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// The value of exactly two hex digits, or -1 for anything else: "1F" gives 1, then 10h | 0Fh = 31.
int hex_byte(const std::string& s) {
  if (s.size() != 2) return -1;
  int v = 0;
  for (char c : s) {
    v <<= 4;
    if (c >= '0' && c <= '9') v |= c - '0';
    else if (c >= 'a' && c <= 'f') v |= c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
    else return -1;
  }
  return v;
}

// A block row with its source line, kept because the rows are checked only after the whole source
// is read.
struct Row {
  std::string text;
  int line = 0;
};

// Transparent cells are equal whatever their ch and attr hold, since pack_image writes the same
// word for all of them.
bool same_cell(const Cell& a, const Cell& b) {
  if (a.transparent || b.transparent) return a.transparent == b.transparent;
  return a.ch == b.ch && a.attr == b.attr;
}

// Low byte first, whatever the byte order of the machine: 0701h goes out as 01h 07h.
void put_word(std::string& out, uint16_t w) {
  out.push_back(static_cast<char>(w & 0xFF));
  out.push_back(static_cast<char>(w >> 8));
}

void put_le32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// Works in two passes: the lines are first sorted into name, colours, fill and rows, then the
// cells are built. The directives and blocks may therefore come in any order, and a colour may be
// defined after the rows that use it.
Screen parse_screen(std::string_view source, std::string_view origin) {
  enum class Block { kNone, kText, kColours };
  Block block = Block::kNone;
  int block_line = 0;
  std::string name;
  int name_line = 0;
  std::map<char, uint8_t> colours;
  char fill = kClearLetter;
  int fill_line = 0;
  std::vector<Row> text, colour_rows;
  bool have_text = false, have_colours = false;

  int line_no = 0;
  std::size_t pos = 0;
  while (pos < source.size()) {
    std::size_t nl = source.find('\n', pos);
    std::string_view line = source.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? source.size() : nl + 1;
    ++line_no;
    // Without this, a source with CR LF line ends would never match "@end".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // Inside a block only a line that is exactly "@end" is special. Lines starting with # or @ are
    // rows there, and so is "@end" with a blank after it.
    if (block != Block::kNone) {
      if (line == "@end") {
        block = Block::kNone;
        continue;
      }
      std::vector<Row>& rows = block == Block::kText ? text : colour_rows;
      if (rows.size() == static_cast<std::size_t>(kRows)) fail(origin, line_no, "more than 25 rows (is @end missing?)");
      rows.push_back({std::string(line), line_no});
      continue;
    }

    std::vector<std::string> w = words_of(line);
    if (w.empty()) continue;
    const std::string& d = w[0];
    auto args = [&](std::size_t n) {
      if (w.size() != n + 1) fail(origin, line_no, d + " takes " + std::to_string(n) + " argument(s)");
    };
    if (d == "@screen") {
      args(1);
      if (!name.empty()) fail(origin, line_no, "a second @screen (the first is on line " + std::to_string(name_line) + ")");
      name = upper_ascii(w[1]);
      name_line = line_no;
      if (std::string why = name_fault(name); !why.empty()) fail(origin, line_no, why);
    } else if (d == "@colour") {
      args(2);
      if (w[1].size() != 1) fail(origin, line_no, "a colour letter is one character: " + w[1]);
      const char letter = w[1][0];
      if (letter == kClearLetter) fail(origin, line_no, "'.' always marks a transparent cell");
      const int attr = hex_byte(w[2]);
      if (attr < 0) fail(origin, line_no, "an attribute is two hex digits: " + w[2]);
      if (!colours.emplace(letter, static_cast<uint8_t>(attr)).second)
        fail(origin, line_no, std::string("colour letter ") + letter + " is defined twice");
    } else if (d == "@fill") {
      args(1);
      if (w[1].size() != 1) fail(origin, line_no, "the fill is one colour letter: " + w[1]);
      fill = w[1][0];
      fill_line = line_no;
    } else if (d == "@text" || d == "@colours") {
      args(0);
      bool& have = d == "@text" ? have_text : have_colours;
      if (have) fail(origin, line_no, "a second " + d + " block");
      have = true;
      block = d == "@text" ? Block::kText : Block::kColours;
      block_line = line_no;
    } else {
      fail(origin, line_no, "unknown line (directives are @screen, @colour, @fill, @text, @colours): " + d);
    }
  }
  // Reported at the line that opened the block, as the end of the source says nothing about where
  // it began.
  if (block != Block::kNone) fail(origin, block_line, "this block has no @end");
  if (name.empty()) fail(origin, line_no, "no @screen line");
  if (!have_text) fail(origin, line_no, "no @text block");
  if (!have_colours) fail(origin, line_no, "no @colours block");
  // Checked only now because the @colour line may follow @fill. When @fill is repeated, the last
  // one counts.
  if (fill != kClearLetter && colours.count(fill) == 0)
    fail(origin, fill_line, std::string("the fill letter ") + fill + " has no @colour");

  Screen screen;
  screen.name = name;
  for (int r = 1; r <= kRows; ++r) {
    std::string chars;
    int text_line = 0;
    if (r <= static_cast<int>(text.size())) {
      const Row& row = text[r - 1];
      text_line = row.line;
      if (row.text.find('\t') != std::string::npos) fail(origin, row.line, "a tab in a text row (use blanks)");
      // The width is measured after the conversion: é takes two bytes in UTF-8 but one column
      // here. Converting back and comparing finds characters the code page cannot hold.
      chars = utf8_to_cp437(row.text);
      if (cp437_to_utf8(chars) != row.text)
        fail(origin, row.line, "the row holds a character that has no code page 437 glyph");
      if (chars.size() > static_cast<std::size_t>(kCols))
        fail(origin, row.line, "the row is " + std::to_string(chars.size()) + " characters wide (at most 80)");
    }
    std::string letters;
    int colour_line = 0;
    if (r <= static_cast<int>(colour_rows.size())) {
      letters = colour_rows[r - 1].text;
      colour_line = colour_rows[r - 1].line;
      if (letters.size() > static_cast<std::size_t>(kCols))
        fail(origin, colour_line, "the colour row is " + std::to_string(letters.size()) + " letters wide (at most 80)");
    }
    for (int c = 1; c <= kCols; ++c) {
      // Only cells past the end of a colour row take the fill. A blank within the row, even a
      // trailing one, is looked up as a letter and fails, since @colour cannot define a blank.
      const char letter = c <= static_cast<int>(letters.size()) ? letters[c - 1] : fill;
      const uint8_t ch = c <= static_cast<int>(chars.size()) ? static_cast<uint8_t>(chars[c - 1]) : ' ';
      Cell& cell = screen.at(r, c);
      const int where = colour_line != 0 ? colour_line : (text_line != 0 ? text_line : line_no);
      // A character other than a blank can only come from a text row, so text_line is set when
      // this fails.
      if (letter == kClearLetter) {
        if (ch != ' ')
          fail(origin, text_line,
               "row " + std::to_string(r) + ", column " + std::to_string(c) + ": text under a transparent cell");
        cell = Cell{};
        continue;
      }
      auto it = colours.find(letter);
      if (it == colours.end())
        fail(origin, where,
             std::string("row ") + std::to_string(r) + ", column " + std::to_string(c) + ": colour letter '" +
                 letter + "' has no @colour");
      cell = Cell{false, ch, it->second};
      if (cell.ch == (kTransparentWord & 0xFF) && cell.attr == (kTransparentWord >> 8))
        fail(origin, where,
             "row " + std::to_string(r) + ", column " + std::to_string(c) +
                 ": character 01h in attribute 07h would read as a transparent cell");
    }
  }
  return screen;
}

// Runs go on across row ends, as the cells are taken as one sequence. 2000 equal painted cells
// make seven runs of 254 and one of 222: 8 pairs of words and the end word, 34 bytes.
std::string pack_image(const Screen& screen) {
  std::string out;
  // A wholly transparent screen brings end down to 0 and packs to the end word alone.
  int end = kCells;
  while (end > 0 && screen.cells[end - 1].transparent) --end;
  for (int i = 0; i < end;) {
    const Cell& cell = screen.cells[i];
    int j = i + 1;
    while (j < end && j - i < kLongestRun && same_cell(screen.cells[j], cell)) ++j;
    const int run = j - i;
    const uint16_t word =
        cell.transparent ? kTransparentWord : static_cast<uint16_t>(cell.ch | (cell.attr << 8));
    // Tested here too, because a Screen need not come from parse_screen.
    if (!cell.transparent && word == kTransparentWord)
      throw BuildError(screen.name + ": cell " + std::to_string(i / kCols + 1) + "," + std::to_string(i % kCols + 1) +
                       " is character 01h in attribute 07h, which reads as a transparent cell");
    // A cell whose character is FFh would read as a repeat word on its own,
    // so it always goes behind a count.
    if (run >= 3 || (word & 0xFF) == 0xFF) {
      // Five blanks in attribute 07h become 05FFh 0720h. A run of two would take two words either
      // way, so repeating starts to save at three.
      put_word(out, static_cast<uint16_t>((run << 8) | 0xFF));
      put_word(out, word);
    } else {
      for (int k = 0; k < run; ++k) put_word(out, word);
    }
    i = j;
  }
  put_word(out, kEndWord);
  return out;
}

// Checks and packs every screen before writing the directory, which needs the image sizes for its
// positions.
std::string build_library(const std::vector<Screen>& screens) {
  if (screens.size() > 32767) throw BuildError("a help library holds at most 32767 screens");
  std::set<std::string> seen;
  std::vector<std::string> images;
  images.reserve(screens.size());
  for (const Screen& s : screens) {
    const std::string name = upper_ascii(s.name);
    if (std::string why = name_fault(name); !why.empty()) throw BuildError(why);
    if (!seen.insert(name).second) throw BuildError("screen " + name + " is given twice");
    images.push_back(pack_image(s));
  }

  const uint32_t n = static_cast<uint32_t>(screens.size());
  // Twelve blanks and the count fill 16 bytes, the size of one directory record; hence n + 1
  // records in the position below.
  std::string out(12, ' ');
  put_le32(out, n);
  // With two screens the first image starts at 16 * 3 + 1 = 49; if it is 34 bytes long, the second
  // starts at 83. The sum is kept in 64 bits so that it can pass the limit and be tested before it
  // is narrowed.
  uint64_t position = 16ull * (n + 1) + 1;  // counted from 1
  for (std::size_t k = 0; k < screens.size(); ++k) {
    std::string name = upper_ascii(screens[k].name);
    // Only pads: name_fault has already refused names longer than kNameLength.
    name.resize(kNameLength, ' ');
    out += name;
    if (position > 0x7FFFFFFF) throw BuildError("the help library grows past 2 GB");
    put_le32(out, static_cast<uint32_t>(position));
    position += images[k].size();
  }
  // Must keep the order of the directory loop, or the positions would point at the wrong images.
  for (const std::string& image : images) out += image;
  return out;
}

}  // namespace virn::helpc
