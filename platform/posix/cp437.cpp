// Code page 437 <-> Unicode.
//
// The C library's converter knows the printable half of the code page, but it
// turns 00h-1Fh and 7Fh into control characters, while the PC adapter shows
// glyphs there (the arrows 18h-1Bh mark scroll bars and choices on our
// screens). Those 33 positions come from the table below; everything else is
// asked of iconv once and kept.
#include "virn/platform/cp437.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace virn {
namespace {

// The adapter's glyphs of the control positions 00h-1Fh. 00h shows as a blank.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};
constexpr char32_t kHouse = U'\u2302';  // 7Fh

struct Tables {
  std::array<char32_t, 256> to_unicode{};
  // (code point, byte), sorted by code point, for the way back.
  std::vector<std::pair<char32_t, uint8_t>> from_unicode;
};

char32_t iconv_one(iconv_t cd, uint8_t byte) {
  char in = static_cast<char>(byte);
  wchar_t out = 0;
  char* ip = &in;
  char* op = reinterpret_cast<char*>(&out);
  size_t il = 1, ol = sizeof out;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 0) {
    throw std::runtime_error("code page 437 converter has no character for byte " +
                             std::to_string(byte));
  }
  return static_cast<char32_t>(out);
}

Tables build_tables() {
  static_assert(sizeof(wchar_t) == 4, "WCHAR_T must be UTF-32");
  iconv_t cd = iconv_open("WCHAR_T", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("code page 437 converter unavailable: ") +
                             std::strerror(errno));
  }
  Tables t;
  for (int b = 0; b < 256; ++b) {
    if (b < 0x20) {
      t.to_unicode[b] = kControlGlyphs[b];
    } else if (b == 0x7F) {
      t.to_unicode[b] = kHouse;
    } else {
      t.to_unicode[b] = iconv_one(cd, static_cast<uint8_t>(b));
    }
  }
  iconv_close(cd);

  t.from_unicode.reserve(256 + 33);
  for (int b = 1; b < 256; ++b) t.from_unicode.emplace_back(t.to_unicode[b], static_cast<uint8_t>(b));
  // Control characters themselves come back as their own bytes, so texts with
  // CR, LF or TAB survive a round trip; the blank of 00h stays a blank (20h).
  for (int b = 0; b < 0x20; ++b) t.from_unicode.emplace_back(static_cast<char32_t>(b), static_cast<uint8_t>(b));
  t.from_unicode.emplace_back(U'\x7F', 0x7F);
  std::sort(t.from_unicode.begin(), t.from_unicode.end());
  return t;
}

const Tables& tables() {
  static const Tables t = build_tables();
  return t;
}


// Decodes one UTF-8 character at s[i], advancing i. Malformed input (bad lead
// byte, missing continuation, overlong form, surrogate) yields U+FFFD and
// consumes one byte, so a stray byte never swallows the text after it.
char32_t decode_utf8(std::string_view s, size_t& i) {
  const auto b0 = static_cast<uint8_t>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len = 0;
  char32_t c = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, c = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, c = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return U'\uFFFD';
  }
  if (i + len > s.size()) {
    ++i;
    return U'\uFFFD';
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return U'\uFFFD';
    }
    c = (c << 6) | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return U'\uFFFD';
  }
  i += len;
  return c;
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t cp437_to_unicode(uint8_t byte) { return tables().to_unicode[byte]; }

std::string cp437_to_utf8(std::string_view bytes) {
  const Tables& t = tables();
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) append_utf8(out, t.to_unicode[static_cast<uint8_t>(ch)]);
  return out;
}

std::string utf8_to_cp437(std::string_view utf8) {
  const auto& rev = tables().from_unicode;
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const char32_t c = decode_utf8(utf8, i);
    auto it = std::lower_bound(rev.begin(), rev.end(), std::make_pair(c, uint8_t{0}));
    out += (it != rev.end() && it->first == c) ? static_cast<char>(it->second) : '?';
  }
  return out;
}

}  // namespace virn
