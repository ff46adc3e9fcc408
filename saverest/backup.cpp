#include "saverest/backup.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "core/numtext.h"
#include "saverest/archiver.h"
#include "saverest/catalogue.h"
#include "saverest/direct.h"
#include "saverest/directory_file.h"
#include "saverest/file_bytes.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/errors.h"

namespace virn::saverest {

namespace {

constexpr int kDosDiskFull = 39;
// Why a diskette of the running backup is not taken at a prompt.
constexpr std::string_view kPartOfThisBackup =
    "This diskette already holds part of this backup...insert another one";
constexpr int kCopyBlock = 16 * 1024 * 1024;  // the kernel copies a portion in one call; only its size is fixed
constexpr auto kInUsePoll = std::chrono::milliseconds(20);  // a held data file, tried again

// The runtime error number of a failed DOS call, for the error window.
int runtime_error_of(Dos& dos, int dos_code) {
  if (dos.last_error().dos == dos_code && dos.last_error().runtime != 0) return dos.last_error().runtime;
  switch (dos_code) {
    case 2: return 53;
    case 3: return 76;
    case 5: return 75;
    case 15: return 68;
    case 19: return 70;
    case 21: return 71;
    case 31: return 72;
    case 32: case 33: return 70;
    case kDosDiskFull: return 61;
    default: return 57;
  }
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = dos_upper(c);
  return out;
}

}  // namespace

std::string closing_line(std::string_view mode_word, int not_backed_up) {
  if (not_backed_up == 0) return std::string(mode_word) + " Complete";
  return std::string(mode_word) + " INCOMPLETE: " + std::to_string(not_backed_up) + " File(s) NOT Backed Up";
}

// One module's run: the diskette in the drive, the open files, the counters.
struct BackupPass::Run {
  Run(BackupPass& pass, const BackupModule& module) : pass(pass), module(module), dos(*pass.rt_.dos) {}
  ~Run() { close_all(); }

  BackupPass& pass;
  const BackupModule& module;
  Dos& dos;
  const Request* request = nullptr;  // an archive request
  int disk = 1;
  DriveReport report;  // the backup drive's figures, re-read before each file
  BackupResult result;
  // Open files (closed on every way out, a restart's unwinding included).
  int source = -1;
  int packed = -1;  // the packed work file
  int dest = -1;
  std::set<std::string> done_names;     // data names already backed up in this run
  std::set<std::string> disk_names;     // names on the current diskette from this run

  std::string drive_string() const { return std::string(1, pass.settings_.drive) + ":"; }
  std::string on_diskette(std::string_view name) const {
    return drive_string() + "\\" + std::string(kDisketteFolder) + "\\" + std::string(name);
  }
  std::string directory_file() const { return on_diskette(kDirectoryFileName); }

  void close_all() {
    if (dest >= 0) dos.close(dest);
    if (source >= 0) dos.close(source);
    if (packed >= 0) dos.discard_work_file(packed);
    dest = source = packed = -1;
  }

  DriveReport query(std::string_view drive) {
    if (pass.settings_.drive_query) return pass.settings_.drive_query(pass.rt_, drive);
    return drive_information(pass.rt_, drive);
  }

  // The diskette in the drive holds a record this pass wrote.
  bool holds_pass_record() {
    std::string bytes;
    if (read_whole_file(dos, directory_file(), &bytes) != 0) return false;
    for (int64_t r = kHeadingRecords; r < record_count(bytes.size()); ++r) {
      if (pass.written_.count(bytes.substr(std::size_t(r) * kRecordLength, kRecordLength))) return true;
    }
    return false;
  }

  // Runs a DOS call until it succeeds, through the error window. tolerated:
  // DOS codes that count as success (a folder that exists, a file that is
  // gone). ESC unwinds with RestartRequested.
  // data: the call is on the data folder's side (a source, the request
  // file), where F1 has nothing to format.
  enum class Side { kDiskette, kData };
  template <typename Call>
  int guarded(Call call, std::initializer_list<int> tolerated = {}, Side side = Side::kDiskette) {
    for (;;) {
      const int rc = call();
      if (rc == 0) return 0;
      for (int t : tolerated)
        if (rc == t) return rc;
      error_window(runtime_error_of(dos, rc), false, side, rc);
    }
  }

