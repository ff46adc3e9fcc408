// The entry points of the code tables by table: opens, lookups, the
// index-maintaining writes and drops, the crew form and the change mark.
#include "core/numtext.h"
#include "input/keys.h"
#include "screen/screen.h"
#include "startup/opener.h"
#include "tables/code_tables.h"
#include "tables/table_change.h"
#include "virn/platform/numbered_files.h"

namespace virn {

namespace {

// Sets the current table as its entry points do. A table without an index
// leaves the key length as it was.
void select_table(Runtime& rt, int table) {
  // This state is shared by all tables. OPENCODE, FINDCODE, IDXWRITE and IDXDROP are given no
  // table number, so the table must be selected before each of those calls.
  TableState& ts = rt.tables;
  ts.table = table;
  const TableConstants& c = table_constants(table);
  if (c.key_length > 0) ts.key_length = c.key_length;
}

void open_table(Runtime& rt, int table, int slot, int file_number) {
  select_table(rt, table);
  rt.tables.question_prefix = table_constants(table).question_prefix;
  OPENCODE(rt, slot, file_number);
}

void find(Runtime& rt, int table, int file_number, std::string& code, int& result) {
  select_table(rt, table);
  rt.tables.key_offset = table_constants(table).key_offset;
  FINDCODE(rt, file_number, code, result);
  // The offset holds for this one lookup; setting it back to 0 keeps it from leaking into the next
  // table's work.
  rt.tables.key_offset = 0;
}

void written(Runtime& rt, int table, int index_file, long record, int action) {
  select_table(rt, table);
  IDXWRITE(rt, index_file, record, action, table_definition(table).name);
}

void dropped(Runtime& rt, int table, int index_file, long record) {
  select_table(rt, table);
  IDXDROP(rt, index_file, record, table_definition(table).name);
}

}  // namespace

bool plain_name_part(std::string_view id) {
  if (id.empty()) return false;
  for (char c : id) {
    // Compared as unsigned, so bytes from 80 hex up pass as letters; as a signed char they would
    // be negative and fall under the test for blanks and control bytes. AB1 passes, while A.B, A B
    // and ..\X are refused.
    const auto u = static_cast<unsigned char>(c);
    if (u <= ' ' || c == '\\' || c == '/' || c == ':' || c == '.' || c == '*' || c == '?' ||
        c == '"' || c == '<' || c == '>' || c == '|' || c == '+' || c == '=' || c == ';' ||
        c == ',' || c == '[' || c == ']') {
      return false;
    }
  }
  return true;
}

void OPENAPT(Runtime& rt, int slot, int file_number) {
  open_table(rt, code_table::kAirports, slot, file_number);
}
void OPENPAX(Runtime& rt, int slot, int file_number) {
  open_table(rt, code_table::kPassengers, slot, file_number);
}
void OPENCREW(Runtime& rt, int slot, int file_number) {
  open_table(rt, code_table::kCrew, slot, file_number);
}
void OPENCLI(Runtime& rt, int slot, int file_number) {
  open_table(rt, code_table::kClients, slot, file_number);
}
void OPENCLI3(Runtime& rt) { OPENCLI(rt, 3, 3); }
void OPENACFT(Runtime& rt, int slot, int file_number) {
  open_table(rt, code_table::kAircraft, slot, file_number);
}
void OPENACFT(Runtime& rt, int slot, int file_number, const std::string& data_name) {
  select_table(rt, code_table::kAircraft);
  // Repeats the steps of open_table, which has no way to pass a data file name on to OPENCODE.
  rt.tables.question_prefix = table_constants(code_table::kAircraft).question_prefix;
  OPENCODE(rt, slot, file_number, data_name);
}
void OPENTYPE(Runtime& rt, int slot, int file_number) {
  open_table(rt, code_table::kAircraftTypes, slot, file_number);
}
void OPENTYPX(Runtime& rt, int slot, int file_number) {
  OPENTYPE(rt, slot, file_number);
  // Follows the open because it works on the slot and file number that OPENTYPE has just set up.
  PREPIDX(rt, file_number, true, slot);
}

void FINDAPT(Runtime& rt, int file_number, std::string& code, int& result) {
  find(rt, code_table::kAirports, file_number, code, result);
}
void FINDPAX(Runtime& rt, int file_number, std::string& code, int& result) {
  find(rt, code_table::kPassengers, file_number, code, result);
}
void FINDCREW(Runtime& rt, int /*ignored*/, int file_number, std::string& code, int& result) {
  find(rt, code_table::kCrew, file_number, code, result);
}
void FINDCLI(Runtime& rt, int file_number, std::string& code, int& result) {
  find(rt, code_table::kClients, file_number, code, result);
}
void FINDTYPE(Runtime& rt, int file_number, std::string& code, int& result) {
  // 5 and -5 both reach FINDCODE as -5, so the caller's sign makes no difference.
  find(rt, code_table::kAircraftTypes, -std::abs(file_number), code, result);
}

void APTWRITE(Runtime& rt, int index_file, long record, int action) {
  written(rt, code_table::kAirports, index_file, record, action);
}
void APTDROP(Runtime& rt, int index_file, long record) {
  dropped(rt, code_table::kAirports, index_file, record);
}
void PAXWRITE(Runtime& rt, int index_file, long record, int action) {
  written(rt, code_table::kPassengers, index_file, record, action);
}
void PAXDROP(Runtime& rt, int index_file, long record) {
  dropped(rt, code_table::kPassengers, index_file, record);
}
void CRWWRITE(Runtime& rt, long record, int action) {
  // The caller gives no index file for the crew table, so a free number is taken for this one
  // write.
  written(rt, code_table::kCrew, rt.files->freefile(), record, action);
}
void CRWDROP(Runtime& rt, int /*ignored*/, long record) {
  const int file_number = rt.files->freefile();
  dropped(rt, code_table::kCrew, file_number, record);
  TableState& ts = rt.tables;
  // crew_id and crew_keep come from earlier calls: CREWSAVE notes the ID and clears the flag, and
  // CREWCHK with action 5 sets it. While the flag is set, or with no ID noted, the index entry
  // goes but the crew type file stays.
  if (ts.crew_keep || trim(ts.crew_id).empty()) return;
  // The ID comes from the data file: only a plain name part may name the
  // crew type file, so no ID can reach a file elsewhere.
  const std::string id = trim(ts.crew_id);
  if (!plain_name_part(id)) return;
  std::string name = id + "TYP2.DAT";
  // An ID of ABC removes ABCTYP2.DAT, and a missing file is no error. The mode and record length
  // play no part in a removal, and the file number can be used again because OPENER closes it
  // first.
  OPENER(rt, "R", file_number, name, 50, opener_option::kRemove);
}
void CLIWRITE(Runtime& rt, int index_file, long record, int action) {
  written(rt, code_table::kClients, index_file, record, action);
}
void CLIDROP(Runtime& rt, int index_file, long record) {
  dropped(rt, code_table::kClients, index_file, record);
}
void TYPWRITE(Runtime& rt, int index_file, long record, int action) {
  written(rt, code_table::kAircraftTypes, index_file, record, action);
}
void TYPDROP(Runtime& rt, int index_file, long record) {
  dropped(rt, code_table::kAircraftTypes, index_file, record);
}

void CREWCHK(Runtime& rt, int field, std::string& value, int action) {
  TableState& ts = rt.tables;
  // Anything but N, an empty value included, becomes Y.
  if (field == 4 && value != "N") value = "Y";
  if (field != 1) return;
  if (action == 5) {
    ts.crew_id = trim(slot_field(rt, ts.current_slot, 1));
    // Keeps the crew type file through a later CRWDROP, until CREWSAVE clears the flag.
    ts.crew_keep = true;
  }
  if (trim(value).empty()) {
    // The text is 48 characters and the 32 spaces fill row 25 to its 80 columns. After the key the
    // value becomes QUIT, which tells the caller that the blank was refused.
    BEEP(rt);
    PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Message),
            "You cannot enter a blank record.  Press any key." + spaces(32));
    std::string key;
    GETKEY(rt, key);
    value = "QUIT";
  }
}

