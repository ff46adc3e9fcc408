/*
 * Makes repeatable flight-leg, airport and aircraft-type records and one packed form screen for
 * the benchmarks. Each record generator takes its values in turn from one seeded Draws, so adding
 * or moving a draw can change everything after it for the same seed. The two table generators
 * redraw codes already taken, let demo::make_record lay out the fields and then sort, while legs
 * are laid out by hand and stay in drawn order. The screen is fixed and takes no seed.
 */
#include "fixtures.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "core/numtext.h"
#include "demo-data/demo_data.h"
#include "helpc/helpc.h"
#include "tables/code_tables.h"

namespace virn::bench {

namespace {

const std::vector<std::string> kSyllables = {
    "AL", "BAR", "BREN", "CAL", "DOR", "EL", "FEN", "GAR", "HOL", "IN", "KEL", "LAN", "MAR",
    "NOR", "OST", "PEL", "QUIN", "RAV", "SAL", "TOR", "UL", "VAN", "WEN", "YAR", "ZEL",
};
const std::vector<std::string> kPlaceEnds = {"TON", "VILLE", "FIELD", "BURY", "MOUTH", "FORD",
                                             "DALE", " CITY", " SPRINGS", " FALLS", "WOOD"};
const std::vector<std::string> kRegions = {"OH", "IL", "TX", "CA", "NY", "CO", "FL", "GA",
                                           "WA", "ON", "MX", "NV", "PA", "MI", "UK"};

std::string two_digits(uint32_t n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02u", n % 100);
  return b;
}

// The longest mix is one over the 24-byte city field: NORTH BRENQUIN SPRINGS OH has 25 characters
// and loses its final H.
std::string place_name(Draws& d) {
  std::string name;
  if (d.below(8) == 0) name = d.below(2) ? "NORTH " : "PORT ";
  const uint32_t parts = 1 + d.below(2);
  for (uint32_t i = 0; i < parts; ++i) name += d.pick(kSyllables);
  name += d.pick(kPlaceEnds);
  name += " " + d.pick(kRegions);
  return left(name, 24);
}

std::string person_name(Draws& d) {
  std::string last = d.pick(kSyllables) + d.pick(kSyllables);
  std::string first = d.pick(kSyllables) + d.pick(kSyllables);
  return last + ", " + first;
}

// Sorted by the given field, stably, as the table editor keeps a table.
void sort_by_field(std::vector<std::string>& records, int table) {
  const TableDefinition& def = table_definition(table);
  const std::size_t offset = static_cast<std::size_t>(field_offset(def.field_widths, def.sort_field));
  // sort_field counts from 1, so its width is found one place lower in the list.
  const std::size_t width = static_cast<std::size_t>(def.field_widths[def.sort_field - 1]);
  std::stable_sort(records.begin(), records.end(), [&](const std::string& a, const std::string& b) {
    return a.compare(offset, width, b, offset, width) < 0;
  });
}

}  // namespace

std::string joined(const std::vector<std::string>& records) {
  std::string bytes;
  for (const std::string& r : records) bytes += r;
  return bytes;
}

std::vector<std::string> leg_records(long count, uint32_t seed) {
  Draws d(seed);
  std::vector<std::string> fleet;
  for (int i = 0; i < 12; ++i) fleet.push_back("N" + std::to_string(100 + d.below(900)) + d.letter() + d.letter());
  std::vector<std::string> places;
  for (int i = 0; i < 60; ++i) places.push_back(std::string("K") + d.letter() + d.letter() + d.letter());
  std::vector<std::string> pilots;
  for (int i = 0; i < 20; ++i) pilots.push_back(person_name(d));

  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) {
    // Dates over three years, days 1-28 of each month.
    const std::string date = two_digits(24 + d.below(3)) + two_digits(1 + d.below(12)) + two_digits(1 + d.below(28));
    // 6 + 6 + 4 + 4 + 24 makes 44 bytes, with the 12-byte sort key in front; a width changed here
    // shifts everything behind it.
    std::string r = date + pad_right(d.pick(fleet), 6) + d.pick(places) + d.pick(places) +
                    pad_right(d.pick(pilots), 24);
    char block[16];
    // below(480) gives 0 to 479, so block times run from 0.20 to 4.99, right-aligned in six bytes.
    std::snprintf(block, sizeof block, "%6.2f", (20 + d.below(480)) / 100.0);
    r += block;
    r += pad_left(std::to_string(d.below(14)), 3);
    // The data ends at byte 53; blanks fill up to byte 79, and the status byte is a blank too.
    r = pad_right(r, kLegLength - 1) + " ";
    out.push_back(r);
  }
  return out;
}

