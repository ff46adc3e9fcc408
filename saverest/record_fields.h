// Fixed-width fields of SAVEREST's 80-byte records, declared as data: each
// layout is a table of fields (column, width, alignment, fill), and every
// record is written and read through such a table, never through offsets
// spread over the code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace virn::saverest {

enum class Align { kLeft, kRight };

struct Field {
  int column = 1;  // first column, counted from 1
  int width = 1;
  Align align = Align::kLeft;
  char fill = ' ';
};

// A record of `length` blanks.
inline std::string blank_record(std::size_t length = 80) { return std::string(length, ' '); }

// Writes text into the field, aligned and filled; false (and the record
// unchanged) when the text is wider than the field or the field lies outside
// the record, so no value is ever silently cut.
bool put_field(std::string& record, const Field& field, std::string_view text);

// The field's bytes as stored; the part of the field past the record's end
// reads as NUL bytes, as a record read past the end of its file does.
std::string field_bytes(std::string_view record, const Field& field);

// The field's bytes without leading and trailing blanks.
std::string field_trimmed(std::string_view record, const Field& field);

// A count written as digits, read back strictly: blanks around one to
// nine digits, nothing else. nullopt for any other text (blank, a sign,
// letters, NULs), so a damaged field never passes for a number.
std::optional<int64_t> read_count(std::string_view text);

}  // namespace virn::saverest
