// The DOS services' common ground: the date and time words, the host facts
// every service reads, the handle table, name lookup and the change hook.
// The services themselves: dos_handles.cpp (opening, reading, writing,
// sharing), dos_folders.cpp (names and folders), dos_search.cpp (the
// directory search), dos_replace.cpp (replacement and work files).
#include "dos_parts.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace virn {

// The host's local time of a moment, to the second.
DateTime local_date_time(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  DateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

void host_stamp(std::time_t when, uint16_t* date, uint16_t* time) {
  const DateTime t = local_date_time(when);
  *date = dos_date_word(t);
  *time = dos_time_word(t);
}

DateTime host_now() { return local_date_time(std::time(nullptr)); }

void sync_host_folder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The entry's attribute byte as DOS would keep it: files carry the archive
// bit (DOS sets it on every change) and read-only when the owner cannot write.
uint8_t attributes_of(const struct stat& st) {
  // A directory gets this one bit, so one the owner cannot write is not reported as read-only.
  if (S_ISDIR(st.st_mode)) return dos_attr::kDirectory;
  uint8_t a = dos_attr::kArchive;
  if ((st.st_mode & S_IWUSR) == 0) a |= dos_attr::kReadOnly;
  return a;
}

uint32_t size_of(const struct stat& st) {
  // A host file too large for 32 bits is reported at the limit instead of with its size cut to the
  // low bits.
  return st.st_size < 0 ? 0 : uint32_t(std::min<uint64_t>(uint64_t(st.st_size), kMaxPosition));
}

std::time_t to_host_time(uint16_t date, uint16_t time) {
  // A run stamps its files with few stamps (the time of the change, the
  // date a copy takes from its source), and mktime looks at the zone file
  // again at every call: the last few conversions are kept. The zone of a
  // run is the one its first conversion read, as it is for the reading side
  // (localtime_r reads it once).
  struct Converted {
    uint32_t words = 0;
    std::time_t when = -1;
    bool made = false;
  };
  thread_local std::array<Converted, 4> kept;
  thread_local std::size_t next = 0;
  const uint32_t words = uint32_t(date) << 16 | time;
  for (const Converted& c : kept)
    if (c.made && c.words == words) return c.when;
  DateTime t = from_dos_words(date, time);
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  tm.tm_isdst = -1;
  const std::time_t when = std::mktime(&tm);
  kept[next] = {words, when, true};
  next = (next + 1) % kept.size();
  return when;
}

uint16_t dos_date_word(const DateTime& t) {
  // Seven bits hold the year counted from 1980, so years outside 1980 to 2107 are moved to the
  // nearer end. Year 1995, month 3, day 15 packs as 15, 3 and 15 into 1E6Fh.
  int year = std::clamp(t.year, 1980, 2107);
  return uint16_t(((year - 1980) << 9) | ((t.month & 15) << 5) | (t.day & 31));
}

uint16_t dos_time_word(const DateTime& t) {
  // Five bits are left for the seconds, so they are kept in steps of two: 13:45:31 packs as 13, 45
  // and 15 into 6DAFh and unpacks as 13:45:30.
  return uint16_t(((t.hour & 31) << 11) | ((t.minute & 63) << 5) | ((t.second / 2) & 31));
}

DateTime from_dos_words(uint16_t date, uint16_t time) {
  DateTime t;
  t.year = 1980 + (date >> 9);
  t.month = (date >> 5) & 15;
  t.day = date & 31;
  t.hour = time >> 11;
  t.minute = (time >> 5) & 63;
  t.second = (time & 31) * 2;
  t.hundredths = 0;
  return t;
}

Dos::Dos(Drives& drives, Printers* printers, ClockFn clock)
    : Dos(drives, printers, std::move(clock), Options{}) {}

Dos::Dos(Drives& drives, Printers* printers, ClockFn clock, Options options)
    : drives_(drives), printers_(printers), clock_(std::move(clock)), options_(options) {
  // Slots 0 to 4 are not handed out, so six is the smallest table with a usable handle.
  options_.max_handles = std::clamp(options_.max_handles, 6, 65535);
  handles_.resize(std::size_t(options_.max_handles));
}

// Closing the handles also applies pending stamps and removes work files that were not finished.
Dos::~Dos() { close_all(); }

int Dos::fail(FileError e) {
  last_ = e;
  return e.dos;
}

int Dos::fail_errno(int err) { return fail(error_from_errno(err)); }

// Without a clock of the caller's the host's local time is used, so a program given a fixed clock
// gets reproducible stamps.
uint16_t Dos::now_date() const { return dos_date_word(clock_ ? clock_() : host_now()); }
uint16_t Dos::now_time() const { return dos_time_word(clock_ ? clock_() : host_now()); }

// A write-protected diskette takes no change: by name on the diskette in the
// drive, by handle on the diskette the file was opened on, wherever it is now.
int Dos::check_writable(const Target& t) {
  if (!t.diskette) return ok();
  // FileError counts as true when it holds an error, which is how the initialised conditions
  // throughout read.
  if (FileError e = drives_.writable(t.drive)) return fail(e);
  return ok();
}

int Dos::check_writable(const Handle& h) {
  if (!h.diskette) return ok();
  if (FileError e = drives_.writable_folder(h.disk_folder)) return fail(e);
  return ok();
}

int Dos::locate(std::string_view name, Target* t, bool allow_wildcards, Lookup lookup) {
  DosName dn;
  if (FileError e = parse_dos_name(name, &dn, allow_wildcards)) return fail(e);
  if (!dn.device.empty()) {
    t->device = dn.device;
    t->dos_text = dn.device;
    return ok();
  }
  t->drive = dn.drive ? dn.drive : drives_.current();
  if (FileError e = drives_.root(t->drive, &t->root)) return fail(e);
  t->diskette = drives_.kind(t->drive) == DriveKind::kDiskette;
  t->parts = absolute_parts(drives_.cwd(t->drive), dn);
  t->dos_text = std::string(1, t->drive) + ":" + dos_path_text(t->parts);
  if (lookup == Lookup::kItsFolder) {
    t->host = HostPath{};
    if (FileError e = resolve_host_folder(t->root, t->parts, &t->host.dir)) return fail(e);
    return ok();
  }
  if (FileError e = resolve_host_path(t->root, t->parts, &t->host)) return fail(e);
  return ok();
}

Dos::Handle* Dos::get(int handle) const {
  if (handle < 0 || std::size_t(handle) >= handles_.size()) return nullptr;
  return handles_[std::size_t(handle)].get();
}

// The root directory of a diskette has a fixed number of entries: non-zero
// when a new one does not fit.
int Dos::root_full(const Target& t) {
  if (!t.diskette || t.parts.size() != 1) return 0;
  DisketteGeometry g;
  if (FileError e = drives_.diskette_geometry(t.drive, &g)) return fail(e);
  std::size_t entries = 0;
  list_host_folder(t.root, [&](std::string_view n) {
    if (n != "." && n != ".." && n != kDisketteMeta) ++entries;
  });
  return entries >= g.root_entries ? fail(kRootFull) : 0;
}

// Before a new entry on a diskette: its usage is brought up to date (walked
// only when something changed it), so the entry can be counted once made.
bool Dos::usage_up_to_date(const Target& t) {
  if (!t.diskette) return false;
  DisketteGeometry g;
  if (drives_.diskette_geometry(t.drive, &g)) return false;
  drives_.used_clusters(t.root, g.cluster_bytes());
  return true;
}

int Dos::mutating(std::string_view what, UsageAfter usage) {
  ++mutations_;
  if (mutation_hook_) mutation_hook_(what);
  if (stopped_) return fail({dos_error::kGeneralFailure, rt_error::kDeviceIO});
  // A write keeps the diskette's usage up to date itself (reserve_write and
  // note_growth), and so does a new entry (note_entry_made); every other
  // change has it walked again.
  if (what != "write" && what != "commit" && usage == UsageAfter::kWalkedAgain) drives_.note_change();
  return 0;
}

}  // namespace virn