std::vector<std::string> airport_records(long count, uint32_t seed) {
  Draws d(seed);
  std::set<std::string> taken;  // every code in its K form
  std::vector<std::string> records;
  records.reserve(static_cast<std::size_t>(count));
  // count must not exceed 175,760, the number of distinct K forms (ten first letters times 26
  // cubed); past that no new code turns up and the loop never ends.
  while (static_cast<long>(records.size()) < count) {
    std::string code;
    // Draws 0-9 give K codes, 10-12 three letters and 13-19 four letters with another first
    // letter: 50, 15 and 35 percent before duplicates are dropped.
    const uint32_t kind = d.below(20);
    if (kind < 10) {
      code = std::string("K") + d.letter() + d.letter() + d.letter();
    } else if (kind < 13) {
      code = std::string() + d.letter() + d.letter() + d.letter();
    } else {
      static const std::string firsts = "CEGLMPSTY";  // never K
      code = std::string(1, firsts[d.below(static_cast<uint32_t>(firsts.size()))]) + d.letter() + d.letter() + d.letter();
    }
    // ABC and KABC both become KABC, so whichever comes second is redrawn. Otherwise a lookup that
    // retries the other form could match two records.
    const std::string k_form = code.size() == 3 ? "K" + code : code;
    if (!taken.insert(k_form).second) continue;

    const uint32_t lat_deg = 25 + d.below(24), lon_deg = 67 + d.below(58);
    const std::string lat = "N " + two_digits(lat_deg) + two_digits(d.below(60)) + "." + std::to_string(d.below(10));
    // Degrees below 100 get a blank to keep three columns: W 8730.5 and W12430.5 are both eight
    // bytes.
    const std::string lon = std::string("W") + (lon_deg < 100 ? " " : "") + std::to_string(lon_deg) +
                            two_digits(d.below(60)) + "." + std::to_string(d.below(10));
    const std::string variance = std::to_string(d.below(20)) + (d.below(2) ? "E" : "W");
    records.push_back(demo::make_record(code_table::kAirports,
                                        {code, place_name(d), lat, lon, std::to_string(d.below(8000)),
                                         std::to_string(2000 + 100 * d.below(120)),
                                         "-" + std::to_string(5 + d.below(4)), variance}));
  }
  sort_by_field(records, code_table::kAirports);
  return records;
}

// The padding stays on: a three-letter code comes back with its trailing blank, as the four-byte
// index entries need.
std::string airport_code(const std::string& record) { return record.substr(0, 4); }
std::string airport_city(const std::string& record) { return record.substr(4, 24); }

std::vector<std::string> type_records(long count, uint32_t seed) {
  Draws d(seed);
  static const std::vector<std::string> makers = {
      "ALDERMOOR", "BRACKENRIDGE", "CAIRNFELL", "DUNMORROW", "ESKERWAY", "FELLGATE", "GORSEBY",
      "HALVARD", "IVYMEAD", "LOWMERE", "MARLSTONE", "NETHERCOTE", "OAKHAVEN", "PENWHISTLE",
      "QUARRYDEN", "RUSHFORTH", "STORMHOLT", "TARNWICK", "UPLANDER", "VESPERLINE",
  };
  struct Kind {
    const char* category;
    const char* word;
    int weight;
  };
  static const Kind kinds[] = {
      {"JT", "JET", 30},         {"PT", "TURBOPROP", 20}, {"PP", "PISTON", 30},
      {"HT", "TURBINE HELO", 10}, {"HP", "PISTON HELO", 5}, {"GL", "GLIDER", 3}, {"LT", "AIRSHIP", 2},
  };
  static const std::vector<std::string> styles = {"LIGHT", "MIDSIZE", "LONG RANGE", "UTILITY",
                                                  "TRAINER", "COMMUTER", "EXECUTIVE", "CARGO"};
  std::set<std::string> taken;
  std::vector<std::string> records;
  records.reserve(static_cast<std::size_t>(count));
  while (static_cast<long>(records.size()) < count) {
    const std::string& maker = d.pick(makers);
    const std::string model = std::to_string(10 + d.below(990));
    const std::string variant = d.below(3) == 0 ? std::string(1, d.letter()) : "";
    // The makers all start with different letter pairs, so a repeated code means the same maker,
    // model and variant came up again.
    const std::string code = maker.substr(0, 2) + model + variant;
    if (code.size() > 8 || !taken.insert(code).second) continue;
    // The weights add up to 100, and each kind passed over takes its weight off w. With w = 57,
    // JET leaves 27, TURBOPROP leaves 7, and 7 is below PISTON's 30, so PISTON is chosen. Changed
    // weights must still total 100, or the shares shift.
    uint32_t w = d.below(100);
    const Kind* kind = &kinds[0];
    for (const Kind& k : kinds) {
      if (w < static_cast<uint32_t>(k.weight)) {
        kind = &k;
        break;
      }
      w -= static_cast<uint32_t>(k.weight);
    }
    // Long descriptions lose their end: BRACKENRIDGE 250 LONG RANGE TURBOPROP stops after TU. The
    // category field still tells the kind.
    const std::string description =
        left(maker + " " + model + variant + " " + d.pick(styles) + " " + kind->word, 30);
    // Not unique, unlike the code: BR250 to BR259 all shorten to BR25.
    const std::string faa = left(maker.substr(0, 2) + model, 4);
    records.push_back(demo::make_record(
        code_table::kAircraftTypes,
        {faa, code, description, kind->category, std::to_string(1 + d.below(3)),
         std::to_string(1500 + 100 * d.below(700)), std::to_string(200 + 50 * d.below(600)),
         std::to_string(200 + 10 * d.below(600)), std::to_string(1 + d.below(19))}));
  }
  sort_by_field(records, code_table::kAircraftTypes);
  return records;
}