  // F1 is offered for an unformatted diskette (57 or 72 on the diskette's
  // side) and where the caller allows it.
  // dos_code: the DOS code the runtime number came from (0: none).
  void error_window(int runtime, bool format_allowed, Side side = Side::kDiskette, int dos_code = 0) {
    const bool may_format = side == Side::kDiskette && (format_allowed || runtime == 57 || runtime == 72);
    const ErrorSide where = side == Side::kData ? ErrorSide::kDataFolder : ErrorSide::kBackupDrive;
    switch (pass.ui_.drive_error({runtime, pass.settings_.drive, may_format, dos_code, where})) {
      case ErrorAnswer::kRetry: return;
      case ErrorAnswer::kFormat:
        if (may_format) format_unless_in_set();
        return;
      case ErrorAnswer::kAbort:
        close_all();
        throw RestartRequested{runtime};
    }
  }

  // F1 formats the diskette in the drive, unless it holds a record of this
  // pass: the diskette may have been changed while the prompt or the error
  // window waited, and formatting an earlier diskette would break the set.
  // A drive query that fails first (an empty drive) is the error window's:
  // a key tries the format again, ESC unwinds.
  void format_unless_in_set() {
    for (;;) {
      if (holds_pass_record()) {
        pass.ui_.diskette_refused(kPartOfThisBackup);
        return;
      }
      const int rc = pass.ui_.format_diskette(pass.settings_.drive);
      if (rc == 0) return;
      error_window(runtime_error_of(dos, rc), false);
    }
  }

  void read_drive() {
    for (;;) {
      report = query(drive_string());
      if (report.status == 0) return;
      error_window(runtime_error_of(dos, report.status), false, Side::kDiskette, report.status);
    }
  }

  void log(std::string_view line) { pass.ui_.status_log(line); }
  void skipped(std::string_view name, std::string_view why) {
    log("SKIPPED: " + std::string(name) + " (" + std::string(why) + ")");
    ++result.not_backed_up;
  }

  // --- the diskette prompt and the preparation ------------------------------------------

  // kInSet: the diskette holds a record of this pass (not taken, not changed).
  enum class Prepared { kReady, kDeclined, kInSet, kFixedRefused };

  DiskettePrompt prompt(PromptForm form) const {
    DiskettePrompt p;
    p.form = form;
    p.archive = request != nullptr;
    p.mode_word = pass.settings_.mode_word;
    p.drive = pass.settings_.drive;
    p.disk_number = disk;
    p.label = module.label;
    if (request) {
      p.first_text = trim(request->header.first_text);
      p.second_text = trim(request->header.second_text);
    }
    p.packer_present = pass.settings_.packer_present;
    p.pack_on = pass.settings_.pack_switch;
    prompt_texts(p);
    return p;
  }

  // The first or the disk-full prompt up to a prepared diskette; false: the
  // user abandoned (result.outcome says how).
  bool next_diskette(PromptForm form) {
    for (;;) {
      const PromptKey key = pass.ui_.diskette_prompt(prompt(form));
      if (key == PromptKey::kAbandon) {
        result.outcome = BackupOutcome::kAbandoned;
        return false;
      }
      if (key == PromptKey::kFlipPack) {
        if (pass.settings_.packer_present) pass.settings_.pack_switch = !pass.settings_.pack_switch;
        continue;
      }
      if (key == PromptKey::kFormat) {
        format_unless_in_set();
        continue;
      }
      // Put back a diskette of this pass and it would be erased.
      const Prepared prepared = prepare(form == PromptForm::kDiskFull);
      if (prepared == Prepared::kInSet) pass.ui_.diskette_refused(kPartOfThisBackup);
      if (prepared == Prepared::kDeclined || prepared == Prepared::kInSet) continue;
      if (prepared == Prepared::kFixedRefused) {
        result.outcome = BackupOutcome::kDriveRefused;
        return false;
      }
      read_drive();
      if (form != PromptForm::kFirst) pass.ui_.status_drive(report);
      return true;
    }
  }

