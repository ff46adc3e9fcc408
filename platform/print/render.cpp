// The printer's side of the printer codes: a small ESC/P interpreter that
// acts on the codes the suite prints with and steps over the rest of the
// command set by its known lengths, so graphics or set-up sequences from
// another program's capture do not turn into pages of stray glyphs.
#include "virn/print/render.h"

#include <algorithm>

#include "virn/platform/cp437.h"

namespace virn::print {

namespace {

constexpr char kEsc = 0x1B;

uint8_t at(std::string_view s, size_t i) { return i < s.size() ? static_cast<uint8_t>(s[i]) : 0; }

// n bytes of a count nL nH at s[i], s[i+1].
size_t count16(std::string_view s, size_t i) { return at(s, i) + 256u * at(s, i + 1); }

// Bytes up to and including the NUL that ends a list (tab stops), at most
// limit list bytes: the printer stops reading a list at its size.
size_t nul_list(std::string_view s, size_t i, size_t limit) {
  size_t n = 0;
  while (i + n < s.size() && n < limit) {
    if (s[i + n] == '\0') return n + 1;
    ++n;
  }
  return n;
}

// The bytes of a raster graphics block (ESC . c v h m nL nH data): m rows of
// the width in dots, packed eight to a byte, run-length coded when c is 1.
size_t raster_data(std::string_view s, size_t i, uint8_t compression, size_t rows, size_t dots) {
  const size_t raw = rows * ((dots + 7) / 8);
  if (compression != 1) return raw;
  size_t produced = 0, used = 0;
  while (produced < raw && i + used < s.size()) {
    const uint8_t counter = at(s, i + used);
    if (counter < 128) {
      used += 1 + (counter + 1u);
      produced += counter + 1u;
    } else {
      used += 2;
      produced += 257u - counter;
    }
  }
  return used;
}

// Bytes of the user-defined characters of ESC & 0 n m: for each character
// from n to m, a0 a1 a2 and a1 columns of three bytes (24-pin draft).
size_t user_characters(std::string_view s, size_t i) {
  const uint8_t first = at(s, i + 1), last = at(s, i + 2);
  size_t used = 3;
  for (int c = first; c <= last && i + used < s.size(); ++c) {
    const uint8_t columns = at(s, i + used + 1);
    used += 3 + 3u * columns;
  }
  return used;
}

// The bytes after ESC and its command byte c at s[i] (i is the first byte
// after c) that the command takes; -1 for a command outside the set.
long parameters(std::string_view s, size_t i, uint8_t c) {
  switch (c) {
    // no parameters
    case '#': case '0': case '1': case '2': case '4': case '5': case '6': case '7':
    case '8': case '9': case '<': case '=': case '>': case '@': case 'E': case 'F':
    case 'G': case 'H': case 'M': case 'O': case 'P': case 'T': case 'g': case 0x0F:
    case 0x0E:
      return 0;
    // one byte
    case ' ': case '!': case '%': case '+': case '-': case '/': case '3': case 'A':
    case 'I': case 'J': case 'N': case 'Q': case 'R': case 'S': case 'U': case 'W':
    case 'a': case 'i': case 'j': case 'k': case 'l': case 'm': case 'p': case 'q':
    case 'r': case 's': case 't': case 'w': case 'x': case 0x19:
      return 1;
    // two bytes
    case '$': case '?': case '\\': case 'c': case 'e': case 'f':
      return 2;
    case ':':
      return 3;
    case 'X':
      return 3;
    case 'C':  // ESC C n lines, or ESC C NUL n inches
      return at(s, i) == 0 ? 2 : 1;
    case 'B':
      return static_cast<long>(nul_list(s, i, 17));
    case 'D':
      return static_cast<long>(nul_list(s, i, 33));
    case 'b':
      return 1 + static_cast<long>(nul_list(s, i + 1, 17));
    case 'K': case 'L': case 'Y': case 'Z':
      return 2 + static_cast<long>(count16(s, i));
    case '^':  // nine-pin graphics: two bytes a column
      return 3 + 2 * static_cast<long>(count16(s, i + 1));
    case '*': {
      const uint8_t mode = at(s, i);
      const size_t per_column = mode >= 71 ? 6 : mode >= 32 ? 3 : 1;
      return 3 + static_cast<long>(per_column * count16(s, i + 1));
    }
    case '.': {
      const uint8_t compression = at(s, i);
      return 6 + static_cast<long>(raster_data(s, i + 6, compression, at(s, i + 3), count16(s, i + 4)));
    }
    case '&':
      return static_cast<long>(user_characters(s, i));
    case '(':  // ESC ( letter nL nH data
      return 3 + static_cast<long>(count16(s, i + 1));
    default:
      return -1;
  }
}

// Beyond the edge the carriage position only has to stay a number.
constexpr int kFarRight = 1 << 24;

}  // namespace

class Renderer::Printer {
 public:
  explicit Printer(PageSink sink) : sink_(std::move(sink)) {}

