/*
 * Ends the run at the first blocking key wait: the prompt text found on the screen goes to
 * standard error, then a ProgramExit carries the failure status out, so no key is returned.
 */
#include "logmend/batch_keys.h"

#include <iostream>

#include "core/numtext.h"
#include "logmend/program.h"
#include "virn/platform/exit.h"

namespace virn::logmend {

std::string asked_text(const Display& display) {
  std::string text = trim(display.row_text(25));
  if (text.empty()) text = trim(display.row_text(display.cursor_row()));
  return text;
}

uint16_t BatchKeys::wait_key() {
  const std::string asked = asked_text(display_);
  std::cerr << "logmend: a batch run was asked for a key" << (asked.empty() ? "" : ": " + asked)
            << std::endl;
  throw ProgramExit(status::kFailed, "a key was asked for in a batch run");
}

}  // namespace virn::logmend
