// What LOGMEND's fuzz targets share: the files an input holds (a table of
// little-endian 16-bit lengths after the option byte, then the files, each
// cut short where the input ends), a file read back from the fuzz folder,
// and a runtime over the folder with no keys and the clock fixed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_folder.h"
#include "core/runtime.h"
#include "logmend/run_state.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/numbered_files.h"
#include "virn/platform/recording.h"

namespace virn::fuzz {

// The input's header: the option byte and two length bytes per file.
inline size_t files_header(size_t files) { return 1 + 2 * files; }

// Writes the input's files under their names (the input holds at least
// files_header(names.size()) bytes); returns where the bytes after them start.
inline size_t write_input_files(const FuzzFolder& f, const uint8_t* data, size_t size,
                                std::initializer_list<const char*> names) {
  size_t at = files_header(names.size());
  size_t i = 0;
  for (const char* name : names) {
    const size_t want = size_t(data[1 + 2 * i] | (data[2 + 2 * i] << 8));
    const size_t n = std::min(want, size - at);
    f.write(name, data + at, n);
    at += n;
    ++i;
  }
  return at;
}

// A file's bytes as the folder holds them; empty when it does not exist.
inline std::string folder_file(const FuzzFolder& f, const std::string& name) {
  const std::filesystem::path p = f.path + "/" + name;
  if (!std::filesystem::exists(p)) return {};
  std::string bytes(std::filesystem::file_size(p), '\0');
  FILE* file = std::fopen(p.c_str(), "rb");
  if (file == nullptr) return {};
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  bytes.resize(got);
  return bytes;
}

struct FolderRuntime {
  explicit FolderRuntime(FuzzFolder& f) : files(f.dos) {
    rt.dos = &f.dos;
    rt.drives = &f.drives;
    rt.files = &files;
  }
  Display display;
  ScriptKeySource keys{std::vector<ScriptedKey>{}};
  RecordingSpeaker speaker;
  FixedClock clock{DateTime{2026, 12, 23, 10, 30, 0, 0}};
  Runtime rt{display, keys, speaker, clock};
  NumberedFiles files;
};

// A report that drops every line.
struct QuietReport : logmend::Report {
  void line(std::string_view) override {}
  void failure(std::string_view) override {}
};

}  // namespace virn::fuzz
