// Coordinate texts of the airport table.
#include "tables/coords.h"

#include <algorithm>

#include "core/numtext.h"
#include "tables/code_tables.h"

namespace virn {

namespace {

// What one kind of coordinate allows: its two letters, how many digits come
// before the tenths when the number is typed without its point, and the
// largest number (degrees and minutes run together).
struct CoordForm {
  char first_letter, second_letter;
  long whole_digits;
  double largest;
};

constexpr CoordForm kLatitude{'S', 'N', 4, 9999};
constexpr CoordForm kLongitude{'E', 'W', 5, 18999};

// Entry numbers are the suite's 16-bit array indexes.
constexpr int kLargestEntry = 32767;

// Digits with at most one point, and at most one digit after it.
bool is_coordinate_number(const std::string& n) {
  long point = 0;
  for (size_t k = 0; k < n.size(); ++k) {
    if (n[k] == '.') {
      if (point != 0) return false;
      point = static_cast<long>(k) + 1;
    } else if (n[k] < '0' || n[k] > '9') {
      return false;
    }
  }
  return point == 0 || static_cast<long>(n.size()) - point <= 1;
}

void fix_coordinate(const CoordForm& form, std::string_view typed, std::string& out, int& error) {
  error = 0;
  const char h = typed.empty() ? ' ' : typed[0];
  const bool blank = trim(typed).empty();
  if (!blank && h != form.first_letter && h != form.second_letter) {
    error = -1;
    return;
  }
  std::string n = trim(mid(typed, 2));
  if (!is_coordinate_number(n)) {
    error = -1;
    return;
  }
  if (instr(n, ".") == 0) {
    const long size = static_cast<long>(n.size());
    if (size <= form.whole_digits) {
      n = right(spaces(5) + n, 5) + ".0";
    } else if (size == form.whole_digits + 1) {
      // The last digit typed is the tenths.
      n = right(spaces(5) + left(n, form.whole_digits), 5) + "." + mid(n, form.whole_digits + 1, 1);
    } else {  // more digits than the form holds
      error = -1;
      return;
    }
  }
  if (n.back() == '.') n += "0";
  if (n.size() > 7) {
    error = -1;
    return;
  }
  out = std::string(1, h) + right(spaces(7) + n, 7);
  const double number = val(mid(out, 2));
  if (number < 1 || number > form.largest) error = -1;
}

// Two digits of a number with a leading zero (three from 100 when wide).
std::string zero_padded(long long number, int digits) {
  std::string s = std::to_string(number);
  return s.size() < static_cast<size_t>(digits) ? std::string(digits - s.size(), '0') + s : s;
}

}  // namespace

void LATFIX(std::string_view typed, std::string& out, int& error) {
  fix_coordinate(kLatitude, typed, out, error);
}

void LONFIX(std::string_view typed, std::string& out, int& error) {
  fix_coordinate(kLongitude, typed, out, error);
}

void COORDVAL(std::string& text, float& value) {
  value = 0;
  const std::string t = trim(text);
  long at = 0;
  char letter = 0;
  for (char candidate : {'N', 'S', 'E', 'W'}) {
    at = instr(t, std::string(1, candidate));
    if (at > 0) {
      letter = candidate;
      break;
    }
  }
  if (at == 0) return;

  std::string digits = trim(left(t, at - 1) + mid(t, at + 1));
  // The tenths are the one digit after the point; a text without a point (or
  // ending in it) has 0 tenths.
  const long point = instr(digits, ".");
  if (point > 0) {
    const std::string tenths_digit = left(mid(digits, point + 1), 1);
    digits = left(digits, point - 1) + (tenths_digit.empty() ? "0" : tenths_digit);
  } else {
    digits += "0";
  }

  const long size = static_cast<long>(digits.size());
  const double tenths = val(right(digits, 1));
  const double minutes = size >= 2 ? val(mid(digits, std::max<long>(1, size - 2), size >= 3 ? 2 : 1)) : 0;
  const double degrees = size > 3 ? val(left(digits, size - 3)) : 0;

  double v = degrees + minutes / 60 + tenths / 600;
  if (letter == 'S' || letter == 'E') v = -v;
  value = static_cast<float>(v);

  const auto whole_degrees = static_cast<long long>(degrees);
  text = std::string(1, letter) + zero_padded(whole_degrees, whole_degrees >= 100 ? 3 : 2) +
         zero_padded(static_cast<long long>(minutes), 2) + "." + right(digits, 1);
}

void APTCOORD(AirportPositions& positions, int entry, std::string_view latitude_text,
              std::string_view longitude_text) {
  if (entry < 1 || entry > kLargestEntry) return;
  const auto needed = static_cast<size_t>(entry) + 1;
  if (positions.latitude.size() < needed) positions.latitude.resize(needed, 0.0f);
  if (positions.longitude.size() < needed) positions.longitude.resize(needed, 0.0f);
  std::string lat(latitude_text), lon(longitude_text);
  COORDVAL(lat, positions.latitude[static_cast<size_t>(entry)]);
  COORDVAL(lon, positions.longitude[static_cast<size_t>(entry)]);
}

void APTCOORD(Runtime& rt, AirportPositions& positions, int entry, int slot) {
  APTCOORD(positions, entry, slot_field(rt, slot, 3), slot_field(rt, slot, 4));
}

}  // namespace virn
