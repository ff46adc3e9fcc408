// The fuzz targets' data folder: a temporary folder as drive C: (current, at
// its root) with the DOS file services over it and printers kept in memory,
// made once per fuzzing process and removed at its end.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "virn/platform/dos.h"
#include "virn/platform/drives.h"
#include "virn/platform/recording.h"

namespace virn::fuzz {

class FuzzFolder {
 public:
  // prefix names the folder in /tmp ("codetable": /tmp/virn-codetable-fuzz-XXXXXX).
  explicit FuzzFolder(std::string_view prefix) {
    std::string templ = "/tmp/virn-" + std::string(prefix) + "-fuzz-XXXXXX";
    const char* made = mkdtemp(templ.data());
    if (made == nullptr) std::abort();
    path = made;
    drives.mount_fixed('C', path);
    drives.set_current('C');
  }
  ~FuzzFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  FuzzFolder(const FuzzFolder&) = delete;
  FuzzFolder& operator=(const FuzzFolder&) = delete;

  // Removes every file the last input left.
  void empty() const {
    for (const auto& entry : std::filesystem::directory_iterator(path)) std::filesystem::remove(entry.path());
  }
  void write(const std::string& name, const std::string& bytes, mode_t mode = 0644) const {
    write(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), mode);
  }
  void write(const std::string& name, const uint8_t* bytes, size_t n, mode_t mode = 0644) const {
    const std::string file = path + "/" + name;
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    }
    if (chmod(file.c_str(), mode) != 0) std::abort();
  }

  std::string path;
  Drives drives;
  MemoryPrinters printers;
  Dos dos{drives, &printers, [] { return DateTime{2026, 12, 23, 10, 30, 0, 0}; }};
};

}  // namespace virn::fuzz
