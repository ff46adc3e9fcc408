// The operating system's file services, by DOS name and by handle.
//
// Every call returns a DOS function code (0 = success, see errors.h) and
// never throws; last_error() holds the same failure in both error families
// for callers that raise runtime errors (NumberedFiles). Names go through
// dos_names.h, drives through drives.h. Handles are small numbers from 5 up,
// as DOS gives them (0-4 are the standard devices).
//
// Devices: LPT1-4, COM1-4 (PRN = LPT1, AUX = COM1) open the printer device
// through the Printers service; NUL swallows writes and reads nothing; CON
// writes to the console sink (dropped while none is set) and reads nothing.
//
// Write protection: on a write-protected diskette every change (creating,
// emptying, writing, stamping, committing, removing, renaming, replacing,
// work files, making or removing a directory, attributes) fails {19, 70},
// also through a handle opened before the protection; openings that change
// nothing and reads work.
//
// Sharing: openings of files take open-file-description locks without
// waiting (compatibility mode and the deny modes a write lock, deny-none a
// read lock), one counted lock per file for this program, so two stations on
// one data folder meet each other's locks and get {32, 70}.
//
// Safe rewrites: a whole file is rewritten beside the old one (a private
// work file, or a file of the program's own name), committed, and put in
// place of the old one by replace() in one step, so a kill, a full disk or
// another station at any moment leaves the old file or the new one.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "virn/platform/clock.h"
#include "virn/platform/drives.h"
#include "virn/platform/errors.h"

namespace virn {

class Printers;
class PrinterStream;

// Directory entry attribute bits.
namespace dos_attr {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kVolume = 0x08;
constexpr uint8_t kDirectory = 0x10;
constexpr uint8_t kArchive = 0x20;
}  // namespace dos_attr

// The access and sharing byte of an opening: access in bits 0-2, sharing in
// bits 4-6, bit 7 no-inherit (ignored).
namespace open_mode {
constexpr uint8_t kRead = 0x00;
constexpr uint8_t kWrite = 0x01;
constexpr uint8_t kReadWrite = 0x02;
constexpr uint8_t kCompatibility = 0x00;
constexpr uint8_t kDenyAll = 0x10;
constexpr uint8_t kDenyWrite = 0x20;
constexpr uint8_t kDenyRead = 0x30;
constexpr uint8_t kDenyNone = 0x40;
constexpr uint8_t kPlainReadWrite = 0x02;   // the library's default open mode
constexpr uint8_t kSharedReadWrite = 0x42;  // the network installation's open mode
}  // namespace open_mode

// What extended_open does with an existing / a missing file (combine one
// kIfExists* with kIfMissingCreate or not).
namespace open_action {
constexpr int kIfExistsFail = 0x00;
constexpr int kIfExistsOpen = 0x01;
constexpr int kIfExistsTruncate = 0x02;
constexpr int kIfMissingFail = 0x00;
constexpr int kIfMissingCreate = 0x10;
// What was done, in *taken.
constexpr int kOpened = 1;
constexpr int kCreated = 2;
constexpr int kTruncated = 3;
}  // namespace open_action

// DOS date and time words: date = (year-1980)<<9 | month<<5 | day,
// time = hour<<11 | minute<<5 | second/2.
uint16_t dos_date_word(const DateTime& t);
uint16_t dos_time_word(const DateTime& t);
DateTime from_dos_words(uint16_t date, uint16_t time);
// The host time (seconds since 1970) of a stamp in the host's local time.
std::time_t to_host_time(uint16_t date, uint16_t time);

// One entry found by a directory search.
struct DirEntry {
  std::string name;  // "NAME.EXT" or "NAME", upper case
  uint8_t attr = 0;
  uint16_t time = 0;
  uint16_t date = 0;
  uint32_t size = 0;
};

// Fills bytes 21-42 of the operating system's 43-byte search record:
// attribute at 21, time at 22, date at 24, size at 26 (little-endian),
// name + NUL at 30 (the rest of the 13 bytes zero). Bytes 0-20 are the
// search's own and left alone.
void write_find_record(const DirEntry& entry, unsigned char* record43);

// A directory search in progress. `found` is the current match.
struct FindState {
  DirEntry found;

