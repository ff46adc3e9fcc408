// Small code tables on a temporary drive C: for the list window and table
// editor tests: airport and aircraft-type records built field by field, the
// colour roles set to values that tell them apart, and hooks that record
// every call.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "screen/screen.h"
#include "support/file_harness.h"
#include "tables/code_tables.h"
#include "tables/table_hooks.h"

namespace virn::test {

constexpr uint8_t kWindowAttr = 0x1E, kListAttr = 0x17, kCursorAttr = 0x71, kFrameAttr = 0x1F,
                  kLocateAttr = 0x3F, kHeadingAttr = 0x4E, kPromptAttr = 0x2F, kMessageAttr = 0x1C;

// An AIRPORTS record (80 bytes): code, city, latitude, longitude, elevation,
// runway, time zone, magnetic variance, filler.
inline std::string airport(const std::string& code, const std::string& city,
                           const std::string& lat = "N 3950.1", const std::string& lon = "W 8852.1",
                           const std::string& elevation = "123", const std::string& runway = "5000",
                           const std::string& zone = "-6", const std::string& variance = "2") {
  return pad_right(code, 4) + pad_right(city, 24) + pad_right(lat, 8) + pad_right(lon, 8) +
         pad_left(elevation, 5) + pad_left(runway, 5) + pad_left(zone, 3) + pad_left(variance, 4) +
         spaces(19);
}

// A MAKMOD aircraft-type record (100 bytes): FAA type, code, description,
// category, fields 5-9, filler.
inline std::string aircraft_type(const std::string& faa, const std::string& code,
                                 const std::string& description,
                                 const std::string& category = "JT") {
  return pad_right(faa, 8) + pad_right(code, 8) + pad_right(description, 30) +
         pad_right(category, 2) + "1" + pad_left("100", 10) + pad_left("200", 10) +
         pad_left("300", 10) + pad_left("4", 3) + spaces(18);
}

inline std::string joined(const std::vector<std::string>& records) {
  std::string bytes;
  for (const auto& r : records) bytes += r;
  return bytes;
}

// The form values of a type as the aircraft-type program's own form leaves
// them for the editor (the table in slot 0 has no questions).
inline void set_form(Runtime& rt, const std::string& record) {
  const std::vector<int>& widths = table_slot(rt, 0).field_widths;
  int at = 0;
  for (size_t k = 0; k < widths.size(); ++k) {
    rt.tables.form[k] = k + 1 < widths.size() ? record.substr(at, widths[k]) : "";
    at += widths[k];
  }
}

// The key index of aircraft-type records: each code (bytes 8-15), then the
// terminating entry.
inline std::string type_index(const std::vector<std::string>& records) {
  std::string bytes;
  for (const auto& r : records) bytes += r.substr(8, 8);
  return bytes + std::string(8, '\0');
}

// Every hook call as a line of text, in order.
class RecordingHooks : public TableHooks {
 public:
  void TBLACTION(Runtime&, int& action, std::string& result, std::string&, int& file) override {
    calls.push_back("action " + std::to_string(action) + " [" + result + "] file " +
                    std::to_string(file));
    if (on_action) on_action(action);
  }
  void TBLFIELD(Runtime&, std::string&, int& field, std::string& value, int& action) override {
    calls.push_back("field " + std::to_string(field) + " [" + value + "] " +
                    std::to_string(action));
    if (on_field) on_field(field, value);
  }
  void TBLSEARCH(Runtime&, std::string&, std::string& value, int& result) override {
    calls.push_back("search [" + value + "]");
    result = search_result;
  }
  void TBLSTORED(Runtime&, std::string&, int& record, int& action) override {
    calls.push_back("stored " + std::to_string(record) + " " + std::to_string(action));
    if (on_stored) on_stored(record);
  }
  void TBLBEFDEL(Runtime&, std::string&, int& record) override {
    calls.push_back("before delete " + std::to_string(record));
    if (cancel_delete) record = 0;
  }
  void TBLDELETED(Runtime&, std::string&, int& record) override {
    calls.push_back("deleted " + std::to_string(record));
    if (on_deleted) on_deleted(record);
  }
  void LISTMOVED(Runtime&, int& record) override { moved.push_back(record); }

  std::vector<std::string> calls;
  std::vector<int> moved;
  std::function<void(int& action)> on_action;
  std::function<void(int& field, std::string& value)> on_field;
  std::function<void(int record)> on_stored;
  std::function<void(int record)> on_deleted;
  int search_result = 0;
  bool cancel_delete = false;
};

// A fresh drive C: with the runtime's colours and table hooks set; one per
// test or per case of a table.
class TableWorld {
 public:
  TableWorld() {
    auto& c = rt.settings.colours;
    c.fill(0x07);
    c[static_cast<int>(Colour::Window)] = kWindowAttr;
    c[static_cast<int>(Colour::List)] = kListAttr;
    c[static_cast<int>(Colour::ListCursor)] = kCursorAttr;
    c[static_cast<int>(Colour::ListFrame)] = kFrameAttr;
    c[static_cast<int>(Colour::Locate)] = kLocateAttr;
    c[static_cast<int>(Colour::Heading)] = kHeadingAttr;
    c[static_cast<int>(Colour::Prompt)] = kPromptAttr;
    c[static_cast<int>(Colour::Message)] = kMessageAttr;
    rt.table_hooks = &hooks;
    DRAWBOX(rt, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
  }

  // AIRPORTS.DAT with the records, opened in slot 0 as file 1.
  void open_airports(const std::vector<std::string>& records) {
    h.write("AIRPORTS.DAT", joined(records));
    OPENAPT(rt, 0, 1);
  }
  // MAKMOD.DAT with the records, opened in slot 0 as file 1.
  void open_types(const std::vector<std::string>& records) {
    h.write("MAKMOD.DAT", joined(records));
    OPENTYPE(rt, 0, 1);
  }

  int beeps() const {
    int n = 0;
    for (const auto& t : h.speaker.tones) n += t.frequency == 880;
    return n;
  }
  std::string text(int row, int col, int n) const { return h.row(row).substr(col - 1, n); }
  int attr(int row, int col) const { return h.display.attr_at(row, col); }
  // The rows from first to last whose cell at col is in the list cursor colour.
  std::vector<int> highlighted(int col, int first, int last) const {
    std::vector<int> rows;
    for (int r = first; r <= last; ++r)
      if (attr(r, col) == kCursorAttr) rows.push_back(r);
    return rows;
  }
  std::string data(const std::string& name) const { return h.read(name); }

  FileHarness h;
  Runtime& rt = h.rt;
  RecordingHooks hooks;
};

}  // namespace virn::test
