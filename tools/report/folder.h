// The data folder through the platform's DOS file services: names found as
// the programs find them, files opened shared for reading, never created.
#pragma once

#include "report/figures.h"
#include "virn/platform/dos.h"

namespace virn::report {

class DosFolder : public FolderFiles {
 public:
  explicit DosFolder(Dos& dos) : dos_(dos) {}
  Result read(std::string_view name, std::string* bytes, std::string* why) override;

 private:
  Dos& dos_;
};

}  // namespace virn::report