  void finish() {
    // Paper moved past the last form feed without a glyph on it makes no
    // sheet: the job's closing form feed leaves no empty page behind.
    if (started_ && !inked_) started_ = false;
    if (started_) end_page();
  }

  // Acts on the bytes up to an ESC sequence that may go on past them (all of
  // them when they are the last); returns how many it took.
  size_t feed(std::string_view s, bool last) {
    size_t i = 0;
    while (i < s.size()) {
      const uint8_t b = static_cast<uint8_t>(s[i]);
      if (b == kEsc) {
        size_t after = 0;
        if (!escape(s, i + 1, last, &after)) return i;
        i = after;
        continue;
      }
      ++i;
      switch (b) {
        case '\r': x_ = 0; break;
        case '\n': line_feed(); break;
        case 0x0C: form_feed(); break;
        case 0x08: x_ = std::max(0, x_ - cell()); break;
        case '\t': tab(); break;
        case 0x0F: style_ |= kCondensed; break;
        case 0x12: style_ &= ~kCondensed; break;
        default: strike(cp437_to_unicode(b)); break;
      }
    }
    return i;
  }

  long cut_lines = 0;
  long unknown_escapes = 0;
  long pages = 0;

 private:
  int cell() const { return (style_ & kCondensed) ? kCondensedWidth : kPicaWidth; }

  Page& page() {
    if (!started_) {
      page_ = Page{};
      started_ = true;
      inked_ = false;
    }
    return page_;
  }

  void strike(char32_t ch) {
    const int width = cell();
    if (x_ + width > kPrintableWidth) {
      // Past the paper's edge the head prints into nothing.
      if (!cut_) ++cut_lines;
      cut_ = true;
      x_ = std::min(x_ + width, kFarRight);
      return;
    }
    Page& p = page();
    if (p.lines.size() <= static_cast<size_t>(line_)) p.lines.resize(line_ + 1);
    p.lines[line_].glyphs.push_back(Glyph{x_, ch == 0 ? U' ' : ch, style_});
    inked_ = true;
    x_ += width;
  }

  void tab() {
    const int stop = kTabCells * cell();
    x_ = std::min((x_ / stop + 1) * stop, kFarRight);
  }

  // LF also returns the carriage, as the command set has it.
  void line_feed() {
    page();
    x_ = 0;
    cut_ = false;
    if (++line_ >= kLinesPerPage) {
      end_page();
    }
  }

  void form_feed() {
    // The paper stands at the top of a fresh sheet after a page that filled
    // its 66 lines: a form feed then moves nothing.
    if (!started_ && after_full_page_) {
      after_full_page_ = false;
      return;
    }
    page();
    end_page();
    after_full_page_ = false;
  }

  // The page is done: nothing printed later comes onto it.
  void end_page() {
    page();
    started_ = false;
    ++pages;
    sink_(std::move(page_));
    page_ = Page{};
    after_full_page_ = line_ >= kLinesPerPage;
    line_ = 0;
    x_ = 0;
    cut_ = false;
  }

