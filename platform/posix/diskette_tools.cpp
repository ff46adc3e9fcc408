/*
 * Turns the words of a diskette command into a change of the shelf or of a drive's folder, and
 * hands back a status, the text to print and an error line as one ToolOutcome. disk_tool and
 * format_tool sort the words and pass the work to the helpers above them; diskette_tool_main wraps
 * either kind of tool as a program. The shelf is read with Shelf::read for reports and edited only
 * inside Shelf::update, whose callback refuses by returning false with a message. A drive that the
 * settings give a folder is kept apart from the shelf: its slot is neither shown nor changed, and
 * formatting works on the folder itself.
 */
#include "virn/platform/diskette_tools.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

#include "virn/platform/drives.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/shelf.h"

namespace virn {

const char* const kDiskToolUsage =
    "usage: virn-disk [list] | new NAME [TYPE|raw] | where NAME |"
    " A:|B: NAME|next|eject|lock|unlock | verify NAME...|--all [--against DATAFOLDER]";
const char* const kFormatToolUsage = "usage: virn-format A:|B: [/N:9 | /4]";

const char* const kDiskToolHelp =
    "virn-disk: keeps the diskette shelf of the virtual drives A: and B:, the\n"
    "diskettes the programs back up to and restore from, and says which diskette is\n"
    "in which drive. Both drives start empty.\n"
    "\n"
    "  virn-disk [list]               the drives (\"A: NAME\", \"A: empty\", \"A: folder\n"
    "                                 PATH\"), then each diskette: name, type, bytes used\n"
    "                                 and free, \" in A:\" or \" in B:\", \" locked\"\n"
    "  virn-disk new NAME [TYPE|raw]  a blank diskette of TYPE (1.44M 1.2M 720K 360K\n"
    "                                 320K 180K 160K; default 1.44M); raw: unformatted\n"
    "  virn-disk A: NAME              insert NAME in A: (the diskette there goes back\n"
    "                                 on the shelf)\n"
    "  virn-disk A: next              a new blank diskette of the drive's type, named\n"
    "                                 1, 2, ...\n"
    "  virn-disk A: eject             empty the drive\n"
    "  virn-disk A: lock | unlock     write-protect the diskette in A:, or allow\n"
    "                                 changes again\n"
    "  virn-disk where NAME           the folder that holds NAME's files\n"
    "  virn-disk verify NAME...       reads the diskettes of one backup set (any order),\n"
    "  virn-disk verify --all         or every set of the shelf, and says of each file\n"
    "    [--against DATAFOLDER]       OK, DAMAGED or INCOMPLETE; against a data folder\n"
    "                                 also CHANGED or MISSING there. Writes nothing;\n"
    "                                 status 0 all good, 1 changed or missing, 2 wrong\n"
    "                                 usage, 3 damaged or incomplete\n"
    "\n"
    "A: or B:, in either case, the colon optional. Names: 1 to 32 letters, digits, \"-\"\n"
    "and \"_\", not starting with \"-\", in any case; list, new, where, next, eject,\n"
    "lock and unlock are no names. In the programs' DOS command window (Alt-S), DISK\n"
    "takes the same words. A drive given a folder by VIRN_DRIVE_A (VIRN_DRIVE_B) takes\n"
    "no shelf diskettes.\n"
    "Exit status: 0 done, 1 refused (one line on standard error), 2 wrong usage.";

const char* const kFormatToolHelp =
    "virn-format: the platform's FORMAT program. Erases the diskette in the drive\n"
    "(its name and drive stay) and gives it a format; reads no keys and ends with the\n"
    "capacity and the bytes available.\n"
    "\n"
    "  virn-format A:        the drive's own type (VIRN_DRIVE_A_TYPE)\n"
    "  virn-format A: /N:9   720K in a 1.44M drive\n"
    "  virn-format A: /4     360K in a 1.2M drive\n"
    "\n"
    "A: or B:, in either case; the switch may follow the drive without a blank\n"
    "(A:/N:9). Any other pairing, an empty drive, a locked diskette, or a VIRN_DRIVE_A\n"
    "folder that holds files but is no virtual diskette is refused. The build puts a\n"
    "copy on drive Z: as DOS\\FORMAT.EXE, which SAVEREST's F1 runs.\n"
    "Exit status: 0 done, 1 refused (one line on standard error), 2 wrong usage.";

// What the diskette tools read of the settings.
constexpr std::string_view kToolSettings[] = {"VIRN_DISKETTES", "VIRN_DRIVE_A, VIRN_DRIVE_B",
                                              "VIRN_DRIVE_A_TYPE, VIRN_DRIVE_B_TYPE"};

namespace {

namespace fs = std::filesystem;

// Both leave the output empty, so a failed command prints nothing but its error line; they differ
// only in the status, which becomes the exit status of the program.
ToolOutcome refused(std::string why) { return {tool_status::kRefused, {}, std::move(why)}; }
ToolOutcome usage(std::string why) { return {tool_status::kUsage, {}, std::move(why)}; }

// Upper-casing both sides lets tool words, switches and "raw" be typed in either case.
bool same_word(const std::string& a, const char* b) { return dos_upper(a) == dos_upper(std::string_view(b)); }

// "a", "A", "a:", "B:" -> 'A' / 'B'; any other letter (with or without the
// colon) -> that letter; anything else -> 0.
char drive_letter(const std::string& word) {
  // "AB" fails here for want of a colon in second place, while "1:" gets past this line and is
  // turned down by the letter range below.
  if (word.empty() || word.size() > 2 || (word.size() == 2 && word[1] != ':')) return 0;
  char c = dos_upper(word[0]);
  return c >= 'A' && c <= 'Z' ? c : 0;
}

// An empty result means the settings name no folder for the drive, so it takes its diskette from
// the shelf; callers test for that before they look at a slot.
std::string folder_drive(const PlatformSettings& s, char letter) {
  auto it = s.drives.find(letter);
  return it == s.drives.end() ? std::string() : it->second;
}

std::string drive_type(const PlatformSettings& s, char letter) {
  auto it = s.drive_types.find(letter);
  return it == s.drive_types.end() ? std::string("1.44M") : it->second;
}

// A missing path, a plain file and a folder that cannot be read all give false, so a caller takes
// over a folder only when it was seen to be empty.
bool is_empty_folder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec) && fs::is_empty(path, ec);
}

