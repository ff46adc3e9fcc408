// A program runtime for the benchmarks: the in-memory display with a
// headless presenter, keys that never come (every "key ready?" test sees
// nothing, so Esc checks never stop the work), the fixed clock, and real file
// services over a temporary folder mounted as drive C:, with printer LPT1
// going to a file in another temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/runtime.h"
#include "virn/platform/clock.h"
#include "virn/platform/display.h"
#include "virn/platform/dos.h"
#include "virn/platform/drives.h"
#include "virn/platform/headless.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/numbered_files.h"
#include "virn/platform/printers.h"
#include "virn/platform/settings.h"
#include "virn/platform/speaker.h"

namespace virn::bench {

// A folder under the system's temp folder, removed with everything in it.
class TempFolder {
 public:
  explicit TempFolder(const std::string& stem);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// No key is ever pressed. A blocking wait would hang a real program; here it
// ends the run (ProgramExit, as a used-up key script does) so a benchmark
// that strays into a prompt fails instead of measuring it.
class NoKeys : public KeySource {
 public:
  uint16_t wait_key() override;
  uint16_t poll_key() override { return 0; }
};

// A speaker that is silent and keeps nothing (a recording one would grow).
class SilentSpeaker : public Speaker {
 public:
  void tone(int, int) override {}
};

class BenchWorld {
 public:
  BenchWorld();
  ~BenchWorld();
  BenchWorld(const BenchWorld&) = delete;
  BenchWorld& operator=(const BenchWorld&) = delete;

  // A file of drive C:, by its host name.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  // What printer LPT1 has received (its file), and emptying it.
  std::string printed() const;
  void clear_printer() const;

  TempFolder data{"virn-bench-data"};
  TempFolder spool{"virn-bench-spool"};
  Display display;
  HeadlessPresenter presenter;
  NoKeys keys;
  SilentSpeaker speaker;
  FixedClock clock{DateTime{2026, 12, 23, 10, 30, 0, 0}};
  Drives drives;
  std::unique_ptr<HostPrinters> printers;
  PlatformSettings platform;
  std::unique_ptr<Dos> dos;
  std::unique_ptr<NumberedFiles> files;
  Runtime rt{display, keys, speaker, clock};
};

}  // namespace virn::bench