  // i is the index after ESC; *after gets the index after the sequence.
  // False, with nothing done, when the sequence may go on past the bytes
  // and they are not the last: its length is known only from what follows.
  bool escape(std::string_view s, size_t i, bool last, size_t* after) {
    if (i >= s.size()) {
      *after = i;
      return last;
    }
    const uint8_t c = static_cast<uint8_t>(s[i++]);
    const long n = parameters(s, i, c);
    if (n < 0) {
      ++unknown_escapes;
      *after = i;
      return true;
    }
    if (!last && i + static_cast<size_t>(n) >= s.size()) return false;
    const size_t end = std::min(s.size(), i + static_cast<size_t>(n));
    *after = end;
    switch (c) {
      case 'E': style_ |= kBold; break;
      case 'F': style_ &= ~kBold; break;
      case '4': style_ |= kItalic; break;
      case '5': style_ &= ~kItalic; break;
      case 0x0F: style_ |= kCondensed; break;
      case '@': style_ = 0; break;
      case '-': {
        const uint8_t v = at(s, i);
        if (v == '1' || v == 1) style_ |= kUnderline;
        else if (v == '0' || v == 0) style_ &= ~kUnderline;
        break;
      }
      case '(':
        // ESC ( ^ prints its data bytes as characters, controls included.
        if (at(s, i) == '^') {
          for (size_t k = i + 3; k < end; ++k) strike(cp437_to_unicode(static_cast<uint8_t>(s[k])));
        }
        break;
      default:
        break;
    }
    return true;
  }

  PageSink sink_;
  Page page_;
  bool started_ = false;         // a page is open
  bool inked_ = false;           // the open page got a glyph
  bool after_full_page_ = false; // the last page ended by filling its lines
  bool cut_ = false;             // this line already lost glyphs at the edge
  int line_ = 0;
  int x_ = 0;
  uint8_t style_ = 0;
};


Renderer::Renderer(PageSink sink) : printer_(std::make_unique<Printer>(std::move(sink))) {}
Renderer::~Renderer() = default;

void Renderer::feed(std::string_view bytes) {
  if (pending_.empty()) {
    const size_t taken = printer_->feed(bytes, false);
    pending_.assign(bytes.substr(taken));
    return;
  }
  pending_.append(bytes);
  pending_.erase(0, printer_->feed(pending_, false));
}

void Renderer::finish() {
  printer_->feed(pending_, true);
  pending_.clear();
  printer_->finish();
}

long Renderer::cut_lines() const { return printer_->cut_lines; }
long Renderer::unknown_escapes() const { return printer_->unknown_escapes; }
long Renderer::pages() const { return printer_->pages; }

Document render(std::string_view bytes) {
  Document document;
  Renderer renderer([&document](Page&& page) { document.pages.push_back(std::move(page)); });
  renderer.feed(bytes);
  renderer.finish();
  document.cut_lines = renderer.cut_lines();
  document.unknown_escapes = renderer.unknown_escapes();
  return document;
}

std::string line_text(const Line& line) {
  // Cells by place across the line; glyphs struck at one place share a
  // cell. A place takes its pica column, or the cell after the one before
  // when that lies further right, so condensed print keeps one cell a glyph
  // and the pica text after it never lands on it.
  std::vector<const Glyph*> order;
  order.reserve(line.glyphs.size());
  for (const Glyph& g : line.glyphs) order.push_back(&g);
  std::stable_sort(order.begin(), order.end(), [](const Glyph* a, const Glyph* b) { return a->x < b->x; });
  std::vector<char32_t> cells;
  long column = -1;
  int place = -1;
  for (const Glyph* g : order) {
    if (g->x != place) {
      column = std::max(column + 1, static_cast<long>(g->x / kPicaWidth));
      place = g->x;
    }
    if (cells.size() <= static_cast<size_t>(column)) cells.resize(column + 1, U' ');
    // A blank struck over a glyph leaves the glyph: the ribbon adds, never erases.
    if (g->ch != U' ') cells[column] = g->ch;
  }
  while (!cells.empty() && cells.back() == U' ') cells.pop_back();
  std::string out;
  for (char32_t c : cells) append_utf8(out, c);
  return out;
}

std::string page_text(const Page& page) {
  std::string out;
  size_t last = page.lines.size();
  while (last > 0 && line_text(page.lines[last - 1]).empty()) --last;
  for (size_t l = 0; l < last; ++l) out += line_text(page.lines[l]) + "\n";
  return out;
}

std::string to_text(const Document& document) {
  std::string out;
  for (size_t p = 0; p < document.pages.size(); ++p) {
    if (p > 0) out += '\f';
    out += page_text(document.pages[p]);
  }
  return out;
}

}  // namespace virn::print
