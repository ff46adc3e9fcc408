// The code tables: the six built-in table definitions and their per-table
// constants, opening a table into a slot, the key index in memory and on
// disk, code lookups, the index-maintaining write and drop entry points, and
// the record-file primitives (record count, record shift, binary search on
// the sort field, the work buffer) that the table editor, the sorts and the
// programs use.
//
// Record files have no header: record n (from 1) lies at (n - 1) x length;
// the data ends before the first record whose first byte is NUL or 26, and a
// record read past the physical end is all NULs. The last byte of every code
// table record is its status byte; 255 there is the change mark.
//
// Everything works on rt.tables (core/table_state.h). Files go through the
// runtime's numbered files, the shared file opener and the library's block
// routines (lib/screen/files.h).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"
#include "core/table_state.h"

namespace virn {

// --- the built-in definitions ------------------------------------------------------

// Table numbers, in the order of the built-in table.
namespace code_table {
constexpr int kAirports = 1;
constexpr int kPassengers = 2;
constexpr int kCrew = 3;
constexpr int kClients = 4;
constexpr int kAircraft = 5;
constexpr int kAircraftTypes = 6;
}  // namespace code_table

// The status byte's change mark.
inline constexpr uint8_t kChangeMark = 255;
// The largest key index block, in bytes.
inline constexpr long kMaxIndexBlock = 64536;
// The work buffer's limit when neither the caller nor start-up set one.
inline constexpr long kDefaultWorkLimit = 65500;

struct TableQuestion {
  std::string type_code;  // "L0", "R03", "L114", ...
  std::string text;       // without the question prefix
};

// One definition of the built-in table: its items and its questions.
struct TableDefinition : TableLayout {
  std::vector<TableQuestion> questions;  // prompt_count of them
};

// The definition of table 1-6; any other number gives table 1's.
const TableDefinition& table_definition(int table);

// Constants that belong to each table number beside its definition.
struct TableConstants {
  int key_length = 0;       // bytes of an index entry; 0: no index (table 5)
  int key_offset = 0;       // offset of the key in the record
  bool question_prefix = false;  // "ENTER " goes before every question
  std::string data_name;    // "AIRPORTS.DAT", "CLIENTS.VQ", ...
};
const TableConstants& table_constants(int table);

// The question prefix of the tables that take one.
inline constexpr std::string_view kQuestionPrefix = "ENTER ";

// A text taken from data names a file of the data directory only when it is
// a plain name part: no drive, folder, extension, blank, control byte or
// character DOS refuses in a name (crew IDs, aircraft registrations).
bool plain_name_part(std::string_view id);

// Byte offset of field k (from 1) in a record of the given widths.
int field_offset(const std::vector<int>& widths, int field);

// --- entry type codes and questions -----------------------------------------------

// An entry type code as the editor reads it: "L"/"R" justification, "0"/"1"
// blanks removed or kept, then the field editor's field type (2 when absent).
struct EntryType {
  bool right = false;
  bool keep_blanks = true;
  double field_type = 2;
};
EntryType parse_entry_type(std::string_view code);
// A typed value as stored in a field of the width: trimmed, inner blanks
// removed unless kept, then padded and cut on the justified side.
std::string entry_value(const EntryType& type, std::string_view typed, int width);

// The question of field k (from 1) of the slot as shown: each backslash and
// digit d replaced by values[d - 1] (the record being entered), an empty
// question shown as "FIELD #" + the number text + ":  ".
std::string question_text(const TableSlot& slot, int field, const std::vector<std::string>& values);

// --- slots and records ------------------------------------------------------------

// The slot 0-6 (any other number is taken as slot 0).
TableSlot& table_slot(Runtime& rt, int slot);
// Field k of the slot's record buffer, as stored (k = field_count + 1: the
// status byte).
std::string slot_field(Runtime& rt, int slot, int field);

// --- open entry points (slot, file number) -----------------------------------------

void OPENAPT(Runtime& rt, int slot, int file_number);
void OPENPAX(Runtime& rt, int slot, int file_number);
void OPENCREW(Runtime& rt, int slot, int file_number);
void OPENCLI(Runtime& rt, int slot, int file_number);
void OPENCLI3(Runtime& rt);  // slot 3, file number 3
void OPENACFT(Runtime& rt, int slot, int file_number);
// The aircraft table's layout on another data file (LOGMEND's work list).
void OPENACFT(Runtime& rt, int slot, int file_number, const std::string& data_name);
void OPENTYPE(Runtime& rt, int slot, int file_number);
// As OPENTYPE, then the key index is rebuilt whatever it held.
void OPENTYPX(Runtime& rt, int slot, int file_number);

// --- lookups (file number, code, -> record number) -----------------------------------
//
// The code must be one key length long, blank-padded. result is the record
// number holding it, or 0. The code is taken by reference: the airport retry
// leaves in it the form it last tried.

void FINDAPT(Runtime& rt, int file_number, std::string& code, int& result);
void FINDPAX(Runtime& rt, int file_number, std::string& code, int& result);
void FINDCREW(Runtime& rt, int ignored, int file_number, std::string& code, int& result);
void FINDCLI(Runtime& rt, int file_number, std::string& code, int& result);
// Never repairs a stale index: a failed confirmation just answers 0.
void FINDTYPE(Runtime& rt, int file_number, std::string& code, int& result);

// --- index-maintaining entry points --------------------------------------------------
//
// For programs that write code table records themselves; they work on the
// current slot's data file. action 3: the record was inserted at record.

void APTWRITE(Runtime& rt, int index_file, long record, int action);
void APTDROP(Runtime& rt, int index_file, long record);
void PAXWRITE(Runtime& rt, int index_file, long record, int action);
void PAXDROP(Runtime& rt, int index_file, long record);
void CRWWRITE(Runtime& rt, long record, int action);    // takes a free file number itself
void CRWDROP(Runtime& rt, int ignored, long record);    // also removes the crew type file
void CLIWRITE(Runtime& rt, int index_file, long record, int action);
void CLIDROP(Runtime& rt, int index_file, long record);
void TYPWRITE(Runtime& rt, int index_file, long record, int action);
void TYPDROP(Runtime& rt, int index_file, long record);

// --- the crew form ------------------------------------------------------------------

// Check of the crew form's field (action 5: revise). A blank ID is refused
// with a message on row 25 and the value becomes "QUIT".
void CREWCHK(Runtime& rt, int field, std::string& value, int action);
// Remembers the ID of the crew record about to be removed.
void CREWSAVE(Runtime& rt, int ignored, long record);

// Sets the change mark of record `record` of the current slot's file.
void MARKCHG(Runtime& rt, long record, int ignored);

// --- opening and the key index ---------------------------------------------------------

// Opens the current table (rt.tables.table) into the slot under the file number.
void OPENCODE(Runtime& rt, int slot, int file_number);
// The same on another data file of the table's layout (a program's own work
// list); the table's own data file is not opened. Meant for tables without
// a key index: an index would be built from the other file.
void OPENCODE(Runtime& rt, int slot, int file_number, const std::string& data_name);
// Sizes the current table's index block for the data file's records and
// loads or rebuilds it. Ends the program (ProgramExit) with "Cannot Load VIRN
// Index File" when the index cannot be held.
void PREPIDX(Runtime& rt, int file_number, bool force, int slot);
// PREPIDX for the slot open under the file number.
void RELOADIX(Runtime& rt, int file_number, bool force);
// The first slot whose file number is file_number; 0 when none is.
int SLOTOF(Runtime& rt, int file_number);
// Lookup in the current table. A confirmation that fails reloads, then
// rebuilds the index and looks again; a "not found" from an index loaded
// from its file is believed only once the index has been compared with the
// data. A negative file number never repairs the index.
void FINDCODE(Runtime& rt, int file_number, std::string& code, int& result);
// Creates or grows the current table's block to units 4-byte units (a block
// that grows is cleared); -1 only refreshes the recorded size.
void IDXBLOCK(Runtime& rt, long units);
// The current table's block (empty when none exists).
std::span<uint8_t> index_block(Runtime& rt);
// Fills the block from the index file, rebuilding it when empty or forced.
void LOADIDX(Runtime& rt, long bytes, std::span<uint8_t> block, int key_length,
             const std::string& index_name, bool force, int file_number);
// Rebuilds the index from the data file into the block (never past its end)
// and writes the index file.
void BUILDIDX(Runtime& rt, int key_length, std::span<uint8_t> block, const std::string& index_name,
              int file_number);
// Airport code equality: ABC equals KABC and the other way round.
bool SAMEAPT(std::string_view a, std::string_view b);
// A record of the current slot was written (action 3: inserted) at record:
// marks it, updates the index file, logs the change when the change log is on.
void IDXWRITE(Runtime& rt, int index_file, long record, int action, const std::string& table_name);
// A record was removed at record: removes its index entry.
void IDXDROP(Runtime& rt, int index_file, long record, const std::string& table_name);

// --- work buffer and record files ----------------------------------------------------------

// Creates the work buffer on first use and returns its size in bytes.
long WORKBUF(Runtime& rt);
// Sets the work buffer limit in bytes (0: the default, -1: no buffer).
void SETWBUF(Runtime& rt, float limit);

// The record count of an open record file: the records before the first
// one whose first byte is NUL or 26 (or before the physical end).
long LASTREC(Runtime& rt, int record_length, int file_number);

// Shifts records first..last of the open file by distance (+1 opens a gap at
// first, -1 with first = k + 1 removes record k). count: the record count
// before the shift; buffer_size: the work buffer's size; fast: the block
// routine moved them (a caller using the file's record buffer reads again).
void MOVEREC(Runtime& rt, int file_number, const std::string& name, int record_length, long first,
             long distance, long& count, long& buffer_size, bool& fast);

// Binary search on the current slot's sort field: position is the lowest
// record whose sort field starts with s, else the first record greater.
void BINSRCH(Runtime& rt, int file_number, const std::string& s, long& count, long& position);

// The search behind BINSRCH over the field at offset. count <= 0 is computed
// (LASTREC) and given back. status 1: found (position = first match,
// last_match = last); 2: not found (position = last_match = the first record
// greater, count + 1 when none). status 0: no search was made (an empty
// file or a blank search text); position is then 1.
void QF2(Runtime& rt, int record_length, int file_number, const std::string& s, int offset,
         long& count, long& position, long& low_bound, long& last_match, int& status);

// QF2's search over records 1..count whose compared bytes (the first
// s.size() bytes of the sort field) `compared` gives.
struct SortSearch {
  long position = 1;
  long low_bound = 0;
  long last_match = 0;
  int status = 0;
};
SortSearch search_sorted(const std::string& s, long count,
                         const std::function<std::string(long record)>& compared);

}  // namespace virn
