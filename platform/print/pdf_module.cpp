// The PDF writer module's one entry (see virn/print/pdf_module.h): the
// module is built with hidden symbols, so this is all a program sees of it.
#include "virn/print/pdf_module.h"

extern "C" __attribute__((visibility("default"))) bool virn_printout_pdf_v1(
    const virn::print::PdfWriter::JobReader& job, const virn::print::PdfWriter::Sink& out, std::string* error) {
  return virn::print::printout_pdf(job, out, error);
}