  // refuse_set: a diskette holding a record of this pass is not taken (the
  // test is made once the drive answers, and again just before erasing, as
  // the diskette may change while an error window or a question waits).
  Prepared prepare(bool refuse_set) {
    // Looked at before anything is created, so a blank diskette asks nothing.
    read_drive();
    if (refuse_set && holds_pass_record()) return Prepared::kInSet;
    const bool fixed = report.media == 0xF8;
    // The data folder itself as the backup's folder would be emptied and
    // then copied onto itself: that drive is not taken.
    if (fixed && is_data_folder(drive_string() + "\\" + std::string(kDisketteFolder))) return Prepared::kFixedRefused;
    // A fixed disk's figures are clamped to 16-bit counts, so equal figures
    // would not mean an empty disk there.
    const bool empty = !fixed && report.free_bytes >= 0 && uint64_t(report.free_bytes) >= report.total_bytes;
    int db = 0;
    DirectoryListing listing;
    if (read_directory(dos, directory_file(), &listing) == 0 && !listing.entries.empty())
      db = listing.entries.front().module;
    if (db != module.number && !empty) {
      EraseKind kind = EraseKind::kForeign;
      std::string label;
      if (fixed) {
        kind = EraseKind::kFixedDisk;
      } else if (db >= 1 && db <= 12 && std::size_t(db) <= pass.settings_.module_labels.size()) {
        kind = EraseKind::kOtherModule;
        label = trim(pass.settings_.module_labels[std::size_t(db) - 1]);
      }
      const EraseQuestion question{kind, erase_question_text(kind, label, pass.settings_.drive)};
      if (!pass.ui_.confirm_erase(question)) return fixed ? Prepared::kFixedRefused : Prepared::kDeclined;
    }
    const std::string root = drive_string() + "\\";
    const std::string folder = root + std::string(kDisketteFolder);
    guarded([&] { return dos.mkdir(folder); }, {5, 80});
    guarded([&] { return dos.chdir(folder); });
    if (refuse_set && holds_pass_record()) return Prepared::kInSet;
    // A fixed disk's root (and the data folder on it) is never emptied.
    if (!fixed) erase_files(root);
    erase_files(folder + "\\");
    guarded([&] {
      int handle = -1;
      if (int rc = dos.create(directory_file(), 0, &handle)) return rc;
      const int rc = write_headings(dos, handle);
      dos.close(handle);
      return rc;
    });
    disk_names.clear();
    return Prepared::kReady;
  }

  bool is_data_folder(const std::string& folder) {
    std::string data = pass.settings_.data_folder;
    if (data.size() > 3 && data.back() == '\\') data.pop_back();
    std::string a, b;
    return dos.truename(folder, &a) == 0 && dos.truename(data, &b) == 0 && upper(a) == upper(b);
  }

  void erase_files(const std::string& folder) {
    for (const std::string& name : dos.find_names(folder + "*.*")) {
      const std::string path = folder + name;
      guarded([&] {
        dos.set_attributes(path, 0);
        return dos.remove(path);
      }, {2});
    }
  }

  // --- one file --------------------------------------------------------------------------

  struct Item {
    std::string log_name;    // for SKIPPED lines
    std::string source;      // DOS name of the data file
    std::string target;      // T, the name on the diskette
    std::string prefix;      // PATHNAME
    int64_t offset = 0;      // archive: the range's start
    int64_t count = -1;      // archive: the range's length; -1: the whole file
    const RequestEntry* entry = nullptr;
  };