std::string full_screen_image() {
  helpc::Screen s;
  s.name = "BENCH.OUT";
  // Rows and columns count from 1. Text past the last column is dropped, not wrapped, and later
  // calls overwrite earlier ones, so the background must come first and headings and values after
  // their frames.
  const auto paint = [&](int row, int col, const std::string& text, uint8_t attr) {
    for (std::size_t i = 0; i < text.size() && col + int(i) <= helpc::kCols; ++i) {
      helpc::Cell& c = s.at(row, col + int(i));
      c.transparent = false;
      c.ch = static_cast<uint8_t>(text[i]);
      c.attr = attr;
    }
  };
  // Background, then a double frame with a shaded edge.
  for (int r = 1; r <= helpc::kRows; ++r) paint(r, 1, std::string(80, '\xB0'), 0x17);
  paint(2, 3, "\xC9" + std::string(74, '\xCD') + "\xBB", 0x1F);
  for (int r = 3; r <= 21; ++r) {
    paint(r, 3, "\xBA" + std::string(74, ' ') + "\xBA", 0x1F);
    paint(r, 79, "\xB2", 0x08);
  }
  paint(22, 3, "\xC8" + std::string(74, '\xCD') + "\xBC", 0x1F);
  paint(23, 5, std::string(76, '\xB2'), 0x08);
  paint(2, 30, "\xB5 AIRCRAFT TYPE DETAIL \xC6", 0x1E);
  static const char* labels[] = {"FAA TYPE DESIGNATOR", "TYPE CODE", "DESCRIPTION", "CATEGORY",
                                 "ENGINES", "MAXIMUM TAKE-OFF WEIGHT", "FUEL CAPACITY", "RANGE (NM)",
                                 "PASSENGER SEATS", "LAST REVISED", "REVISED BY"};
  int row = 4;
  for (const char* label : labels) {
    std::string dots = std::string(label) + " ";
    // Label and dots fill 28 columns, 6 to 33: RANGE (NM) and its blank take 11, leaving 17 dots.
    // The min keeps a longer label from wrapping the unsigned subtraction.
    dots += std::string(28 - std::min<std::size_t>(dots.size(), 28), '.');
    paint(row, 6, dots, 0x1B);
    paint(row, 35, "[" + std::string(30, ' ') + "]", 0x1E);
    // Starts one column inside the bracket; the cut at 30 protects the closing one at column 66.
    paint(row, 36, left("VALUE " + std::to_string(row * 37), 30), 0x70);
    row += 1;
  }
  paint(17, 6, "NOTES:", 0x1B);
  for (int r = 18; r <= 20; ++r) paint(r, 6, std::string(70, '\xFA'), 0x13);
  paint(25, 1, pad_right(" F1=Done   F2=Print   F5=Notes   F9=Delete   F10=Cancel/Quit", 80), 0x70);
  return helpc::pack_image(s);
}

}  // namespace virn::bench
