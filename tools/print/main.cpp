// virn-print: a raw printer capture (what a printer device got) as a PDF or
// as plain text, laid out as the printer would have printed it.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "virn/print/output_file.h"
#include "virn/print/pdf.h"
#include "virn/print/render.h"

namespace {

constexpr const char* kUsage =
    "Usage: virn-print [-o OUT.pdf | --text] [FILE]\n"
    "\n"
    "Lays out the bytes a printer device received (FILE, or standard input\n"
    "without it, or with -) as the suite's dot-matrix printer would print them:\n"
    "US letter, 66 lines a page, 10 characters per inch (condensed 17.14), with\n"
    "underline, bold, italic and condensed print.\n"
    "\n"
    "  -o OUT.pdf  writes the pages as a PDF file (replaced whole, or left as it\n"
    "              was when anything fails)\n"
    "  --text      writes the pages as UTF-8 text to standard output: lines end\n"
    "              in LF, pages are separated by a form feed (the default)\n"
    "  --help      shows this text\n"
    "\n"
    "Lines that ran past the paper's edge and control sequences it does not know\n"
    "are counted on standard error.\n";

int fail(const std::string& message) {
  std::cerr << "virn-print: " << message << "\n";
  return 1;
}

bool read_all(int fd, std::string* out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out->append(buffer, static_cast<size_t>(n));
  }
}

bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, input;
  bool text = false, have_input = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "-o") {
      if (i + 1 >= argc) return fail("-o needs the name of the PDF file (see --help)");
      output = argv[++i];
      if (output.empty()) return fail("-o needs the name of the PDF file (see --help)");
    } else if (arg == "--text") {
      text = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return fail("unknown option " + arg + " (see --help)");
    } else if (have_input) {
      return fail("one input FILE at most (see --help)");
    } else {
      input = arg;
      have_input = true;
    }
  }
  if (text && !output.empty()) return fail("-o and --text exclude each other (see --help)");

  std::string bytes;
  if (!have_input || input == "-") {
    if (!read_all(STDIN_FILENO, &bytes)) return fail(std::string("cannot read standard input: ") + std::strerror(errno));
  } else {
    const int fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) return fail("cannot read " + input + ": " + std::strerror(errno));
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      return fail("cannot read " + input + ": " + std::strerror(EISDIR));
    }
    const bool ok = read_all(fd, &bytes);
    const int saved = errno;
    close(fd);
    if (!ok) return fail("cannot read " + input + ": " + std::strerror(saved));
  }

  const virn::print::Document document = virn::print::render(bytes);
  if (document.cut_lines > 0) {
    std::cerr << "virn-print: " << document.cut_lines << " line(s) ran past the paper's edge and were cut\n";
  }
  if (document.unknown_escapes > 0) {
    std::cerr << "virn-print: " << document.unknown_escapes << " unknown ESC sequence(s) skipped\n";
  }
  if (output.empty()) {
    if (!write_all(STDOUT_FILENO, virn::print::to_text(document))) {
      return fail(std::string("cannot write standard output: ") + std::strerror(errno));
    }
    return 0;
  }
  std::string pdf, error;
  if (!virn::print::write_pdf(document, &pdf, &error)) {
    return fail((have_input ? input : std::string("standard input")) + ": " + error);
  }
  if (!virn::print::write_output_file(output, pdf, &error)) return fail(error);
  return 0;
}
