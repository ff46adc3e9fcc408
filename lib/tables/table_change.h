// Changing a code table while other stations work on it.
//
// Every station keeps a table's data file open deny-none for as long as it
// shows the table, so the data file itself cannot be taken. What a change
// takes instead is the table's key index file, held exclusively (the plain
// opening): the change lock. Every routine that changes a table's records or
// writes its index takes it first and gives it up at the end of the same
// step, never while a question or a form waits for a key. Inside the step the
// record to change is found again by its bytes, the duplicate-key check is
// made again, and the data file and the index are written; another station's
// step waits only that long.
#pragma once

#include <string>

#include "core/runtime.h"

namespace virn {

class TableChangeLock {
 public:
  // What to do when another station holds the lock longer than a step takes.
  enum class Busy {
    kAsk,       // the opener's path: "RE-TRY (Y/N)?", refused: the in-use end
    kGiveUp,    // held() is false; nothing is asked
  };
  // Takes the lock of the table whose index file is index_name under the
  // file number (a record file of the key length). Tries quietly for a few
  // seconds while another station holds it (its step takes milliseconds).
  TableChangeLock(Runtime& rt, const std::string& index_name, int key_length, int file_number,
                  Busy busy);
  // The lock of the slot's table under a free file number.
  TableChangeLock(Runtime& rt, const TableSlot& slot, Busy busy);
  ~TableChangeLock();
  TableChangeLock(const TableChangeLock&) = delete;
  TableChangeLock& operator=(const TableChangeLock&) = delete;

  bool held() const { return held_; }
  int file_number() const { return file_number_; }

 private:
  Runtime& rt_;
  int file_number_;
  bool held_ = false;
};

// One change of a code table, as the user confirmed it.
struct TableChange {
  int action = 0;         // 3 add, 4 delete, 5 revise
  std::string seen;       // delete, revise: the record's bytes as the user saw them
  long seen_at = 0;       // where it was seen (among equal records the nearest is taken)
  std::string record;     // add, revise: the record to store
  std::string sort_text;  // add, revise: the sort value searched for its place
  bool check_key = true;  // add, revise: a key another record holds refuses the change
  bool keep_place = false;  // revise: stays where it is (read-only sort field)
};

enum class ChangeOutcome {
  kDone,
  kRecordChanged,  // the record is no longer as seen (changed or removed)
  kKeyExists,      // another record holds the key
  kDiskFull,       // no room for one more record
};

struct ChangeResult {
  ChangeOutcome outcome = ChangeOutcome::kDone;
  long removed = 0;  // where the record was taken out (delete; a revise that moved)
  long stored = 0;   // where the record was written (add, revise)
};

// Makes the change on the slot's table in one step under the change lock:
// the data file (one write of the records that change, the gap or the freed
// record at the end included) and its key index (rebuilt from the data).
// Nothing is written unless the outcome is kDone. A kill at any write leaves
// the data file as it was or as it is to be; the index repairs itself at the
// next open.
ChangeResult change_table(Runtime& rt, int slot, const TableChange& change);

// The key of a record of the slot's table (its key field's bytes).
std::string key_of_record(const TableSlot& slot, const std::string& record);

}  // namespace virn
