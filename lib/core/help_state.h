// State of the help screens (lib/help/help.h): the help library's directory,
// the file number it stays open under, the lookup order and the once-per-run
// warning mark.
#pragma once

#include <cstdint>
#include <vector>

namespace virn {

struct HelpState {
  static constexpr int kNameLength = 12;  // a directory name, upper case, blank-padded

  // The library's directory in file order: names (kNameLength bytes each,
  // back to back, as the key scan reads them) and the byte position of each
  // screen's image in the library, counted from 1.
  bool loaded = false;
  std::vector<uint8_t> names;
  std::vector<int32_t> positions;
  int count() const { return static_cast<int>(positions.size()); }

  int file_number = 0;  // the library's file number; it stays open
  // Set when the library was loaded under a file number below 1: screens of
  // their own are then tried before the library, otherwise after it.
  bool files_first = false;
  // Set after the first warning window; never cleared.
  bool warned = false;
};

}  // namespace virn
