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

// Prints under the program's name and returns 1, so main can end with "return fail(...)". Closes
// nothing: a caller holding the input open closes it first.
int fail(const std::string& message) {
  std::cerr << "virn-print: " << message << "\n";
  return 1;
}

// The next piece of the input; false at its end or on a read error (errno
// then in *read_error).
bool read_piece(int fd, std::string* piece, int* read_error) {
  // The previous call shrank the string to what it had read, so each call brings it back to 65,536
  // bytes before read() fills it.
  piece->resize(1 << 16);
  for (;;) {
    const ssize_t n = read(fd, piece->data(), piece->size());
    if (n > 0) {
      // A pipe may hand over less than was asked for: after 300 bytes the piece is cut to 300, so
      // the renderer never sees leftover buffer content.
      piece->resize(static_cast<size_t>(n));
      return true;
    }
    // A signal arrived before any data did; taking it for the end would cut the capture short.
    if (n < 0 && errno == EINTR) continue;
    // At a plain end of input n is 0 and *read_error stays as it was, which is how main tells the
    // end from a failure.
    if (n < 0) *read_error = errno;
    piece->clear();
    return false;
  }
}

bool write_all(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // write() may take only part of the bytes. If 4,096 of 10,000 are taken, the next turn offers
    // the remaining 5,904 from offset 4,096.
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
      // An empty name has to be refused here, because an empty output is what selects text mode
      // further down.
      if (output.empty()) return fail("-o needs the name of the PDF file (see --help)");
    } else if (arg == "--text") {
      // The flag serves only the conflict check after the loop; text is written whenever no -o was
      // given.
      text = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // A lone "-" is one character long, so it passes this test and becomes the input, meaning
      // standard input.
      return fail("unknown option " + arg + " (see --help)");
    } else if (have_input) {
      return fail("one input FILE at most (see --help)");
    } else {
      input = arg;
      have_input = true;
    }
  }
  if (text && !output.empty()) return fail("-o and --text exclude each other (see --help)");

  int fd = STDIN_FILENO;
  const std::string source = have_input && input != "-" ? input : std::string("standard input");
  if (have_input && input != "-") {
    fd = open(input.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) return fail("cannot read " + input + ": " + std::strerror(errno));
    // A directory can be opened for reading and fails only at the first read, so it is turned away
    // here, before an output file is opened.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      return fail("cannot read " + input + ": " + std::strerror(EISDIR));
    }
  }
  // The capture is read, laid out and written a piece and a page at a time.
  int read_error = 0;
  auto next_piece = [&](std::string* piece) { return read_piece(fd, piece, &read_error); };
  bool done = false;
  std::string error;
  long cut_lines = 0, unknown_escapes = 0;
  if (output.empty()) {
    bool written = true;
    long pages = 0;
    virn::print::Renderer renderer([&](virn::print::Page&& page) {
      // The form feed goes before every page but the first, so three pages get two separators and
      // none trails. After a failed write later pages are dropped.
      if (written) written = write_all(STDOUT_FILENO, (pages++ > 0 ? "\f" : "") + virn::print::page_text(page));
    });
    std::string piece;
    while (written && next_piece(&piece)) renderer.feed(piece);
    renderer.finish();
    cut_lines = renderer.cut_lines();
    unknown_escapes = renderer.unknown_escapes();
    done = written;
    if (!written) error = std::string("cannot write standard output: ") + std::strerror(errno);
  } else {
    virn::print::OutputFile file;
    if (!file.open(output, &error)) {
      if (fd != STDIN_FILENO) close(fd);
      return fail(error);
    }
    virn::print::PdfWriter writer;
    if (writer.open([&file](std::string_view bytes) { return file.write(bytes); }, &error)) {
      virn::print::Renderer renderer([&writer](virn::print::Page&& page) { writer.page(page); });
      std::string piece;
      while (next_piece(&piece)) renderer.feed(piece);
      renderer.finish();
      cut_lines = renderer.cut_lines();
      unknown_escapes = renderer.unknown_escapes();
      // After a read error neither finish() nor commit() runs, so a PDF of half a capture does not
      // replace the target.
      if (read_error == 0) {
        if (!writer.finish(&error)) error = source + ": " + error;
        else done = file.commit(&error);
      }
    } else {
      error = source + ": " + error;
    }
  }
  if (fd != STDIN_FILENO) close(fd);
  // Must come before the test of done: in text mode done is true once the pages are written, even
  // if reading broke off midway.
  if (read_error != 0) return fail("cannot read " + source + ": " + std::strerror(read_error));
  // Cut lines and skipped sequences are only reported; the exit status stays 0.
  if (cut_lines > 0) std::cerr << "virn-print: " << cut_lines << " line(s) ran past the paper's edge and were cut\n";
  if (unknown_escapes > 0) std::cerr << "virn-print: " << unknown_escapes << " unknown ESC sequence(s) skipped\n";
  if (!done) return fail(error);
  return 0;
}
