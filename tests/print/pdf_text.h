// What the PDF tools installed with the build read from a printout: its text
// in the renderer's plain-text form, its page count and its fonts.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace virn::test {

// Standard output of a command line of the test's own making.
inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// pdftotext's layout at the pica pitch (7.2 points a cell), in the form of
// virn::print::to_text: the two cells of the left margin taken off, trailing
// blanks and empty lines at the foot of a page dropped, pages separated by a
// form feed.
inline std::string pdf_text(const std::string& pdf) {
  const std::string raw = command_output("pdftotext -q -fixed 7.2 '" + pdf + "' -");
  std::string out;
  size_t start = 0;
  bool first = true;
  while (start < raw.size()) {
    size_t end = raw.find('\f', start);
    if (end == std::string::npos) end = raw.size();
    std::string page, pending;
    size_t line_start = start;
    while (line_start < end) {
      size_t line_end = raw.find('\n', line_start);
      if (line_end == std::string::npos || line_end > end) line_end = end;
      std::string line = raw.substr(line_start, line_end - line_start);
      line.erase(0, std::min(line.find_first_not_of(' '), size_t{2}));
      line.erase(line.find_last_not_of(' ') + 1);
      pending += line + "\n";
      if (!line.empty()) {
        page += pending;
        pending.clear();
      }
      line_start = line_end + 1;
    }
    if (!first) out += '\f';
    out += page;
    first = false;
    start = end + 1;
  }
  return out;
}

inline int pdf_pages(const std::string& pdf) {
  const std::string info = command_output("pdfinfo '" + pdf + "'");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

inline std::string pdf_fonts(const std::string& pdf) { return command_output("pdffonts '" + pdf + "'"); }

}  // namespace virn::test
