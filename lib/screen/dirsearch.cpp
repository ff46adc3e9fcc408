// The directory search into the caller's find record.
//
// The record's first 21 bytes belong to the search, as in the operating
// system's transfer area: byte 0 the drive (1 = A:), bytes 1-11 the pattern
// in directory form, byte 12 the attribute mask, bytes 13-14 the number of
// matches delivered, bytes 17-20 the serial number under which the library
// keeps the search. So a program can run one search inside another with two
// records, and a record that is copied carries its search along.
#include <algorithm>
#include <array>
#include <string>

#include "screen/files.h"
#include "screen/files_detail.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"

namespace virn {

using files_detail::dos_text;

namespace {

constexpr std::size_t kEntryAt = 13;
constexpr std::size_t kSerialAt = 17;

uint8_t* bytes_of(std::span<char> record) { return reinterpret_cast<uint8_t*>(record.data()); }

uint32_t serial_of(const uint8_t* rec) {
  uint32_t s = 0;
  for (int i = 3; i >= 0; --i) s = (s << 8) | rec[kSerialAt + i];
  return s;
}

// The search the record names, when the library still keeps it.
LibraryState::SearchMap::iterator search_of(LibraryState& lib, const uint8_t* rec) {
  auto it = lib.searches.find(serial_of(rec));
  if (it == lib.searches.end()) return it;
  if (!std::equal(it->second.reserved.begin(), it->second.reserved.end(), rec)) return lib.searches.end();
  return it;
}

// Bytes 0-12: the drive and the pattern's last part in directory form.
std::array<uint8_t, 13> reserved_bytes(Runtime& rt, std::string_view pattern, int attributes) {
  std::array<uint8_t, 13> out{};
  char drive = rt.dos->current_drive();
  if (pattern.size() >= 2 && pattern[1] == ':') drive = pattern[0];
  if (drive >= 'a' && drive <= 'z') drive = char(drive - 'a' + 'A');
  out[0] = (drive >= 'A' && drive <= 'Z') ? uint8_t(drive - 'A' + 1) : 0;
  std::string_view leaf = pattern;
  if (auto cut = leaf.find_last_of("\\/:"); cut != std::string_view::npos) leaf.remove_prefix(cut + 1);
  const auto clean = clean_component(leaf, true);
  const auto form = fcb_form(clean ? *clean : std::string(leaf));
  std::copy(form.begin(), form.end(), out.begin() + 1);
  out[12] = uint8_t(attributes);
  return out;
}

void put_entry_count(uint8_t* rec, uint16_t entry) {
  rec[kEntryAt] = uint8_t(entry & 0xFF);
  rec[kEntryAt + 1] = uint8_t(entry >> 8);
}

}  // namespace

int FFIRST(Runtime& rt, std::span<char> record, std::string_view pattern, int attributes) {
  if (record.size() < kFindRecordBytes) return kBadMemoryBlock;
  if (!rt.dos) return dos_error::kInvalidFunction;
  LibraryState& lib = rt.library;
  uint8_t* rec = bytes_of(record);

  // A new search replaces the one the record held, found or not.
  if (auto old = search_of(lib, rec); old != lib.searches.end()) lib.searches.erase(old);

  pattern = dos_text(pattern);
  DirectorySearch search;
  if (int e = rt.dos->find_first(pattern, uint8_t(attributes), &search.state)) return e;
  search.reserved = reserved_bytes(rt, pattern, attributes);
  search.entry = 1;

  uint32_t serial = lib.next_search++;
  if (serial == 0) serial = lib.next_search++;
  std::copy(search.reserved.begin(), search.reserved.end(), rec);
  put_entry_count(rec, search.entry);
  rec[15] = rec[16] = 0;
  for (int i = 0; i < 4; ++i) rec[kSerialAt + i] = uint8_t(serial >> (8 * i));
  write_find_record(search.state.found, rec);

  lib.searches[serial] = std::move(search);
  while (lib.searches.size() > LibraryState::kMaxSearches) lib.searches.erase(lib.searches.begin());
  return 0;
}

int FNEXT(Runtime& rt, std::span<char> record) {
  if (record.size() < kFindRecordBytes) return kBadMemoryBlock;
  if (!rt.dos) return dos_error::kInvalidFunction;
  LibraryState& lib = rt.library;
  uint8_t* rec = bytes_of(record);
  auto it = search_of(lib, rec);
  if (it == lib.searches.end()) return dos_error::kNoMoreFiles;
  DirectorySearch& search = it->second;
  if (int e = rt.dos->find_next(&search.state)) {
    lib.searches.erase(it);
    return e;
  }
  ++search.entry;
  put_entry_count(rec, search.entry);
  write_find_record(search.state.found, rec);
  return 0;
}

}  // namespace virn
