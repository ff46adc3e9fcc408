// PDF pages of a printer layout: US letter, DejaVu Sans Mono (found through
// fontconfig and embedded), the text kept as text so that it can be searched
// and copied.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "virn/print/render.h"

namespace virn::print {

// The PDF file of the document's pages into *pdf. False with a message in
// *error when the font is not installed or the PDF could not be made; a
// document without pages has no PDF either.
bool write_pdf(const Document& document, std::string* pdf, std::string* error);

// A PDF made a page at a time: each page is drawn as it comes and its bytes
// go to the sink as the PDF surface writes them, so what is held is the
// fonts and the file's index, not the pages.
class PdfWriter {
 public:
  // Takes the PDF's bytes in order; false stops the PDF (a write error).
  using Sink = std::function<bool(std::string_view bytes)>;
  // The next piece of a print job's bytes into *piece; false at the end.
  using JobReader = std::function<bool(std::string* piece)>;

  PdfWriter();
  ~PdfWriter();
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;

  // False with a message when the font is not installed.
  bool open(Sink sink, std::string* error);
  void page(const Page& page);
  // Ends the file; false with a message when it could not be made or has
  // no page (the bytes the sink got are then no PDF).
  bool finish(std::string* error);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The printer device's form of it: the PDF of the job's bytes, read and laid
// out a piece at a time, to the sink.
bool printout_pdf(const PdfWriter::JobReader& job, const PdfWriter::Sink& out, std::string* error);

}  // namespace virn::print
