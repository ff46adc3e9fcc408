/*
 * Makes and removes the tests' temporary folders, moves whole files as raw bytes, feeds key
 * scripts in and reads the screen out as text. A TempDir owns its folder from constructor to
 * destructor; its read and write go through the free functions, which throw when a file cannot be
 * opened.
 */
#include "support/harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "core/numtext.h"
#include "virn/platform/cp437.h"

namespace virn::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    auto p = base / ("virn-test-" + std::to_string(rd()));
    // create_directory returns false when the name is already taken, so another random name is
    // tried instead of sharing a folder.
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& bytes) const {
  auto p = path_ / name;
  write_file(p, bytes);
  return p;
}

std::string TempDir::read(const std::string& name) const { return read_file(path_ / name); }

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + p.string());
  out << bytes;
}

Harness::Harness() = default;

void Harness::type(const std::string& script) { keys.add(parse_key_script(script)); }

std::string Harness::screen() const {
  std::string out;
  for (int r = 1; r <= Display::kRows; ++r) out += cp437_to_utf8(rtrim(display.row_text(r))) + "\n";
  return out;
}

}  // namespace virn::test