  // Backs one file (or range) up; true when its last portion is on a diskette.
  // false with result.outcome set when the user abandoned.
  bool back_up(const Item& item) {
    read_drive();
    const std::string upper_target = upper(item.target);
    if (disk_names.count(upper_target)) {
      // Two files of one name would share one diskette file.
      skipped(item.log_name, "SAME NAME");
      return true;
    }
    // Opened before anything is written: a file gone since the search
    // leaves nothing behind. One that another station holds is tried again
    // quietly for a while before the window asks.
    auto quiet_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pass.settings_.in_use_wait_ms);
    for (;;) {
      const int rc = dos.open(item.source, open_mode::kRead | open_mode::kDenyNone, &source);
      if (rc == 0) break;
      if (rc == 2 || rc == 3) {
        skipped(item.log_name, "NOT FOUND");
        return true;
      }
      if (is_sharing_conflict(rc) && std::chrono::steady_clock::now() < quiet_until) {
        std::this_thread::sleep_for(kInUsePoll);
        continue;
      }
      error_window(runtime_error_of(dos, rc), false, Side::kData, rc);
      // After the window's key, a while again.
      quiet_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(pass.settings_.in_use_wait_ms);
    }
    uint32_t length32 = 0;
    guarded([&] { return dos.length(source, &length32); }, {}, Side::kData);
    const int64_t length = length32;
    int64_t size = item.count >= 0 ? item.count : length;
    pass.ui_.status_file(report.free_bytes, item.target, report.percent_used, size);
    if (item.count >= 0 && (item.offset < 0 || item.count <= 0 || item.offset + item.count > length)) {
      skipped(item.log_name, "BAD RANGE");
      close_all();
      return true;
    }
    if (size <= 0) {
      close_all();
      return true;
    }
    if (size >= kTooLarge) {
      skipped(item.log_name, "TOO LARGE");
      close_all();
      return true;
    }
    uint16_t source_date = 0, source_time = 0;
    dos.get_stamp(source, &source_date, &source_time);
    const int64_t record_size = size;
    bool packed_copy = false;
    int64_t start = item.count >= 0 ? item.offset : 0;
    const bool whole_file = start == 0 && size == length;
    if (pass.settings_.pack_switch && pass.settings_.packer_present && whole_file) {
      log("PACKING " + item.target);
      const std::string data_drive = item.source.size() > 1 && item.source[1] == ':'
                                         ? item.source.substr(0, 2) : std::string(":");
      const DriveReport data = query(data_drive);
      if (data.status == 0 && data.free_bytes >= size) {
        PackedFile pf = pack_file(dos, item.source, item.target, item.source);
        if (pf.handle >= 0) {
          packed = pf.handle;
          packed_copy = true;
          size = int64_t(pf.result.out_bytes);
          log("   REDUCED BY " + str_int(reduced_by_percent(uint64_t(record_size), uint64_t(size))) + " PERCENT");
        } else {
          log("   PACKING FAILED - COPIED UNPACKED");
        }
      }
    }
    log(prefix_word() + item.target);
    const int from = packed_copy ? packed : source;
    if (packed_copy) start = 0;

    // The portions: the whole file when it fits under the reserve, else as
    // much as the diskette takes less the reserve, then on the next ones.
    int64_t position = start;
    int64_t remaining = size;
    bool first = true;
    for (;;) {
      const int64_t reserve_left = std::max<int64_t>(0, report.free_bytes - kDirectoryReserve);
      const int64_t room = first && size <= report.free_bytes - kDirectoryReserve ? size : reserve_left;
      int64_t portion = std::min(remaining, room);
      guarded([&] { return dos.create(on_diskette(item.target), 0, &dest); });
      const int64_t written = copy(from, position, portion);
      portion = written;  // fewer after the platform's disk full: the diskette ends here
      DirectoryEntry entry;
      entry.file_name = item.target;
      entry.set_source_stamp(source_date, source_time);
      entry.disk = disk;
      entry.size = record_size;
      entry.packed = packed_copy;
      entry.path_name = item.prefix;
      entry.module = module.number;
      // The record must fit too; the portion gives up clusters until it does.
      std::optional<std::string> record;
      for (;;) {
        const bool rest = portion == remaining;
        entry.portion = first ? (rest ? ' ' : 'B') : (rest ? 'E' : 'C');
        uint16_t backup_date = 0, backup_time = 0;
        dos.get_stamp(dest, &backup_date, &backup_time);
        entry.set_backup_stamp(backup_date, backup_time);
        record = entry_record(entry);
        if (!record) {
          // FN past 999: the set has more diskettes than a record can number.
          dos.close(dest);
          dest = -1;
          guarded([&] { return dos.remove(on_diskette(item.target)); }, {2});
          skipped(item.log_name, "TOO MANY DISKETTES");
          close_all();
          return true;
        }
        const int rc = write_record(*record);
        if (rc == 0) break;
        if (portion == 0) {
          record.reset();
          break;
        }
        portion = std::max<int64_t>(0, portion - cluster_bytes());
        guarded([&] { return cut(dest, portion); });
      }
      dos.close(dest);
      dest = -1;
      if (!record) {
        // Not even an empty portion's record fits: nothing of the file stays here.
        guarded([&] { return dos.remove(on_diskette(item.target)); }, {2});
        if (!first || !holds_pass_record()) {
          // The chain goes on on another diskette of this number.
          replace_unusable_diskette();
          read_drive();
          continue;
        }
        // The file starts over on the next diskette.
        if (!change_diskette()) return false;
        continue;
      }
      pass.written_.insert(*record);
      disk_names.insert(upper_target);
      position += portion;
      remaining -= portion;
      if (remaining == 0) break;
      first = false;
      if (!change_diskette()) return false;
    }
    close_all();
    ++result.backed_up;
    return true;
  }