void CREWSAVE(Runtime& rt, int /*ignored*/, long record) {
  TableState& ts = rt.tables;
  ts.crew_keep = false;
  const TableSlot& slot = table_slot(rt, ts.current_slot);
  // The record must be read first: slot_field is given no record number and works on what is
  // loaded.
  rt.files->get(slot.file_number, record);
  const std::string id = slot_field(rt, ts.current_slot, 1);
  // A blank or NUL ID is stored as empty, which makes CRWDROP leave the type files alone.
  if (id == "   " || id.empty() || id[0] == '\0') {
    ts.crew_id.clear();
  } else {
    ts.crew_id = trim(id);
  }
}

void MARKCHG(Runtime& rt, long record, int /*ignored*/) {
  const TableSlot& slot = table_slot(rt, rt.tables.current_slot);
  // Read and written back in one step under the change lock: no other
  // station moves a record into its place in between.
  TableChangeLock lock(rt, slot, TableChangeLock::Busy::kAsk);
  rt.files->get(slot.file_number, record);
  // A reference to the file's own buffer, so put writes the record back as just read with only its
  // last byte, the change mark, replaced. The buffer must not be empty. The lock is held until the
  // function returns, after the write.
  std::string& data = rt.files->buffer(slot.file_number);
  data.back() = static_cast<char>(kChangeMark);
  rt.files->put(slot.file_number, record);
}

}  // namespace virn
