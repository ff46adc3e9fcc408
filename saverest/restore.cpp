#include "saverest/restore.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "core/numtext.h"
#include "saverest/archiver.h"
#include "saverest/backup.h"
#include "saverest/file_bytes.h"
#include "tables/record_sort.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/errors.h"
#include "virn/platform/numbered_files.h"

namespace virn::saverest {

namespace {

constexpr int kDosDiskFull = 39;
constexpr int kCopyBlock = 16 * 1024 * 1024;  // the kernel copies a portion in one call
// Handles left free while restored files wait for their commit.
constexpr int kHandlesKeptFree = 8;
// Packed bytes are read for the unpacker in pieces of this size.
constexpr uint32_t kUnpackBlock = 64 * 1024;
// The list's numbered file while it is sorted.
constexpr int kSortFile = 2;

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = dos_upper(c);
  return out;
}

// last_error may stem from another call than the one that failed, so its runtime number counts
// only when its DOS code matches; otherwise the code itself is translated.
int runtime_error_of(Dos& dos, int dos_code) {
  if (dos.last_error().dos == dos_code && dos.last_error().runtime != 0) return dos.last_error().runtime;
  return runtime_error_from_dos(dos_code);
}

}  // namespace

std::string insert_disk_text(int disk, std::string_view label) {
  return "Insert Disk#" + str_int(disk) + " of " + std::string(label);
}
std::string not_this_disk_text(std::string_view label) {
  return "DISK IS NOT " + std::string(label) + "...PLEASE INSERT ANOTHER DISK";
}
std::string not_restored_line(std::string_view name, std::string_view reason) {
  return "NOT RESTORED: " + std::string(name) + " (" + std::string(reason) + ")";
}
std::string incomplete_line(int count) {
  return "Restore INCOMPLETE: " + std::to_string(count) + " File(s) NOT Restored";
}
std::string other_disk_text(int held, std::string_view label) {
  return "That diskette is Disk#" + str_int(held) + " of " + std::string(label);
}
std::string not_continued_text(std::string_view name) {
  return "That diskette is of another backup set: it does not continue " + std::string(name);
}

std::string restore_question(bool all, const FirstDiskette& first, int selected) {
  constexpr std::string_view kGoOn = "... Do you want to continue?";
  if (all && first.continues) return "  All files of the set will be restored" + std::string(kGoOn);
  const int count = all ? first.restorable : selected;
  if (count == 0) return "  No file on this diskette can be restored" + std::string(kGoOn);
  return "  " + str_int(count) + " Files will be restored" + std::string(kGoOn);
}

bool is_restorable_name(std::string_view file_name, std::string_view path_name) {
  if (!is_plain_dos_name(file_name) || !is_plain_dos_folder_prefix(path_name)) return false;
  // The open list and the request file of the data folder itself: one would
  // clobber the list being restored from, the other replay a request.
  if (path_name.empty()) {
    const std::string name = upper(file_name);
    if (name == kRestoreListName || name == kRequestFileName) return false;
  }
  return true;
}

RestoreEngine::RestoreEngine(Runtime& rt, RestoreUi& ui, RestoreSettings& settings)
    : rt_(rt), ui_(ui), settings_(settings) {}

// One pass's state: the diskette in the drive, the open files, the counters.
// restore_pass walks the set through its steps; the other steps use a Pass
// for their error windows only.
struct RestoreEngine::Pass {
  Pass(RestoreEngine& e) : engine(e), dos(*e.rt_.dos) {}
  ~Pass() {
    close_all();
    discard_pending();
  }

  RestoreEngine& engine;
  Dos& dos;
  int source = -1;  // the diskette file
  int work = -1;    // the restored file: the portions joined, or unpacked from them
  std::vector<uint8_t> buffer;  // a packed file's bytes on their way to the unpacker

  // A restored file whose work file waits for the pass's next commit.
  struct Pending {
    int handle = -1;
    std::string target;  // DOS name
    std::string shown;   // for the log
    std::string name;    // as the request file names it
    int64_t bytes = 0;
  };
  std::vector<Pending> pending;
  int64_t pending_bytes = 0;

  // The set as restore_pass walks it.
  int module = -1;
  std::string label;          // the module's, for the diskette windows
  std::string drive;          // "A:"
  DirectoryListing listing;   // the directory of the diskette in the drive
  int disk = 1;               // its disk number
  RestoreResult result;
  Request* request = nullptr;  // "Y" written for each entry restored
  std::string_view request_file;

