// The DOS directory search: 8.3 names of a host folder matched against a
// DOS pattern, in name order, and the volume label of a diskette.
#include "dos_parts.h"


#include <cerrno>

namespace virn {

namespace {

// The volume label in the form a directory search reports it: up to eleven
// characters, a dot after the eighth.
std::string label_entry_name(const std::string& label) {
  // The cut to eleven comes first and the dot last, so the dot is no part of the eleven: "backup
  // disk" becomes "BACKUP D.ISK". Trailing blanks go before the length is tested, so a short
  // padded label gets no dot.
  std::string l = dos_upper(std::string_view(label).substr(0, 11));
  while (!l.empty() && l.back() == ' ') l.pop_back();
  if (l.size() > 8) l.insert(8, ".");
  return l;
}

}  // namespace

// Fills the part of the DOS search record from byte 21 on and leaves bytes 0 to 20 as they are;
// rec must have room for 43 bytes. Numbers go low byte first: a size of 0x00012345 is stored as 45
// 23 01 00.
void write_find_record(const DirEntry& entry, unsigned char* rec) {
  rec[21] = entry.attr;
  rec[22] = uint8_t(entry.time & 0xFF);
  rec[23] = uint8_t(entry.time >> 8);
  rec[24] = uint8_t(entry.date & 0xFF);
  rec[25] = uint8_t(entry.date >> 8);
  for (int i = 0; i < 4; ++i) rec[26 + i] = uint8_t(entry.size >> (8 * i));
  // All 13 name bytes are cleared and at most 12 are then written, so the name ends in a zero even
  // at the full length of "FILENAME.EXT".
  for (int i = 0; i < 13; ++i) rec[30 + i] = 0;
  for (std::size_t i = 0; i < entry.name.size() && i < 12; ++i) rec[30 + i] = uint8_t(entry.name[i]);
}

// Gathers every match at once into the state; find_next then only steps through that list, so what
// changes in the folder later does not disturb a running search.
int Dos::find_first(std::string_view pattern, uint8_t attributes, FindState* state) {
  const Drives::Access access(drives_);
  state->matches_.clear();
  state->next_ = 0;
  DosName dn;
  if (FileError e = parse_dos_name(pattern, &dn, true)) return fail(e);
  if (!dn.device.empty()) return fail(kNoMoreFiles);
  if (dn.trailing_separator) return fail(kPathNotFound);
  char drive = dn.drive ? dn.drive : drives_.current();
  std::string root;
  if (FileError e = drives_.root(drive, &root)) return fail(e);
  if (dn.parts.empty()) return fail(kNoMoreFiles);
  std::string leaf = dn.parts.back();
  // A pattern that ends in a dot name means the contents of that directory: "SUB\.." is searched
  // as "SUB\..\*.*".
  if (leaf == "." || leaf == "..") {
    dn.parts.push_back("*.*");
    leaf = "*.*";
  }
  dn.parts.pop_back();
  std::vector<std::string> dir_parts = absolute_parts(drives_.cwd(drive), dn);
  HostPath dir;
  if (FileError e = resolve_host_path(root, dir_parts, &dir)) return fail(e);
  if (!dir.exists || !dir.is_directory) return fail(kPathNotFound);

  std::vector<DirEntry>& out = state->matches_;
  // A label exists only in the root of a diskette, and an unreadable geometry or an empty label
  // just yields no label entry, not an error.
  if (attributes & dos_attr::kVolume) {
    DisketteGeometry g;
    if (dir_parts.empty() && drives_.kind(drive) == DriveKind::kDiskette &&
        !drives_.diskette_geometry(drive, &g) && !g.label.empty()) {
      DirEntry e;
      e.name = label_entry_name(g.label);
      e.attr = dos_attr::kVolume;
      struct stat st;
      // The label has no date of its own; the geometry file's time stands in for it.
      if (::stat((root + "/" + kDisketteMeta).c_str(), &st) == 0) host_stamp(st.st_mtim.tv_sec, &e.date, &e.time);
      if (dos_wildcard_match(leaf, e.name)) out.push_back(e);
    }
  }
  // The volume bit alone asks for the label only; together with other bits the label comes first
  // and the files follow.
  if (attributes != dos_attr::kVolume) {
    const std::string host_dir = dir.path();
    // "." and ".." head every directory but the root, as on a FAT disk.
    if (!dir_parts.empty() && (attributes & dos_attr::kDirectory)) {
      struct stat st;
      if (::stat(host_dir.c_str(), &st) == 0) {
        for (const char* dots : {".", ".."}) {
          if (!dos_wildcard_match(leaf, dots)) continue;
          DirEntry e;
          e.name = dots;
          e.attr = dos_attr::kDirectory;
          host_stamp(st.st_mtim.tv_sec, &e.date, &e.time);
          out.push_back(e);
        }
      }
    }
    std::vector<std::pair<std::string, std::string>> names;  // (upper, host)
    std::string up;
    if (!list_host_folder(host_dir, [&](std::string_view n) {
          if (is_dos_visible(n, &up) && dos_wildcard_match(leaf, up)) names.emplace_back(up, n);
        }))
      return fail_errno(errno);
    // By name; of host names that differ only in case the one that opening
    // by that name reaches (the exact upper-case one, else the first).
    std::sort(names.begin(), names.end(), [](const auto& x, const auto& y) {
      // With "readme.txt", "Readme.txt" and "README.TXT" in one folder, "README.TXT" sorts first
      // and the loop below passes over the other two.
      if (x.first != y.first) return x.first < y.first;
      if ((x.second == x.first) != (y.second == y.first)) return x.second == x.first;
      return x.second < y.second;
    });
    const uint8_t hidden_bits = dos_attr::kHidden | dos_attr::kSystem | dos_attr::kDirectory;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0 && names[i].first == names[i - 1].first) continue;
      struct stat st;
      // An entry that went away since the listing is left out. A link counts as what it points to,
      // and pipes, sockets and devices are not shown.
      if (::stat((host_dir + "/" + names[i].second).c_str(), &st) != 0) continue;
      if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
      DirEntry e;
      e.name = names[i].first;
      e.attr = attributes_of(st);
      // Hidden, system and directory entries appear only if the caller asked for each such bit
      // they carry; read-only and archive never keep an entry out.
      if ((e.attr & hidden_bits) & ~attributes) continue;
      e.size = S_ISDIR(st.st_mode) ? 0 : size_of(st);
      host_stamp(st.st_mtim.tv_sec, &e.date, &e.time);
      out.push_back(e);
    }
  }
  // Hands out the first match, or reports that there are no more files when the list is empty.
  return find_next(state);
}

int Dos::find_next(FindState* state) {
  if (state->next_ >= state->matches_.size()) return fail(kNoMoreFiles);
  state->found = state->matches_[state->next_++];
  return ok();
}

// find_first only copies its first match out of the list, so the list moved out here is still
// whole. When nothing matches, the result is empty and rc holds the "no more files" code.
std::vector<DirEntry> Dos::find_all(std::string_view pattern, uint8_t attributes, int* rc) {
  FindState state;
  const int first = find_first(pattern, attributes, &state);
  if (rc) *rc = first;
  if (first != 0) return {};
  std::vector<DirEntry> all = std::move(state.matches_);
  return all;
}

std::vector<std::string> Dos::find_names(std::string_view pattern, uint8_t attributes, int* rc) {
  std::vector<std::string> names;
  for (DirEntry& e : find_all(pattern, attributes, rc)) names.push_back(std::move(e.name));
  return names;
}

}  // namespace virn
