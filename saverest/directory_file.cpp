/*
 * Converts backup directory entries to fixed 80-byte text records and back, and reads and extends
 * the file that holds them. On the way out entry_record turns a DirectoryEntry into a record or
 * refuses it, and append_entry puts the result behind the last whole record. On the way in
 * read_directory hands the bytes to parse_directory, which cuts them into records and passes them
 * to parse_entry. Both directions take their columns from directory_layout, so a changed field
 * moves for reader and writer alike. A new file needs write_headings before its first
 * append_entry, because the append position follows from the file's length alone.
 */
#include "saverest/directory_file.h"


#include "dates/day_numbers.h"
#include "saverest/file_bytes.h"
#include "virn/platform/dos.h"

namespace virn::saverest {

namespace L = directory_layout;

namespace {

// The modulo keeps the text at two characters for years past 1999: the DOS year 105 gives "05".
std::string two_digits(unsigned value) {
  value %= 100;
  return {char('0' + value / 10), char('0' + value % 10)};
}

std::string with_line_end(std::string record) {
  put_field(record, L::kLineEnd, "\r\n");
  return record;
}

bool is_portion(char c) { return c == ' ' || c == 'B' || c == 'C' || c == 'E'; }

// A text that is no number becomes -1, which entry_record refuses, so such a value cannot be
// written back as if it were real.
int to_int(std::optional<int64_t> n) { return n ? int(*n) : -1; }

}  // namespace

// Example: 3269h holds year bits 25, month 3 and day 9; 25 + 80 = 105, so the text is "03-09-05".
std::string stamp_date_text(uint16_t date_word) {
  const unsigned month = (date_word >> 5) & 0x0F;
  const unsigned day = date_word & 0x1F;
  const unsigned year = (date_word >> 9) + 80;
  return two_digits(month) + "-" + two_digits(day) + "-" + two_digits(year);
}

// The low five bits hold the seconds and are dropped: 6DA0h gives "13:45".
std::string stamp_time_text(uint16_t time_word) {
  return two_digits(time_word >> 11) + ":" + two_digits((time_word >> 5) & 0x3F);
}

std::optional<DosStamp> stamp_words(std::string_view date_text, std::string_view time_text) {
  // Yields -1 for anything but two digits, which the range checks below then reject.
  auto number = [](std::string_view text, std::size_t at) -> int {
    if (at + 2 > text.size()) return -1;
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
  };
  if (date_text.size() != 8 || date_text[2] != '-' || date_text[5] != '-') return std::nullopt;
  if (time_text.size() != 5 || time_text[2] != ':') return std::nullopt;
  const int month = number(date_text, 0), day = number(date_text, 3), yy = number(date_text, 6);
  const int hour = number(time_text, 0), minute = number(time_text, 3);
  if (month < 1 || yy < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59) return std::nullopt;
  // The century has to be settled before the day is checked, since the length of February depends
  // on the full year.
  const int year = full_year(yy);
  // The DOS date word has seven bits for the year, counted from 1980, so 1980 + 127 = 2107 is the
  // last one it can hold.
  if (day < 1 || day > days_in_month(month, year) || year < 1980 || year > 2107) return std::nullopt;
  return DosStamp{uint16_t((year - 1980) << 9 | month << 5 | day), uint16_t(hour << 11 | minute << 5)};
}

std::string disk_number_text(int disk) {
  const std::string digits = std::to_string(disk);
  return disk >= 100 ? digits : " " + digits;
}

// Record 1 carries the titles, record 2 a rule of dashes as wide as each field, and record 3 only
// the version stamp.
std::string heading_record(int number) {
  std::string record = blank_record(kRecordLength);
  for (const TitledField& f : kHeadingFields) {
    if (number == 1) {
      // SIZE is a right-aligned field, but its title has to start at the field's first column like
      // the others, so a copy with left alignment is used.
      Field title = f.field;
      title.align = Align::kLeft;
      put_field(record, title, f.title);
    } else if (number == 2) {
      put_field(record, f.field, std::string(std::size_t(f.field.width), '-'));
    }
  }
  // These are the columns is_old_format looks at; left blank, they would mark the diskette as one
  // of the earlier format.
  if (number == 3) put_field(record, L::kVersion, kVersionStamp);
  return with_line_end(record);
}

void DirectoryEntry::set_source_stamp(uint16_t date_word, uint16_t time_word) {
  source_date = stamp_date_text(date_word);
  source_time = stamp_time_text(time_word);
}

void DirectoryEntry::set_backup_stamp(uint16_t date_word, uint16_t time_word) {
  backup_date = stamp_date_text(date_word);
  backup_time = stamp_time_text(time_word);
}

// The number ranges are checked first, then each put_field reports whether its text fitted. The
// chain stops at the first misfit and the half-filled record is dropped, so a caller never
// receives a truncated entry.
std::optional<std::string> entry_record(const DirectoryEntry& e) {
  if (e.size < 0 || e.size > kLargestRecordedSize) return std::nullopt;
  if (e.disk < 0 || e.disk > 999 || e.module < 0 || e.module > 99) return std::nullopt;
  if (!is_portion(e.portion)) return std::nullopt;
  std::string record = blank_record(kRecordLength);
  const bool fits = put_field(record, L::kFileName, e.file_name) &&
                    put_field(record, L::kSourceDate, e.source_date) &&
                    put_field(record, L::kSourceTime, e.source_time) &&
                    put_field(record, L::kBackupDate, e.backup_date) &&
                    put_field(record, L::kBackupTime, e.backup_time) &&
                    put_field(record, L::kDisk, disk_number_text(e.disk)) &&
                    put_field(record, L::kPortion, std::string(1, e.portion)) &&
                    put_field(record, L::kSize, std::to_string(e.size)) &&
                    put_field(record, L::kOption, e.packed ? "P" : "") &&
                    put_field(record, L::kPathName, e.path_name) &&
                    put_field(record, L::kModule, std::to_string(e.module)) &&
                    put_field(record, L::kMark, e.selected ? ">" : "");
  if (!fits) return std::nullopt;
  return with_line_end(record);
}

// Nothing is validated here: bad numbers come back as -1 and the portion status as whatever byte
// was read. The record number stays 0 until parse_directory sets it.
DirectoryEntry parse_entry(std::string_view record) {
  DirectoryEntry e;
  e.file_name = field_trimmed(record, L::kFileName);
  e.source_date = field_trimmed(record, L::kSourceDate);
  e.source_time = field_trimmed(record, L::kSourceTime);
  e.backup_date = field_trimmed(record, L::kBackupDate);
  e.backup_time = field_trimmed(record, L::kBackupTime);
  e.disk = to_int(read_count(field_bytes(record, L::kDisk)));
  // Taken untrimmed, because a blank is itself a value here: it means a whole file.
  e.portion = field_bytes(record, L::kPortion)[0];
  const auto size = read_count(field_bytes(record, L::kSize));
  e.size = size ? *size : -1;
  e.packed = field_bytes(record, L::kOption)[0] == 'P';
  e.path_name = field_trimmed(record, L::kPathName);
  e.module = to_int(read_count(field_bytes(record, L::kModule)));
  e.selected = field_bytes(record, L::kMark)[0] == '>';
  return e;
}

// Column 22 is the gap between DOF (14-21) and TOF (from 23), so the mark overwrites no other
// field.
void set_selection_mark(std::string& record, bool selected) {
  if (record.size() < kRecordLength) record.resize(kRecordLength, '\0');
  put_field(record, L::kMark, selected ? ">" : " ");
}

// The range is tested before the record is touched, so a refused size leaves it unchanged.
bool set_recorded_size(std::string& record, int64_t size) {
  if (size < 0 || size > kLargestRecordedSize) return false;
  if (record.size() < kRecordLength) record.resize(kRecordLength, '\0');
  return put_field(record, L::kSize, std::to_string(size));
}

bool is_end_of_data(std::string_view record) {
  // The empty test must come first, as record[0] may only be read when there is a byte.
  return record.empty() || record[0] == '\0' || record[0] == '\x1A';
}

bool is_old_format(std::string_view record3) {
  const std::string stamp = field_bytes(record3, L::kVersion);
  // NULs are not blanks, so a record 3 that reads as NULs does not count as the old format.
  return stamp.find_first_not_of(' ') == std::string::npos;
}

DirectoryListing parse_directory(std::string_view bytes) {
  DirectoryListing out;
  out.length = bytes.size();
  out.records = record_count(bytes.size());
  // Record numbers start at 1, so record 4 begins at byte 240. A number past the end yields an
  // empty view.
  auto record_at = [&](int64_t number) {
    const std::size_t start = std::size_t(number - 1) * kRecordLength;
    return start < bytes.size() ? bytes.substr(start, kRecordLength) : std::string_view{};
  };
  // Record 3 counts only when the file holds it whole.
  out.old_format = out.records >= kHeadingRecords && is_old_format(record_at(kHeadingRecords));
  // Counting stops at whole records, so a short tail is not parsed. The records member keeps the
  // full count even when an end mark stops the loop sooner.
  for (int64_t r = kHeadingRecords + 1; r <= out.records; ++r) {
    const std::string_view record = record_at(r);
    if (is_end_of_data(record)) break;
    DirectoryEntry e = parse_entry(record);
    e.record = r;
    out.entries.push_back(std::move(e));
    // Both vectors grow together, so the same index gives an entry and its raw bytes.
    out.entry_records.emplace_back(record);
  }
  return out;
}

// On a failed read *out keeps its former contents.
int read_directory(Dos& dos, std::string_view name, DirectoryListing* out) {
  std::string bytes;
  if (int rc = read_whole_file(dos, name, &bytes)) return rc;
  *out = parse_directory(bytes);
  return 0;
}

int write_headings(Dos& dos, int handle) {
  std::string bytes;
  for (int r = 1; r <= kHeadingRecords; ++r) bytes += heading_record(r);
  return write_at(dos, handle, 0, bytes);
}

// Example: a length of 250 holds 3 whole records, so the entry goes to record 4 at byte 240 and
// overwrites the 10-byte tail. That keeps records on 80-byte boundaries. *length_before is set
// before the write and so is valid even when the write fails.
int append_entry(Dos& dos, int handle, std::string_view record, uint32_t* length_before) {
  uint32_t length = 0;
  if (int rc = dos.length(handle, &length)) return rc;
  if (length_before) *length_before = length;
  return write_at(dos, handle, uint64_t(append_record_number(length) - 1) * kRecordLength, record);
}

}  // namespace virn::saverest