  // What one entry of the listing came to.
  enum class Step { kNext, kStop };
  // How a file's portions were read.
  enum class Portions { kRead, kDriveFull, kAbandoned };

  void close_all() {
    if (source >= 0) dos.close(source);
    if (work >= 0) dos.discard_work_file(work);
    source = work = -1;
  }
  // Work files never committed leave their targets as they were.
  void discard_pending() {
    for (const Pending& p : pending) dos.discard_work_file(p.handle);
    pending.clear();
    pending_bytes = 0;
  }
  // Before any key is waited for.
  void commit_before_wait() {
    if (!pending.empty()) commit();
  }
  bool commit();
  void mark_requested(const std::string& name);

  // The pass's steps (restore_pass).
  Step restore_entry(std::size_t* i, bool all, const std::set<std::string>& wanted);
  DriveReport query_data_drive();
  void make_target_folders(const std::string& path);
  Portions read_portions(DirectoryEntry* e, const std::string& name, std::optional<Unpacker>* unpacker,
                         std::size_t* next);
  bool read_portion(std::optional<Unpacker>* unpacker);
  bool next_diskette(const DirectoryEntry& first, const std::string& name);
  Step finish_file(const DirectoryEntry& e, std::optional<Unpacker>* unpacker, const std::string& target,
                   const std::string& shown, const std::string& name);
  void refuse(const std::string& shown, std::string_view why) {
    close_all();
    engine.ui_.status_log(not_restored_line(shown, why));
    ++result.not_restored;
  }
  // The full-drive message ends the pass.
  Step full_notice() {
    commit_before_wait();
    engine.ui_.notice(RestoreNotice::kDriveFull, "System Hard-drive is full.  Remove files and try again!");
    result.end = RestoreEnd::kStopped;
    return Step::kStop;
  }

  // The error window: F1 never formats here (after a full data drive it
  // would format the diskette holding the backup); ESC unwinds. dos_code:
  // the DOS code behind runtime (0: none); side: where the call failed.
  void error_window(int runtime, int dos_code = 0, ErrorSide side = ErrorSide::kBackupDrive) {
    commit_before_wait();
    if (engine.ui_.drive_error({runtime, engine.settings_.drive, false, dos_code, side}) == ErrorAnswer::kAbort) {
      close_all();
      throw RestartRequested{runtime};
    }
  }
  template <typename Call>
  int guarded(Call call, std::initializer_list<int> tolerated = {}, ErrorSide side = ErrorSide::kBackupDrive) {
    for (;;) {
      const int rc = call();
      if (rc == 0) return 0;
      for (int t : tolerated)
        if (rc == t) return rc;
      error_window(runtime_error_of(dos, rc), rc, side);
    }
  }
  template <typename Call>
  int guarded_data(Call call, std::initializer_list<int> tolerated = {}) {
    return guarded(call, tolerated, ErrorSide::kDataFolder);
  }
};

namespace {

std::string drive_string(char drive) { return std::string(1, drive) + ":"; }

// A restored file keeps its source's time: a packed member's MTIME to the
// second, else the record's DOF and TOF to the minute. A record whose stamp
// does not read as a date and time leaves the time of the restore.
void keep_source_time(Dos& dos, int handle, const DirectoryEntry& e, uint32_t member_mtime) {
  if (member_mtime != 0) {
    dos.set_host_time(handle, std::time_t(member_mtime));
  } else if (const auto stamp = stamp_words(e.source_date, e.source_time)) {
    dos.set_stamp(handle, stamp->date, stamp->time);
  }
}

}  // namespace

// --- step 3 ---------------------------------------------------------------------------------

