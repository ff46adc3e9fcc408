/*
 * Turns DOS path text into names in a host folder tree and back. Text is parsed into a DosName,
 * absolute_parts joins it to the current directory as a list of upper-case components, and the
 * resolve functions walk that list below a root folder, matching host names without regard to
 * case. Wildcards and rename templates work on a blank-padded form of eleven characters instead.
 * Nothing is shared between calls, and a default FileError means success.
 */
#include "virn/platform/dos_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace virn {

namespace {

// A bad name and a missing path carry the same DOS code; only the run-time code tells them apart.
constexpr FileError kBadName{dos_error::kPathNotFound, rt_error::kBadFileName};
constexpr FileError kNoPath{dos_error::kPathNotFound, rt_error::kPathNotFound};
constexpr FileError kBadDrive{dos_error::kInvalidDrive, rt_error::kDeviceUnavailable};

// Characters DOS accepts in a name besides letters and digits. Bytes 80h and
// up are refused: the host names are UTF-8 and could not carry them as the
// programs mean them.
bool is_name_char(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the terminator of its string, so a NUL byte has to be ruled out separately.
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

bool is_wild(char c) { return c == '*' || c == '?'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The device a cleaned last component names: the stem decides, any
// extension is ignored, as DOS does.
std::string device_of_component(std::string_view clean) {
  // Without a dot, find gives npos and the whole name is the stem. The comparison is
  // case-sensitive, so the input must already be upper case: "CON.TXT" yields "CON", "con" yields
  // nothing.
  std::string_view stem = clean.substr(0, clean.find('.'));
  static constexpr std::string_view kDevices[] = {"LPT1", "LPT2", "LPT3", "LPT4", "COM1", "COM2",
                                                 "COM3", "COM4", "CON",  "NUL",  "PRN",  "AUX"};
  for (auto d : kDevices) {
    if (stem == d) {
      // PRN and AUX are aliases, so callers see just one name for each of these devices.
      if (d == "PRN") return "LPT1";
      if (d == "AUX") return "COM1";
      return std::string(d);
    }
  }
  return {};
}

}  // namespace

std::string dos_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = dos_upper(c);
  return out;
}

std::vector<std::string> split_blanks(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    // Blanks at the end of the text leave i equal to start, and no empty word is added.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

// Brings one path component into upper-case 8.3 form, or returns nullopt if it can't be a DOS
// name. Callers handle "." and ".." themselves, since "." would end up here with an empty stem and
// be refused.
std::optional<std::string> clean_component(std::string_view component, bool allow_wildcards) {
  component = trim_blanks(component);
  // "PRTCODES." is PRTCODES: one trailing dot goes.
  if (!component.empty() && component.back() == '.') component.remove_suffix(1);
  std::size_t dot = component.find('.');
  std::string_view stem = component.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : component.substr(dot + 1);
  if (ext.find('.') != std::string_view::npos) return std::nullopt;
  // Blanks before the dot are dropped ("N123  .PUR"); any blank left is inside
  // the stem or extension and makes the name invalid.
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  if (stem.empty()) return std::nullopt;
  if (!ext.empty() && ext.front() == ' ') return std::nullopt;
  auto valid = [&](std::string_view part) {
    for (char c : part) {
      if (is_name_char(c)) continue;
      if (allow_wildcards && is_wild(c)) continue;
      return false;
    }
    return true;
  };
  if (!valid(stem) || !valid(ext)) return std::nullopt;
  // Parts that are too long are cut, not refused: "longfilename.text" becomes "LONGFILE.TEX". The
  // character check ran on the full parts, so a bad character beyond the cut still rejects the
  // name.
  std::string out = dos_upper(stem.substr(0, 8));
  if (!ext.empty()) out += "." + dos_upper(ext.substr(0, 3));
  return out;
}

// Splits the text into drive, flags and cleaned components without touching the disk. The result
// is reset first but filled as parsing goes on, so after an error it may hold a partial name.
FileError parse_dos_name(std::string_view text, DosName* out, bool allow_wildcards) {
  *out = DosName{};
  // The name ends at the first NUL, whatever follows it in the view.
  std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() >= 2 && text[1] == ':') {
    char d = dos_upper(text[0]);
    if (d < 'A' || d > 'Z') return kBadDrive;
    out->drive = d;
    text.remove_prefix(2);
  }
  if (text.empty()) {
    // "A:" alone names the drive's current directory; nothing at all is no name.
    return out->drive ? FileError{} : kBadName;
  }
  // The drive is already gone here, so "A:\B" is absolute while "A:B" stays relative to the
  // current directory of drive A.
  if (is_separator(text.front())) {
    out->absolute = true;
    text.remove_prefix(1);
  }
  if (!text.empty() && is_separator(text.back())) {
    out->trailing_separator = true;
    text.remove_suffix(1);
  }
  if (text.empty()) return {};  // the root, "\"

  std::vector<std::string_view> raw;
  std::size_t start = 0;
  // The index runs one past the end so that the last component, which no separator follows, is
  // pushed too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || is_separator(text[i])) {
      raw.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  for (std::size_t i = 0; i < raw.size(); ++i) {
    bool last = i + 1 == raw.size();
    std::string_view part = trim_blanks(raw[i]);
    // A doubled separator inside the path, as in "A\\B", gives an empty part and counts as a path
    // that isn't found.
    if (part.empty()) return kNoPath;
    if (part == "." || part == "..") {
      out->parts.emplace_back(part);
      continue;
    }
    bool colon = false;
    // A colon may end the last component only, and line by line that component must then prove to
    // be a device: "LPT1:" passes, "FOO:" is a bad name.
    if (last && part.back() == ':') {
      colon = true;
      part.remove_suffix(1);
    }
    auto clean = clean_component(part, last && allow_wildcards);
    if (!clean) return kBadName;
    if (last) {
      // Folders in front don't matter, so "\DIR\CON" still names the device CON.
      out->device = device_of_component(*clean);
      if (colon && out->device.empty()) return kBadName;
      out->wildcards = clean->find_first_of("*?") != std::string::npos;
    }
    out->parts.push_back(std::move(*clean));
  }
  return {};
}

// An empty result means either that the text names no device or that it could not be parsed.
std::string device_name(std::string_view text) {
  DosName name;
  if (parse_dos_name(text, &name, false)) return {};
  return name.device;
}

// Stricter than clean_component: nothing is trimmed or cut, so "LONGFILENAME" is refused here. A
// second dot fails too, because a dot is not a name character and would sit in the extension.
bool is_plain_dos_name(std::string_view text) {
  std::size_t dot = text.find('.');
  std::string_view stem = text.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  if (stem.empty() || stem.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  if (!std::all_of(stem.begin(), stem.end(), is_name_char) ||
      !std::all_of(ext.begin(), ext.end(), is_name_char)) {
    return false;
  }
  const std::string upper = dos_upper(text);
  // CLOCK$ is a device DOS keeps for itself; the programs never open it, so
  // device_name does not know it, but it is no file name either.
  return device_of_component(upper).empty() && dos_upper(stem) != "CLOCK$";
}

// Accepts an empty prefix or one where each folder ends in a backslash: "A\B\" passes, "A\B" does
// not. A forward slash is no separator here and fails as a name character.
bool is_plain_dos_folder_prefix(std::string_view text) {
  while (!text.empty()) {
    std::size_t cut = text.find('\\');
    if (cut == std::string_view::npos || !is_plain_dos_name(text.substr(0, cut))) return false;
    text.remove_prefix(cut + 1);
  }
  return true;
}

bool is_dos_visible(std::string_view host_name, std::string* upper_out) {
  // Twelve is 8 + 1 + 3, the longest 8.3 name. The leading-dot test drops "." and ".." as well as
  // hidden host files. The output string is written only when the name is accepted.
  if (host_name.empty() || host_name.size() > 12 || host_name.front() == '.') return false;
  std::size_t dot = host_name.find('.');
  std::string_view stem = host_name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : host_name.substr(dot + 1);
  if (stem.empty() || stem.size() > 8) return false;
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  for (char c : stem)
    if (!is_name_char(c)) return false;
  for (char c : ext)
    if (!is_name_char(c)) return false;
  if (upper_out) *upper_out = dos_upper(host_name);
  return true;
}

std::array<char, 11> fcb_form(std::string_view name) {
  std::array<char, 11> f;
  f.fill(' ');
  std::string_view stem = name, ext;
  // The two directory entries made of dots stay whole in the stem; splitting them at the first dot
  // would leave the stem empty.
  if (name != "." && name != "..") {
    std::size_t dot = name.find('.');
    stem = name.substr(0, dot);
    if (dot != std::string_view::npos) ext = name.substr(dot + 1);
  }
  auto put = [&](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < width && i < part.size(); ++i) {
      if (part[i] == '*') {
        // A star fills the rest of its part, and whatever follows it there is ignored: "A*B" acts
        // like "A*".
        for (std::size_t j = i; j < width; ++j) f[at + j] = '?';
        return;
      }
      f[at + i] = dos_upper(part[i]);
    }
  };
  put(stem, 0, 8);
  put(ext, 8, 3);
  return f;
}

// A "?" also matches the blank padding, so "A?.TXT" finds "A.TXT" and "*.*" finds names without an
// extension. A lone "*" leaves the extension blank and finds only those.
bool dos_wildcard_match(std::string_view pattern, std::string_view name) {
  auto p = fcb_form(pattern);
  auto n = fcb_form(name);
  for (std::size_t i = 0; i < p.size(); ++i)
    if (p[i] != '?' && p[i] != n[i]) return false;
  return true;
}

// Fills the wildcards of a template from the same positions of the source name: "*.BAK" applied to
// "DATA.TXT" gives "DATA.BAK".
std::string apply_name_template(std::string_view template_name, std::string_view name) {
  auto t = fcb_form(template_name);
  auto n = fcb_form(name);
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] == '?') t[i] = n[i];
  std::string_view stem(t.data(), 8), ext(t.data() + 8, 3);
  // A "?" over a blank of the source leaves a blank, which ends the part.
  stem = stem.substr(0, std::min(stem.find(' '), stem.size()));
  ext = ext.substr(0, std::min(ext.find(' '), ext.size()));
  std::string out(stem);
  if (!ext.empty()) out += "." + std::string(ext);
  return out;
}

