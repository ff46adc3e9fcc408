/*
 * Reads and writes fixed-position fields inside record strings. A field's column counts from 1 and
 * is turned into an offset from 0 here. Writing is all or nothing, while reading tolerates records
 * that are too short.
 */
#include "saverest/record_fields.h"

#include <algorithm>

namespace virn::saverest {

bool put_field(std::string& record, const Field& field, std::string_view text) {
  if (field.column < 1 || field.width < 1) return false;
  const std::size_t start = std::size_t(field.column) - 1;
  const std::size_t width = std::size_t(field.width);
  if (start + width > record.size() || text.size() > width) return false;
  // For column 5, width 3 and "42" aligned right, start is 4 and pad is 1: offset 4 gets the fill
  // character and the digits go to offsets 5 and 6.
  const std::size_t pad = width - text.size();
  const std::size_t at = field.align == Align::kLeft ? start : start + pad;
  std::fill_n(record.begin() + std::ptrdiff_t(start), width, field.fill);
  std::copy(text.begin(), text.end(), record.begin() + std::ptrdiff_t(at));
  return true;
}

std::string field_bytes(std::string_view record, const Field& field) {
  // Positions past the end of the record stay NUL, which field_trimmed does not strip because it
  // removes blanks only.
  std::string out(std::size_t(field.width), '\0');
  const std::size_t start = std::size_t(field.column) - 1;
  for (std::size_t i = 0; i < out.size() && start + i < record.size(); ++i) out[i] = record[start + i];
  return out;
}

std::string field_trimmed(std::string_view record, const Field& field) {
  std::string bytes = field_bytes(record, field);
  const auto first = bytes.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const auto last = bytes.find_last_not_of(' ');
  return bytes.substr(first, last - first + 1);
}

std::optional<int64_t> read_count(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const auto last = text.find_last_not_of(' ');
  const std::string_view digits = text.substr(first, last - first + 1);
  // Nine digits at most, so the value cannot exceed 999999999. Signs and inner blanks fail the
  // digit test below.
  if (digits.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace virn::saverest
