// virn-disk verify over up to three diskettes of arbitrary contents: pieces
// of the input (split at FF FE) are the diskettes' VIRNDIR.SYS files and the
// bodies of the files their records name; a body that begins with "Z" is
// packed first, so the unpacker and the comparison run on valid members too.
// A data folder to compare with holds some of the same names.
//
// Besides the sanitizers' checks: the exit status is 0, 1 or 3 and agrees
// with the counts, and every count is the number of lines that say it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "saverest/archiver.h"
#include "saverest/directory_file.h"
#include "saverest/set_verify.h"

namespace {

using namespace virn;
using namespace virn::saverest;

void check(bool ok) {
  if (!ok) std::abort();
}

class MemoryFiles : public FileSource {
 public:
  std::map<std::string, std::string> files;
  std::optional<uint64_t> size(std::string_view name) override {
    const auto it = files.find(std::string(name));
    if (it == files.end()) return std::nullopt;
    return it->second.size();
  }
  ByteReader open(std::string_view name) override {
    const auto it = files.find(std::string(name));
    const std::string* bytes = it == files.end() ? nullptr : &it->second;
    std::size_t at = 0;
    return [bytes, at](uint8_t* buffer, std::size_t count, std::size_t* got) mutable {
      *got = bytes ? std::min(count, bytes->size() - at) : 0;
      if (*got) std::copy_n(bytes->data() + at, *got, buffer);
      at += *got;
      return bytes ? 0 : 30;
    };
  }
};

std::string packed(const std::string& plain) {
  std::size_t at = 0;
  std::string out;
  pack_stream(
      [&](uint8_t* buffer, std::size_t count, std::size_t* got) {
        *got = std::min(count, plain.size() - at);
        std::copy_n(plain.data() + at, *got, buffer);
        at += *got;
        return 0;
      },
      [&](const uint8_t* bytes, std::size_t count) {
        out.append(reinterpret_cast<const char*>(bytes), count);
        return 0;
      },
      "X", 0);
  return out;
}

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  for (std::size_t at = 0; pieces.size() < 8;) {
    const std::size_t cut = input.find("\xFF\xFE", at);
    pieces.push_back(input.substr(at, cut == std::string::npos ? std::string::npos : cut - at));
    if (cut == std::string::npos) break;
    at = cut + 2;
  }
  const std::size_t disks = std::min<std::size_t>(pieces.size(), 3);
  const std::size_t bodies = pieces.size() - disks;
  std::vector<MemoryFiles> diskettes(disks);
  MemoryFiles against;
  for (std::size_t i = 0; i < disks; ++i) {
    diskettes[i].files[std::string(kDirectoryFileName)] = pieces[i];
    const DirectoryListing listing = parse_directory(pieces[i]);
    for (std::size_t j = 0; j < listing.entries.size() && j < 16; ++j) {
      const DirectoryEntry& e = listing.entries[j];
      std::string body = bodies ? pieces[disks + (i + j) % bodies] : std::string();
      if (!body.empty() && body[0] == 'Z') body = packed(body.substr(1));
      diskettes[i].files[trimmed(e.file_name)] = body;
      if (j % 2 == 0) against.files[trimmed(e.path_name) + trimmed(e.file_name)] = body.substr(0, body.size() / 2);
    }
  }
  std::vector<SetDiskette> set;
  for (std::size_t i = 0; i < disks; ++i) set.push_back({"D" + std::to_string(i), &diskettes[i]});
  std::map<std::string, int> said;
  int lines = 0;
  const LineSink sink = [&](const std::string& line) {
    ++lines;
    // A refused name may hold anything, but only in a DAMAGED line.
    if (line.find(": DAMAGED: ") != std::string::npos) {
      ++said["damaged"];
      return;
    }
    if (line.find(": INCOMPLETE: diskette ") != std::string::npos) ++said["incomplete"];
    for (const char* word : {": OK", ": CHANGED", ": MISSING"})
      if (ends_with(line, word)) ++said[word];
  };
  for (FileSource* data_folder : {static_cast<FileSource*>(nullptr), static_cast<FileSource*>(&against)}) {
    said.clear();
    lines = 0;
    const VerifyTally t = verify_set(set, data_folder, sink);
    const int status = t.status();
    check(status == 0 || status == 1 || status == 3);
    check((status == 3) == (t.damaged + t.incomplete + t.missing_diskettes > 0));
    check(said[": OK"] == t.ok);
    check(said[": CHANGED"] == t.changed);
    check(said[": MISSING"] == t.missing + t.missing_diskettes);
    check(said["damaged"] == t.damaged);
    check(said["incomplete"] == t.incomplete);
    check(lines == t.files() + t.missing_diskettes);
    if (!data_folder) check(t.changed == 0 && t.missing == 0);
  }
  return 0;
}
