// Verifying a backup set without restoring it: every diskette of the set is
// read, never written. Each VIRNDIR.SYS is taken apart, each file's portions
// must form one chain (B on one diskette, C and E as record 4 of the next
// ones, with consecutive FN and the same name, DOF, TOF and SIZE), each
// portion's bytes must be there in full, and each packed file must inflate
// through the suite's own unpacker with its CRC and size right. Against a
// data folder each file is also compared byte for byte with the data
// folder's file of that name.
//
// Files are streamed: memory stays bounded whatever the set's size (one
// directory file at a time, fixed buffers for the bytes).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "saverest/archiver.h"
#include "virn/platform/settings.h"

namespace virn::saverest {

// Files by DOS name ("CREW.DAT", "MTXTFILE\NOTE.TXT") in one folder: a
// diskette's \VVIRN, or the data folder to compare with.
class FileSource {
 public:
  virtual ~FileSource() = default;
  // The file's size; nullopt when there is no such file (or no plain name).
  virtual std::optional<uint64_t> size(std::string_view dos_path) = 0;
  // The file's bytes from its start; a file that cannot be opened reads as
  // a read error.
  virtual ByteReader open(std::string_view dos_path) = 0;
};

// A host folder, names matched without case, each level a plain DOS name.
std::unique_ptr<FileSource> host_folder_source(std::string host_folder);

// One diskette of a set.
struct SetDiskette {
  std::string name;    // as the shelf names it
  FileSource* files = nullptr;
};

struct VerifyTally {
  int ok = 0, changed = 0, missing = 0, damaged = 0, incomplete = 0;
  int missing_diskettes = 0;
  int files() const { return ok + changed + missing + damaged + incomplete; }
  void add(const VerifyTally& t);
  // 0 all good, 1 changed or missing here, 3 damaged or incomplete.
  int status() const;
};

using LineSink = std::function<void(const std::string& line)>;

// Verifies the diskettes of one set, given in any order: one line per file
// ("NAME: OK", "CHANGED", "MISSING", "DAMAGED: reason", "INCOMPLETE:
// diskette n missing"), and "DISKETTE n: MISSING" for a number the set
// lacks. against: the data folder to compare with, or null.
VerifyTally verify_set(const std::vector<SetDiskette>& diskettes, FileSource* against, const LineSink& line);

// What a diskette's VIRNDIR.SYS says of its place: nullopt when it holds no
// backup (no directory, no entry).
struct DisketteTag {
  int module = 0;
  std::string backup_date;  // DOB of record 4
  int disk = 0;             // FN of record 4
};
std::optional<DisketteTag> diskette_tag(FileSource& files);

// virn-disk verify's words: NAME... | --all, then [--against DATAFOLDER].
// Writes the lines and the closing count to out, a refusal to err (without
// the program's name); returns the exit status (2: wrong usage, an unknown
// diskette, diskettes of several sets).
int verify_command(const PlatformSettings& settings, const std::vector<std::string>& words, std::ostream& out,
                   std::ostream& err);
extern const char* const kVerifyUsage;

}  // namespace virn::saverest