// Makes the folder of a new shelf diskette; one left behind empty by an
// interrupted run is taken, one holding anything is not.
bool make_diskette_folder(const std::string& folder, std::string* why) {
  // Making the folder comes first and the look at an existing one second, so there is no gap
  // between finding the name free and taking it.
  if (::mkdir(folder.c_str(), 0777) == 0 || (errno == EEXIST && is_empty_folder(folder))) return true;
  *why = errno == EEXIST ? folder + " already exists and is no shelf diskette"
                         : "cannot make " + folder + ": " + std::strerror(errno);
  return false;
}

// The numbers the shelf's diskettes are named by ("1", "2", ...: digits,
// no leading zero), in order.
std::vector<uint64_t> numbers_taken(const ShelfState& state) {
  std::vector<uint64_t> taken;
  for (const ShelfDiskette& d : state.diskettes) {
    const std::string& name = d.name;
    // At most 18 digits are taken because such a number fits in 64 bits, so stoull below cannot
    // overflow. "0" and "007" are passed over: std::to_string, which makes the names for "next",
    // gives neither spelling for a number from 1 up.
    if (name.empty() || name.size() > 18 || name[0] == '0' ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    taken.push_back(std::stoull(name));
  }
  // The binary search in change_drive needs this order.
  std::sort(taken.begin(), taken.end());
  return taken;
}

// Used and free bytes of a shelf diskette as the drives count them.
std::pair<uint64_t, uint64_t> usage_of(const Shelf& shelf, const ShelfDiskette& d) {
  // A raw diskette has no geometry to look up, so it is listed with zeros, as in "BLANK raw 0 0".
  if (!d.formatted()) return {0, 0};
  // The dereference relies on each type other than raw being one by_name takes; make_new keeps to
  // this by storing the canonical name.
  DisketteGeometry g = *DisketteGeometry::by_name(d.type);
  uint32_t used = diskette_used_clusters(shelf.diskette_folder(d.name), g.cluster_bytes());
  // The host folder can hold more than the diskette would. With 354 clusters in all and 360 used,
  // the unsigned subtraction would wrap to a huge number, so free is held at 0; the used figure is
  // still reported in full.
  uint64_t free = used >= g.total_clusters ? 0 : g.total_clusters - used;
  return {uint64_t(used) * g.cluster_bytes(), free * g.cluster_bytes()};
}

// A folder from the settings wins over whatever the slot in the shelf state says. The line has no
// newline, as change_drive may still add " locked" to it.
std::string drive_line(const PlatformSettings& s, const ShelfState& state, char letter) {
  std::string line = std::string(1, letter) + ": ";
  const std::string folder = folder_drive(s, letter);
  if (!folder.empty()) return line + "folder " + folder;
  const std::string& name = state.slot(letter);
  return line + (name.empty() ? "empty" : name);
}

ToolOutcome list(const PlatformSettings& s, const Shelf& shelf) {
  ShelfState state;
  std::string why;
  if (!shelf.read(&state, &why)) return refused(why);
  ToolOutcome r;
  for (char letter : {'A', 'B'}) r.out += drive_line(s, state, letter) + "\n";
  for (const auto& d : state.diskettes) {
    auto [used, free] = usage_of(shelf, d);
    r.out += d.name + " " + d.type + " " + std::to_string(used) + " " + std::to_string(free);
    // drive_of gives 0 for a diskette in neither drive, which skips this part of the line.
    if (char l = state.drive_of(d.name)) r.out += std::string(" in ") + l + ":";
    if (d.locked) r.out += " locked";
    r.out += "\n";
  }
  return r;
}

ToolOutcome make_new(const Shelf& shelf, const std::string& name, const std::string& type_word) {
  // "raw" is tested on its own because it is not a format name. The type is settled before the
  // shelf is locked, so a wrong word costs no update and counts as wrong usage, not as a refusal.
  std::string type = same_word(type_word, "raw") ? std::string(kRawDiskette) : canonical_diskette_type(type_word);
  if (type.empty()) return usage("unknown diskette type " + type_word + " (1.44M 1.2M 720K 360K 320K 180K 160K raw)");
  std::string why;
  bool ok = shelf.update(
      [&](ShelfState& state, std::string* why) {
        if (const ShelfDiskette* d = state.find(name)) {
          *why = "diskette " + d->name + " is already on the shelf";
          return false;
        }
        // The folder is made before the entry is added, so the state never names a diskette whose
        // folder could not be made. If writing the state then fails, an empty folder stays behind,
        // which the next attempt takes over.
        if (!make_diskette_folder(shelf.diskette_folder(name), why)) return false;
        state.diskettes.push_back({name, type, false});
        return true;
      },
      &why);
  return ok ? ToolOutcome{} : refused(why);
}

ToolOutcome where(const Shelf& shelf, const std::string& name) {
  ShelfState state;
  std::string why;
  if (!shelf.read(&state, &why)) return refused(why);
  const ShelfDiskette* d = state.find(name);
  if (!d) return refused("no diskette " + name + " on the shelf");
  // The path is built from the name as stored, not as typed: names match in any case, but host
  // folder names may be case-sensitive.
  return {tool_status::kDone, shelf.diskette_folder(d->name) + "\n", {}};
}

// Carries out one word for one drive in a single update, so a new diskette and its insertion by
// "next" are written together or not at all.
ToolOutcome change_drive(const PlatformSettings& s, const Shelf& shelf, char letter,
                         const std::string& word) {
  const std::string drive = std::string(1, letter) + ":";
  if (letter != 'A' && letter != 'B') return refused(drive + " is no diskette drive");
  const std::string folder = folder_drive(s, letter);
  if (!folder.empty())
    return refused("drive " + drive + " is the folder " + folder + " (VIRN_DRIVE_" + letter +
                   "); its diskette is changed there");
  // Filled in inside the update, so it describes the state this change leaves, even if another
  // process changes the drive right after.
  std::string line;  // the drive as the change leaves it
  std::string why;
  bool ok = shelf.update(
      [&](ShelfState& state, std::string* why) {
        std::string& slot = state.slot(letter);
        if (same_word(word, "eject")) {
          // Ejecting from an empty drive is no error; the slot is simply empty again.
          slot.clear();
        } else if (same_word(word, "lock") || same_word(word, "unlock")) {
          ShelfDiskette* d = state.find(slot);
          if (!d) {
            *why = "no diskette in drive " + drive;
            return false;
          }
          d->locked = same_word(word, "lock");
        } else if (same_word(word, "next")) {
          const std::vector<uint64_t> taken = numbers_taken(state);
          std::string name;
          // Takes the lowest number that is neither on the shelf nor the name of a folder or file
          // already in use. With diskettes 1, 2 and 4 it gives 3; if a folder 3 with stray files
          // is there too, it goes on past 4 to 5.
          for (uint64_t n = 1;; ++n) {
            name = std::to_string(n);
            std::error_code ec;
            if (!std::binary_search(taken.begin(), taken.end(), n) &&
                (!fs::exists(shelf.diskette_folder(name), ec) || is_empty_folder(shelf.diskette_folder(name))))
              break;
          }
          if (!make_diskette_folder(shelf.diskette_folder(name), why)) return false;
          // The new diskette counts as formatted at once, in the drive's own type; an empty folder
          // is all a blank diskette needs.
          state.diskettes.push_back({name, drive_type(s, letter), false});
          // The slot is a string of the state itself and not part of the diskettes vector, so the
          // reference is still good after push_back.
          slot = name;
        } else {
          const ShelfDiskette* d = state.find(word);
          if (!d) {
            *why = "no diskette " + word + " on the shelf";
            return false;
          }
          char other = letter == 'A' ? 'B' : 'A';
          // One diskette cannot be in both drives. Inserting it again in the drive that already
          // holds it passes this test and changes nothing.
          if (state.drive_of(d->name) == other) {
            *why = "diskette " + d->name + " is in drive " + other + ":";
            return false;
          }
          slot = d->name;
        }
        line = drive_line(s, state, letter);
        if (const ShelfDiskette* d = state.find(slot); d && d->locked) line += " locked";
        line += "\n";
        return true;
      },
      &why);
  if (!ok) return refused(why);
  return {tool_status::kDone, line, {}};
}

std::string thousands(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits from it to the end:
    // 1457664 has 6 left at index 1 and 3 at index 4, giving 1,457,664.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string format_report(const std::string& what, const std::string& type, const DisketteGeometry& g) {
  std::string total = thousands(g.total_bytes());
  auto line = [&](const std::string& figure, const char* text) {
    // Pads the figure on the left to the width of the total; the size test keeps the unsigned
    // difference from wrapping. Both lines show the total, as a diskette just formatted holds no
    // files.
    return std::string(total.size() > figure.size() ? total.size() - figure.size() : 0, ' ') + figure + text;
  };
  return "Formatting " + what + " as " + type + "\nFormat complete.\n\n" +
         line(total, " bytes total disk space\n") + line(total, " bytes available on disk\n");
}

}  // namespace

