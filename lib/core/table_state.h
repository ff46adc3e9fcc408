// State of the code tables (lib/tables/code_tables.h): the seven table
// slots, the key index blocks kept per table number, the current table, the
// work buffer and its limit, the editor's form values and the remembered
// crew values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "virn/platform/numbered_files.h"

namespace virn {

// The items of a code table's definition, in their stored order. A slot
// carries its own copy, which the list window and the program may change.
struct TableLayout {
  std::string name;
  int record_length = 0;
  int field_count = 0;
  std::vector<int> field_widths;  // field_count widths
  int has_index = 0;  // -1: keeps a key index; 0: none
  int list_row = 0;
  int list_column = 0;
  int list_rows = 0;
  int list_fields = 0;
  int echo_fields = 0;
  int edit_field_count = 0;
  int prompt_count_used = 0;
  int key_field = 0;
  int sort_field = 0;
  std::string key_caption;
  std::string sort_caption;
  std::string help_line;
  std::string disabled_keys;
};

// One code table as opened into a slot: its definition's items (the record
// length the list window may set to the sum of the field widths), the file
// names, the field views over the data file's record buffer and the entry
// form's questions.
struct TableSlot : TableLayout {
  bool open = false;
  int table = 0;        // the table number opened into the slot (1-6)
  int file_number = 0;  // the data file's number

  std::string data_name;   // "AIRPORTS.DAT", "CLIENTS.VQ", ...
  std::string index_name;  // "AIRPORTS.IDX", ...

  // fields[k - 1] is field k over the record buffer, for k = 1..field_count;
  // fields[field_count] is the one-byte view of the status byte.
  std::vector<FieldView> fields;

  // Entry type codes and question texts 1..prompt_count, with the question
  // prefix already in front where the table takes one.
  std::vector<std::string> type_codes;
  std::vector<std::string> questions;
};

// A table's key index in memory: one entry of key length bytes per data
// record, in record order, ended by an entry whose first byte is 0. The block
// only grows; a first byte of 0 means it must be loaded or rebuilt.
struct IndexBlock {
  bool exists = false;
  std::vector<uint8_t> bytes;  // units x 4 bytes
  long size = 0;               // the recorded size in bytes
  // The entries were built from the data file, or compared with it, since
  // they were last loaded from the index file: a code they lack is not there.
  bool verified = false;
};

struct TableState {
  static constexpr int kSlots = 7;
  static constexpr int kTables = 6;
  static constexpr int kMaxFields = 20;

  std::array<TableSlot, kSlots> slots;
  // The slot being worked on (set by the table editor and list window, or by
  // the caller), the list window's last action and the editor's form values.
  int current_slot = 0;
  int last_action = 0;
  std::vector<std::string> form = std::vector<std::string>(kMaxFields);
  // The record the list window highlights, as it showed it: what a delete or
  // a revise of it finds again before it changes anything.
  int shown_slot = -1;
  long shown_record = 0;
  std::string shown_bytes;
  // How long a change waits quietly for another station's change step
  // (which takes milliseconds) before the opener's "in use" question; tests
  // shorten it.
  long change_wait_ms = 3000;
  // The editor left a message on row 25 that the list shown next keeps until
  // a key is pressed.
  bool row25_kept = false;

  // The current table: set by the most recent open, lookup or maintenance
  // entry point. The key offset is 8 only while table 6 is opened or looked up.
  int table = 0;
  int key_length = 0;
  int key_offset = 0;
  bool question_prefix = false;

  // Key index blocks by table number: blocks[t - 1] for table t (table 5
  // keeps none). A table opened in two slots shares its block.
  std::array<IndexBlock, kTables> blocks;

  // The work buffer's limit in bytes (0: the default limit, -1: no buffer),
  // the default set at start-up, and whether a limit set by SETWBUF lasts
  // (it does not in the flight-log maintenance program).
  float work_limit = 0;
  float default_work_limit = 65500;
  bool work_limit_lasts = true;
  bool work_created = false;
  long work_units = 0;  // 4-byte units of the created buffer

  // What the index blocks and the work buffer take as the memory the program
  // could still allocate. Memory is not scarce here, so it is a generous
  // figure that only tests lower.
  long free_memory = 1024 * 1024;

  // The crew entry points remember the ID of a crew member about to be
  // removed, and whether the crew type file is to be kept.
  std::string crew_id;
  bool crew_keep = false;
};

}  // namespace virn