  int64_t cluster_bytes() const {
    DisketteGeometry g;
    if (!pass.rt_.drives || !pass.rt_.drives->diskette_geometry(pass.settings_.drive, &g)) return g.cluster_bytes();
    return 512;
  }

  static int cut(Dos& dos, int handle, int64_t length) {
    uint32_t pos = 0;
    if (int rc = dos.seek(handle, int32_t(length), 0, &pos)) return rc;
    uint32_t put = 0;
    return dos.write(handle, "", 0, &put);
  }
  int cut(int handle, int64_t length) { return cut(dos, handle, length); }

  // Appends the record to VIRNDIR.SYS; a disk full leaves the file as it was
  // and comes back as 39.
  int write_record(const std::string& record) {
    for (;;) {
      int handle = -1;
      int rc = dos.open(directory_file(), open_mode::kReadWrite, &handle);
      if (rc == 0) {
        // The length the record went by is the one a disk full cuts back to.
        uint32_t length = 0;
        rc = append_entry(dos, handle, record, &length);
        if (rc == kDosDiskFull) cut(handle, int64_t(record_count(length)) * int64_t(kRecordLength));
        dos.close(handle);
      }
      if (rc == 0 || rc == kDosDiskFull) return rc;
      error_window(runtime_error_of(dos, rc), false, Side::kDiskette, rc);
    }
  }

  // Copies count bytes from the position of `from` to the end of dest;
  // returns the bytes written, fewer only when the diskette is full.
  int64_t copy(int from, int64_t position, int64_t count) {
    int64_t done = 0;
    while (done < count) {
      const uint32_t want = uint32_t(std::min<int64_t>(count - done, int64_t(kCopyBlock)));
      uint32_t copied = 0;
      int rc = 0;
      bool source_failed = false;
      uint32_t pos = 0;
      if ((rc = dos.seek(from, int32_t(position + done), 0, &pos)) != 0) {
        source_failed = true;
      } else if ((rc = dos.seek(dest, int32_t(done), 0, &pos)) == 0) {
        rc = dos.copy(from, dest, want, &copied, &source_failed);
      }
      done += copied;
      if (rc == kDosDiskFull) break;
      if (rc != 0) {
        error_window(runtime_error_of(dos, rc), false, source_failed ? Side::kData : Side::kDiskette, rc);
        continue;
      }
      if (copied == 0) {
        // The source was cut short by another program since it was opened:
        // a record must not claim bytes the diskette lacks.
        error_window(62, false, Side::kData);
      }
    }
    return done;
  }

  // "DISK FULL!" and the next diskette of the set.
  bool change_diskette() {
    if (!next_diskette(PromptForm::kDiskFull)) return false;
    ++disk;
    return true;
  }

