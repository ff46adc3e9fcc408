/*
 * Judges a typed drive and path as the place restored files may go, and makes its folders when
 * they are missing. check_restore_target tests the spelling, turns the text into an absolute DOS
 * folder and follows it level by level on the host, without creating anything. Its result carries
 * the verdict, the folder and, where one level stands in the way, that level's name. For a missing
 * folder the caller passes the result's folder to make_target_folder; the text functions put a
 * refusal or the current target into words.
 */
#include "saverest/restore_target.h"

#include <algorithm>
#include <filesystem>

#include "core/numtext.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/drives.h"
#include "virn/platform/settings.h"

namespace virn::saverest {

namespace {

namespace fs = std::filesystem;

// weakly_canonical resolves links and dots in the part that exists and accepts a tail that does
// not, which a target still to be made needs.
std::string lower_path(const fs::path& p) {
  std::string s = fs::weakly_canonical(p).string();
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whether the host path lies inside (or is) the folder; names compared
// without case, so a differently spelled way into the folder is caught too.
bool inside(const std::string& host, const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return false;
  const std::string h = lower_path(host), f = lower_path(folder);
  // The character after the common start must be a slash, or the start must end in one: /disks/ab
  // is not inside /disks/a.
  return h == f || (h.size() > f.size() && h.compare(0, f.size(), f) == 0 && (f.back() == '/' || h[f.size()] == '/'));
}

// Every component as typed is a plain name, "." or "..".
bool plain_components(std::string_view text) {
  std::size_t at = text.size() >= 2 && text[1] == ':' ? 2 : 0;
  while (at < text.size()) {
    std::size_t end = text.find('\\', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(at, end - at);
    if (!part.empty() && part != "." && part != ".." && !is_plain_dos_name(part)) return false;
    // An empty part may stand only at the very start, as the leading backslash of \"D:\\A\". A
    // closing backslash gives no part at all, because the loop ends there.
    if (part.empty() && at != (text.size() >= 2 && text[1] == ':' ? 2 : 0)) return false;  // "A\\B"
    at = end + 1;
  }
  return true;
}

// The first `levels` parts below the root, each closed by a backslash: drive D with A, B and 1
// level gives \"D:\\A\\\", with 0 levels \"D:\\\".
std::string folder_text(char drive, const std::vector<std::string>& parts, std::size_t levels) {
  std::string out(1, drive);
  out += ":\\";
  for (std::size_t k = 0; k < levels; ++k) out += parts[k] + "\\";
  return out;
}

}  // namespace

RestoreTarget check_restore_target(Runtime& rt, std::string_view typed) {
  RestoreTarget out;
  const std::string text = dos_upper(trim(typed));
  if (text.empty() || text.find('/') != std::string::npos || !plain_components(text)) return out;
  DosName name;
  if (parse_dos_name(text, &name, false) || !name.device.empty() || name.wildcards) return out;
  Drives& drives = *rt.drives;
  const char drive = name.drive ? name.drive : drives.current();
  const std::vector<std::string> parts = absolute_parts(drives.cwd(drive), name);
  // Set before the verdicts below, because target_refusal_text takes the drive and the path it
  // names from here.
  out.folder = folder_text(drive, parts, parts.size());
  const std::optional<DriveKind> kind = drives.kind(drive);
  if (!kind) {
    out.verdict = TargetVerdict::kNoSuchDrive;
    return out;
  }
  if (*kind == DriveKind::kDiskette) {
    out.verdict = TargetVerdict::kDiskette;
    return out;
  }
  std::string root;
  if (drives.root(drive, &root)) {
    out.verdict = TargetVerdict::kNoSuchDrive;
    return out;
  }
  // Level by level: an existing folder goes on, a file stops the path, the
  // first missing level leaves the rest to be made.
  std::string host = root;
  std::size_t existing = 0;
  for (; existing < parts.size(); ++existing) {
    HostPath at;
    const std::vector<std::string> upto(parts.begin(), parts.begin() + long(existing) + 1);
    if (resolve_host_path(root, upto, &at)) break;
    if (!at.exists) break;
    if (!at.is_directory) {
      out.verdict = TargetVerdict::kThroughFile;
      out.blocker = folder_text(drive, parts, existing + 1);
      out.blocker.pop_back();
      return out;
    }
    host = at.path();
  }
  // The missing levels are added to the host path so that the tests below see where the folder
  // would end up. With only D:\A there, D:\A\B\C leaves existing at 1 and adds /B/C.
  for (std::size_t k = existing; k < parts.size(); ++k) host += "/" + parts[k];
  // Diskettes in folders of their own (VIRN_DRIVE_A, B) and the shelf.
  for (char d = 'A'; d <= 'Z'; ++d) {
    if (drives.kind(d) == DriveKind::kDiskette && inside(host, drives.folder(d))) {
      out.verdict = TargetVerdict::kDiskette;
      return out;
    }
  }
  if (rt.platform && inside(host, rt.platform->diskettes)) {
    out.verdict = TargetVerdict::kInShelf;
    return out;
  }
  // Decided after the diskette and shelf tests, so nobody is asked to create a folder that would
  // then be refused.
  if (existing < parts.size()) {
    out.verdict = TargetVerdict::kMissing;
    out.blocker = folder_text(drive, parts, existing + 1);
    out.blocker.pop_back();
    return out;
  }
  out.verdict = TargetVerdict::kReady;
  return out;
}

// Needs the closing backslash, since a level is taken only where one follows it; a bare root makes
// nothing. The first mkdir that fails ends it with its code, and levels made before that stay.
int make_target_folder(Dos& dos, const std::string& folder) {
  // "D:\A\B\": each level below the root that is not there yet.
  for (std::size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1)) {
    const std::string level = folder.substr(0, at);
    uint8_t attr = 0;
    if (dos.get_attributes(level, &attr) == 0 && (attr & dos_attr::kDirectory)) continue;
    if (int rc = dos.mkdir(level)) return rc;
  }
  return 0;
}

std::string target_refusal_text(const RestoreTarget& t) {
  std::string folder = t.folder;
  if (folder.size() > 3) folder.pop_back();
  switch (t.verdict) {
    case TargetVerdict::kReady:
    case TargetVerdict::kMissing: return "";
    case TargetVerdict::kNotValid: return "Not a valid Drive/Path";
    case TargetVerdict::kNoSuchDrive: return "Drive " + folder.substr(0, 2) + " does not exist";
    case TargetVerdict::kDiskette: return folder + " is on a diskette drive";
    case TargetVerdict::kInShelf: return folder + " is inside the diskette shelf";
    case TargetVerdict::kThroughFile: return t.blocker + " is a file, not a folder";
  }
  return "";
}

std::string restore_to_text(const std::string& target_folder, const std::string& data_folder) {
  if (target_folder.empty() || target_folder == data_folder) return "Default Drive";
  std::string shown = target_folder.size() > 3 ? target_folder.substr(0, target_folder.size() - 1) : target_folder;
  // Keeps the end of the path, the telling part: \"...\" and the last 17 characters make 20. The
  // 24 characters of D:\ARCHIVE\LOGS\YEAR1990 become ...IVE\LOGS\YEAR1990.
  if (shown.size() > 20) shown = "..." + shown.substr(shown.size() - 17);
  return shown;
}

}  // namespace virn::saverest
