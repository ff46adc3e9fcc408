// PDF pages of a printer layout: US letter, DejaVu Sans Mono (found through
// fontconfig and embedded), the text kept as text so that it can be searched
// and copied.
#pragma once

#include <string>

#include "virn/print/render.h"

namespace virn::print {

// The PDF file of the document's pages into *pdf. False with a message in
// *error when the font is not installed or the PDF could not be made; a
// document without pages has no PDF either.
bool write_pdf(const Document& document, std::string* pdf, std::string* error);

// The printer device's form of it: the PDF of what the device received.
bool printout_pdf(std::string_view printer_bytes, std::string* pdf, std::string* error);

}  // namespace virn::print
