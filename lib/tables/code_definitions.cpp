// The built-in table of code table definitions, the per-table constants,
// entry type codes and the questions as shown.
#include <array>

#include "core/numtext.h"
#include "tables/code_tables.h"

namespace virn {

namespace {

// Rows stand in table-number order, starting at 1. In each row the widths add up to the number
// after the name and their count equals the number before them: for CREW, 3 + 25 + 15 + 1 + 556 =
// 600 in 5 fields. A changed width must keep that sum. The static table is built on the first
// call.
const std::array<TableDefinition, 6>& definitions() {
  static const std::array<TableDefinition, 6> table = {{
      {{"AIRPORTS", 80, 9, {4, 24, 8, 8, 5, 5, 3, 4, 19}, -1, 5, 13, 15, 7, 0, 9, 8, 1, 2,
       "AIRPORT CODE", "CITY NAME", "", ""},
       {{"L0", "AIRPORT CODE : "},
        {"L1", "CITY NAME FOR \\1 : "},
        {"L114", "LATITUDE (E.G. N 3950.1) FOR \\1 : "},
        {"L115", "LONGITUDE (E.G. W 8852.1) FOR \\1 : "},
        {"R03", "AIRPORT ELEVATION FOR \\1 : "},
        {"R03", "LONGEST RUNWAY FOR \\1 : "},
        {"R0", "TIME ZONE FOR \\1 : "},
        {"R0", "MAGNETIC VARIANCE FOR \\1 : "}}},
      {{"PASSEN", 150, 12, {5, 27, 0, 14, 1, 12, 12, 12, 8, 12, 6, 41}, -1, 10, 18, 10, 5, 0, 12,
       11, 1, 2, "PASSENGER ID", "PASSENGER NAME", "", ""},
       {{"L0", "PASSENGER ID : "},
        {"L1", "PASSENGER NAME (LAST, FIRST) FOR \\1 : "},
        {"L1", "COMPANY NAME FOR \\2 : "},
        {"L1", "DEPT CODE FOR \\2 : "},
        {"L1", "EMPLOYEE CODE, C=CONTROL/KEY, E=EMPLOYEE or N=NON-EMPLOYEE: "},
        {"L1", "PHONE NO. FOR \\2 : "},
        {"L1", "ALTERNATE PHONE NO. FOR \\2 : "},
        {"L1", "NATIONALITY FOR \\2 : "},
        {"L1", "DATE OF BIRTH FOR \\2 : "},
        {"L1", "PASSPORT NUMBER FOR \\2 : "},
        {"R1", "PASSENGER WEIGHT FOR \\2 : "}}},
      {{"CREW", 600, 5, {3, 25, 15, 1, 556}, -1, 14, 30, 8, 4, 0, 5, 4, 1, 2, "CREWMEMBER ID",
       "CREWMEMBER NAME", "", "6789"},
       {{"L01", "Enter Crewmember ID : "},
        {"L1", "Enter Crewmember Name (Last, First) for \\1 : "},
        {"L1", "Enter Title for \\2 : "},
        {"L1", "Is \\2 a Flight Crewmember (Y/N) ? "}}},
      {{"CLIENTS", 400, 6, {5, 30, 20, 12, 1, 332}, -1, 10, 5, 10, 5, 1, 6, 5, 1, 2, "CLIENT ID",
       "CLIENT NAME", "", "6789"},
       {{"L0", "Enter Company Code: "},
        {"L1", "Enter Company Name for \\1: "},
        {"L1", "Enter Primary Contact: "},
        {"L1", "Enter Contact Phone Number: "},
        {"L16", "Does This Client Require a Co-Pilot: "},
        {"L1", ""}}},
      {{"AIRCRAFT", 200, 19, {8, 15, 8, 2, 6, 6, 6, 6, 6, 6, 6, 2, 5, 1, 1, 1, 1, 5, 109}, 0, 17,
       42, 10, 2, 0, 19, 2, 1, 1, "REGISTRATION", "", "", ""}, {}},
      {{"MAKMOD", 100, 10, {8, 8, 30, 2, 1, 10, 10, 10, 3, 18}, -1, 2, 32, 10, 3, 0, 10, 0, 2, 3,
       "", "", "", "2789R"}, {}},
  }};
  return table;
}

}  // namespace

// A number outside 1 to 6 gives the first row instead of an error. The reference stays valid for
// the rest of the run.
const TableDefinition& table_definition(int table) {
  const auto& all = definitions();
  return all[(table >= 1 && table <= 6) ? table - 1 : 0];
}

// The rows must keep the order of definitions(), since both are indexed by the same table number.
const TableConstants& table_constants(int table) {
  static const std::array<TableConstants, 6> constants = {{
      {4, 0, true, "AIRPORTS.DAT"},
      {5, 0, true, "PASSEN.DAT"},
      {3, 0, false, "CREW.DAT"},
      {5, 0, false, "CLIENTS.VQ"},
      {0, 0, false, "AIRCRAFT.DAT"},
      {8, 8, false, "MAKMOD.DAT"},
  }};
  return constants[(table >= 1 && table <= 6) ? table - 1 : 0];
}

// Adds the widths of the fields before this one: with widths 4, 24, 8, field 3 starts at 4 + 24 =
// 28. Field 1 or less gives 0, and a field past the end gives the full sum.
int field_offset(const std::vector<int>& widths, int field) {
  int offset = 0;
  for (int k = 1; k < field && k <= static_cast<int>(widths.size()); ++k) offset += widths[k - 1];
  return offset;
}

// The first letter sets the side, the second character the handling of blanks, and the rest the
// field type. "L114" is left-aligned, keeps blanks and has type 14; "R03" is right-aligned, drops
// blanks and has type 3. An empty code means left-aligned with blanks kept.
EntryType parse_entry_type(std::string_view code) {
  EntryType type;
  type.right = !code.empty() && (code[0] == 'R' || code[0] == 'r');
  type.keep_blanks = code.size() < 2 || code[1] != '0';
  if (code.size() > 2) type.field_type = val(code.substr(2));
  return type;
}

std::string entry_value(const EntryType& type, std::string_view typed, int width) {
  std::string value = trim(typed);
  // Trimming has removed the outer blanks; this removes the inner ones. With "R03" and width 6, "
  // 1 234 " becomes "1234" and then "  1234".
  if (!type.keep_blanks) std::erase(value, ' ');
  return type.right ? pad_left(value, width) : pad_right(value, width);
}

std::string question_text(const TableSlot& slot, int field, const std::vector<std::string>& values) {
  std::string text;
  if (field >= 1 && field <= static_cast<int>(slot.questions.size())) text = slot.questions[field - 1];
  // Tables without questions and blank questions, such as the last one of CLIENTS, get a numbered
  // prompt.
  if (text.empty()) return "FIELD #" + str_int(field) + ":  ";
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // One digit is read after the backslash, so "\12" is value 1 followed by a 2. With "SMITH" as
    // the second value, "PHONE NO. FOR \2 : " shows as "PHONE NO. FOR SMITH : ". A digit without a
    // value disappears from the text.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
      const int d = text[i + 1] - '0';
      if (d >= 1 && d <= static_cast<int>(values.size())) shown += values[d - 1];
      ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

}  // namespace virn
