/*
 * Turns a drive query into figures and a type text, and finds the directory that holds FORMAT.
 * drive_information passes the media byte and size through media_type_text, and the wording
 * matters: is_formattable_type judges by the first character, and the "UNKNOWN" prefix voids the
 * free space. locate_format's result goes into format_request, which adds the diskette type set
 * for the drive. No state is kept between calls.
 */
#include "saverest/drive_checks.h"

#include "core/numtext.h"
#include "screen/files.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/settings.h"

namespace virn::saverest {

namespace {

constexpr uint64_t kLargest720K = 737'280;

// The wildcard also finds names such as FORMAT.TXT, so each hit is compared with the two program
// names.
bool holds_format(Dos& dos, const std::string& directory) {
  for (const std::string& found : dos.find_names(directory + "\\format.*")) {
    const std::string name = dos_upper(found);
    if (name == "FORMAT.COM" || name == "FORMAT.EXE") return true;
  }
  return false;
}

// The directory in its canonical DOS form ("C:\DOS", "C:" for a root), so
// the FORMAT command built from it is one clean program word whatever the
// PATH entry looked like.
std::string canonical_directory(Dos& dos, const std::string& directory) {
  std::string canonical;
  if (dos.truename(directory, &canonical) != 0) canonical = directory;
  // The command is built by adding "\format", so a root must end as "C:" and not "C:\".
  if (!canonical.empty() && canonical.back() == '\\') canonical.pop_back();
  return canonical;
}

}  // namespace

std::string media_type_text(int media, uint64_t total_bytes) {
  switch (media) {
    case 0xF0: return "1.44 MEG";
    case 0xF8: return "FIXED DISK";
    // F9h is shared by two formats, so only the capacity tells them apart.
    case 0xF9: return total_bytes <= kLargest720K ? "720 K" : "1.2 MEG";
    case 0xFC: return "180 K";
    case 0xFD: return "360 K";
    case 0xFE: return "160 K";
    case 0xFF: return "320 K";
    default: return "UNKNOWN " + str_int(media);
  }
}

bool is_formattable_type(std::string_view type_text) {
  return !type_text.empty() && type_text[0] >= '0' && type_text[0] <= '9';
}

// The second test also keeps the unsigned subtraction from wrapping. Example: 333 free of 1000
// gives 66700 / 1000 = 66.
int percent_used(uint64_t free_bytes, uint64_t total_bytes) {
  if (total_bytes == 0) return 100;
  if (free_bytes >= total_bytes) return 0;
  return int((total_bytes - free_bytes) * 100 / total_bytes);
}

DriveReport drive_information(Runtime& rt, std::string_view drive_string) {
  const std::string drive =
      drive_string.empty() || drive_string[0] == ':' ? std::string("@") : std::string(1, dos_upper(drive_string[0]));
  const DriveInfo info = DRVINFO(rt, drive);
  DriveReport report;
  report.status = info.status;
  // A failed query returns with all figures still 0 and an empty type text.
  if (info.status != 0) return report;
  report.media = info.media;
  report.total_bytes = info.total_bytes();
  report.free_bytes = int64_t(info.free_bytes());
  report.percent_used = percent_used(info.free_bytes(), info.total_bytes());
  report.type_text = media_type_text(info.media, report.total_bytes);
  if (report.type_text.rfind("UNKNOWN", 0) == 0) report.free_bytes = -1;
  return report;
}

std::string locate_format(Dos& dos, std::string_view dos_path) {
  const std::string current_root = std::string(1, dos.current_drive()) + ":";
  std::string_view rest = dos_path;
  while (!rest.empty()) {
    const auto semicolon = rest.find(';');
    std::string directory(rest.substr(0, semicolon));
    // Without a further semicolon the rest becomes empty and ends the loop, so a trailing ";" adds
    // no empty entry.
    rest = semicolon == std::string_view::npos ? std::string_view{} : rest.substr(semicolon + 1);
    // "C:\DOS\" names the directory "C:\DOS" names; an empty entry (or "\")
    // is the current drive's root.
    if (!directory.empty() && directory.back() == '\\') directory.pop_back();
    if (directory.empty()) directory = current_root;
    if (holds_format(dos, directory)) return canonical_directory(dos, directory);
  }
  for (const DirEntry& entry : dos.find_all(current_root + "\\*.*", dos_attr::kDirectory)) {
    // A search with the directory attribute returns ordinary files as well, so the bit is tested
    // again.
    if (!(entry.attr & dos_attr::kDirectory) || entry.name == "." || entry.name == "..") continue;
    const std::string directory = current_root + "\\" + entry.name;
    if (holds_format(dos, directory)) return canonical_directory(dos, directory);
  }
  return {};
}

// Without a platform or a setting for the drive the type stays empty, and format_diskette then
// reports an unformatted diskette as a drive error.
FormatRequest format_request(const Runtime& rt, std::string format_directory, char drive) {
  FormatRequest request{std::move(format_directory), drive, std::nullopt};
  if (rt.platform != nullptr) {
    const auto type = rt.platform->drive_types.find(drive);
    if (type != rt.platform->drive_types.end()) request.drive_type = DisketteGeometry::by_name(type->second);
  }
  return request;
}

}  // namespace virn::saverest