 private:
  friend class Dos;
  std::vector<DirEntry> matches_;
  std::size_t next_ = 0;
};

// The program's sharing locks: one open-file-description lock per open file
// (device + inode), counted over all openings of that file by this program.
// It is a write lock while any exclusive opening is counted, else a read
// lock; it is taken without waiting and given up with the last opening.
class ShareLocks {
 public:
  struct Key {
    uint64_t dev = 0;
    uint64_t ino = 0;
    auto operator<=>(const Key&) const = default;
  };
  ShareLocks() = default;
  ~ShareLocks();
  ShareLocks(const ShareLocks&) = delete;
  ShareLocks& operator=(const ShareLocks&) = delete;

  // Counts one more opening of the file open on fd. {32, 70} when another
  // program's lock is in the way (nothing is counted then).
  FileError acquire(int fd, bool exclusive, Key* key);
  // The same for an opening whose key the caller has from its own fstat and
  // whose status flags (those it was opened with) it knows. An opening for
  // reading and writing lends its own descriptor to the file's first lock:
  // its open file description holds the lock, as a duplicate of it would,
  // and its close is given to release.
  FileError acquire_key(int fd, bool exclusive, const Key& key, int status);
  // Counts one opening less. `closing` is the descriptor the caller closes
  // next (-1: none of the lock's); true when the lock keeps it instead (it
  // was lent and other openings of the file remain): the caller must not
  // close it then.
  bool release(const Key& key, bool exclusive, int closing = -1);
  bool is_open(const Key& key) const { return locks_.count(key) != 0; }
  static bool key_of(int fd, Key* key);

 private:
  struct Lock {
    int fd = -1;  // the descriptor that holds the lock
    bool lent = false;  // fd is an opening's own, closed by that opening
    int exclusive = 0;
    int shared = 0;
    bool write_locked = false;
  };
  FileError take(int fd, bool exclusive, const Key& key, int status, bool may_lend);
  std::map<Key, Lock> locks_;
};

class Dos {
 public:
  using ClockFn = std::function<DateTime()>;
  using ConsoleSink = std::function<void(std::string_view)>;

  struct Options {
    int max_handles = 255;  // highest handle number + 1 (DOS FILES=)
    // copy() lets the kernel copy between files (copy_file_range); off, it
    // reads and writes through a buffer, as it does where the kernel cannot.
    bool kernel_copy = true;
    // Host folder of the work files a data folder cannot take
    // (create_scratch_file); empty: /tmp.
    std::string scratch_folder;
  };

  // printers may be null (printer devices are then unavailable).
  Dos(Drives& drives, Printers* printers, ClockFn clock);
  Dos(Drives& drives, Printers* printers, ClockFn clock, Options options);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  void set_console(ConsoleSink sink) { console_ = std::move(sink); }
  Drives& drives() { return drives_; }

  // The last failure in both families (after a call that returned non-zero).
  const FileError& last_error() const { return last_; }

  // --- by handle ---------------------------------------------------------
  // Open an existing file or a device with an access + sharing byte.
  int open(std::string_view name, uint8_t mode, int* handle);
  // Create a file, or empty an existing one; opened read/write,
  // compatibility mode. attributes: dos_attr::kReadOnly is honoured.
  int create(std::string_view name, uint8_t attributes, int* handle);
  // Open or create as `action` says (open_action), with a mode byte.
  int extended_open(std::string_view name, uint8_t mode, uint8_t attributes, int action,
                    int* handle, int* taken = nullptr);
  int close(int handle);
  void close_all();

