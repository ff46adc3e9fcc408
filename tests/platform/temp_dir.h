// A fresh host folder for a platform test, removed with all it holds (its
// permissions are given back first, for tests that take them away), and the
// whole content of a host file; a file written through the DOS services.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "virn/platform/dos.h"

namespace virn::test {

struct TempDir {
  std::filesystem::path path;

  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "virn-platform-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // A file of one byte at rel, with the folders it needs.
  void touch(const std::string& rel) const {
    std::filesystem::create_directories((path / rel).parent_path());
    std::ofstream(path / rel) << "x";
  }
  std::string sub(const std::string& rel) const { return (path / rel).string(); }
};

// A small host program: a shell script with the given body, its folders
// made 0755 so that it counts as a trusted program file whatever the umask.
inline void write_program(const std::filesystem::path& p, const std::string& body,
                          std::filesystem::perms perms = std::filesystem::perms(0755)) {
  namespace fs = std::filesystem;
  fs::create_directories(p.parent_path());
  fs::permissions(p.parent_path(), fs::perms(0755));
  std::ofstream(p, std::ios::binary | std::ios::trunc) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(p, perms);
}

// Creates (or empties) a file through the DOS services and writes bytes into
// it: the write's DOS code, or the creation's when it failed.
inline int create_dos_file(Dos& dos, const std::string& name, std::string_view bytes) {
  int h = -1;
  if (int rc = dos.create(name, 0, &h)) return rc;
  uint32_t put = 0;
  int rc = dos.write(h, bytes.data(), uint32_t(bytes.size()), &put);
  dos.close(h);
  return rc;
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace virn::test
