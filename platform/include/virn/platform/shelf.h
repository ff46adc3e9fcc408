// The diskette shelf: named virtual diskettes kept in one host folder
// (VIRN_DISKETTES), with which of them drives A: and B: hold.
//
// Each diskette has a folder of its own, named like the diskette, holding
// exactly its files and folders. Its type, whether it is formatted and
// whether it is write-protected, and the two drive slots, are kept outside
// those folders in one state file (kShelfState). Every change is made under
// the shelf lock and written beside the state file, then renamed over it, so
// a reader in another process sees the old state or the new one, never a
// mix; the drives look at the state at every access, so a diskette changed by
// a tool in a second terminal is what a running program finds next. The state
// is read and parsed again only when its file changed (another identity, size
// or modification time, to the nanosecond), and then from its first changed
// line on (ShelfReader); the file read is kept open, so a state renamed over
// it always has another identity.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "virn/platform/drives.h"

namespace virn {

inline constexpr const char* kShelfState = "shelf.txt";
inline constexpr const char* kShelfLock = "shelf.lock";
// The type word of a diskette that was never formatted.
inline constexpr std::string_view kRawDiskette = "raw";

// The type names of the diskette formats, "1.44M" first, as lists show them.
std::span<const std::string_view> diskette_type_names();
// The type name of a standard geometry ("720K"); empty for any other.
std::string diskette_type_name(const DisketteGeometry& g);
// The canonical type name of a text DisketteGeometry::by_name takes ("1440k"
// gives "1.44M"); empty when it names no type.
std::string canonical_diskette_type(std::string_view text);

// 1-32 letters, digits, "-" and "_", not starting with "-", and none of the
// words of the tool (next, eject, list, where, new, lock, unlock).
bool valid_diskette_name(std::string_view name);
// Diskette names compare without regard to case.
bool same_diskette_name(std::string_view a, std::string_view b);

struct ShelfDiskette {
  std::string name;
  std::string type;  // a type name, or kRawDiskette
  bool locked = false;
  bool formatted() const { return type != kRawDiskette; }
  bool operator==(const ShelfDiskette&) const = default;
};

struct ShelfState {
  std::vector<ShelfDiskette> diskettes;  // in the order they were made
  std::string slot_a, slot_b;            // the diskette in A: / B:, "" for none

  ShelfDiskette* find(std::string_view name);
  const ShelfDiskette* find(std::string_view name) const;
  // The slot of 'A' or 'B' (either case).
  std::string& slot(char letter);
  const std::string& slot(char letter) const;
  // 'A' or 'B' when a drive holds the diskette, else 0.
  char drive_of(std::string_view name) const;

  std::string text() const;
  bool operator==(const ShelfState&) const = default;
  // False with *why for a malformed state text.
  static bool parse(const std::string& text, ShelfState* out, std::string* why);
};

// Reads state texts one after another: each from the first line where it
// differs from the one read before (a changed drive, a diskette added at
// the end), which gives what reading it whole gives, so a shelf of
// thousands of diskettes is not read whole at every change.
class ShelfReader {
 public:
  ShelfReader();
  ~ShelfReader();
  ShelfReader(const ShelfReader&) = delete;
  ShelfReader& operator=(const ShelfReader&) = delete;
  // The state of the text; null with *why (a line number first) for a
  // malformed one, which leaves the last one read as the one to read on from.
  std::shared_ptr<const ShelfState> read(std::string text, std::string* why);

 private:
  struct Last;
  std::unique_ptr<Last> last_;
};

class Shelf {
 public:
  explicit Shelf(std::string folder) : folder_(std::move(folder)) {}
  const std::string& folder() const { return folder_; }
  // The host folder of a diskette's files.
  std::string diskette_folder(std::string_view name) const;

  // The state as last written; no state file yet is an empty shelf. False
  // with *why when it cannot be read or is damaged.
  bool read(ShelfState* out, std::string* why = nullptr) const;
  // The same, shared: the pointer stays the same for as long as the state
  // file does not change, so a caller may keep what it worked out from it.
  // Null with *why when it cannot be read or is damaged.
  std::shared_ptr<const ShelfState> current(std::string* why = nullptr) const;
  // How many times the state file was read and parsed so far.
  int reads() const { return reads_; }

  // Reads the state under the shelf lock, lets `change` edit it (and make or
  // clear diskette folders), then writes it in one step. `change` refuses by
  // returning false with *why; nothing is written then. A damaged state file
  // is never overwritten.
  bool update(const std::function<bool(ShelfState&, std::string*)>& change,
              std::string* why) const;

 private:
  // The state in the file (sets version_ when read, held_).
  std::shared_ptr<const ShelfState> read_file(const std::string& path, std::string* why) const;
  std::string folder_;
  mutable ShelfReader reader_;
  mutable FileVersion version_;  // of the state file state_ was read from
  mutable std::shared_ptr<void> held_;  // that file, open
  mutable std::shared_ptr<const ShelfState> state_;
  mutable int reads_ = 0;
};

// Empties a folder of every file and folder in it (formatting a diskette).
bool clear_folder(const std::string& folder, std::string* why);

}  // namespace virn
