// PDF through cairo. Each run of glyphs of one style goes out as one text
// object with the glyphs at their own cells, so the PDF keeps the text and
// the layout both; underline is a rule drawn under the cells, condensed
// print the same face narrowed by the font matrix.
#include "virn/print/pdf.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <array>
#include <memory>

#include "virn/platform/cp437.h"

namespace virn::print {

namespace {

constexpr double kPageWidth = 612.0;   // US letter in points
constexpr double kPageHeight = 792.0;
constexpr double kLeftMargin = 14.4;   // 0.2 inch: two pica cells, so text tools that count cells by the pitch find whole columns
constexpr double kLineHeight = 12.0;   // 1/6 inch
constexpr double kPointsPerUnit = 72.0 / kUnitsPerInch;
constexpr double kFontSize = 12.0;     // the pica face's height
constexpr double kBaseline = 9.0;      // from the top of the line
constexpr double kUnderlineDrop = 1.5; // below the baseline
constexpr double kUnderlineWidth = 0.6;
constexpr const char* kFamily = "DejaVu Sans Mono";

struct FontSet {
  std::array<cairo_font_face_t*, 4> faces{};  // by (bold, italic)
  ~FontSet() {
    for (cairo_font_face_t* f : faces)
      if (f) cairo_font_face_destroy(f);
  }
};

// The face of the family in the weight and slant, or nullptr when
// fontconfig would give another family in its place.
cairo_font_face_t* find_face(bool bold, bool italic, std::string* error) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(kFamily));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  FcChar8* family = nullptr;
  if (!match || FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
      std::string(reinterpret_cast<const char*>(family)) != kFamily) {
    if (match) FcPatternDestroy(match);
    *error = std::string("the font ") + kFamily + " is not installed (Debian: fonts-dejavu-core)";
    return nullptr;
  }
  cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
  FcPatternDestroy(match);
  return face;
}

// The surface's bytes go to the writer's sink as cairo makes them.
cairo_status_t to_sink(void* closure, const unsigned char* data, unsigned int length) {
  const auto& sink = *static_cast<const PdfWriter::Sink*>(closure);
  return sink(std::string_view(reinterpret_cast<const char*>(data), length)) ? CAIRO_STATUS_SUCCESS
                                                                              : CAIRO_STATUS_WRITE_ERROR;
}

class PageWriter {
 public:
  PageWriter(cairo_t* cr, const FontSet& fonts) : cr_(cr), fonts_(fonts) {}

  void line(const Line& line, int number) {
    const double baseline = number * kLineHeight + kBaseline;
    const auto& glyphs = line.glyphs;
    size_t start = 0;
    while (start < glyphs.size()) {
      // A run: the glyphs struck one after the other in one style, each in
      // the cell after the one before.
      size_t end = start + 1;
      while (end < glyphs.size() && glyphs[end].style == glyphs[start].style &&
             glyphs[end].x == glyphs[end - 1].x + glyphs[end - 1].width()) {
        ++end;
      }
      run(glyphs, start, end, baseline);
      start = end;
    }
  }

 private:
  static double left(const Glyph& g) { return kLeftMargin + g.x * kPointsPerUnit; }