  // Reads up to count bytes at the file position; *got = 0 at the end.
  int read(int handle, void* buffer, uint32_t count, uint32_t* got);
  // Writes count bytes at the file position; count 0 cuts or extends the
  // file to the position (as DOS does). On a diskette short of space the
  // part that fits is written and 39 is returned with *put < count.
  int write(int handle, const void* buffer, uint32_t count, uint32_t* put);
  // Up to count bytes from the position of `from` to the position of `to`,
  // as read() of them and write() of what was read would (the same checks,
  // stamps, diskette room and codes; 39 with *copied < count on a full
  // diskette; *copied < count with 0 at the end of `from`), with the kernel
  // copying between files where it can. Both positions move on by *copied.
  // *source_failed, when given, tells whether an error was `from`'s.
  int copy(int from, int to, uint32_t count, uint32_t* copied, bool* source_failed = nullptr);
  // method 0 from the start, 1 from the current position, 2 from the end.
  int seek(int handle, int32_t offset, int method, uint32_t* position);
  int length(int handle, uint32_t* bytes);
  // The stamp of the open file. A file written through the handle carries
  // the clock's time of its last write (set on the host when it closes)
  // unless set_stamp gave it one.
  int get_stamp(int handle, uint16_t* date, uint16_t* time);
  int set_stamp(int handle, uint16_t date, uint16_t time);
  // The stamp to the second, as the host keeps it (a DOS stamp holds even
  // seconds only): `when` in seconds since 1970. get_stamp then reads it in
  // DOS words; later writes keep it as they keep set_stamp's.
  int set_host_time(int handle, std::time_t when);
  bool is_device(int handle) const;
  bool is_open_handle(int handle) const;
  int open_handle_count() const;
  // How many more handles can be opened.
  int free_handle_count() const { return int(handles_.size()) - 5 - open_handle_count(); }
  // The DOS name the handle was opened under (truename form), for messages.
  std::string handle_name(int handle) const;
  // DOS function 68h: the file's data (and its pending stamp) written
  // through to the disk (fsync). Devices: nothing to do.
  int commit(int handle);

  // --- by name -----------------------------------------------------------
  int remove(std::string_view name);  // {5, 55} when the file is open in this program
  int rename(std::string_view from, std::string_view to);
  // Puts the existing file `from` in place of the file `to` (existing or
  // missing) in one step: `to` is then the new file whole, or still the old
  // one. Both in one host folder of one drive, else {17, 74}. `from` open in
  // this program: {5, 55}; in another: {32, 70}. `to` open in this program:
  // {5, 55}, unless every opening of it here is held_handle (the caller's own
  // hold while it swaps the new file in; that handle then still reaches the
  // old, unlinked file and the caller closes it). `to` held by another
  // station: {32, 70}; `to` read-only: {5, 70}. The new file takes the host
  // permission bits of the file it replaces.
  int replace(std::string_view from, std::string_view to, int held_handle = -1);
  int mkdir(std::string_view name);
  int rmdir(std::string_view name);
  int chdir(std::string_view name);   // may name another drive; its current directory changes
  // drive 0 or '@' = current; *dir in DOS form ("\" or "\DATA").
  int getcwd(char drive, std::string* dir);
  int set_drive(char letter);
  char current_drive() const { return drives_.current(); }
  int get_attributes(std::string_view name, uint8_t* attr);
  // Only the read-only and archive bits can be kept on the host.
  int set_attributes(std::string_view name, uint8_t attr);
  // True when the file is open in this program (any handle).
  bool is_open(std::string_view name);
  // Whether the existing file could be changed in place and beside it (its
  // folder taking new and removed files), asked before a user types changes
  // that would be lost: 0, or {5, 70} for a read-only file or folder (also
  // where the host user could write anyway, as for the read-only attribute),
  // {2, 53} for a missing file.
  int check_changeable(std::string_view name);
  // Whether a new file of this name could be made in its folder now, asked
  // before a file is made that is wanted only where it can be: 0, or {5, 70}
  // for a folder the host user may not write (or one without write bits, as
  // check_changeable counts it), {19, 70} for a read-only file system or a
  // write-protected diskette, {3, 76} for a missing folder.
  int check_creatable(std::string_view name);