// Tells by form alone whether the words are a drive change, without looking at the shelf. Any
// letter passes, so "C: next" reaches change_drive and is refused there with a clearer message
// than the usage line.
bool is_drive_change(const std::vector<std::string>& words) {
  if (words.size() != 2 || !drive_letter(words[0])) return false;
  // The tool words are tested first because valid_diskette_name turns them down as names.
  for (const char* w : {"next", "eject", "lock", "unlock"})
    if (same_word(words[1], w)) return true;
  return valid_diskette_name(words[1]);
}

ToolOutcome disk_tool(const PlatformSettings& s, const std::vector<std::string>& words) {
  const Shelf shelf(s.diskettes);
  if (words.empty() || (words.size() == 1 && same_word(words[0], "list"))) return list(s, shelf);
  if (same_word(words[0], "new") && (words.size() == 2 || words.size() == 3)) {
    if (!valid_diskette_name(words[1]))
      return usage("bad diskette name " + words[1] +
                   " (1-32 letters, digits, - and _, not starting with -; no tool word)");
    return make_new(shelf, words[1], words.size() == 3 ? words[2] : std::string("1.44M"));
  }
  // The name needs no check here: it is only looked up, and one that breaks the rules is reported
  // as not on the shelf.
  if (same_word(words[0], "where") && words.size() == 2) return where(shelf, words[1]);
  if (words.size() == 2 && drive_letter(words[0])) {
    if (!is_drive_change(words)) return usage("bad diskette name " + words[1]);
    return change_drive(s, shelf, drive_letter(words[0]), words[1]);
  }
  return usage(kDiskToolUsage);
}

