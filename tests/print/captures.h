// Printer captures made from a seed, for the tests and the benchmark of the
// renderer: report pages with the suite's codes, and pages that use every
// command of the set the renderer steps over (graphics, lists, user
// characters), lines past the edge, full pages without a form feed, blank
// pages, and sequences cut short at the end.
#pragma once

#include <cstdint>
#include <string>

namespace virn::test {

class CaptureMaker {
 public:
  explicit CaptureMaker(uint32_t seed) : state_(seed ? seed : 1) {}

  // A report page: 58 lines of words, some underlined, bold or condensed,
  // then a form feed.
  std::string report_page() {
    static const char* const kWords[] = {"CAIRNFELL", "ALDERMOOR", "KCMH", "N81BH", "LEGS", "CHARGE",
                                         "SIFL",      "TOTAL",     "1234.56", "\xc9\xcd\xbb", "PAGE"};
    std::string out = "\x12     Page " + std::to_string(++pages_) + "\r\n";
    for (int l = 0; l < 57; ++l) {
      std::string line;
      const int words = 1 + int(next() % 9);
      for (int w = 0; w < words; ++w) line += std::string(w ? " " : "") + kWords[next() % 11];
      switch (next() % 20) {
        case 0: line = "\x1b-1" + line + "\x1b-0"; break;
        case 1: line = "\x1b" "E" + line + "\x1b" "F"; break;
        case 2: line = "\x0f" + line + "\x12"; break;
        case 3: line = "\x1b" "4" + line + "\x1b" "5"; break;
        case 4: line += "\t|\x08_"; break;
        default: break;
      }
      out += line + "\r\n";
    }
    return out + "\x0c";
  }

  // A page of every kind of sequence, and the paper's odd moves.
  std::string odd_page() {
    std::string out;
    out += "\x1b@\x1bK" + counted(5) + "\x1b*" + std::string(1, char(33)) + counted16(4, 3) + "text after graphics\r\n";
    out += "\x1b." + std::string("\x01\x0a\x0a\x08", 4) + std::string("\x10\x00", 2) + "\x02" "abc" "\xfd" "Z" +
           "\x1b(^" + std::string("\x03\x00", 2) + "\x01\x0c\x1b" + "\r\n";
    out += "\x1b" "B" + std::string("\x05\x0a\x00", 3) + "\ttab\x1b" "D" + std::string("\x08\x00", 2) + "\x1b" "b" +
           std::string("\x01\x04\x00", 3) + "\x1b&" + std::string("\x00\x41\x42", 3) + std::string("\x8b\x02\x00", 3) +
           std::string(6, 'u') + std::string("\x8b\x01\x00", 3) + "xyz" + "\x1b" "C" + std::string("\x00\x0b", 2) + "\r\n";
    out += std::string(95, 'w') + "\r\n" + "\x1bz unknown\x1b" "Q\x50" "\x1b^" + std::string("\x00\x02\x00", 3) + "abcd\r\n";
    for (int l = 0; l < 70; ++l) out += (l % 3 ? "line " + std::to_string(l) : std::string()) + "\n";
    out += "\x0c\x0c\x0c" "after blank pages\r\n";
    return out;
  }

  // pages of each kind, ending with a sequence cut short.
  std::string capture(int report_pages, int odd_pages) {
    std::string out;
    for (int p = 0; p < report_pages || p < odd_pages; ++p) {
      if (p < report_pages) out += report_page();
      if (p < odd_pages) out += odd_page();
    }
    return out + "end\x1b(^\x09";
  }

 private:
  uint32_t next() {
    state_ = state_ * 1103515245u + 12345u;
    return state_ >> 8;
  }
  std::string counted(int n) {
    std::string s{char(n & 0xff), char(n >> 8)};
    for (int k = 0; k < n; ++k) s += char(next());
    return s;
  }
  std::string counted16(int columns, int per_column) {
    std::string s{char(columns & 0xff), char(columns >> 8)};
    for (int k = 0; k < columns * per_column; ++k) s += char(next());
    return s;
  }
  uint32_t state_;
  int pages_ = 0;
};

// FNV-1a, 64 bits, as hex: a digest that is the same on every machine.
inline std::string digest(const std::string& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ull;
  }
  static const char* const kHex = "0123456789abcdef";
  std::string out(16, '0');
  for (int k = 15; k >= 0; --k, h >>= 4) out[std::size_t(k)] = kHex[h & 15];
  return out;
}

// The PDF with its creation date blanked: the one part that names the run.
inline std::string without_date(std::string pdf) {
  const std::size_t at = pdf.find("/CreationDate (D:");
  if (at != std::string::npos) {
    const std::size_t end = pdf.find(')', at);
    for (std::size_t k = at + 17; k < end && k < pdf.size(); ++k) pdf[k] = '0';
  }
  return pdf;
}

}  // namespace virn::test
