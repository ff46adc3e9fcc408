// The backup directory file VIRNDIR.SYS on every backup diskette, and its
// local restore list VIRNDIR.TMP: 80-byte records ending in CR LF, so the
// file lists as text. Records 1-3 are the heading, record 3 carrying the
// format's version stamp; every later record describes one file, or one
// portion of a split file, on the diskette.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "saverest/record_fields.h"

namespace virn {
class Dos;
}

namespace virn::saverest {

inline constexpr std::size_t kRecordLength = 80;
inline constexpr std::string_view kDirectoryFileName = "VIRNDIR.SYS";
inline constexpr std::string_view kRestoreListName = "VIRNDIR.TMP";
inline constexpr std::string_view kVersionStamp = "(version  1.17)";
inline constexpr int kHeadingRecords = 3;
// SIZE holds eight digits; a larger file cannot be described (and is not
// backed up).
inline constexpr int64_t kLargestRecordedSize = 99'999'999;

// The entry record's fields.
namespace directory_layout {
inline constexpr Field kFileName{1, 12};
inline constexpr Field kSourceDate{14, 8};  // DOF, MM-DD-YY
inline constexpr Field kMark{22, 1};        // ">" in VIRNDIR.TMP while selected
inline constexpr Field kSourceTime{23, 5};  // TOF, HH:MM
inline constexpr Field kBackupDate{29, 8};  // DOB
inline constexpr Field kBackupTime{38, 5};  // TOB
inline constexpr Field kDisk{44, 3};        // FN: the number text, leading blank kept
inline constexpr Field kPortion{47, 1};     // " " whole, "B", "C", "E"
inline constexpr Field kSize{48, 8, Align::kRight};
inline constexpr Field kOption{57, 3};      // "P  " packed
inline constexpr Field kPathName{61, 15};
inline constexpr Field kModule{77, 2};      // DB: digits, left-aligned
inline constexpr Field kLineEnd{79, 2};
inline constexpr Field kVersion{1, 15};     // record 3
}  // namespace directory_layout

// The heading's titles, each over its field (column 47, the portion
// status, has none).
struct TitledField {
  Field field;
  std::string_view title;
};
inline constexpr TitledField kHeadingFields[] = {
    {directory_layout::kFileName, "FILENAME"}, {directory_layout::kSourceDate, "DOF"},
    {directory_layout::kSourceTime, "TOF"},    {directory_layout::kBackupDate, "DOB"},
    {directory_layout::kBackupTime, "TOB"},    {directory_layout::kDisk, "FN"},
    {directory_layout::kSize, "SIZE"},         {directory_layout::kOption, "OPT"},
    {directory_layout::kPathName, "PATHNAME"}, {directory_layout::kModule, "DB"},
};

// The stamp texts of the DOS date and time words: MM-DD-YY (year = bits
// 9-15 + 80, last two digits) and HH:MM (seconds are not kept).
std::string stamp_date_text(uint16_t date_word);
std::string stamp_time_text(uint16_t time_word);

// DOF and TOF read back into DOS date and time words: the two-digit year
// through the suite's century window, seconds 0. nullopt when either is no
// valid date or time of day (or the year lies outside what a DOS stamp holds).
struct DosStamp {
  uint16_t date = 0;
  uint16_t time = 0;
};
std::optional<DosStamp> stamp_words(std::string_view date_text, std::string_view time_text);

// FN as written: the number text with its leading blank, left-aligned in
// three columns (" 1 ", " 12"); 100-999 as three digits.
std::string disk_number_text(int disk);

// Heading record 1, 2 or 3, CR LF included.
std::string heading_record(int number);

// One entry record's contents.
struct DirectoryEntry {
  std::string file_name;    // on the diskette
  std::string source_date;  // DOF and TOF: the stamp of the source file
  std::string source_time;
  std::string backup_date;  // DOB and TOB: the stamp of the copy on the diskette
  std::string backup_time;
  int disk = 0;             // FN; -1 when the text read is no number
  char portion = ' ';       // ' ', 'B', 'C', 'E'
  int64_t size = 0;         // the whole source file's size before packing; -1: no number
  bool packed = false;      // OPT "P"
  std::string path_name;    // the source's folder prefix ("MTXTFILE\"), empty for the data folder
  int module = 0;           // DB; -1 when the text read is no number
  bool selected = false;    // VIRNDIR.TMP's ">" mark
  int64_t record = 0;       // the record number it was read from (0 when made here)

  bool operator==(const DirectoryEntry&) const = default;

  void set_source_stamp(uint16_t date_word, uint16_t time_word);
  void set_backup_stamp(uint16_t date_word, uint16_t time_word);
};

// The 80-byte record of an entry, CR LF included; nullopt when a value does
// not fit its field: a name over 12 or a path over 15 characters, a size
// outside 0..kLargestRecordedSize, a disk number outside 0..999, a module
// outside 0..99, a portion status other than blank, B, C or E.
std::optional<std::string> entry_record(const DirectoryEntry& entry);

// Every field of an entry record read back (a short record reads NULs).
DirectoryEntry parse_entry(std::string_view record);

// VIRNDIR.TMP's selection mark in column 22.
void set_selection_mark(std::string& record, bool selected);
// Writes SIZE into a record as read (VIRNDIR.TMP takes the size found on
// the diskette), leaving every other byte as it was; false when the size
// does not fit.
bool set_recorded_size(std::string& record, int64_t size);

// Whole records in a file of `length` bytes (a short tail is no record).
inline int64_t record_count(uint64_t length) { return int64_t(length / kRecordLength); }
// Where the next entry goes: record (length div 80) + 1.
inline int64_t append_record_number(uint64_t length) { return record_count(length) + 1; }
// The end of the data: a record whose first byte is NUL or 1Ah.
bool is_end_of_data(std::string_view record);
// A diskette of the earlier format: record 3 has blanks in columns 1-15. A
// record 3 past the file's end reads NULs, so a file without a whole
// record 3 is new format.
bool is_old_format(std::string_view record3);

// A directory file taken apart.
struct DirectoryListing {
  uint64_t length = 0;
  int64_t records = 0;      // whole records, headings included
  bool old_format = false;
  std::vector<DirectoryEntry> entries;  // records 4.. up to the end of the data
  std::vector<std::string> entry_records;  // the same records as read, 80 bytes each
};
DirectoryListing parse_directory(std::string_view bytes);

// Reads a directory file by DOS name, shared for reading; it is never
// created. DOS code of the failure (2 not found, ...), else 0.
int read_directory(Dos& dos, std::string_view name, DirectoryListing* out);
// Writes the three heading records at the start of the open file.
int write_headings(Dos& dos, int handle);
// Writes an entry record at record (length div 80) + 1 of the open file;
// *length_before (when given) gets the file's length it went by.
int append_entry(Dos& dos, int handle, std::string_view record, uint32_t* length_before = nullptr);

}  // namespace virn::saverest
