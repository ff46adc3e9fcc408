// Feeds the help screens an arbitrary help library file.
//
// Byte 0 of the input picks the message scheme (bit 0: monochrome) and the
// sign of the library's file number (bit 1: negative, screens of their own
// first); the rest is the library, written to a data folder as FUZZ.HLP.
// The library is loaded and each of its first directory names is shown, as
// stored and cut short, then a name that is nowhere. Besides the sanitizers'
// checks: no lookup may leave a file behind in the data folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_folder.h"
#include "core/runtime.h"
#include "help/help.h"
#include "screen/screen.h"
#include "virn/platform/dos.h"
#include "virn/platform/drives.h"
#include "virn/platform/exit.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/recording.h"
#include "virn/platform/numbered_files.h"

namespace {

constexpr int kShown = 12;  // directory entries looked up per input

virn::fuzz::FuzzFolder& folder() {
  static virn::fuzz::FuzzFolder f("help");
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  using namespace virn;
  virn::fuzz::FuzzFolder& f = folder();
  const std::string library = f.path + "/FUZZ.HLP";
  {
    std::ofstream out(library, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }

  Display display;
  std::vector<ScriptedKey> keys;
  for (int k = 0; k < 4; ++k) keys.push_back(ScriptedKey{key::kEnter});
  ScriptKeySource key_source{keys};
  RecordingSpeaker speaker;
  FixedClock clock{DateTime{2026, 12, 23, 10, 30, 0, 0}};
  Runtime rt{display, key_source, speaker, clock};
  NumberedFiles files{f.dos};
  rt.dos = &f.dos;
  rt.drives = &f.drives;
  rt.files = &files;
  SCHEME(rt, (data[0] & 1) != 0 ? 1 : 0);

  try {
    HELPLOAD(rt, "FUZZ.HLP", (data[0] & 2) != 0 ? -10 : 10);
    const int n = std::min(rt.help.count(), kShown);
    for (int k = 0; k < n; ++k) {
      const std::string name(reinterpret_cast<const char*>(rt.help.names.data()) + k * HelpState::kNameLength,
                             HelpState::kNameLength);
      HELPSHOW(rt, name);
      HELPSHOW(rt, name.substr(0, 1 + k % HelpState::kNameLength));
    }
    HELPSHOW(rt, "NOWHERE.OUT");
  } catch (const ProgramExit&) {
    // The key script ran out: a warning more than the run allows.
    __builtin_trap();
  }
  files.close_all();

  for (const auto& entry : std::filesystem::directory_iterator(f.path))
    if (entry.path().filename() != "FUZZ.HLP") __builtin_trap();
  std::filesystem::remove(library);
  return 0;
}
