// The shared settings, colour roles and today values: filled once at start-up,
// read everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace virn {

// The seventeen colour roles; every screen takes its colours from them.
enum class Colour : int {
  Window = 0,      // hot-key and help windows, titles, pick lists, table editor
  Text = 1,        // plain screen text
  Message = 2,     // error and warning lines
  Locate = 3,      // locate prompt of the code-table window
  List = 4,        // lines of code-table windows and pick lists
  ListCursor = 5,  // the highlighted line
  ListFrame = 6,   // frame of the code-table window
  Alert = 7,       // blinking window titles
  Heading = 8,     // heading and status lines
  Prompt = 9,      // key help and prompt lines
  Question = 10,   // confirmation questions
  Spare11 = 11,
  Menu = 12,
  MenuBar = 13,    // the selected menu line
  Spare14 = 14,
  Frame = 15,      // utility window frame, field editor
  Bright = 16,     // emphasised text
};
constexpr int kColourRoles = 17;

struct SharedSettings {
  std::string DateStyle;      // "E" = day before month; else month first
  std::string SecurityFlag;   // "S" switches the sign-on check on
  std::string NetworkFlag;    // "N" or empty
  std::string ChangeLogFlag;  // "Y" logs code-table changes
  std::string PortLetters;    // 8 bytes
  std::string PrinterDevice;  // "LPT1", "LPT3:", ...
  std::string DecimalPoint = ".";
  int MoneyDecimals = 2;
  uint8_t FieldLeft = 0xDD;
  uint8_t FieldRight = 0xDE;
  uint8_t InputColour = 0x70;
  int UserLevel = 0;
  std::string CommandTail;  // the words after the program name, upper-cased
  std::array<uint8_t, kColourRoles> colours{};

  uint8_t colour(Colour role) const { return colours[static_cast<int>(role)]; }
  bool day_first() const { return DateStyle == "E"; }
};

// The seven printer control strings (PRTCODES).
struct PrinterCodes {
  std::string PrtFormFeed, PrtCondensedOn, PrtCondensedOff, PrtBoldOn, PrtBoldOff,
      PrtUnderlineOn, PrtUnderlineOff;
  // Index 0-6 in the order above.
  std::string& operator[](int k);
};

// Filled by TODAY at start-up.
struct TodayValues {
  std::string SystemDate;      // MM-DD-YYYY (DD-MM-YYYY day first)
  std::string SystemDate8;     // MM-DD-YY
  float TodayValue = 0;        // YYMMDD
  std::string TodayValueText;  // "901231"
};

}  // namespace virn
