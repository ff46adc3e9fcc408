// Headless presentation and test-fed keys.
#include "virn/platform/headless.h"

#include "virn/platform/exit.h"

namespace virn {

void HeadlessPresenter::draw(const Display& display) {
  ++draws_;
  last_frame_ = display.memory();
}

uint16_t QueueKeySource::wait_key() {
  // The hook runs before the empty check, so a key it queues can satisfy this same wait.
  if (on_wait_) on_wait_();
  if (keys_.empty()) throw ProgramExit(exit_status::kScriptUsedUp, "key queue used up");
  const uint16_t word = keys_.front().word;
  keys_.pop_front();
  return word;
}

uint16_t QueueKeySource::poll_key() {
  // A front key not marked typed_ahead stays queued for wait_key and hides any later ones from
  // polling.
  if (keys_.empty() || !keys_.front().typed_ahead) return 0;
  const uint16_t word = keys_.front().word;
  keys_.pop_front();
  return word;
}

}  // namespace virn
