/*
 * Parses a text screen dump into a grid of character codes and attribute bytes, and draws that
 * grid as SVG. parse_dump checks the layout while it fills the ScreenImage, which render_svg then
 * paints in layers: backgrounds, blocks, frame lines, text. Later elements cover earlier ones in
 * SVG, so the backgrounds must come first. block_shape and frame_arms pick out the characters
 * drawn as shapes, and the text pass asks the same two, so none of these is drawn again as text.
 */
#include "screen-svg/screen_svg.h"

#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "virn/platform/cp437.h"

namespace virn::pictures {

namespace {

// Cell size in SVG units; 80 by 25 cells make a picture of 720 by 400.
constexpr int kCellW = 9;
constexpr int kCellH = 16;
constexpr double kGap = 2;  // half the distance between the lines of a double line

// Indexed by colour number: bit 0 adds blue, bit 1 green, bit 2 red, and bit 3 brightens. Entry 6
// departs from the pattern, its green halved to give brown instead of dark yellow.
constexpr const char* kPalette[16] = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

// The arms of a frame character: 0 none, 1 single line, 2 double line.
struct Arms {
  int up = 0, down = 0, left = 0, right = 0;
};

// Empty for a character that is not in the table, which is built on the first call and then
// reused. ╒, for example, has a single arm down and a double arm right: {0, 1, 0, 2}.
std::optional<Arms> frame_arms(char32_t c) {
  static const std::map<char32_t, Arms> table = {
      {U'─', {0, 0, 1, 1}}, {U'│', {1, 1, 0, 0}}, {U'┌', {0, 1, 0, 1}}, {U'┐', {0, 1, 1, 0}},
      {U'└', {1, 0, 0, 1}}, {U'┘', {1, 0, 1, 0}}, {U'├', {1, 1, 0, 1}}, {U'┤', {1, 1, 1, 0}},
      {U'┬', {0, 1, 1, 1}}, {U'┴', {1, 0, 1, 1}}, {U'┼', {1, 1, 1, 1}}, {U'═', {0, 0, 2, 2}},
      {U'║', {2, 2, 0, 0}}, {U'╒', {0, 1, 0, 2}}, {U'╓', {0, 2, 0, 1}}, {U'╔', {0, 2, 0, 2}},
      {U'╕', {0, 1, 2, 0}}, {U'╖', {0, 2, 1, 0}}, {U'╗', {0, 2, 2, 0}}, {U'╘', {1, 0, 0, 2}},
      {U'╙', {2, 0, 0, 1}}, {U'╚', {2, 0, 0, 2}}, {U'╛', {1, 0, 2, 0}}, {U'╜', {2, 0, 1, 0}},
      {U'╝', {2, 0, 2, 0}}, {U'╞', {1, 1, 0, 2}}, {U'╟', {2, 2, 0, 1}}, {U'╠', {2, 2, 0, 2}},
      {U'╡', {1, 1, 2, 0}}, {U'╢', {2, 2, 1, 0}}, {U'╣', {2, 2, 2, 0}}, {U'╤', {0, 1, 2, 2}},
      {U'╥', {0, 2, 1, 1}}, {U'╦', {0, 2, 2, 2}}, {U'╧', {1, 0, 2, 2}}, {U'╨', {2, 0, 1, 1}},
      {U'╩', {2, 0, 2, 2}}, {U'╪', {1, 1, 2, 2}}, {U'╫', {2, 2, 1, 1}}, {U'╬', {2, 2, 2, 2}},
  };
  auto it = table.find(c);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

// Block characters as rectangles within the cell: x, y, width, height in
// cell fractions, and the share of the foreground colour.
struct Block {
  double x, y, w, h, opacity;
};
std::optional<Block> block_shape(char32_t c) {
  switch (c) {
    case U'█': return Block{0, 0, 1, 1, 1};
    case U'▀': return Block{0, 0, 1, 0.5, 1};
    case U'▄': return Block{0, 0.5, 1, 0.5, 1};
    case U'▌': return Block{0, 0, 0.5, 1, 1};
    case U'▐': return Block{0.5, 0, 0.5, 1, 1};
    case U'░': return Block{0, 0, 1, 1, 0.25};
    case U'▒': return Block{0, 0, 1, 1, 0.5};
    case U'▓': return Block{0, 0, 1, 1, 0.75};
    default: return std::nullopt;
  }
}

// The stream's default format drops trailing zeros, so 720.0 gives 720, and its six significant
// digits are enough for this picture's coordinates.
std::string num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// How far past the cell's centre the line of an arm runs. side: the
// perpendicular arm on the line's side, other: the one on the far side,
// opposite: the arm in line with this one.
double double_line_reach(int side, int other, int opposite) {
  if (side == 2) return -kGap;  // stop at the inner line of a double crossing arm
  if (opposite != 0 || side == 1) return 0;
  if (other == 2) return kGap;  // outer corner
  return 0;
}

// Path data of a frame character in the cell whose top left is (x, y).
std::string frame_path(const Arms& a, double x, double y) {
  const double cx = x + 4.5, cy = y + 8.5;  // pixel centres keep 1-pixel lines crisp
  std::string d;
  auto hline = [&](double x0, double x1, double yy) {
    d += "M" + num(x0) + " " + num(yy) + "H" + num(x1);
  };
  auto vline = [&](double y0, double y1, double xx) {
    d += "M" + num(xx) + " " + num(y0) + "V" + num(y1);
  };
  // A single arm goes on past the centre to reach the far line of a double one: in ╓ the right arm
  // starts at x + 2.5, on the left one of the two verticals.
  const double single_reach_h = (a.up == 2 || a.down == 2) ? kGap : 0;  // across a double vertical
  const double single_reach_v = (a.left == 2 || a.right == 2) ? kGap : 0;
  if (a.left == 1) hline(x, cx + single_reach_h, cy);
  if (a.right == 1) hline(cx - single_reach_h, x + kCellW, cy);
  if (a.up == 1) vline(y, cy + single_reach_v, cx);
  if (a.down == 1) vline(cy - single_reach_v, y + kCellH, cx);
  // The first line is the upper one, so its side arm is up and its other arm down; the second
  // swaps them. The right arm mirrors this by subtracting the reach.
  if (a.left == 2) {
    hline(x, cx + double_line_reach(a.up, a.down, a.right), cy - kGap);
    hline(x, cx + double_line_reach(a.down, a.up, a.right), cy + kGap);
  }
  if (a.right == 2) {
    hline(cx - double_line_reach(a.up, a.down, a.left), x + kCellW, cy - kGap);
    hline(cx - double_line_reach(a.down, a.up, a.left), x + kCellW, cy + kGap);
  }
  if (a.up == 2) {
    vline(y, cy + double_line_reach(a.left, a.right, a.down), cx - kGap);
    vline(y, cy + double_line_reach(a.right, a.left, a.down), cx + kGap);
  }
  if (a.down == 2) {
    vline(cy - double_line_reach(a.left, a.right, a.up), y + kCellH, cx - kGap);
    vline(cy - double_line_reach(a.right, a.left, a.up), y + kCellH, cx + kGap);
  }
  return d;
}

// Works on bytes: those of multi-byte UTF-8 characters never equal the five ASCII marks and pass
// unchanged. Quotes are escaped too, so the result fits attributes as well as element text.
std::string xml_escaped(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// The mask keeps the index within the palette, so 17 gives colour 1.
std::string pc_colour(int colour) { return kPalette[colour & 15]; }

// image is filled as lines are checked, so after a false return it may hold only part of the dump.
bool parse_dump(std::string_view text, ScreenImage& image, std::string& error) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    lines.push_back(text.substr(0, nl));
    // The last line may lack its newline; when it has one, no empty line is added after it.
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  constexpr size_t kLines = 2 * ScreenImage::kRows + 1;
  if (lines.size() < kLines) {
    error = "a screen dump has 51 lines (25 of text, \"--\", 25 of attributes); this one has " +
            std::to_string(lines.size());
    return false;
  }
  for (int r = 0; r < ScreenImage::kRows; ++r) {
    // Converted before counting, since a frame character takes three bytes in UTF-8 but one cell.
    const std::string bytes = utf8_to_cp437(lines[r]);
    if (bytes.size() != ScreenImage::kCols) {
      error = "line " + std::to_string(r + 1) + ": 80 characters expected, found " +
              std::to_string(bytes.size());
      return false;
    }
    for (int c = 0; c < ScreenImage::kCols; ++c) image.chars[r][c] = static_cast<uint8_t>(bytes[c]);
  }
  if (lines[ScreenImage::kRows] != "--") {
    error = "line 26: \"--\" expected between the text and the attributes";
    return false;
  }
  for (int r = 0; r < ScreenImage::kRows; ++r) {
    const std::string_view line = lines[ScreenImage::kRows + 1 + r];
    const std::string where = "line " + std::to_string(ScreenImage::kRows + 2 + r);
    if (line.size() != 2 * ScreenImage::kCols) {
      error = where + ": 160 hexadecimal digits expected, found " + std::to_string(line.size()) +
              " characters";
      return false;
    }
    for (int c = 0; c < ScreenImage::kCols; ++c) {
      const int hi = hex_digit(line[2 * c]), lo = hex_digit(line[2 * c + 1]);
      if (hi < 0 || lo < 0) {
        error = where + ", column " + std::to_string(c + 1) + ": not a hexadecimal attribute";
        return false;
      }
      // The first digit is the high half: 1E gives 30, colour 14 on background 1.
      image.attrs[r][c] = static_cast<uint8_t>(hi * 16 + lo);
    }
  }
  for (size_t i = kLines; i < lines.size(); ++i) {
    if (!lines[i].empty()) {
      error = "line " + std::to_string(i + 1) + ": nothing expected after the attributes";
      return false;
    }
  }
  return true;
}

std::string render_svg(const ScreenImage& image, std::string_view title) {
  const int width = ScreenImage::kCols * kCellW, height = ScreenImage::kRows * kCellH;
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" +
         num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\">\n";
  if (!title.empty()) out += "<title>" + xml_escaped(title) + "</title>\n";

  // Backgrounds: one rectangle per run of cells of one colour.
  out += "<g shape-rendering=\"crispEdges\">\n";
  for (int r = 0; r < ScreenImage::kRows; ++r) {
    for (int c = 0; c < ScreenImage::kCols;) {
      // Masking with 7 drops the blink bit, so 9E and 1E both give background 1.
      const int bg = (image.attrs[r][c] >> 4) & 7;
      int end = c + 1;
      while (end < ScreenImage::kCols && ((image.attrs[r][end] >> 4) & 7) == bg) ++end;
      out += "<rect x=\"" + num(c * kCellW) + "\" y=\"" + num(r * kCellH) + "\" width=\"" +
             num((end - c) * kCellW) + "\" height=\"" + num(kCellH) + "\" fill=\"" + pc_colour(bg) +
             "\"/>\n";
      c = end;
    }
  }

  // Blocks and frame lines, gathered per colour.
  std::map<int, std::string> frame_paths;
  for (int r = 0; r < ScreenImage::kRows; ++r) {
    for (int c = 0; c < ScreenImage::kCols; ++c) {
      const char32_t glyph = cp437_to_unicode(image.chars[r][c]);
      const int fg = image.attrs[r][c] & 15;
      const double x = c * kCellW, y = r * kCellH;
      if (auto b = block_shape(glyph)) {
        out += "<rect x=\"" + num(x + b->x * kCellW) + "\" y=\"" + num(y + b->y * kCellH) +
               "\" width=\"" + num(b->w * kCellW) + "\" height=\"" + num(b->h * kCellH) +
               "\" fill=\"" + pc_colour(fg) + "\"" +
               (b->opacity < 1 ? " fill-opacity=\"" + num(b->opacity) + "\"" : std::string()) +
               "/>\n";
      } else if (auto a = frame_arms(glyph)) {
        frame_paths[fg] += frame_path(*a, x, y);
      }
    }
  }
  out += "</g>\n";
  // The lines stay outside the crispEdges group. Square caps add half a pixel at each end, which
  // fills the corner pixel where two arms meet.
  for (const auto& [fg, d] : frame_paths)
    out += "<path fill=\"none\" stroke=\"" + pc_colour(fg) + "\" stroke-width=\"1\" stroke-linecap=\"square\" d=\"" + d + "\"/>\n";

  // Text: runs of one colour, each character placed in its own cell.
  out += "<g font-family=\"'DejaVu Sans Mono', 'Liberation Mono', monospace\" font-size=\"15\" "
         "xml:space=\"preserve\">\n";
  auto is_text = [&](int r, int c) {
    const uint8_t ch = image.chars[r][c];
    const char32_t glyph = cp437_to_unicode(ch);
    // Codes 0x00, 0x20 and 0xFF are blank in CP437, so their cells need the background alone.
    return ch != 0x00 && ch != 0x20 && ch != 0xFF && !block_shape(glyph) && !frame_arms(glyph);
  };
  for (int r = 0; r < ScreenImage::kRows; ++r) {
    for (int c = 0; c < ScreenImage::kCols;) {
      if (!is_text(r, c)) {
        ++c;
        continue;
      }
      const int fg = image.attrs[r][c] & 15;
      int end = c + 1;
      while (end < ScreenImage::kCols && is_text(r, end) && (image.attrs[r][end] & 15) == fg) ++end;
      std::string xs;
      std::string glyphs;
      // SVG takes one x value per character, so the list and the glyphs must grow together. A run
      // over columns 2 to 4 gets 18 27 36, which holds the grid whatever width the viewer's font
      // has.
      for (int k = c; k < end; ++k) {
        if (!xs.empty()) xs += ' ';
        xs += num(k * kCellW);
        glyphs += cp437_to_utf8(std::string(1, static_cast<char>(image.chars[r][k])));
      }
      // Escaping comes last and does not disturb the x list, as an escaped mark still counts as
      // one character. The baseline at 12 leaves 4 units of the cell for descenders.
      out += "<text x=\"" + xs + "\" y=\"" + num(r * kCellH + 12) + "\" fill=\"" + pc_colour(fg) +
             "\">" + xml_escaped(glyphs) + "</text>\n";
      c = end;
    }
  }
  out += "</g>\n</svg>\n";
  return out;
}

}  // namespace virn::pictures
