// Loads the PDF writer module for the programs' pdf: printer devices.
#include <dlfcn.h>

#include <filesystem>

#include "virn/print/pdf_module.h"

namespace virn::print {

std::string pdf_module_path(const std::string& program_folder) {
  if (program_folder.empty()) return {};
  return (std::filesystem::path(program_folder).parent_path() / "lib" / "virn" / "virn-pdf.so").string();
}

bool PdfModule::load(std::string* error) {
  if (entry_) return true;
  if (path_.empty()) {
    *error = "cannot load the PDF writer: the program's folder is unknown";
    return false;
  }
  // Never closed: the entry stays callable, and the libraries it brought in
  // stay for the rest of the run.
  void* module = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    *error = std::string("cannot load the PDF writer: ") + (why ? why : path_);
    return false;
  }
  entry_ = reinterpret_cast<PdfModuleEntry>(dlsym(module, kPdfModuleEntry));
  if (!entry_) {
    *error = "cannot load the PDF writer: " + path_ + " has no " + kPdfModuleEntry;
    dlclose(module);
    return false;
  }
  return true;
}

bool PdfModule::printout(const PdfWriter::JobReader& job, const PdfWriter::Sink& out, std::string* error) {
  return load(error) && entry_(job, out, error);
}

}  // namespace virn::print