  // Directory search: normal files always; hidden, system and directory
  // entries only when their bit is in the mask; a mask of exactly 08h finds
  // the volume label alone. Host names that are not valid 8.3 names are
  // skipped. Matches come sorted by name ("." and ".." first). 18 when
  // nothing (more) matches, 3 for a missing directory.
  int find_first(std::string_view pattern, uint8_t attributes, FindState* state);
  int find_next(FindState* state);
  // Every match of a search at once, in its order (empty when nothing
  // matches); *rc, when given, gets what find_first gave.
  std::vector<DirEntry> find_all(std::string_view pattern, uint8_t attributes = 0, int* rc = nullptr);
  // The names of those matches.
  std::vector<std::string> find_names(std::string_view pattern, uint8_t attributes = 0, int* rc = nullptr);

  // Drive data and free space (drive 0 or '@' = current).
  int disk_space(char drive, DiskSpace* out);

  // Canonical DOS form of a name: "C:\DATA\FILE.DAT"; a device gives its name.
  int truename(std::string_view name, std::string* out);

  // --- private work files ------------------------------------------------
  // A new empty file in the host folder of the DOS name `beside` (which
  // need not exist), opened read/write on a normal handle (handle_name gives
  // `beside`'s full name, for messages), under a host name
  // (".virnwork.<pid>.<n>") that no DOS name reaches and no directory search
  // shows, write-locked while it exists. It is removed when its handle is
  // closed (close, close_all, the destructor) and when SIGINT, SIGTERM or
  // SIGHUP ends the program under run_program.
  int create_work_file(std::string_view beside, int* handle);
  // A work file that is never put in place (a sort's or a list's own): made
  // as create_work_file makes it, or, where the folder of `beside` or its
  // disk cannot be written ({5, 70}, {19, 70}), in the scratch folder with no
  // name at all, so nothing of it outlives the program however it ends.
  // finish_work_file refuses a nameless one ({17, 74}); closing drops it.
  int create_scratch_file(std::string_view beside, int* handle);
  // Commits the work file, puts it in place of `target` in one step with the
  // rules of replace() (same folder, {5, 55}, {32, 70}, {5, 70}, held_handle)
  // and closes it. On any failure the work file is removed, `target` left as
  // it was, and the handle closed.
  int finish_work_file(int handle, std::string_view target, int held_handle = -1);
  // The same in steps, for many files at once: start_writeback when a work
  // file is written (its stamp set, the kernel starts writing its data out);
  // commit() it; place_work_file then puts it in place of `target` with
  // finish_work_file's rules and failures, without committing it again and
  // without the folder's sync; sync_placed_folders syncs each folder placed
  // into since its last call, once. A kill between the steps leaves each
  // target old or new: placed files were committed before. (A file that
  // need not outlive a crash of the machine, made afresh before every use,
  // may be placed without its commit: a kill of the program still leaves
  // it old or new.)
  int start_writeback(int handle);
  int place_work_file(int handle, std::string_view target, int held_handle = -1);
  void sync_placed_folders();
  // Closes the work file and removes it.
  int discard_work_file(int handle);
  bool is_work_file(int handle) const;
  // The work file's host path (empty for other handles), for tests and
  // diagnostics.
  std::string work_file_host_path(int handle) const;
  // Removes the work files in the DOS folder that no program holds locked
  // (left by a killed run); ones another running program holds stay.
  int remove_stale_work_files(std::string_view folder_dos_name, int* removed = nullptr);
  // Forgets the open work files without removing them, as a kill would
  // leave them: their handles stay open until closed, and closing them then
  // leaves the files. For tests of a kill.
  void abandon_work_files();

