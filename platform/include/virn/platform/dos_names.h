// DOS names on a host file system.
//
// The programs build file names the DOS way: fixed-width fields padded with
// blanks, names ending in NUL, stems longer than eight characters that DOS
// quietly cuts, device names such as LPT1 that are never files. This module
// is the one place where such a name text becomes a host path: it cleans and
// checks the name, keeps it inside the drive's root folder, and finds the
// existing host entry that matches it case-insensitively (new entries are
// created in upper case).
#pragma once

#include <sys/stat.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "virn/platform/errors.h"

namespace virn {

// DOS upper case: a-z become A-Z, every other byte stays as it is.
constexpr char dos_upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
std::string dos_upper(std::string_view s);
// The words of a command text, split at blanks and tabs as DOS splits them.
std::vector<std::string> split_blanks(std::string_view text);

// A DOS name text taken apart. Components are clean upper-case 8.3 names;
// "." and ".." are kept as written and folded by absolute_parts().
struct DosName {
  char drive = 0;         // 'A'..'Z', or 0 for the current drive
  bool absolute = false;  // the path began with "\" (after any drive)
  std::vector<std::string> parts;
  std::string device;     // "LPT1".."LPT4", "COM1".."COM4", "CON", "NUL"; empty for files
  bool wildcards = false;  // the last part holds "?" or "*"
  bool trailing_separator = false;  // the text ended in "\" ("C:\DATA\")
};

// Splits and cleans a DOS name text: ends at NUL; "\" or "/" separate;
// "X:" selects a drive; in every component blanks before the dot and a
// trailing dot are dropped and the stem and extension are cut to 8 and 3 as
// DOS cuts them. Device names (with or without a colon, with any extension,
// in any folder; PRN = LPT1, AUX = COM1) set `device`. Wildcards are accepted
// only in the last component and only when allow_wildcards. Failures:
// bad characters, several dots, a misplaced colon, an empty component,
// an empty name -> {3 path not found, 64 bad file name}; a drive letter
// that is not A-Z -> {15 invalid drive, 68}.
FileError parse_dos_name(std::string_view text, DosName* out, bool allow_wildcards = false);

// One component cleaned as above ("N123  .PUR" -> "N123.PUR",
// "PRTCODES." -> "PRTCODES", "longfilename.dat" -> "LONGFILE.DAT").
// nullopt when the component holds a character DOS refuses.
std::optional<std::string> clean_component(std::string_view component, bool allow_wildcards = false);

// The device a name text names, or "" (see DosName::device).
std::string device_name(std::string_view text);

// One plain DOS file name, taken strictly, for a name that comes from outside
// (a request file, a directory file): 1-8 characters, optionally "." and 1-3
// more, each one DOS allows in a name, no wildcard, and not a device (any
// name device_name knows, with or without an extension, nor CLOCK$). Unlike
// clean_component nothing is cut or dropped: "TOOLONGNAME.DAT" is refused, not
// read as TOOLONGN.DAT, and neither blanks nor a trailing dot are taken.
bool is_plain_dos_name(std::string_view text);

// Empty, or a relative folder prefix of plain names each followed by "\"
// ("MTXTFILE\", "A\B.C\"): no drive, no leading "\", no "." or "..".
bool is_plain_dos_folder_prefix(std::string_view text);

// True when a host directory entry is visible to DOS: its upper-case form is
// a valid 8.3 name (ASCII only; no blanks, one dot at most, no leading dot).
// "." and ".." are not names. *upper receives the upper-case form.
bool is_dos_visible(std::string_view host_name, std::string* upper = nullptr);

// The 11-character directory form ("NAME    EXT"): "*" fills the rest of its
// field with "?", so "*.*" is eleven "?" and a name without extension has
// three blanks there.
std::array<char, 11> fcb_form(std::string_view name83);

// DOS wildcard match of two clean names: "?" matches any character in its
// position, a blank included (so "SVCLASS?.DAT" also matches "SVCLASS.DAT"),
// "*" matches the rest of the stem or extension, "*.*" matches every name.
bool dos_wildcard_match(std::string_view pattern, std::string_view name);

// The target of a COPY or REN template such as "*.BAK" or "??X*.*" for one
// source name, the way DOS fills it in.
std::string apply_name_template(std::string_view template_name, std::string_view name);

// The absolute component list of a name on its drive: cwd is the drive's
// current directory in DOS form ("\" or "\DATA\SUB"); "." is dropped, ".."
// removes one component and stays at the root.
std::vector<std::string> absolute_parts(std::string_view cwd, const DosName& name);

// DOS form of a component list: "\" or "\DATA\FILE.DAT".
std::string dos_path_text(const std::vector<std::string>& parts);

// Calls each(name) for every entry of a host folder, "." and ".." too, as
// the kernel lists them a block at a time (one opening, no stat; a read
// error ends the listing as readdir's end would). *folder, when given, gets
// the folder's fstat (st_mode 0 when that fails). False, errno set, when
// the folder cannot be opened.
bool list_host_folder(const std::string& dir, const std::function<void(std::string_view)>& each,
                      struct stat* folder = nullptr);

// The host entry in host_dir whose upper-case form equals upper_name (an
// exact upper-case entry wins over others that differ only in case).
// *followed, when given, gets the entry's stat where it is no symbolic link
// and was found under its exact name (st_mode left as it was otherwise).
std::optional<std::string> find_host_entry(const std::string& host_dir, std::string_view upper_name,
                                           struct stat* followed = nullptr);

// Where a DOS path lives on the host.
struct HostPath {
  std::string dir;   // host folder that holds the leaf (the root itself when leaf is empty)
  std::string leaf;  // existing host entry name, or the upper-case name to create; empty for the root
  bool exists = false;
  bool is_directory = false;
  unsigned mode = 0;  // the entry's st_mode (followed) when it exists
  std::string path() const { return leaf.empty() ? dir : dir + "/" + leaf; }
};

// Walks absolute components below a drive's host root folder. Every
// component but the last must be an existing directory ({3, 76} when one is
// missing or a file). The last may be missing (exists == false).
FileError resolve_host_path(const std::string& root, const std::vector<std::string>& parts,
                            HostPath* out);
// The host folder that holds the last of `parts` (the root for none), its
// components walked as resolve_host_path walks them; the last itself is not
// looked for.
FileError resolve_host_folder(const std::string& root, const std::vector<std::string>& parts,
                              std::string* dir);

}  // namespace virn
