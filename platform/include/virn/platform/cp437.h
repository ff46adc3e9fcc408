// Code page 437 <-> Unicode, for the terminal presenter, screen dumps and
// pictures. Texts inside the system stay CP437 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace virn {

// The screen glyph of a CP437 byte (00h-1Fh and 7Fh are the PC's glyphs, not controls).
char32_t cp437_to_unicode(uint8_t byte);
// UTF-8 text of CP437 bytes, every byte shown as its screen glyph (00h as a blank).
std::string cp437_to_utf8(std::string_view bytes);
// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t c);
// CP437 bytes of UTF-8 text; characters without a CP437 form become '?'.
std::string utf8_to_cp437(std::string_view utf8);

}  // namespace virn