  // A diskette that cannot take even a record: another one of the same
  // number, through the error window's "Disk Full, Insert New Disk".
  void replace_unusable_diskette() {
    for (;;) {
      error_window(61, !holds_pass_record());
      if (prepare(true) == Prepared::kReady) {
        read_drive();
        pass.ui_.status_drive(report);
        return;
      }
    }
  }

  std::string prefix_word() const { return request ? "ARCHIVING:  " : "BACKING UP: "; }

  static std::string trim(std::string_view text) {
    const auto b = text.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    const auto e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
  }

  // --- the module ----------------------------------------------------------------------

  bool start(std::string_view progress) {
    if (!next_diskette(PromptForm::kFirst)) return false;
    pass.ui_.status_open({pass.settings_.mode_word + " Status",
                          pass.settings_.pack_switch && pass.settings_.packer_present, pass.settings_.mode_word});
    pass.ui_.status_drive(report);
    disk = 1;
    pass.ui_.progress_line(progress);
    return true;
  }

  // The complete prompt over the last diskette as it stands now: the status
  // window's figures were those before the last file.
  void finish() {
    read_drive();
    pass.ui_.status_drive(report);
    pass.ui_.progress_line("Press any key to Continue...");
    pass.ui_.diskette_prompt(prompt(PromptForm::kComplete));
  }
};

BackupPass::BackupPass(Runtime& rt, BackupUi& ui, BackupSettings& settings)
    : rt_(rt), ui_(ui), settings_(settings) {}
BackupPass::~BackupPass() = default;

BackupResult BackupPass::backup_module(const BackupModule& module) {
  Run run(*this, module);
  if (!run.start("PLEASE STANDBY BACKING UP " + Run::trim(module.label) + " DATABASE")) return run.result;
  for (const BackupPattern& pattern : module.patterns) {
    const std::string folder = settings_.data_folder + pattern.prefix;
    int status = 0;
    std::vector<FoundFile> files;
    for (;;) {
      files = DIRECT(rt_, folder + pattern.pattern, &status);
      if (status == 0) break;
      run.error_window(runtime_error_of(*rt_.dos, status), false, Run::Side::kData, status);
    }
    for (const FoundFile& file : files) {
      if (is_run_work_file(file.name)) continue;
      const std::string key = upper(pattern.prefix + file.name);
      if (!run.done_names.insert(key).second) continue;
      Run::Item item;
      item.log_name = pattern.prefix + file.name;
      item.source = folder + file.name;
      item.target = file.name;
      item.prefix = pattern.prefix;
      if (!run.back_up(item)) return run.result;
    }
  }
  run.finish();
  return run.result;
}

BackupResult BackupPass::backup_archive(const BackupModule& module, Request& request,
                                        std::string_view request_file) {
  Run run(*this, module);
  run.request = &request;
  const std::string progress = "PLEASE STANDBY, ARCHIVING " + Run::trim(request.header.first_text) + " " +
                               Run::trim(request.header.second_text);
  if (!run.start(progress)) return run.result;
  for (RequestEntry& entry : request.entries) {
    if (entry.done) continue;
    const std::string name = entry.data_name.empty() ? entry.disk_name : entry.data_name;
    if (!entry.valid || entry.prefix.size() > std::size_t(directory_layout::kPathName.width)) {
      run.skipped(name, "INVALID ENTRY");
      continue;
    }
    Run::Item item;
    item.log_name = entry.data_name;
    item.source = settings_.data_folder + entry.prefix + entry.name;
    item.target = entry.disk_name;
    item.prefix = entry.prefix;
    item.offset = entry.offset;
    item.count = entry.count;
    item.entry = &entry;
    const int before = run.result.backed_up;
    if (!run.back_up(item)) return run.result;
    if (run.result.backed_up > before) {
      run.guarded([&] {
        int handle = -1;
        if (int rc = rt_.dos->open(request_file, open_mode::kReadWrite, &handle)) return rc;
        const int rc = write_done_mark(*rt_.dos, handle, entry.record);
        rt_.dos->close(handle);
        return rc;
      }, {}, Run::Side::kData);
      entry.done = true;
    }
  }
  run.finish();
  return run.result;
}

}  // namespace virn::saverest