  void run(const std::vector<Glyph>& glyphs, size_t start, size_t end, double baseline) {
    const uint8_t style = glyphs[start].style;
    cairo_font_face_t* face = fonts_.faces[((style & kBold) ? 1 : 0) + ((style & kItalic) ? 2 : 0)];
    cairo_set_font_face(cr_, face);
    // The face's advance at size 1, to fit one glyph to one cell.
    cairo_set_font_size(cr_, 1.0);
    cairo_font_extents_t extents;
    cairo_font_extents(cr_, &extents);
    const double cell = glyphs[start].width() * kPointsPerUnit;
    const double advance = extents.max_x_advance > 0 ? extents.max_x_advance : 0.6;
    cairo_matrix_t matrix;
    cairo_matrix_init_scale(&matrix, cell / advance, kFontSize);
    cairo_set_font_matrix(cr_, &matrix);

    std::string text;
    for (size_t i = start; i < end; ++i) append_utf8(text, glyphs[i].ch);
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr_);
    cairo_glyph_t* out = nullptr;
    int count = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int cluster_count = 0;
    cairo_text_cluster_flags_t flags{};
    if (cairo_scaled_font_text_to_glyphs(font, left(glyphs[start]), baseline, text.data(),
                                         static_cast<int>(text.size()), &out, &count, &clusters,
                                         &cluster_count, &flags) == CAIRO_STATUS_SUCCESS) {
      // One glyph a character: each goes to its own cell.
      if (count == static_cast<int>(end - start)) {
        for (int k = 0; k < count; ++k) out[k].x = left(glyphs[start + k]);
      }
      cairo_show_text_glyphs(cr_, text.data(), static_cast<int>(text.size()), out, count, clusters,
                             cluster_count, flags);
      cairo_glyph_free(out);
      cairo_text_cluster_free(clusters);
    }
    if (style & kUnderline) {
      const double y = baseline + kUnderlineDrop;
      cairo_set_line_width(cr_, kUnderlineWidth);
      cairo_move_to(cr_, left(glyphs[start]), y);
      cairo_line_to(cr_, left(glyphs[end - 1]) + glyphs[end - 1].width() * kPointsPerUnit, y);
      cairo_stroke(cr_);
    }
  }

  cairo_t* cr_;
  const FontSet& fonts_;
};

}  // namespace

struct PdfWriter::State {
  Sink sink;
  FontSet fonts;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  std::unique_ptr<PageWriter> writer;
  long pages = 0;
  ~State() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
  }
};

PdfWriter::PdfWriter() = default;
PdfWriter::~PdfWriter() = default;

bool PdfWriter::open(Sink sink, std::string* error) {
  state_ = std::make_unique<State>();
  state_->sink = std::move(sink);
  for (int k = 0; k < 4; ++k) {
    state_->fonts.faces[k] = find_face(k & 1, k & 2, error);
    if (!state_->fonts.faces[k]) {
      state_.reset();
      return false;
    }
  }
  state_->surface = cairo_pdf_surface_create_for_stream(to_sink, &state_->sink, kPageWidth, kPageHeight);
  cairo_pdf_surface_set_metadata(state_->surface, CAIRO_PDF_METADATA_CREATOR, "VIRN printout");
  state_->cr = cairo_create(state_->surface);
  cairo_set_source_rgb(state_->cr, 0, 0, 0);
  state_->writer = std::make_unique<PageWriter>(state_->cr, state_->fonts);
  return true;
}

void PdfWriter::page(const Page& page) {
  if (!state_) return;
  for (size_t l = 0; l < page.lines.size(); ++l) state_->writer->line(page.lines[l], static_cast<int>(l));
  cairo_show_page(state_->cr);
  ++state_->pages;
}

bool PdfWriter::finish(std::string* error) {
  if (!state_) {
    *error = "cannot make the PDF: not open";
    return false;
  }
  if (state_->pages == 0) {
    state_.reset();
    *error = "nothing to print: no page";
    return false;
  }
  cairo_status_t status = cairo_status(state_->cr);
  cairo_destroy(state_->cr);
  state_->cr = nullptr;
  cairo_surface_finish(state_->surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(state_->surface);
  state_.reset();
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = std::string("cannot make the PDF: ") + cairo_status_to_string(status);
    return false;
  }
  return true;
}

bool write_pdf(const Document& document, std::string* pdf, std::string* error) {
  pdf->clear();
  if (document.pages.empty()) {
    *error = "nothing to print: no page";
    return false;
  }
  std::string bytes;
  PdfWriter writer;
  if (!writer.open([&bytes](std::string_view piece) { bytes.append(piece); return true; }, error)) return false;
  for (const Page& page : document.pages) writer.page(page);
  if (!writer.finish(error)) return false;
  *pdf = std::move(bytes);
  return true;
}

bool printout_pdf(const PdfWriter::JobReader& job, const PdfWriter::Sink& out, std::string* error) {
  PdfWriter writer;
  if (!writer.open(out, error)) return false;
  Renderer renderer([&writer](Page&& page) { writer.page(page); });
  std::string piece;
  while (job(&piece)) renderer.feed(piece);
  renderer.finish();
  return writer.finish(error);
}

}  // namespace virn::print
