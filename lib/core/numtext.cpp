/*
 * Turns numbers into text and text back into numbers, and cuts, pads, trims and searches strings
 * by positions counted from 1. The number writers share one routine that produces the digits
 * without a sign, and a second step puts a minus or a blank in front. The string helpers return
 * new strings, except one that returns a view into its argument. Nothing here keeps state between
 * calls, so the order of calls does not matter.
 */
#include "core/numtext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace virn {

namespace {

// Digits of |value| rounded to `digits` significant places, as the runtime
// writes them: fixed notation while the exponent allows, E notation beyond.
std::string number_body(double value, int digits) {
  double a = std::fabs(value);
  if (a == 0) return "0";
  char buf[64];
  // The exponent is read back from this rounded text, so a carry is already counted: at 7 digits
  // 9999999.6 becomes 1.000000e+07 and is written as 1E+07.
  std::snprintf(buf, sizeof buf, "%.*e", digits - 1, a);
  // buf = d.ddddde±XX
  std::string s(buf);
  size_t e = s.find('e');
  std::string mant = s.substr(0, e);
  int exp10 = std::atoi(s.c_str() + e + 1);
  std::string ds;
  for (char c : mant)
    if (c != '.') ds += c;
  while (ds.size() > 1 && ds.back() == '0') ds.pop_back();
  int n = static_cast<int>(ds.size());
  // With 7 digits, 1234567 (exponent 6) stays fixed and 1E+07 does not; at the small end .00000001
  // is still fixed and 1E-09 is not.
  if (exp10 >= digits || exp10 < -(digits + 1) ) {
    std::string out = ds.substr(0, 1);
    if (n > 1) out += "." + ds.substr(1);
    char eb[16];
    std::snprintf(eb, sizeof eb, "%s%c%02d", digits > 7 ? "D" : "E", exp10 < 0 ? '-' : '+', std::abs(exp10));
    return out + eb;
  }
  // Trailing zeros were stripped from ds, so whole numbers get them back: 1200 has digits 12 and
  // exponent 3, hence two zeros. 123.4 has digits 1234 and exponent 2, so the point goes after the
  // third digit.
  if (exp10 >= 0) {
    if (n <= exp10 + 1) return ds + std::string(exp10 + 1 - n, '0');
    return ds.substr(0, exp10 + 1) + "." + ds.substr(exp10 + 1);
  }
  // No zero stands before the point: 0.05 has exponent -2, giving one zero after the point and the
  // text .05.
  return "." + std::string(-exp10 - 1, '0') + ds;
}

std::string with_sign(double value, const std::string& body) {
  return (value < 0 ? "-" : " ") + body;
}

}  // namespace

std::string str_single(float value) { return with_sign(value, number_body(value, 7)); }
std::string str_double(double value) { return with_sign(value, number_body(value, 16)); }
// The negation is done unsigned because the lowest long long has no positive counterpart.
std::string str_int(long long value) {
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -static_cast<unsigned long long>(value) : value);
}
// Drops the blank that stands for a plus; a minus stays.
std::string num_trimmed(double value, bool single) {
  std::string s = single ? str_single(static_cast<float>(value)) : str_double(value);
  return s[0] == ' ' ? s.substr(1) : s;
}

// Reads the longest numeric start of the text and ignores the rest; text without digits gives 0.
// Blanks, tabs and line feeds are removed first, even between digits, so "1 2" reads as 12.
double val(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  if (s.size() >= 2 && s[0] == '&') {
    // A bare & means octal, like &O: &17 gives 15, and &H1F gives 31.
    int base = 8;
    size_t i = 1;
    if (s[1] == 'H' || s[1] == 'h') { base = 16; i = 2; }
    else if (s[1] == 'O' || s[1] == 'o') { i = 2; }
    long long v = 0;
    for (; i < s.size(); ++i) {
      int d;
      char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
      if (c >= '0' && c <= '9') d = c - '0';
      else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else break;
      if (d >= base) break;
      v = v * base + d;
    }
    return static_cast<double>(v);
  }
  size_t i = 0;
  std::string num;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) num += s[i++];
  bool digits = false;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { num += s[i++]; digits = true; }
  if (i < s.size() && s[i] == '.') {
    num += s[i++];
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) { num += s[i++]; digits = true; }
  }
  if (!digits) return 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    // D is rewritten as e because strtod does not take D as an exponent mark. The exponent is
    // added only when it has digits, so "12D3" gives 12000 and "12D" gives 12.
    std::string ex = "e";
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ex += s[j++];
    bool ed = false;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) { ex += s[j++]; ed = true; }
    if (ed) num += ex;
  }
  return std::strtod(num.c_str(), nullptr);
}

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
long long round_to_long(double value) { return static_cast<long long>(std::nearbyint(value)); }
int16_t round_to_int16(double value) {
  // Keeps the low 16 bits, so 40000 wraps to -25536.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<long long>(std::nearbyint(value)) & 0xFFFF));
}

