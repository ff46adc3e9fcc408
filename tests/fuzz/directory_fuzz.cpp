// Feeds the directory file reader an arbitrary VIRNDIR.SYS, as a diskette
// from anywhere may carry one.
//
// The input is the file, read once from memory and once through the file
// services of a data folder. Besides the sanitizers' checks: both readings
// agree; the entries are the records from 4 on up to the end of the data;
// every entry that can be written again reads back as itself; a source
// stamp (DOF, TOF) a restored file takes reads as DOS date and time words
// that show as the same texts; and the reader never creates a file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_folder.h"
#include "saverest/directory_file.h"

namespace {

virn::fuzz::FuzzFolder& folder() {
  static virn::fuzz::FuzzFolder f("directory");
  return f;
}

void check(bool ok) {
  if (!ok) std::abort();
}

// A stamp that reads as DOS date and time words shows as the same texts.
void stamp_reads_back(const std::string& date_text, const std::string& time_text) {
  if (const auto stamp = virn::saverest::stamp_words(date_text, time_text)) {
    check(virn::saverest::stamp_date_text(stamp->date) == date_text);
    check(virn::saverest::stamp_time_text(stamp->time) == time_text);
  }
}

// Texts of the stamp's form from the input's first five bytes (two digits
// each), so that every run tries the month, day, year and time checks and
// not only the records that carry a stamp of that form.
void stamp_of_input(const uint8_t* data, size_t size) {
  if (size < 5) return;
  char date[16], time[16];
  std::snprintf(date, sizeof date, "%02d-%02d-%02d", data[0] % 100, data[1] % 100, data[2] % 100);
  std::snprintf(time, sizeof time, "%02d:%02d", data[3] % 100, data[4] % 100);
  stamp_reads_back(date, time);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace virn::saverest;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const DirectoryListing listing = parse_directory(bytes);
  stamp_of_input(data, size);
  check(listing.records == int64_t(size / kRecordLength));
  check(int64_t(listing.entries.size()) <= std::max<int64_t>(0, listing.records - kHeadingRecords));
  int64_t expected = kHeadingRecords + 1;
  for (const DirectoryEntry& e : listing.entries) {
    check(e.record == expected++);
    const auto again = entry_record(e);
    if (again) {
      check(again->size() == kRecordLength);
      DirectoryEntry back = parse_entry(*again);
      back.record = e.record;
      check(back == e);
    }
    stamp_reads_back(e.source_date, e.source_time);
  }
  if (listing.old_format) check(size >= 3 * kRecordLength);

  folder().empty();
  folder().write("VIRNDIR.SYS", data, size);
  DirectoryListing read;
  check(read_directory(folder().dos, "VIRNDIR.SYS", &read) == 0);
  check(read.length == listing.length && read.entries == listing.entries &&
        read.old_format == listing.old_format);
  check(read_directory(folder().dos, "VIRNDIR.TMP", &read) == 2);
  check(folder().dos.open_handle_count() == 0);
  return 0;
}