  // --- test support --------------------------------------------------------
  // Called just before every service that changes a file or a directory,
  // with the service's name: "write", "create" (create, or an extended_open
  // that creates or empties a file), "commit", "replace", "rename",
  // "remove", "mkdir", "rmdir", "set_attributes", "create_work_file",
  // "finish_work_file" (before its rename; its commit is a "commit"). A hook
  // that throws ends the service before it changes anything.
  using MutationHook = std::function<void(std::string_view what)>;
  void set_mutation_hook(MutationHook hook) { mutation_hook_ = std::move(hook); }
  // How many such services were called so far (with or without a hook).
  int mutation_count() const { return mutations_; }
  // Called when a file has been opened on the host and is about to be
  // locked, with its DOS name: the moment in which another station may put
  // a new file in its place.
  using LockHook = std::function<void(std::string_view dos_name)>;
  void set_lock_hook(LockHook hook) { lock_hook_ = std::move(hook); }
  // From now on every such service fails ({31, 57}) without changing
  // anything, and closing leaves stamps and work files as they are: what
  // cleanup code still runs after a simulated kill must not do what the
  // killed program never would.
  void stop_changes() { stopped_ = true; }

 private:
  struct Handle;
  struct Target;
  int fail(FileError e);
  int fail_errno(int err);
  int ok() { last_ = {}; return 0; }
  // What locate looks up on the host: the name itself (host entry, whether
  // it exists), or only the folder that holds it (host.dir alone), which is
  // all a new file beside the name needs.
  enum class Lookup { kTheName, kItsFolder };
  int locate(std::string_view name, Target* t, bool allow_wildcards = false, Lookup lookup = Lookup::kTheName);
  int check_writable(const Target& t);
  int check_writable(const Handle& h);
  int new_handle(std::unique_ptr<Handle> h, int* out);
  Handle* get(int handle) const;
  int open_device(const std::string& device, int* handle);
  int root_full(const Target& t);
  // *moved: the name was given to another file (or removed) before the
  // lock was taken; nothing is open, and the caller opens the name again.
  int open_file(const Target& t, uint8_t mode, uint8_t attributes, int action, int* handle,
                int* taken, bool* moved);
  int reserve_write(Handle& h, uint64_t pos, uint32_t count, uint32_t* allowed, uint64_t* size_before);
  void note_written(const Handle& h, uint64_t size_before, uint64_t end);
  // The checks and the stamp of a write of count bytes at the handle's
  // position; *allowed gets how many fit on its diskette.
  int begin_write(Handle& h, uint32_t count, uint32_t* allowed, uint64_t* size_before);
  int copy_through_buffer(int from, int to, uint32_t count, uint32_t* copied, bool* source_failed);
  void apply_stamp(Handle& h);
  // set_stamp's and set_host_time's common part (host_time -1: the DOS words).
  int put_stamp(Handle& h, uint16_t date, uint16_t time, std::time_t host_time);
  uint16_t now_date() const;
  uint16_t now_time() const;
  // What a change does to the diskettes' usage kept in Drives: walked again,
  // or counted by the service itself (a new file or folder, whose entry it
  // notes once made).
  enum class UsageAfter { kWalkedAgain, kCountedHere };
  bool usage_up_to_date(const Target& t);
  // non-zero: the service must not go on
  int mutating(std::string_view what, UsageAfter usage = UsageAfter::kWalkedAgain);
  // sync_folder: the folder's new entry made durable here (else the folder
  // is kept for sync_placed_folders).
  int finish_work(int handle, std::string_view target, int held_handle, bool commit_here);
  int put_in_place(const std::string& from_path, int from_fd, char from_drive,
                   const std::string& from_dir, const Target& to, int held_handle, bool sync_folder = true);
  std::vector<std::string> placed_folders_;  // placed into, not yet synced
  void drop_work_file(Handle& h);

  Drives& drives_;
  Printers* printers_;
  ClockFn clock_;
  Options options_;
  ConsoleSink console_;
  FileError last_;
  std::vector<std::unique_ptr<Handle>> handles_;  // index = handle number
  ShareLocks locks_;
  MutationHook mutation_hook_;
  LockHook lock_hook_;
  int mutations_ = 0;
  bool stopped_ = false;
};

}  // namespace virn