std::string left(std::string_view s, long n) {
  if (n <= 0) return {};
  return std::string(s.substr(0, static_cast<size_t>(n)));
}
std::string right(std::string_view s, long n) {
  if (n <= 0) return {};
  if (static_cast<size_t>(n) >= s.size()) return std::string(s);
  return std::string(s.substr(s.size() - static_cast<size_t>(n)));
}
// A negative n takes everything from start on; a start outside the text gives an empty string.
std::string mid(std::string_view s, long start, long n) {
  if (start < 1 || static_cast<size_t>(start) > s.size()) return {};
  if (n < 0) return std::string(s.substr(static_cast<size_t>(start - 1)));
  return std::string(s.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}
std::string pad_right(std::string_view s, long width) {
  if (width <= 0) return {};
  std::string out(s.substr(0, std::min(s.size(), static_cast<size_t>(width))));
  out.resize(static_cast<size_t>(width), ' ');
  return out;
}
// Text that is too long loses its left end, where pad_right cuts the right: "12345" at width 3
// gives "345".
std::string pad_left(std::string_view s, long width) {
  if (width <= 0) return {};
  if (s.size() >= static_cast<size_t>(width)) return std::string(s.substr(s.size() - static_cast<size_t>(width)));
  return std::string(static_cast<size_t>(width) - s.size(), ' ') + std::string(s);
}
std::string spaces(long n) { return n > 0 ? std::string(static_cast<size_t>(n), ' ') : std::string(); }
std::string repeat(char c, long n) { return n > 0 ? std::string(static_cast<size_t>(n), c) : std::string(); }
std::string ltrim(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return std::string(s.substr(i));
}
std::string rtrim(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}
// The result points into the caller's text and must not outlive it. Trailing blanks go first, so
// all-blank text ends as an empty view.
std::string_view trimmed(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  std::size_t i = 0;
  while (i < n && s[i] == ' ') ++i;
  return s.substr(i, n - i);
}
std::string trim(std::string_view s) { return std::string(trimmed(s)); }
// Changes only a to z; other bytes, including those above 127, pass through.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
long instr(std::string_view s, std::string_view what, long start) {
  if (start < 1) start = 1;
  if (static_cast<size_t>(start) > s.size() + (what.empty() ? 0 : 0)) {
    return 0;
  }
  size_t p = s.find(what, static_cast<size_t>(start - 1));
  // Positions count from 1, which leaves 0 free to mean not found.
  return p == std::string_view::npos ? 0 : static_cast<long>(p + 1);
}

// The picture's length is the field width, and a comma anywhere in it turns on grouping:
// "###,###.##" with 1234.5 gives "1,234.50" behind two blanks.
std::string format_using(std::string_view picture, double value) {
  size_t dot = picture.find('.');
  int decimals = 0;
  if (dot != std::string_view::npos)
    for (size_t i = dot + 1; i < picture.size() && picture[i] == '#'; ++i) ++decimals;
  bool commas = picture.find(',') != std::string_view::npos;
  int width = static_cast<int>(picture.size());
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(value));
  std::string digits(buf);
  std::string intpart = digits.substr(0, digits.find('.'));
  std::string frac = decimals > 0 ? digits.substr(digits.find('.')) : "";
  if (commas) {
    std::string g;
    int cnt = 0;
    for (size_t i = intpart.size(); i-- > 0;) {
      g.insert(g.begin(), intpart[i]);
      // The i > 0 test keeps a comma from leading the number, as in 123,456.
      if (++cnt % 3 == 0 && i > 0) g.insert(g.begin(), ',');
    }
    intpart = g;
  }
  // The zero before the point is dropped when the picture has no place for it: ".##" with 0.5
  // gives ".50".
  if (intpart == "0" && decimals > 0 && width - decimals - 1 < 1) intpart.clear();
  // A negative value that rounds to zero gets no minus: -0.001 with two decimals.
  std::string out = (value < 0 && std::round(std::fabs(value) * std::pow(10, decimals)) != 0 ? "-" : "") + intpart + frac;
  // A number too wide is not cut but marked, so the result exceeds the width: "##" with 123 gives
  // "%123".
  if (static_cast<int>(out.size()) > width) return "%" + out;
  return std::string(static_cast<size_t>(width) - out.size(), ' ') + out;
}

}  // namespace virn