// Joins the name to cwd and resolves dots: cwd "A\B" with "..\C" gives A, C. The drive in the name
// is not looked at, so cwd must already belong to the right one.
std::vector<std::string> absolute_parts(std::string_view cwd, const DosName& name) {
  std::vector<std::string> parts;
  if (!name.absolute) {
    std::size_t start = 0;
    for (std::size_t i = 0; i <= cwd.size(); ++i) {
      if (i == cwd.size() || is_separator(cwd[i])) {
        if (i > start) parts.emplace_back(cwd.substr(start, i - start));
        start = i + 1;
      }
    }
  }
  for (const auto& p : name.parts) {
    if (p == ".") continue;
    if (p == "..") {
      // At the root ".." has no effect, so a name can't climb above it.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(p);
  }
  return parts;
}

std::string dos_path_text(const std::vector<std::string>& parts) {
  if (parts.empty()) return "\\";
  std::string out;
  for (const auto& p : parts) out += "\\" + p;
  return out;
}

// Calls back for each directory entry, "." and ".." included. The view points into the read
// buffer, so a callback that keeps a name must copy it.
bool list_host_folder(const std::string& dir, const std::function<void(std::string_view)>& each,
                      struct stat* folder) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_NONBLOCK | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Mode 0 marks the folder's status as unknown.
  if (folder && ::fstat(fd, folder) != 0) folder->st_mode = 0;
  constexpr std::size_t kBlock = 32768;
  const auto block = std::make_unique_for_overwrite<char[]>(kBlock);
  for (;;) {
    const ssize_t n = ::getdents64(fd, block.get(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(block.get() + at);
      each(e->d_name);
      // Records vary in length, so the step comes from the record itself.
      at += e->d_reclen;
    }
  }
  ::close(fd);
  return true;
}

// Finds the host spelling of an upper-case DOS name. An exact upper-case entry wins without a
// scan; otherwise the first match in byte order is taken, "Readme" before "readme". The stat
// result is filled only for an exact entry that is no link, so callers set st_mode to 0 beforehand
// to see whether it was.
std::optional<std::string> find_host_entry(const std::string& host_dir, std::string_view upper_name,
                                           struct stat* followed) {
  struct stat st;
  std::string exact = host_dir + "/" + std::string(upper_name);
  if (::lstat(exact.c_str(), &st) == 0) {
    // What stat would give, where lstat already says it: no link to follow.
    if (followed && !S_ISLNK(st.st_mode)) *followed = st;
    return std::string(upper_name);
  }
  std::optional<std::string> best;
  std::string up;
  const bool listed = list_host_folder(host_dir, [&](std::string_view n) {
    if (!is_dos_visible(n, &up) || up != upper_name) return;
    // Several host names may differ only in case; take the same one each time.
    if (!best || n < *best) best = std::string(n);
  });
  if (!listed) return std::nullopt;
  return best;
}

// Walks all components but the last and sets the folder only on success. With no parts the result
// is the root itself.
FileError resolve_host_folder(const std::string& root, const std::vector<std::string>& parts,
                              std::string* folder) {
  std::string dir = root;
  struct stat st;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    st.st_mode = 0;
    auto entry = find_host_entry(dir, parts[i], &st);
    if (!entry) return kNoPath;
    std::string next = dir + "/" + *entry;
    // Mode 0 means the lookup left the status open. stat follows links, so a link to a folder
    // works as a folder.
    if (st.st_mode == 0 && ::stat(next.c_str(), &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return kNoPath;
      return error_from_errno(errno);
    }
    if (!S_ISDIR(st.st_mode)) return kNoPath;
    dir = std::move(next);
  }
  *folder = std::move(dir);
  return {};
}

// A missing last component is no error: exists stays false and leaf holds the DOS name, ready for
// creating the file. Only a failure in the folders before it is returned.
FileError resolve_host_path(const std::string& root, const std::vector<std::string>& parts,
                            HostPath* out) {
  *out = HostPath{};
  if (FileError e = resolve_host_folder(root, parts, &out->dir)) return e;
  const std::string& dir = out->dir;
  struct stat st;
  // An empty list means the root, which has no leaf to look up.
  if (parts.empty()) {
    out->exists = true;
    out->is_directory = true;
    return {};
  }
  st.st_mode = 0;
  auto entry = find_host_entry(dir, parts.back(), &st);
  if (!entry) {
    out->leaf = parts.back();
    return {};
  }
  out->leaf = *entry;
  if (st.st_mode != 0 || ::stat(out->path().c_str(), &st) == 0) {
    out->exists = true;
    out->is_directory = S_ISDIR(st.st_mode);
    out->mode = st.st_mode;
  }
  // An entry that cannot be followed (a dangling link) counts as missing;
  // creating it then fails on the host and reports that.
  return {};
}

}  // namespace virn