ReadOutcome RestoreEngine::read_first(FirstDiskette* out) {
  Pass pass(*this);
  Dos& dos = *rt_.dos;
  const std::string drive = drive_string(settings_.drive);
  const std::string folder = drive + "\\" + std::string(kDisketteFolder);
  DirectoryListing listing;
  for (;;) {
    int rc = dos.chdir(folder);
    if (rc == 0) rc = read_directory(dos, drive + std::string(kDirectoryFileName), &listing);
    if (rc == 0) break;
    if (rc == 2 || rc == 3) return ReadOutcome::kNoFiles;
    pass.error_window(runtime_error_of(dos, rc), rc);
  }
  *out = FirstDiskette{};
  out->old_format = listing.old_format;
  out->entries = int(listing.entries.size());
  out->module = listing.entries.empty() ? -1 : listing.entries.front().module;
  // Sizes of what the diskette holds.
  std::map<std::string, int64_t> sizes;
  for (const DirEntry& entry : dos.find_all(drive + "*.*")) sizes[upper(entry.name)] = int64_t(entry.size);
  for (const DirectoryEntry& e : listing.entries) {
    if (e.portion == 'B' || e.portion == 'C') out->continues = true;
    if (e.portion != 'C' && e.portion != 'E' && is_restorable_name(trim(e.file_name), trim(e.path_name)) &&
        sizes.count(upper(trim(e.file_name))))
      ++out->restorable;
  }
  if (listing.old_format) return ReadOutcome::kRead;

  for (std::size_t i = 0; i < listing.entries.size(); ++i) {
    const DirectoryEntry& e = listing.entries[i];
    std::string record = listing.entry_records[i];
    const std::string name = trim(e.file_name);
    if (e.portion == 'C' && e.disk > 1 && listing.records < 5) {
      ui_.intermediate_window(name, e.disk - 1);
      return ReadOutcome::kIntermediate;
    }
    if (!is_restorable_name(name, trim(e.path_name))) continue;
    const auto found = sizes.find(upper(name));
    if (found == sizes.end()) continue;
    if (found->second == e.size) {
      if (e.portion == 'E') continue;
    } else {
      if (!(e.portion == 'B' || (e.portion == ' ' && e.packed))) continue;
      if (!set_recorded_size(record, found->second)) continue;
    }
    set_selection_mark(record, false);
    out->list.push_back(record);
  }

  // VIRNDIR.TMP afresh: written whole beside the old one and put in its
  // place, then sorted by name in the file. Every restore makes it anew
  // before it reads it, so it is not made durable (that would be two
  // commits of the disk's journal for a file no later run reads as left).
  const std::string list_name = settings_.data_folder + std::string(kRestoreListName);
  pass.guarded_data([&] {
    int handle = -1;
    if (int rc = dos.create_work_file(list_name, &handle)) return rc;
    std::string bytes;
    for (const std::string& r : out->list) bytes += r;
    if (int rc = write_at(dos, handle, 0, bytes)) {
      dos.discard_work_file(handle);
      return rc;
    }
    return dos.place_work_file(handle, list_name);
  });
  if (out->list.size() > 1 && rt_.files) {
    rt_.files->open_record(kSortFile, list_name, int(kRecordLength), false);
    int result = 0;
    SORT(rt_, kSortFile, list_name, long(out->list.size()), int(kRecordLength), 1, 12, result);
    rt_.files->close(kSortFile);
    std::string bytes;
    pass.guarded_data([&] { return read_whole_file(dos, list_name, &bytes); });
    out->list.clear();
    for (std::size_t at = 0; at + kRecordLength <= bytes.size(); at += kRecordLength)
      out->list.push_back(bytes.substr(at, kRecordLength));
  }
  return ReadOutcome::kRead;
}

// --- step 6 -----------------------------------------------------------------------------------

bool RestoreEngine::right_diskette(int module, int disk, std::optional<DirectoryListing>* read) {
  Pass pass(*this);
  Dos& dos = *rt_.dos;
  const std::string drive = drive_string(settings_.drive);
  const std::string label = module >= 1 && std::size_t(module) <= settings_.module_labels.size()
                                ? trim(settings_.module_labels[std::size_t(module) - 1]) : std::string();
  for (;;) {
    DirectoryListing listing;
    int rc = dos.chdir(drive + "\\" + std::string(kDisketteFolder));
    if (rc == 0) rc = read_directory(dos, drive + std::string(kDirectoryFileName), &listing);
    if (rc != 0 && rc != 2 && rc != 3) {
      pass.error_window(runtime_error_of(dos, rc), rc);
      continue;
    }
    const int db = rc == 0 && !listing.entries.empty() ? listing.entries.front().module : -1;
    if (db != module) {
      if (!ui_.diskette_window(not_this_disk_text(label))) return false;
      continue;
    }
    int held = 0;  // the other disk number the diskette holds records of
    for (const DirectoryEntry& e : listing.entries)
      if (e.disk != 0 && e.disk != disk && held == 0) held = e.disk;
    if (held == 0) {
      if (read) {
        read->reset();
        if (rc == 0) *read = std::move(listing);
      }
      return true;
    }
    ui_.diskette_refused(other_disk_text(held, label));
    if (!ui_.diskette_window(insert_disk_text(disk, label))) return false;
  }
}

