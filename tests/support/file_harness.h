// A harness whose runtime has real file services: a temporary folder as
// drive C: (the current drive, at its root), the DOS file services over it,
// files by number, and printer devices kept in memory.
#pragma once

#include <string>

#include "support/harness.h"
#include "virn/platform/dos.h"
#include "virn/platform/drives.h"
#include "virn/platform/numbered_files.h"
#include "virn/platform/recording.h"
#include "virn/platform/settings.h"

namespace virn::test {

class FileHarness : public Harness {
 public:
  FileHarness();
  ~FileHarness();

  // A file of the data folder (drive C:), by its host name.
  std::string read(const std::string& name) const { return dir.read(name); }
  void write(const std::string& name, const std::string& bytes) const { dir.write(name, bytes); }
  bool exists(const std::string& name) const;

  TempDir dir;
  Drives drives;
  MemoryPrinters printers;
  PlatformSettings platform;
  std::unique_ptr<Dos> dos;
  std::unique_ptr<NumberedFiles> files;
};

}  // namespace virn::test