ToolOutcome format_tool(const PlatformSettings& s, const std::vector<std::string>& words) {
  // DOS takes a switch with or without a blank before it: "A:/N:9".
  std::vector<std::string> pieces;
  for (const std::string& w : words) {
    std::size_t start = 0;
    while (start < w.size()) {
      // The search starts one past the piece's own first character, so a slash opens a new piece
      // instead of ending its own. "A:/N:9" is cut at index 2 into "A:" and "/N:9".
      std::size_t slash = w.find('/', start + 1);
      if (slash == std::string::npos) slash = w.size();
      pieces.push_back(w.substr(start, slash - start));
      start = slash;
    }
  }
  char letter = 0;
  bool n9 = false, four = false;
  for (const std::string& p : pieces) {
    if (same_word(p, "/N:9")) {
      n9 = true;
    } else if (same_word(p, "/4")) {
      four = true;
    } else if (p[0] == '/') {
      return usage("Invalid switch - " + p);
    } else if (!letter && drive_letter(p) && p.size() == 2) {
      letter = drive_letter(p);
    } else {
      return usage(kFormatToolUsage);
    }
  }
  if (!letter) return usage(kFormatToolUsage);
  const std::string drive = std::string(1, letter) + ":";
  if (letter != 'A' && letter != 'B') return refused(drive + " is no diskette drive; not formatted");
  const std::string drive_kind = drive_type(s, letter);
  std::string type = drive_kind;
  if (n9 && four) return refused("/N:9 and /4 do not go together; not formatted");
  if (n9 || four) {
    const char* sw = n9 ? "/N:9" : "/4";
    const char* in = n9 ? "1.44M" : "1.2M";
    // The types are compared as exact text. /N:9 in a 1.44M drive gives 720K and /4 in a 1.2M
    // drive gives 360K; /4 in a 1.44M drive is refused.
    if (drive_kind != in)
      return refused(std::string(sw) + " needs a " + in + " drive; drive " + drive + " is a " +
                     drive_kind + " drive; not formatted");
    type = n9 ? "720K" : "360K";
  }
  // Looked up before anything is erased, as both ways of formatting below need it.
  const DisketteGeometry g = *DisketteGeometry::by_name(type);

  const std::string folder = folder_drive(s, letter);
  if (!folder.empty()) {
    std::error_code ec;
    // A folder with files is formatted only if it carries the diskette's meta file, so a wrong
    // setting does not wipe ordinary files. A missing or empty folder goes on to format_diskette.
    if (fs::exists(folder, ec) && !fs::exists(fs::path(folder) / kDisketteMeta, ec) && !is_empty_folder(folder))
      return refused("drive " + drive + " is the plain folder " + folder + ", no diskette; not formatted");
    std::string why;
    if (!format_diskette(folder, g, &why)) return refused(why + "; not formatted");
    return {tool_status::kDone, format_report("drive " + drive + " (folder " + folder + ")", type, g), {}};
  }

  // Unformatted first, so a format cut short leaves a diskette that says so.
  const Shelf shelf(s.diskettes);
  std::string name, why;
  bool ok = shelf.update(
      [&](ShelfState& state, std::string* why) {
        ShelfDiskette* d = state.find(state.slot(letter));
        if (!d) {
          *why = "no diskette in drive " + drive + "; not formatted";
          return false;
        }
        if (d->locked) {
          *why = "diskette " + d->name + " in drive " + drive + " is write-protected; not formatted";
          return false;
        }
        // The name is kept for the steps after this update, which must work on this same diskette
        // even if another process changes the drive in the meantime.
        name = d->name;
        d->type = kRawDiskette;
        return true;
      },
      &why);
  if (!ok) return refused(why);
  std::error_code ec;
  fs::create_directories(shelf.diskette_folder(name), ec);  // a folder removed by hand comes back
  // The emptying runs between the two updates, without the shelf lock. If it fails, the diskette
  // stays raw, as the first update has already written.
  if (!clear_folder(shelf.diskette_folder(name), &why)) return refused(why + "; diskette " + name + " left unformatted");
  ok = shelf.update(
      [&](ShelfState& state, std::string* why) {
        ShelfDiskette* d = state.find(name);
        // Looked up again by name because the state may have changed while the folder was emptied.
        // A diskette that is gone or now locked is refused; one merely ejected still gets its
        // format.
        if (!d || d->locked) {
          *why = "diskette " + name + " was changed meanwhile; left unformatted";
          return false;
        }
        d->type = type;
        return true;
      },
      &why);
  if (!ok) return refused(why);
  return {tool_status::kDone, format_report("diskette " + name + " in drive " + drive, type, g), {}};
}

int diskette_tool_main(int argc, char** argv, const char* name, const char* help, DisketteTool tool) {
  std::vector<std::string> words(argv + 1, argv + argc);
  if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
    std::cout << help << "\n\n" << settings_help_text(kToolSettings);
    return tool_status::kDone;
  }
  ToolOutcome r;
  try {
    // The settings are read inside the try, so an exception from them or from the tool ends as one
    // error line and the refused status.
    r = tool(PlatformSettings::from_environment(), words);
  } catch (const std::exception& e) {
    r = refused(e.what());
  }
  // Flushed before the error line is written, so the two come in this order when both streams go
  // to the same place.
  std::cout << r.out << std::flush;
  if (!r.error.empty()) std::cerr << name << ": " << r.error << "\n";
  return r.status;
}

}  // namespace virn