// --- steps 7 and 8 ------------------------------------------------------------------------------

RestoreResult RestoreEngine::restore_pass(int module, bool all, const std::vector<std::string>& names,
                                          Request* request, std::string_view request_file) {
  Pass pass(*this);
  pass.module = module;
  pass.label = module >= 1 && std::size_t(module) <= settings_.module_labels.size()
                   ? trim(settings_.module_labels[std::size_t(module) - 1]) : std::string();
  pass.drive = drive_string(settings_.drive);
  pass.request = request;
  pass.request_file = request_file;
  std::set<std::string> wanted;
  for (const std::string& n : names) wanted.insert(upper(trim(n)));

  // The diskette's directory as the test of it read it.
  std::optional<DirectoryListing> as_read;
  if (!right_diskette(module, 1, &as_read)) {
    pass.result.end = RestoreEnd::kAbandoned;
    return pass.result;
  }
  ui_.status_open({"Restore Status", settings_.pack_option, settings_.mode_word});
  ui_.status_log("Opening VIRN System Directory");
  if (as_read)
    pass.listing = std::move(*as_read);
  else
    pass.guarded([&] { return read_directory(pass.dos, pass.drive + std::string(kDirectoryFileName), &pass.listing); });
  if (pass.listing.records <= kHeadingRecords) {
    ui_.status_log("No VIRN " + settings_.mode_word + " Files Found");
    ui_.notice(RestoreNotice::kNoEntries, "");
    return pass.result;
  }
  for (std::size_t i = 0; i < pass.listing.entries.size(); ++i)
    if (pass.restore_entry(&i, all, wanted) == Pass::Step::kStop) return pass.result;
  if (!pass.pending.empty() && pass.commit()) pass.full_notice();
  return pass.result;
}

// The commit: the pending work files durable first, then each in place of
// its target, then each folder synced once; a request's marks only then.
// True when the data drive was full.
bool RestoreEngine::Pass::commit() {
  std::vector<Pending> batch = std::move(pending);
  pending.clear();
  pending_bytes = 0;
  bool full = false;
  std::vector<int> failed(batch.size(), 0);
  for (std::size_t k = 0; k < batch.size(); ++k) failed[k] = dos.commit(batch[k].handle);
  for (std::size_t k = 0; k < batch.size(); ++k) {
    if (failed[k] == 0) failed[k] = dos.place_work_file(batch[k].handle, batch[k].target);
    else dos.discard_work_file(batch[k].handle);
  }
  dos.sync_placed_folders();
  for (std::size_t k = 0; k < batch.size(); ++k) {
    const int rc = failed[k];
    if (rc != 0) {
      full = full || rc == kDosDiskFull;
      engine.ui_.status_log(not_restored_line(batch[k].shown, rc == kDosDiskFull                   ? "DATA DRIVE FULL"
                                                              : rc == 32 || rc == 33 || rc == 5 ? "IN USE"
                                                                                                : "WRITE ERROR"));
      ++result.not_restored;
      continue;
    }
    ++result.restored;
    if (request) mark_requested(batch[k].name);
  }
  return full;
}

// "Y" in the request file for each open entry of this diskette name.
void RestoreEngine::Pass::mark_requested(const std::string& name) {
  for (RequestEntry& entry : request->entries) {
    if (entry.done || !entry.valid || upper(entry.disk_name) != upper(name)) continue;
    guarded_data([&] {
      int handle = -1;
      if (int r = dos.open(request_file, open_mode::kReadWrite, &handle)) return r;
      const int r = write_done_mark(dos, handle, entry.record);
      dos.close(handle);
      return r;
    });
    entry.done = true;
  }
}

DriveReport RestoreEngine::Pass::query_data_drive() {
  const std::string data_drive = engine.settings_.target().substr(0, 2);
  return engine.settings_.drive_query ? engine.settings_.drive_query(engine.rt_, data_drive)
                                      : drive_information(engine.rt_, data_drive);
}

