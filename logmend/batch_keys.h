// The keys of a batch run: none is ever pressed. A no-wait check sees none,
// and a blocking wait ends the run with status 4, saying on standard error
// what the screen asked for: nobody is there to answer.
#pragma once

#include <cstdint>
#include <string>

#include "virn/platform/display.h"
#include "virn/platform/keyboard.h"

namespace virn::logmend {

class BatchKeys : public KeySource {
 public:
  explicit BatchKeys(const Display& display) : display_(display) {}
  uint16_t wait_key() override;
  uint16_t poll_key() override { return 0; }

 private:
  const Display& display_;
};

// What the screen shows where a key is asked for: row 25 when it holds text,
// else the cursor's row (trimmed; empty when both are blank).
std::string asked_text(const Display& display);

}  // namespace virn::logmend
