// The programs' PDF writer as a loadable module: cairo, fontconfig and the
// libraries under them are loaded into a program only when its pdf: printer
// device makes its first PDF, so a run that prints no PDF carries none of
// them (a few MB of every run and most of its start-up's linking).
//
// The module (virn-pdf.so, target virn_pdf_module) holds the renderer and
// the PDF writer and exports one entry, kPdfModuleEntry, with the signature
// of printout_pdf. It lives in lib/virn beside the programs' bin folder,
// in the build tree as in an installation: build/lib/virn/virn-pdf.so for
// build/bin/logmend, PREFIX/lib/virn/virn-pdf.so for PREFIX/bin/logmend.
// virn-print, virn-report and the tests link the writer (virn_print) instead.
#pragma once

#include <string>

#include "virn/print/pdf.h"

namespace virn::print {

// The entry's name carries its version: a module of another build of the
// interface is refused, never called.
inline constexpr const char* kPdfModuleEntry = "virn_printout_pdf_v1";
using PdfModuleEntry = bool (*)(const PdfWriter::JobReader& job, const PdfWriter::Sink& out, std::string* error);

// Where the programs in program_folder find the module; empty when the
// folder is unknown.
std::string pdf_module_path(const std::string& program_folder);

// printout_pdf through the module at a path: loaded at the first job and
// kept loaded to the end of the process (cairo and fontconfig keep state of
// their own). A module that cannot be loaded fails the job with a message,
// as a missing font does, and is tried again at the next job.
class PdfModule {
 public:
  explicit PdfModule(std::string path) : path_(std::move(path)) {}
  bool printout(const PdfWriter::JobReader& job, const PdfWriter::Sink& out, std::string* error);

 private:
  bool load(std::string* error);
  std::string path_;
  PdfModuleEntry entry_ = nullptr;
};

}  // namespace virn::print
