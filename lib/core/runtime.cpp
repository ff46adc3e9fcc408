/*
 * Binds a Runtime to its platform services, taken singly or from a Machine; the first way leaves
 * the pointer services null.
 */
#include "core/runtime.h"

#include "virn/platform/machine.h"
#include "virn/platform/numbered_files.h"

namespace virn {

Runtime::Runtime(Display& display, KeySource& keys, Speaker& speaker, const Clock& clock)
    : display(display), keys(keys), speaker(speaker), clock(clock) {}

Runtime::Runtime(Machine& machine)
    : display(machine.display()), keys(machine.keys()), speaker(machine.speaker()), clock(machine.clock()) {
  dos = &machine.dos();
  drives = &machine.drives();
  printers = &machine.printers();
  shell = &machine.shell();
  platform = &machine.settings();
  own_files = std::make_unique<NumberedFiles>(machine.dos());
  files = own_files.get();
}

// Defined here because the unique_ptr needs the complete NumberedFiles, which the header only
// declares.
Runtime::~Runtime() = default;

}  // namespace virn