// Entry *i of the listing: refused, skipped, or restored into its work file
// to wait for the commit. After a join *i is the continuation's index on
// the diskette now in the drive.
RestoreEngine::Pass::Step RestoreEngine::Pass::restore_entry(std::size_t* i, bool all,
                                                             const std::set<std::string>& wanted) {
  DirectoryEntry e = listing.entries[*i];
  const std::string name = trim(e.file_name);
  const std::string path = trim(e.path_name);
  if (!all && !wanted.count(upper(name))) return Step::kNext;
  if (!is_restorable_name(name, path)) {
    // Nothing is read from or written to such a path.
    std::string shown;
    for (char c : path + name) shown += (uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) ? '?' : c;
    refuse(shown, "UNSAFE NAME");
    return Step::kNext;
  }
  {
    uint8_t attr = 0;
    if (dos.get_attributes(drive + name, &attr) != 0) return Step::kNext;  // not on the diskette: skipped
  }
  const std::string shown = path + name;
  RestoreUi& ui = engine.ui_;
  ui.status_log("Restoring " + name);
  DriveReport data = query_data_drive();
  auto short_of_room = [&] { return data.status == 0 && data.free_bytes >= 0 && e.size > data.free_bytes; };
  // The files waiting to replace theirs still hold their old files' room.
  if (short_of_room() && !pending.empty()) {
    if (commit()) return full_notice();
    data = query_data_drive();
  }
  ui.status_file(data.free_bytes, name, data.percent_used, e.size);
  if (short_of_room()) {
    refuse(shown, "DATA DRIVE FULL");
    return full_notice();
  }
  if (e.packed && !engine.settings_.unpacker_present) {
    refuse(shown, "NO UNPACKER");
    commit_before_wait();
    ui.notice(RestoreNotice::kNoUnpacker, "Cannot Restore Packed File...Unpacking Utility Not on Disk!");
    result.end = RestoreEnd::kStopped;
    return Step::kStop;
  }
  make_target_folders(path);
  const std::string target = engine.settings_.target() + path + name;
  guarded_data([&] { return dos.create_work_file(target, &work); });
  std::optional<Unpacker> unpacker;
  if (e.packed) unpacker.emplace(handle_writer(dos, work));
  const Portions read = read_portions(&e, name, &unpacker, i);
  if (read == Portions::kAbandoned) {
    refuse(shown, "NOT FINISHED");
    result.end = RestoreEnd::kAbandoned;
    return Step::kStop;
  }
  if (read == Portions::kDriveFull) {
    refuse(shown, "DATA DRIVE FULL");
    return full_notice();
  }
  return finish_file(e, &unpacker, target, shown, name);
}

// The target's folder (PATHNAME's levels) exists before the work file goes
// beside the target.
void RestoreEngine::Pass::make_target_folders(const std::string& path) {
  std::string level = engine.settings_.target();
  for (std::size_t at = 0; at < path.size();) {
    const std::size_t slash = path.find('\\', at);
    level += path.substr(at, slash - at + 1);
    const std::string dir = level.substr(0, level.size() - 1);
    guarded_data([&] { return dos.mkdir(dir); }, {5, 80});
    at = slash + 1;
  }
}

// The portions, one diskette after another; a packed file's are unpacked
// as they are read. After a join *e is the continuation's record on the
// diskette now in the drive, and *next its index.
RestoreEngine::Pass::Portions RestoreEngine::Pass::read_portions(DirectoryEntry* e, const std::string& name,
                                                                 std::optional<Unpacker>* unpacker,
                                                                 std::size_t* next) {
  for (;;) {
    guarded([&] { return dos.open(drive + name, open_mode::kRead | open_mode::kDenyNone, &source); });
    const bool full = read_portion(unpacker);
    dos.close(source);
    source = -1;
    if (full) return Portions::kDriveFull;
    if (e->portion != 'B' && e->portion != 'C') return Portions::kRead;
    // The next diskette must carry this file's next portion as its record 4.
    ++disk;
    if (!next_diskette(*e, name)) return Portions::kAbandoned;
    *e = listing.entries.front();
    *next = 0;
  }
}

