// A fresh program runtime on the fake platform for each test: in-memory
// display, scripted keys, recorded tones, fixed clock, and a temporary data
// folder that is removed afterwards.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <vector>
#include <string>

#include "core/runtime.h"
#include "virn/platform/clock.h"
#include "virn/platform/display.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/speaker.h"

namespace virn::test {

// A folder under the system's temp folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  // Writes a file (bytes as given) and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const std::string& bytes);

// Scripted keys that can also let a test act at each blocking key wait (look
// at the screen as the user sees it, or change the world, before the key).
class HarnessKeys : public ScriptKeySource {
 public:
  HarnessKeys() : ScriptKeySource({}) {}
  uint16_t wait_key() override {
    ++waits;
    if (on_wait) on_wait(waits);
    return ScriptKeySource::wait_key();
  }
  std::function<void(int wait_number)> on_wait;
  int waits = 0;
};

class Harness {
 public:
  // The clock is fixed at 2026-12-23 10:30 unless a test sets another time.
  Harness();
  // Appends keys in key-script form: Harness::type("\"abc\" ENTER F10").
  void type(const std::string& script);
  // The 25 screen rows as text (CP437 as UTF-8, trailing blanks cut).
  std::string screen() const;
  // One row as CP437 bytes, 80 characters.
  std::string row(int r) const { return display.row_text(r); }

  Display display;
  HarnessKeys keys;
  RecordingSpeaker speaker;
  FixedClock clock{DateTime{2026, 12, 23, 10, 30, 0, 0}};
  Runtime rt{display, keys, speaker, clock};
};

}  // namespace virn::test
