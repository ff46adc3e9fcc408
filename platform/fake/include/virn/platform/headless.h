// Headless runs: a presenter that shows nothing and a key source fed by the
// test itself. Together with the in-memory Display they run whole programs
// without a terminal.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "virn/platform/display.h"
#include "virn/platform/keyboard.h"

namespace virn {

// Counts the times the program presented its screen and keeps the last frame,
// so a test sees what a user would have seen at that moment.
class HeadlessPresenter : public Presenter {
 public:
  void draw(const Display& display) override;
  int draws() const { return draws_; }
  const std::array<uint8_t, Display::kBytes>& last_frame() const { return last_frame_; }

 private:
  int draws_ = 0;
  std::array<uint8_t, Display::kBytes> last_frame_{};
};

// Keys pushed by a test. Like a key script: blocking waits take every key in
// order, a no-wait check sees only a key pushed as typed ahead, and a blocking
// wait with nothing left ends the program (ProgramExit, status 3).
class QueueKeySource : public KeySource {
 public:
  uint16_t wait_key() override;
  uint16_t poll_key() override;

  void push(uint16_t word, bool typed_ahead = false) { keys_.push_back({word, typed_ahead}); }
  // Keys only: a key script's DISK changes need a ScriptKeySource.
  void push(const std::vector<ScriptedKey>& keys) {
    for (const ScriptedKey& k : keys)
      if (k.is_disk()) throw std::invalid_argument("a key queue takes no DISK changes");
    keys_.insert(keys_.end(), keys.begin(), keys.end());
  }
  size_t pending() const { return keys_.size(); }
  // Called at the start of every blocking wait, before a key is taken: a test
  // can look at the screen there, or push the next key in answer to it.
  void set_on_wait(std::function<void()> on_wait) { on_wait_ = std::move(on_wait); }

 private:
  std::deque<ScriptedKey> keys_;
  std::function<void()> on_wait_;
};

}  // namespace virn
