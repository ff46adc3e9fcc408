// What a dot-matrix printer would make of the bytes a printer device got:
// pages of glyphs at their places on US letter paper, for the control codes
// the suite's printer-code files use. The PDF writer and the plain text
// come from this one layout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace virn::print {

// Places across the line are in 1/1200 inch from the left edge of the
// printable width: a pica cell (10 per inch) is 120, a condensed one
// (17.14 per inch) 70, and the printable width is 8 inches.
inline constexpr int kUnitsPerInch = 1200;
inline constexpr int kPicaWidth = 120;
inline constexpr int kCondensedWidth = 70;
inline constexpr int kPrintableWidth = 9600;
inline constexpr int kLinesPerPage = 66;  // of 1/6 inch: 11 inches
inline constexpr int kTabCells = 8;

enum Style : uint8_t {
  kBold = 1,
  kItalic = 2,
  kUnderline = 4,
  kCondensed = 8,
};

struct Glyph {
  int x = 0;            // left edge of the cell
  char32_t ch = U' ';   // what the CP437 byte shows
  uint8_t style = 0;    // Style bits
  int width() const { return (style & kCondensed) ? kCondensedWidth : kPicaWidth; }
  bool operator==(const Glyph&) const = default;
};

// The glyphs of one printed line, in the order they were struck; a glyph
// struck over another (BS, CR) is kept beside it, as the ink is.
struct Line {
  std::vector<Glyph> glyphs;
};

struct Page {
  // Index = line number from the top (0..65); lines after the last one
  // printed on are left out.
  std::vector<Line> lines;
};

struct Document {
  std::vector<Page> pages;
  long cut_lines = 0;         // lines that ran past the paper's edge
  long unknown_escapes = 0;   // ESC sequences not of the command set, skipped as ESC + 1 byte
};

// Lays out printer bytes as they come, a piece at a time, and hands each
// page on as soon as nothing printed later can come onto it: memory stays
// one page (and one ESC sequence that a piece cuts short) whatever the
// length of the job. Pieces of any size give the pages the whole would.
// Never fails: bytes it does not know print as their CP437 glyphs, ESC
// sequences it does not know are skipped and counted.
class Renderer {
 public:
  using PageSink = std::function<void(Page&& page)>;
  explicit Renderer(PageSink sink);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  void feed(std::string_view bytes);
  // The end of the job: the bytes held back, then the last page.
  void finish();

  long cut_lines() const;        // lines that ran past the paper's edge
  long unknown_escapes() const;  // ESC sequences not of the command set
  long pages() const;            // pages handed on

 private:
  class Printer;
  std::unique_ptr<Printer> printer_;
  std::string pending_;  // the start of an ESC sequence the next piece goes on with
};

// The whole layout of the printer bytes at once.
Document render(std::string_view bytes);

// The layout as UTF-8 text: each line's glyphs in pica columns (condensed
// glyphs one column each, in order), trailing blanks and the empty lines at
// the foot of a page left out, lines ended by LF, pages separated by a form
// feed.
std::string to_text(const Document& document);

// The UTF-8 text of one line of a page (no line end).
std::string line_text(const Line& line);
// One page of to_text: its lines, each ended by LF, without the form feed.
std::string page_text(const Page& page);

}  // namespace virn::print
