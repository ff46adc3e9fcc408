/*
 * Wires DOS file services over a temporary folder into the runtime and unhooks them at the end.
 */
#include "support/file_harness.h"

#include <filesystem>

namespace virn::test {

FileHarness::FileHarness() {
  drives.mount_fixed('C', dir.path().string());
  drives.set_current('C');
  const Clock* c = &clock;
  dos = std::make_unique<Dos>(drives, &printers, [c] { return c->now(); });
  files = std::make_unique<NumberedFiles>(*dos);
  rt.dos = dos.get();
  rt.drives = &drives;
  rt.files = files.get();
  rt.printers = &printers;
  rt.platform = &platform;
}

FileHarness::~FileHarness() {
  files->close_all();
  // rt lives in the base class and outlives files, so its pointer must not stay behind.
  rt.files = nullptr;
}

bool FileHarness::exists(const std::string& name) const { return std::filesystem::exists(dir / name); }

}  // namespace virn::test
