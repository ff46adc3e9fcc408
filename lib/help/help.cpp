#include "help/help.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/numtext.h"
#include "input/keys.h"
#include "screen/files.h"
#include "screen/screen.h"
#include "startup/opener.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/errors.h"
#include "virn/platform/numbered_files.h"

namespace virn {

namespace {

// The warning window and its texts.
constexpr int kWarnRow1 = 10, kWarnCol1 = 10, kWarnRow2 = 15, kWarnCol2 = 70;
constexpr int kWarnTextRow = 12, kWarnTextCol = 14;
constexpr int kWarnKeyRow = 13, kWarnKeyCol = 29;
constexpr std::string_view kWarnBefore = "WARNING -- The Help file ";
constexpr std::string_view kWarnAfter = " cannot be found!";
// The longest name the warning line holds inside the window's frame; a
// longer one is cut, so nothing is written outside the rectangle the window
// gives back when it closes.
constexpr std::size_t kWarnNameRoom =
    (kWarnCol2 - 1) - kWarnTextCol + 1 - kWarnBefore.size() - kWarnAfter.size();

int32_t le32(const std::string& bytes, std::size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
  return static_cast<int32_t>(v);
}

bool is_file_of_data_folder(const std::string& name) {
  if (name.empty()) return false;
  if (name.find_first_of(":\\/") != std::string::npos) return false;
  if (name.find("..") != std::string::npos) return false;
  DosName dn;
  if (parse_dos_name(name, &dn)) return false;
  return dn.device.empty() && !dn.wildcards && !dn.absolute && dn.parts.size() == 1 &&
         dn.parts[0] != "." && dn.parts[0] != "..";
}

// A screen in a file of its own. Only a file that is there is opened, so a
// miss never leaves an empty file of that name behind.
bool show_screen_file(Runtime& rt, const std::string& screen) {
  if (rt.dos == nullptr || rt.files == nullptr) return false;
  // Checked as the opener will name it: shortening can make a device name.
  std::string name = shorten_name(screen);
  if (!is_file_of_data_folder(name)) return false;
  uint8_t attr = 0;
  if (rt.dos->get_attributes(name, &attr) != 0) return false;
  if ((attr & (dos_attr::kDirectory | dos_attr::kVolume)) != 0) return false;

  NumberedFiles& files = *rt.files;
  int g = 0;
  try {
    g = files.freefile();
  } catch (const RuntimeError&) {
    return false;  // every file number is in use
  }
  OPENER(rt, "R", g, name, 1, opener_option::kSharedOnNetwork);
  bool painted = false;
  if (files.lof(g) > 0) {
    SCRLOAD(rt, files.handle(g), 0);
    painted = true;
  }
  files.close(g);
  return painted;
}

bool show_library_screen(Runtime& rt, const std::string& screen) {
  HelpState& h = rt.help;
  if (!h.loaded || h.count() == 0 || rt.files == nullptr) return false;
  const std::string key = pad_right(screen, HelpState::kNameLength);
  int entry = h.count();
  KEYSCAN(key, h.names, entry);
  if (entry == 0) return false;
  NumberedFiles& files = *rt.files;
  if (!files.is_open(h.file_number)) return false;
  SCRLOAD(rt, files.handle(h.file_number), static_cast<long>(h.positions[entry - 1]) - 1);
  return true;
}

}  // namespace

void HELPLOAD(Runtime& rt, std::string_view library, int file_number) {
  HelpState& h = rt.help;
  if (file_number < 1) h.files_first = true;
  const long f = file_number < 0 ? -static_cast<long>(file_number) : file_number;
  h.loaded = false;
  h.names.clear();
  h.positions.clear();

  std::string name = shorten_name(std::string(library));
  // A library that is not there is never created, not even for a moment;
  // nor can one be opened under a number the runtime does not have.
  uint8_t attr = 0;
  if (f < 1 || f > NumberedFiles::kMaxNumber || rt.dos == nullptr || rt.files == nullptr ||
      rt.dos->get_attributes(name, &attr) != 0 ||
      (attr & (dos_attr::kDirectory | dos_attr::kVolume)) != 0) {
    HELPWARN(rt, library);
    return;
  }
  h.file_number = static_cast<int>(f);

  NumberedFiles& files = *rt.files;
  OPENER(rt, "R", h.file_number, name, kHelpRecordLength, opener_option::kShared);
  const uint32_t length = files.lof(h.file_number);
  if (length == 0) {
    files.close(h.file_number);
    HELPWARN(rt, library);
    return;
  }

  try {
    files.get(h.file_number, 1);
    const int stated = static_cast<int16_t>(le32(files.buffer(h.file_number), 12) & 0xFFFF);
    // Entries past the end of the file would be empty names that match
    // nothing; they are not read.
    const long present = static_cast<long>(length / kHelpRecordLength) - 1;
    const int n = static_cast<int>(std::clamp<long>(stated, 0, std::max(0L, present)));
    h.names.reserve(static_cast<std::size_t>(n) * HelpState::kNameLength);
    h.positions.reserve(static_cast<std::size_t>(n));
    for (int m = 0; m < n; ++m) {
      files.get(h.file_number, m + 2);
      const std::string& rec = files.buffer(h.file_number);
      h.names.insert(h.names.end(), rec.begin(), rec.begin() + HelpState::kNameLength);
      h.positions.push_back(le32(rec, HelpState::kNameLength));
    }
  } catch (const RuntimeError&) {
    // A directory that cannot be read to its end keeps the entries read.
  }
  h.loaded = true;
}

void HELPSHOW(Runtime& rt, std::string_view screen) {
  std::string name = upper(screen);
  const std::size_t nul = name.find('\0');
  if (nul != std::string::npos && nul >= 1) name.resize(nul);

  const bool files_first = rt.help.files_first;
  if (files_first && show_screen_file(rt, name)) return;
  if (show_library_screen(rt, name)) return;
  if (!files_first && show_screen_file(rt, name)) return;
  HELPWARN(rt, name);
}

void HELPWARN(Runtime& rt, std::string_view name) {
  HelpState& h = rt.help;
  if (h.warned) return;
  // Marked first, so nothing served during the key wait opens a second one.
  h.warned = true;
  const int attr = rt.settings.colour(Colour::Message);
  DRAWBOX(rt, 4, 1, attr, kWarnRow1, kWarnCol1, kWarnRow2, kWarnCol2, 1, 0, 0, "");
  PRINTAT(rt, kWarnTextRow, kWarnTextCol, attr,
          std::string(kWarnBefore) + left(name, static_cast<long>(kWarnNameRoom)) +
              std::string(kWarnAfter));
  PRINTAT(rt, kWarnKeyRow, kWarnKeyCol, attr, "Press any key to continue.");
  std::string key;
  GETKEY(rt, key);
  WINREST(rt);
}

}  // namespace virn
