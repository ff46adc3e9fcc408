// virn-helpc: builds a help library, or one screen file, from screen sources.
//
//   virn-helpc -o LIBRARY SOURCE...     a help library of the sources' screens
//   virn-helpc --screen -o FILE SOURCE  one screen as a file of its own
//
// The output is written whole or not at all.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "helpc/helpc.h"

namespace {

int usage() {
  std::cerr << "usage: virn-helpc -o LIBRARY SOURCE...\n"
               "       virn-helpc --screen -o FILE SOURCE\n";
  return 2;
}

std::string read_source(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw virn::helpc::BuildError(path + ": cannot be read");
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes beside the target and renames over it, so a failed build never
// leaves a half-written library.
void write_whole(const std::string& path, const std::string& bytes) {
  const std::string part = path + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::remove(part.c_str());
      throw virn::helpc::BuildError(path + ": cannot be written");
    }
  }
  std::error_code ec;
  std::filesystem::rename(part, path, ec);
  if (ec) {
    std::remove(part.c_str());
    throw virn::helpc::BuildError(path + ": cannot be written (" + ec.message() + ")");
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool single = false;
  std::string output;
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--screen") {
      single = true;
    } else if (arg == "-o") {
      if (++i >= argc) return usage();
      output = argv[i];
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else {
      sources.push_back(arg);
    }
  }
  if (output.empty() || sources.empty() || (single && sources.size() != 1)) return usage();

  try {
    std::vector<virn::helpc::Screen> screens;
    for (const std::string& path : sources) screens.push_back(virn::helpc::parse_screen(read_source(path), path));
    write_whole(output, single ? virn::helpc::pack_image(screens[0]) : virn::helpc::build_library(screens));
  } catch (const virn::helpc::BuildError& e) {
    std::cerr << "virn-helpc: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
