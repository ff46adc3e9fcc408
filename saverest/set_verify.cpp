/*
 * Checks backup diskettes by streaming their files and turns the findings into report lines, a
 * tally and an exit status. verify_command sorts the named or shelved diskettes into sets and
 * hands each to verify_set, where a SetCheck first indexes the diskettes by number and then walks
 * them upward. That order matters, because a split file followed from one diskette marks the first
 * record of the later ones as dealt with. For each file the portions are joined into one stream,
 * unpacked if need be, and passed to a comparer when the data folder has the file.
 */
#include "saverest/set_verify.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "core/numtext.h"
#include "dates/day_numbers.h"
#include "saverest/backup.h"
#include "saverest/directory_file.h"
#include "saverest/restore.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/shelf.h"

namespace virn::saverest {

namespace {

constexpr int kReadFault = 30;
constexpr std::size_t kChunk = 64 * 1024;
// A directory file larger than any diskette holds is no directory file.
constexpr uint64_t kLargestDirectory = 4u << 20;

// --- files of a host folder -----------------------------------------------------------------

class HostFolder : public FileSource {
 public:
  explicit HostFolder(std::string root) : root_(std::move(root)) {}

  std::optional<uint64_t> size(std::string_view dos_path) override {
    const std::optional<std::string> path = host_path(dos_path);
    struct stat st {};
    if (!path || ::stat(path->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return uint64_t(st.st_size);
  }

  ByteReader open(std::string_view dos_path) override {
    const std::optional<std::string> path = host_path(dos_path);
    const int fd = path ? ::open(path->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY) : -1;
    // A failed open is handed back as a reader that fails on its first call, so callers meet the
    // error in their read loop and need no null check.
    if (fd < 0) {
      return [](uint8_t*, std::size_t, std::size_t* got) {
        *got = 0;
        return kReadFault;
      };
    }
    // Copies of the returned reader share this descriptor and thus one file position; the last
    // copy to go closes it.
    auto owned = std::shared_ptr<int>(new int(fd), [](int* f) {
      ::close(*f);
      delete f;
    });
    return [owned](uint8_t* buffer, std::size_t count, std::size_t* got) {
      for (;;) {
        const ssize_t n = ::read(*owned, buffer, count);
        if (n < 0 && errno == EINTR) continue;
        *got = n < 0 ? 0 : std::size_t(n);
        return n < 0 ? kReadFault : 0;
      }
    };
  }

 private:
  // Each level matched without case; only plain names under the root.
  std::optional<std::string> host_path(std::string_view dos_path) const {
    const std::size_t cut = dos_path.rfind('\\');
    const std::string_view prefix = cut == std::string_view::npos ? std::string_view() : dos_path.substr(0, cut + 1);
    const std::string_view leaf = cut == std::string_view::npos ? dos_path : dos_path.substr(cut + 1);
    if (!is_plain_dos_folder_prefix(prefix) || !is_plain_dos_name(leaf)) return std::nullopt;
    std::vector<std::string> parts;
    // The prefix keeps its closing "\", so find always succeeds here; without it npos + 1 would
    // put at back to 0 and the loop would not end. "A\B\" gives parts at 0 and 2, then at is 4 and
    // the loop stops.
    for (std::size_t at = 0; at < prefix.size(); at = prefix.find('\\', at) + 1)
      parts.push_back(dos_upper(prefix.substr(at, prefix.find('\\', at) - at)));
    parts.push_back(dos_upper(leaf));
    HostPath host;
    if (resolve_host_path(root_, parts, &host) || !host.exists || host.is_directory) return std::nullopt;
    return host.path();
  }

  std::string root_;
};

// --- a set's diskettes ----------------------------------------------------------------------------

struct Directory {
  std::string why;  // empty when read
  DirectoryListing listing;
};

// Failure is told through why, with the listing left empty. The size is asked first and bounded
// before memory is taken for the whole file.
Directory read_directory_file(FileSource& files) {
  Directory d;
  const std::optional<uint64_t> size = files.size(kDirectoryFileName);
  if (!size) {
    d.why = "no VIRNDIR.SYS";
    return d;
  }
  if (*size > kLargestDirectory) {
    d.why = "VIRNDIR.SYS too large";
    return d;
  }
  std::string bytes(std::size_t(*size), '\0');
  const ByteReader in = files.open(kDirectoryFileName);
  std::size_t have = 0;
  while (have < bytes.size()) {
    std::size_t got = 0;
    if (in(reinterpret_cast<uint8_t*>(bytes.data() + have), bytes.size() - have, &got) != 0) {
      d.why = "VIRNDIR.SYS cannot be read";
      return d;
    }
    if (got == 0) break;
    have += got;
  }
  bytes.resize(have);
  d.listing = parse_directory(bytes);
  return d;
}

// A name for the line: control bytes shown as "?".
std::string shown_name(const DirectoryEntry& e) {
  std::string out;
  // The cast matters where char is signed: a byte such as 0x82 would else be negative, count as
  // below 0x20 and be shown as "?".
  for (char c : trim(e.path_name) + trim(e.file_name)) out += (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) ? '?' : c;
  return out;
}

bool same_file(const DirectoryEntry& a, const DirectoryEntry& b) {
  return a.file_name == b.file_name && a.path_name == b.path_name && a.source_date == b.source_date &&
         a.source_time == b.source_time && a.size == b.size;
}

// Reads the portions one after another as one stream.
class PortionReader {
 public:
  PortionReader(std::vector<FileSource*> sources, std::string name) : sources_(std::move(sources)), name_(std::move(name)) {}
  // A count of 0 with code 0 comes only after the last source; the end of an earlier portion, or
  // an empty one, just moves on to the next. Each portion is opened when the one before has been
  // dropped, so one at most is open.
  int operator()(uint8_t* buffer, std::size_t count, std::size_t* got) {
    for (;;) {
      if (!current_) {
        if (next_ >= sources_.size()) {
          *got = 0;
          return 0;
        }
        current_ = sources_[next_++]->open(name_);
      }
      if (int rc = current_(buffer, count, got)) return rc;
      if (*got > 0) return 0;
      current_ = nullptr;
    }
  }

 private:
  std::vector<FileSource*> sources_;
  std::string name_;
  std::size_t next_ = 0;
  ByteReader current_;
};

// Compares the bytes written to it with the data folder's file.
class Comparer {
 public:
  explicit Comparer(ByteReader data) : data_(std::move(data)), buffer_(kChunk) {}
  // Returns 0 even after a difference, so that the unpacker runs on and damage in the backup is
  // still found. A data file that ends early or fails to read counts as different.
  int operator()(const uint8_t* bytes, std::size_t count) {
    while (!differs_ && count > 0) {
      const std::size_t want = std::min(count, buffer_.size());
      std::size_t have = 0;
      while (have < want) {
        std::size_t got = 0;
        if (data_(buffer_.data() + have, want - have, &got) != 0 || got == 0) break;
        have += got;
      }
      if (have < want || std::memcmp(buffer_.data(), bytes, want) != 0) differs_ = true;
      bytes += want;
      count -= want;
    }
    return 0;
  }
  // Whether the data file held anything else (or more).
  bool differs() {
    if (differs_) return true;
    // Matching so far is not enough: with 10 bytes in the backup and 12 in the data folder, the
    // eleventh byte read here shows the difference. The probe uses up a byte, so ask once, after
    // the whole backup file has passed through.
    std::size_t got = 0;
    uint8_t extra = 0;
    return data_(&extra, 1, &got) != 0 || got != 0;
  }

 private:
  ByteReader data_;
  std::vector<uint8_t> buffer_;
  bool differs_ = false;
};

class SetCheck {
 public:
  // Keeps pointers into diskettes and a reference to line, so both must outlive the object. The
  // first diskette to claim a number keeps it; a later one is reported and left out of the walk,
  // as is one without a readable directory.
  SetCheck(const std::vector<SetDiskette>& diskettes, FileSource* against, const LineSink& line)
      : against_(against), line_(line) {
    for (const SetDiskette& d : diskettes) {
      const std::optional<DisketteTag> tag = diskette_tag(*d.files);
      if (!tag) {
        report("DISKETTE " + d.name, "DAMAGED: no backup directory");
        ++tally_.damaged;
        continue;
      }
      if (module_ < 0) module_ = tag->module;
      if (by_number_.count(tag->disk)) {
        report("DISKETTE " + d.name, "DAMAGED: also diskette " + std::to_string(tag->disk) + " of the set");
        ++tally_.damaged;
        continue;
      }
      by_number_[tag->disk] = &d;
    }
  }

  VerifyTally run() {
    // Gaps are known only up to the highest number given: with 1, 2 and 4, diskette 3 is reported.
    // That a diskette 5 is lacking shows only when a split file runs on past 4.
    const int last = by_number_.empty() ? 0 : by_number_.rbegin()->first;
    for (int n = 1; n <= last; ++n) {
      if (!by_number_.count(n)) {
        report("DISKETTE " + std::to_string(n), "MISSING");
        ++tally_.missing_diskettes;
      }
    }
    for (const auto& [n, d] : by_number_) diskette(n, *d);
    return tally_;
  }

 private:
  void report(const std::string& name, const std::string& what) { line_(name + ": " + what); }
  void damaged(const DirectoryEntry& e, const std::string& why) {
    report(shown_name(e), "DAMAGED: " + why);
    ++tally_.damaged;
  }
  void incomplete(const DirectoryEntry& e, int missing) {
    report(shown_name(e), "INCOMPLETE: diskette " + std::to_string(missing) + " missing");
    ++tally_.incomplete;
    broken_ = e;
  }
  const SetDiskette* at(int n) const {
    const auto it = by_number_.find(n);
    return it == by_number_.end() ? nullptr : it->second;
  }

  void diskette(int n, const SetDiskette& d) {
    Directory dir = read_directory_file(*d.files);
    if (!dir.why.empty()) {
      report("DISKETTE " + d.name, "DAMAGED: " + dir.why);
      ++tally_.damaged;
      return;
    }
    const std::vector<DirectoryEntry>& entries = dir.listing.entries;
    // The first record is skipped when a chain from an earlier diskette has already taken it as a
    // continuation.
    for (std::size_t k = consumed_.count(n) ? 1 : 0; k < entries.size(); ++k) {
      const DirectoryEntry& e = entries[k];
      // Names come from the diskette, so they are tested before any of them is used to look up a
      // file.
      if (!is_restorable_name(trim(e.file_name), trim(e.path_name))) {
        damaged(e, "UNSAFE NAME");
      } else if (e.disk != n || e.module != module_) {
        damaged(e, "record of another diskette");
      } else if (e.size < 0) {
        // check() casts the size to unsigned, where -1 would become a huge number.
        damaged(e, "no size");
      } else if (e.portion == ' ') {
        check(e, {d.files});
      } else if (e.portion == 'B') {
        chain(n, e);
      } else if (k == 0 && broken_ && same_file(*broken_, e)) {
        // The rest of a file already reported incomplete.
      } else if (k == 0 && !at(n - 1)) {
        // Say a file is split over diskettes 1 to 3 and 1 is lacking: the record on 2 is reported
        // here, naming diskette 1, and the one on 3 then matches broken_ and adds no line.
        incomplete(e, n - 1);
      } else {
        damaged(e, k == 0 ? "no beginning on diskette " + std::to_string(n - 1) : "portion out of place");
      }
    }
  }

  // A split file: its continuation as record 4 of each following diskette.
  void chain(int n, const DirectoryEntry& e) {
    std::vector<FileSource*> portions{at(n)->files};
    for (int next = n + 1;; ++next) {
      const SetDiskette* d = at(next);
      if (!d) return incomplete(e, next);
      const Directory dir = read_directory_file(*d->files);
      // An unreadable or empty directory gives null and breaks the chain like a record that does
      // not match. The pointer is into dir and holds for this turn of the loop only.
      const DirectoryEntry* c = dir.why.empty() && !dir.listing.entries.empty() ? &dir.listing.entries.front() : nullptr;
      if (!c || !same_file(*c, e) || c->disk != next || (c->portion != 'C' && c->portion != 'E'))
        return damaged(e, "diskette " + std::to_string(next) + " does not continue it");
      portions.push_back(d->files);
      // Marked as each link is accepted, so these records stay out of diskette()'s walk even when
      // the chain fails further on. A record that breaks the chain is left unmarked and judged
      // there by itself.
      consumed_[next] = true;
      if (c->portion == 'E') break;
    }
    check(e, portions);
  }

  // The file's bytes: every portion in full, a packed one inflating right;
  // then, against a data folder, compared with its file.
  void check(const DirectoryEntry& e, const std::vector<FileSource*>& portions) {
    // On the diskettes a file is looked up by its bare name; the recorded path counts only for the
    // data folder below.
    const std::string name = trim(e.file_name);
    uint64_t total = 0;
    for (FileSource* p : portions) {
      const std::optional<uint64_t> s = p->size(name);
      if (!s) return damaged(e, "portion not on its diskette");
      total += *s;
    }
    // For a packed file the recorded size is that of the unpacked bytes, so it can be compared
    // only after unpacking.
    if (!e.packed && total != uint64_t(e.size))
      return damaged(e, std::to_string(total) + " of " + std::to_string(e.size) + " bytes");
    const std::string data_name = trim(e.path_name) + name;
    std::optional<Comparer> compare;
    // A file the data folder lacks is still read through, so that damage is reported ahead of
    // MISSING.
    const bool here = against_ && against_->size(data_name);
    if (here) compare.emplace(against_->open(data_name));
    const ByteWriter out = [&](const uint8_t* bytes, std::size_t count) { return compare ? (*compare)(bytes, count) : 0; };
    PortionReader in(portions, name);
    // Wrapped by reference, so that the position in the portions stays in one object even if the
    // reader is copied.
    const ByteReader reader = [&](uint8_t* buffer, std::size_t count, std::size_t* got) { return in(buffer, count, got); };
    if (e.packed) {
      const ArchiveResult r = unpack_stream(reader, out);
      if (!r.ok()) return damaged(e, std::string(archive_error_text(r.error)));
      if (r.out_bytes != uint64_t(e.size)) return damaged(e, "SIZE MISMATCH");
    } else {
      std::vector<uint8_t> buffer(kChunk);
      for (;;) {
        std::size_t got = 0;
        if (reader(buffer.data(), buffer.size(), &got) != 0) return damaged(e, "READ ERROR");
        if (got == 0) break;
        out(buffer.data(), got);
      }
    }
    if (against_ && !here) {
      report(shown_name(e), "MISSING");
      ++tally_.missing;
    } else if (compare && compare->differs()) {
      report(shown_name(e), "CHANGED");
      ++tally_.changed;
    } else {
      report(shown_name(e), "OK");
      ++tally_.ok;
    }
  }

  FileSource* against_;
  const LineSink& line_;
  VerifyTally tally_;
  int module_ = -1;
  std::map<int, const SetDiskette*> by_number_;
  std::map<int, bool> consumed_;           // diskettes whose record 4 a chain took
  std::optional<DirectoryEntry> broken_;   // the file last reported incomplete
};

// --- the command -----------------------------------------------------------------------------------

struct Member {
  std::string name;
  std::unique_ptr<FileSource> files;
  // Left at its default, with disk 0, when the diskette has no readable backup directory; the
  // command tests disk for that.
  DisketteTag tag;
};

std::unique_ptr<FileSource> diskette_source(const Shelf& shelf, const std::string& name) {
  const std::string folder = shelf.diskette_folder(name);
  // The folder's own spelling on the host is used when found. Otherwise lookups find no file, and
  // the diskette counts as one without a backup.
  const std::optional<std::string> vvirn = find_host_entry(folder, kDisketteFolder);
  return host_folder_source(folder + "/" + (vvirn ? *vvirn : std::string(kDisketteFolder)));
}

// MM-DD-YY in calendar order.
std::tuple<int, std::string, std::string> date_key(const std::string& mmddyy) {
  // "12-23-26" gives the full year of 26, then "12" and "23". Text of another length goes under
  // year 0 with its own wording, so that equal ones still fall together.
  if (mmddyy.size() != 8) return {0, mmddyy, ""};
  return {full_year(std::atoi(mmddyy.substr(6).c_str())), mmddyy.substr(0, 2), mmddyy.substr(3, 2)};
}

std::string closing_count(const VerifyTally& t) {
  std::string out = std::to_string(t.files()) + " files: " + std::to_string(t.ok) + " OK, " +
                    std::to_string(t.changed) + " CHANGED, " + std::to_string(t.missing) + " MISSING, " +
                    std::to_string(t.damaged) + " DAMAGED, " + std::to_string(t.incomplete) + " INCOMPLETE";
  if (t.missing_diskettes > 0) out += "; " + std::to_string(t.missing_diskettes) + " diskette(s) missing";
  return out;
}

}  // namespace

const char* const kVerifyUsage = "usage: virn-disk verify NAME... | --all [--against DATAFOLDER]";

std::unique_ptr<FileSource> host_folder_source(std::string host_folder) {
  return std::make_unique<HostFolder>(std::move(host_folder));
}

void VerifyTally::add(const VerifyTally& t) {
  ok += t.ok;
  changed += t.changed;
  missing += t.missing;
  damaged += t.damaged;
  incomplete += t.incomplete;
  missing_diskettes += t.missing_diskettes;
}

int VerifyTally::status() const {
  // The worst finding decides: one damaged file among changed ones gives 3. Status 2 is left to
  // verify_command's refusals.
  if (damaged > 0 || incomplete > 0 || missing_diskettes > 0) return 3;
  if (changed > 0 || missing > 0) return 1;
  return 0;
}

std::optional<DisketteTag> diskette_tag(FileSource& files) {
  const Directory d = read_directory_file(files);
  if (!d.why.empty() || d.listing.entries.empty()) return std::nullopt;
  const DirectoryEntry& first = d.listing.entries.front();
  return DisketteTag{first.module, first.backup_date, first.disk};
}

VerifyTally verify_set(const std::vector<SetDiskette>& diskettes, FileSource* against, const LineSink& line) {
  return SetCheck(diskettes, against, line).run();
}

int verify_command(const PlatformSettings& settings, const std::vector<std::string>& words, std::ostream& out,
                   std::ostream& err) {
  auto usage = [&](const std::string& why) {
    err << why << "\n";
    return 2;
  };
  std::vector<std::string> names;
  bool all = false;
  std::string against;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--all") {
      all = true;
    } else if (words[i] == "--against") {
      if (i + 1 >= words.size() || !against.empty()) return usage(kVerifyUsage);
      against = words[++i];
    } else if (!valid_diskette_name(words[i])) {
      return usage(words[i][0] == '-' ? std::string(kVerifyUsage) : "no diskette name: " + words[i]);
    } else {
      names.push_back(words[i]);
    }
  }
  // True both when --all comes with names and when neither is given.
  if (all == !names.empty()) return usage(kVerifyUsage);
  struct stat st {};
  if (!against.empty() && (::stat(against.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
    return usage("no folder " + against);
  const Shelf shelf(settings.diskettes);
  ShelfState state;
  std::string why;
  if (!shelf.read(&state, &why)) return usage(why);

  // The diskettes with their place in a set; each set in calendar order.
  std::vector<Member> members;
  VerifyTally tally;
  const LineSink line = [&](const std::string& text) { out << text << "\n"; };
  auto member = [&](const std::string& name) {
    Member m{name, diskette_source(shelf, name), {}};
    if (const std::optional<DisketteTag> tag = diskette_tag(*m.files)) m.tag = *tag;
    return m;
  };
  if (!all) {
    for (const std::string& n : names) {
      const ShelfDiskette* d = state.find(n);
      if (!d) return usage("no diskette " + n + " on the shelf");
      for (const Member& m : members)
        if (same_diskette_name(m.name, d->name)) return usage(d->name + " given twice");
      members.push_back(member(d->name));
    }
    // Taken only now that members has stopped growing, since a push_back could move the element
    // first points to.
    const Member* first = nullptr;
    for (const Member& m : members) {
      // Diskettes without a backup are let through here, to be reported as damaged; with --all
      // they are left out instead.
      if (m.tag.disk == 0) continue;
      if (first && (m.tag.module != first->tag.module || m.tag.backup_date != first->tag.backup_date))
        return usage(m.name + " is of another set than " + first->name);
      first = first ? first : &m;
    }
  } else {
    for (const ShelfDiskette& d : state.diskettes) {
      if (!d.formatted()) continue;
      Member m = member(d.name);
      if (m.tag.disk != 0) members.push_back(std::move(m));
    }
  }
  // Two sets of a module backed up on one day: a diskette number seen
  // again in shelf order (the order they were made) begins the next set.
  std::map<std::tuple<int, int, std::string, std::string>, std::vector<std::vector<const Member*>>> sets;
  for (const Member& m : members) {
    const auto [year, month, day] = date_key(m.tag.backup_date);
    // Named diskettes with a backup have one module and date by now and so share a key. One
    // without a backup has an empty date and goes under year 0.
    std::vector<std::vector<const Member*>>& runs = sets[{all ? m.tag.module : 0, year, month, day}];
    const bool again = !runs.empty() && std::any_of(runs.back().begin(), runs.back().end(), [&](const Member* o) {
      return o->tag.disk == m.tag.disk;
    });
    // With --all, diskettes numbered 1, 2, 1, 2 make two runs of two. Named diskettes stay in one
    // run, so SetCheck reports the repeated number as damage.
    if (runs.empty() || (all && again)) runs.emplace_back();
    runs.back().push_back(&m);
  }
  const std::unique_ptr<FileSource> data = against.empty() ? nullptr : host_folder_source(against);
  for (const auto& [key, runs] : sets) {
    for (const std::vector<const Member*>& group : runs) {
      std::vector<SetDiskette> set;
      std::string listed;
      for (const Member* m : group) {
        set.push_back({m->name, m->files.get()});
        listed += " " + m->name;
      }
      // A run is made just before its first member is put in, so group is never empty.
      const Member& first = *group.front();
      if (all) line("SET: module " + std::to_string(first.tag.module) + ", backed up " + first.tag.backup_date +
                    ", diskettes" + listed);
      tally.add(verify_set(set, data.get(), line));
    }
  }
  line(closing_count(tally));
  return tally.status();
}

}  // namespace virn::saverest