// The open portion into the work file; true when the data drive is full.
bool RestoreEngine::Pass::read_portion(std::optional<Unpacker>* unpacker) {
  if (*unpacker) {
    for (;;) {
      buffer.resize(kUnpackBlock);
      uint32_t got = 0;
      guarded([&] { return dos.read(source, buffer.data(), kUnpackBlock, &got); });
      if (got == 0) return false;
      // A damaged member reads on to its end, as its join did.
      if (!(*unpacker)->feed(buffer.data(), got)) {
        const ArchiveResult u = (*unpacker)->finish();
        if (u.error == ArchiveError::kWrite && u.dos_code == kDosDiskFull) return true;
      }
      if (got < kUnpackBlock) return false;  // a short read is the portion's end
    }
  }
  for (;;) {
    uint32_t copied = 0;
    bool source_failed = false;
    const int rc = dos.copy(source, work, kCopyBlock, &copied, &source_failed);
    if (rc == kDosDiskFull) return true;
    if (rc != 0) {
      error_window(runtime_error_of(dos, rc), rc, source_failed ? ErrorSide::kBackupDrive : ErrorSide::kDataFolder);
      continue;
    }
    if (copied < uint32_t(kCopyBlock)) return false;  // a short copy is the portion's end
  }
}

// The diskette window until the diskette of the next portion is in (its
// directory then in `listing`); false for ESC.
bool RestoreEngine::Pass::next_diskette(const DirectoryEntry& first, const std::string& name) {
  RestoreUi& ui = engine.ui_;
  for (;;) {
    commit_before_wait();
    std::optional<DirectoryListing> read;
    if (!ui.diskette_window(insert_disk_text(disk, label)) || !engine.right_diskette(module, disk, &read))
      return false;
    if (read && !read->entries.empty()) {
      const DirectoryEntry& c = read->entries.front();
      if (c.file_name == first.file_name && c.source_date == first.source_date &&
          c.source_time == first.source_time && c.size == first.size && (c.portion == 'C' || c.portion == 'E') &&
          c.disk == disk) {
        listing = std::move(*read);
        return true;
      }
    }
    ui.diskette_refused(not_continued_text(name));
  }
}

// The file read whole: checked, stamped, its writeback started, and left
// to wait for the commit (which comes now when the waiting files reach the
// cap).
RestoreEngine::Pass::Step RestoreEngine::Pass::finish_file(const DirectoryEntry& e, std::optional<Unpacker>* unpacker,
                                                           const std::string& target, const std::string& shown,
                                                           const std::string& name) {
  uint32_t length = 0;
  uint32_t member_mtime = 0;
  if (*unpacker) {
    engine.ui_.status_log("UNPACKING " + shown);
    const ArchiveResult u = (*unpacker)->finish();
    if (!u.ok()) {
      refuse(shown, archive_error_text(u.error));
      return Step::kNext;
    }
    length = uint32_t(u.out_bytes);
    member_mtime = u.mtime;
  } else {
    guarded_data([&] { return dos.length(work, &length); });
  }
  if (int64_t(length) != e.size) {
    refuse(shown, "SIZE MISMATCH");
    return Step::kNext;
  }
  keep_source_time(dos, work, e, member_mtime);
  // Its data starts for the disk now; it replaces its target at the commit.
  dos.start_writeback(work);
  pending.push_back({work, target, shown, name, int64_t(length)});
  pending_bytes += int64_t(length);
  work = -1;
  // Each waiting file holds a handle: a few stay free for the next file.
  const RestoreSettings& settings = engine.settings_;
  if (pending.size() >= settings.commit_files || pending_bytes >= settings.commit_bytes ||
      dos.free_handle_count() < kHandlesKeptFree) {
    if (commit()) return full_notice();
  }
  return Step::kNext;
}

// A refusal outranks the success notice. A request without refusals ends silently, and so does a
// pass given up before its first file, where not_restored is still 0 and end is kAbandoned.
void RestoreEngine::closing(const RestoreResult& result, bool request) {
  if (result.not_restored > 0) {
    ui_.notice(RestoreNotice::kIncomplete, incomplete_line(result.not_restored));
  } else if (!request && result.end == RestoreEnd::kFinished) {
    ui_.notice(RestoreNotice::kRestored, "Files Have Been Restored");
  }
}

}  // namespace virn::saverest
