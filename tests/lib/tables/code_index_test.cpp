/*
 * Tests the code tables: files of fixed-length records, each paired with an index file that lists
 * the keys in record order. An OPEN routine ties a data file to a slot and a file number and loads
 * the index into a memory block; a FIND routine looks a code up there, confirms it against the
 * data record and returns the record number from 1, or 0. After records are moved or put, a WRITE
 * or DROP routine brings the index, the change marks and the log back in step. Most of the state
 * sits in h.rt.tables and in the one record buffer each open file has, so the order of get, put
 * and lookup matters.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/numtext.h"
#include "support/file_harness.h"
#include "tables/code_fields.h"
#include "tables/code_tables.h"
#include "virn/platform/exit.h"
#include "virn/platform/numbered_files.h"

namespace virn {
namespace {

using test::FileHarness;

// One record of a table from its field values, each padded to its width.
std::string record(int table, const std::vector<std::string>& values) {
  const TableDefinition& d = table_definition(table);
  std::string r;
  for (int k = 0; k < d.field_count; ++k) {
    // Values missing from the end of the list become blanks, so a short list still gives a record
    // of full length and the next record starts where the table expects it.
    r += pad_right(k < static_cast<int>(values.size()) ? values[k] : "", d.field_widths[k]);
  }
  return r;
}

std::string airports(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string bytes;
  // Records follow the order of the list, so the first pair is record 1. Lookups are checked
  // against these positions.
  for (const auto& [code, city] : rows) bytes += record(code_table::kAirports, {code, city});
  return bytes;
}

// Three records of 80 bytes: ORD is 1, KABC is 2 and BOS is 3. With keys of four bytes their index
// is "ORD KABCBOS " and a terminator of four NULs, 16 bytes in all.
const std::string kAirportData = airports({{"ORD", "CHICAGO"}, {"KABC", "CHICAGO"}, {"BOS", "BOSTON"}});

// The layout is stated twice, as field widths and as key constants. If the two drift apart, the
// index is built from the wrong columns of the record, so this checks them against each other for
// tables 1 to 6.
TEST(CodeDefinitions, LayoutsAddUpAndKeysFitTheirFields) {
  for (int t = 1; t <= 6; ++t) {
    const TableDefinition& d = table_definition(t);
    const TableConstants& c = table_constants(t);
    int sum = 0;
    for (int w : d.field_widths) sum += w;
    EXPECT_EQ(sum, d.record_length) << d.name;
    EXPECT_EQ(static_cast<int>(d.field_widths.size()), d.field_count) << d.name;
    EXPECT_EQ(d.field_count, d.edit_field_count) << d.name;
    // A key length of 0 leaves no key field to compare.
    if (c.key_length > 0) {
      EXPECT_EQ(field_offset(d.field_widths, d.key_field), c.key_offset) << d.name;
      EXPECT_EQ(d.field_widths[d.key_field - 1], c.key_length) << d.name;
    }
  }
}

// The letter is the side the value is set to and the first digit tells whether inner blanks stay:
// L0 turns " A B " into "AB  ", L1 into "A B ". Further digits are the field type, 2 when there
// are none, so L114 is type 14. A value too long for a right-set field keeps its end: "123456" in
// four places becomes "3456".
TEST(CodeDefinitions, EntryTypeCodes) {
  struct Case {
    const char* code;
    const char* typed;
    int width;
    const char* stored;
    double type;
  } cases[] = {
      {"L0", " A B ", 4, "AB  ", 2},  {"L1", " A B ", 4, "A B ", 2},
      {"R03", " 1 2", 5, "   12", 3}, {"R1", "123456", 4, "3456", 2},
      {"L114", "N 3950.1", 8, "N 3950.1", 14},
  };
  for (const auto& c : cases) {
    const EntryType t = parse_entry_type(c.code);
    EXPECT_EQ(entry_value(t, c.typed, c.width), c.stored) << c.code;
    EXPECT_EQ(t.field_type, c.type) << c.code;
  }
}

TEST(CodeOpen, OpensTheFilesOfEachTable) {
  struct Case {
    void (*open)(Runtime&, int, int);
    const char* data;
    const char* index;
    bool index_written;
  } cases[] = {
      {OPENAPT, "AIRPORTS.DAT", "AIRPORTS.IDX", true}, {OPENPAX, "PASSEN.DAT", "PASSEN.IDX", true},
      {OPENCREW, "CREW.DAT", "CREW.IDX", true},         {OPENCLI, "CLIENTS.VQ", "CLIENTS.IDX", true},
      {OPENACFT, "AIRCRAFT.DAT", "AIRCRAFT.IDX", false}, {OPENTYPE, "MAKMOD.DAT", "MAKMOD.IDX", true},
  };
  for (const auto& c : cases) {
    FileHarness h;
    // Slot 2 and file number 7 differ on purpose, so a routine that mixes them up fails the checks
    // below.
    c.open(h.rt, 2, 7);
    const TableSlot& slot = table_slot(h.rt, 2);
    EXPECT_EQ(slot.data_name, c.data);
    EXPECT_EQ(slot.index_name, c.index);
    EXPECT_EQ(h.files->name(7), c.data);
    EXPECT_TRUE(h.exists(c.data)) << c.data;
    // The aircraft table gets its data file but no index file; the other five get both, even when
    // no data was there before.
    EXPECT_EQ(h.exists(c.index), c.index_written) << c.index;
    EXPECT_EQ(SLOTOF(h.rt, 7), 2);
    EXPECT_EQ(h.rt.tables.key_offset, 0);
  }
  FileHarness h;
  // Takes neither slot nor file number; both come out as 3.
  OPENCLI3(h.rt);
  EXPECT_EQ(table_slot(h.rt, 3).data_name, "CLIENTS.VQ");
  EXPECT_EQ(table_slot(h.rt, 3).file_number, 3);
}

TEST(CodeOpen, FieldViewsCoverTheRecordAndTheStatusByte) {
  FileHarness h;
  h.write("PASSEN.DAT", record(code_table::kPassengers,
                               {"00042", "DOE, JANE", "", "SALES", "E", "555-0100"}));
  OPENPAX(h.rt, 0, 1);
  // The field views look into the file's buffer, so they show nothing of the record until get has
  // filled it.
  h.files->get(1, 1);
  EXPECT_EQ(slot_field(h.rt, 0, 2), pad_right("DOE, JANE", 27));
  EXPECT_EQ(slot_field(h.rt, 0, 3), "");  // the company name takes no bytes
  EXPECT_EQ(slot_field(h.rt, 0, 4), pad_right("SALES", 14));  // so the next field follows at 32
  EXPECT_EQ(table_slot(h.rt, 0).fields[3].offset(), 32);
  EXPECT_EQ(slot_field(h.rt, 0, 13), " ");  // field 13: the status byte
  // The fields vector counts from 0 while slot_field counts from 1, so fields[12] and field 13 are
  // the same view.
  EXPECT_EQ(table_slot(h.rt, 0).fields[12].offset(), 149);
}

// The question for field 2 takes in the value of field 1. The airport question leaves two blanks
// after ORD, the client question one. An empty question falls back to the field number and gets no
// ENTER in front.
TEST(CodeOpen, QuestionsTakeTheirPrefixAndShowFieldValues) {
  FileHarness h;
  OPENAPT(h.rt, 0, 1);
  OPENCLI(h.rt, 1, 2);
  const std::vector<std::string> values = {"ORD ", "CHICAGO", "", ""};
  struct Case {
    int slot;
    int field;
    const char* shown;
  } cases[] = {
      {0, 1, "ENTER AIRPORT CODE : "},
      {0, 2, "ENTER CITY NAME FOR ORD  : "},
      {1, 2, "Enter Company Name for ORD : "},
      {1, 3, "Enter Primary Contact: "},
      {1, 6, "FIELD # 6:  "},  // a stored empty question
  };
  for (const auto& c : cases) {
    EXPECT_EQ(question_text(table_slot(h.rt, c.slot), c.field, values), c.shown);
  }
}

TEST(CodeIndex, OpeningWritesTheIndexByteForByte) {
  FileHarness h;
  h.write("AIRPORTS.DAT", kAirportData);
  // Taken before the table is opened, since opening puts a notice on this row for a while.
  const std::string row25 = h.row(25);
  OPENAPT(h.rt, 0, 1);
  EXPECT_EQ(h.read("AIRPORTS.IDX"), std::string("ORD KABCBOS ") + std::string(4, '\0'));
  EXPECT_EQ(h.row(25), row25);  // the notice's row is given back
  const std::span<uint8_t> block = index_block(h.rt);
  EXPECT_EQ(block.size(), 52u);  // (3 + 10) x 4 bytes
  EXPECT_EQ(std::string(block.begin(), block.begin() + 16), h.read("AIRPORTS.IDX"));
}

// A NUL or Ctrl-Z in the first byte of a record ends the data there, whatever follows. The
// airports behind it must not be indexed, so the index is a single NUL key and BOS is not found.
TEST(CodeIndex, AFileWithoutDataGivesAnIndexOfOnlyTheTerminator) {
  struct Case {
    const char* what;
    std::string data;
  } cases[] = {
      {"first record NUL", std::string(80, '\0') + kAirportData},
      {"first record Ctrl-Z", "\x1A" + kAirportData.substr(1)},
      {"zero-length", ""},
  };
  for (const auto& c : cases) {
    FileHarness h;
    h.write("AIRPORTS.DAT", c.data);
    OPENAPT(h.rt, 0, 1);
    const std::string index = h.read("AIRPORTS.IDX");
    ASSERT_EQ(index.size(), 4u) << c.what;
    EXPECT_EQ(index[0], '\0') << c.what;
    std::string code = "BOS ";
    int result = -1;
    FINDAPT(h.rt, 1, code, result);
    EXPECT_EQ(result, 0) << c.what;
  }
}

// A code that is not found as typed is tried with the K added or taken off, and the caller's
// string is changed to suit: "ABC " becomes KABC, record 2, and KXYZ becomes "XYZ ", record 3. The
// K is dropped even when nothing is found, as KQQQ shows, while QRST and blank codes stay as they
// were.
TEST(CodeLookup, AirportCodesWithAndWithoutTheK) {
  FileHarness h;
  h.write("AIRPORTS.DAT", airports({{"ORD", "CHICAGO"}, {"KABC", "CHICAGO"}, {"XYZ", "DENVER"}}));
  OPENAPT(h.rt, 0, 1);
  struct Case {
    const char* code;
    int result;
    const char* code_after;
  } cases[] = {
      {"ORD ", 1, "ORD "}, {"ABC ", 2, "KABC"}, {"ABC", 2, "KABC"}, {"KABC", 2, "KABC"},
      {"KXYZ", 3, "XYZ "}, {"XYZ ", 3, "XYZ "}, {"KQQQ", 0, "QQQ "}, {"QQQ ", 0, "QQQ "},
      {"QRST", 0, "QRST"}, {"    ", 0, "    "}, {"", 0, ""},
  };
  for (const auto& c : cases) {
    std::string code = c.code;
    int result = -1;
    FINDAPT(h.rt, 1, code, result);
    EXPECT_EQ(result, c.result) << "'" << c.code << "'";
    EXPECT_EQ(code, c.code_after) << "'" << c.code << "'";
  }
  // The confirmation leaves the found record in the file's buffer.
  std::string code = "ABC ";
  int result = 0;
  FINDAPT(h.rt, 1, code, result);
  EXPECT_EQ(slot_field(h.rt, 0, 1), "KABC");
}

TEST(CodeLookup, BlankCodesLeaveTheIndexAlone) {
  FileHarness h;
  h.write("AIRPORTS.DAT", kAirportData);
  OPENAPT(h.rt, 0, 1);
  // With the file gone and the block emptied, a lookup that touched the index at all would write
  // the file again, which the last check would notice.
  std::filesystem::remove(h.dir / "AIRPORTS.IDX");
  index_block(h.rt)[0] = 0;  // an empty block would be rebuilt by any reload
  for (const char* blank : {"", "    ", "\t   ", "        "}) {
    std::string code = blank;
    int result = -1;
    FINDAPT(h.rt, 1, code, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(code, blank);
  }
  EXPECT_FALSE(h.exists("AIRPORTS.IDX"));
}

// Slots 0 and 5 hold the same table, and the second open must hand back the same memory. A lookup
// through file 6 then reads the block that was loaded for file 1.
TEST(CodeIndex, ATableInTwoSlotsSharesItsBlock) {
  FileHarness h;
  h.write("AIRPORTS.DAT", kAirportData);
  OPENAPT(h.rt, 0, 1);
  const uint8_t* block = index_block(h.rt).data();
  OPENAPT(h.rt, 5, 6);
  EXPECT_EQ(index_block(h.rt).data(), block);
  std::string code = "BOS ";
  int result = 0;
  FINDAPT(h.rt, 6, code, result);
  EXPECT_EQ(result, 3);
}

// The records are in order of company name, field 2, while their IDs are not in order. The
// position is that of the first name not below the search text: "BETA" gives 2, "C" gives 4, and
// "E", past them all, gives one more than the count.
TEST(CodeSearch, BinarySearchOnTheSlotsSortField) {
  FileHarness h;
  h.write("CLIENTS.VQ", record(code_table::kClients, {"Z1", "ACME AVIATION"}) +
                            record(code_table::kClients, {"A1", "BETA AIR"}) +
                            record(code_table::kClients, {"M1", "BETA AIR CHARTER"}) +
                            record(code_table::kClients, {"B1", "DELTA FREIGHT"}));
  OPENCLI(h.rt, 2, 4);
  h.rt.tables.current_slot = 2;
  struct Case {
    const char* s;
    long position;
  } cases[] = {{"BETA", 2}, {"BETA AIR C", 3}, {"C", 4}, {"DELTA FREIGHT", 4}, {"E", 5}, {"A", 1}};
  for (const auto& c : cases) {
    long count = 0, position = 0;
    BINSRCH(h.rt, 4, c.s, count, position);
    EXPECT_EQ(position, c.position) << c.s;
    // This 4 is the number of records; the 4 passed to BINSRCH is the file number, and they are
    // equal by chance.
    EXPECT_EQ(count, 4);
  }
}

// The K only counts in front of a code of up to three letters: "AB  " equals "KAB ", but ABCD does
// not equal KABCD. A leading blank is ignored, and no other letter is treated like K.
TEST(CodeLookup, SameAirport) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"ABC ", "ABC ", true},  {"ABC ", "KABC", true}, {"KABC", "ABC", true}, {" ABC", "KABC", true},
      {"ABC ", "KABD", false}, {"KABC", "KABD", false}, {"AB  ", "KAB ", true}, {"ABCD", "KABCD", false},
      {"ABC", "XABC", false},
  };
  for (const auto& c : cases) EXPECT_EQ(SAMEAPT(c.a, c.b), c.same) << c.a << "|" << c.b;
}

TEST(CodeLookup, OtherTablesFindTheirCodes) {
  FileHarness h;
  h.write("CLIENTS.VQ", record(code_table::kClients, {"ACME", "ACME AVIATION"}) +
                            record(code_table::kClients, {"ZED", "ZED OIL"}));
  h.write("CREW.DAT", record(code_table::kCrew, {"AB", "BAKER, ANN"}));
  OPENCLI(h.rt, 0, 1);
  OPENCREW(h.rt, 1, 2);
  struct Case {
    int table;
    const char* code;
    int result;
  } cases[] = {{4, "ZED  ", 2}, {4, "ACME ", 1}, {4, "ACM  ", 0}, {3, "AB ", 1}, {3, "AB", 1}, {3, "ABC", 0}};
  for (const auto& c : cases) {
    std::string code = c.code;
    int result = -1;
    // FINDCREW takes an extra argument before the file number. It is 0 here although the crew
    // table is in slot 1, and the record is still found through file 2.
    if (c.table == 4) FINDCLI(h.rt, 1, code, result);
    else FINDCREW(h.rt, 0, 2, code, result);
    EXPECT_EQ(result, c.result) << c.code;
  }
  EXPECT_EQ(h.read("CLIENTS.IDX"), std::string("ACME ZED  ") + std::string(5, '\0'));
}

// Whatever the index file holds, opening and looking up must give the true record numbers and
// leave a correct file behind. The case with KABD has the right length, order and terminator, so
// only a comparison with the records themselves can expose it.
TEST(CodeIndex, AStaleIndexIsRebuiltAndNeverAnswersWrongly) {
  struct Case {
    const char* what;
    std::string index;
  } cases[] = {
      {"entries in another order", std::string("BOS KABCORD ") + std::string(4, '\0')},
      {"short", std::string("ORD ")},
      {"longer than the data", std::string("ORD KABCBOS MIA ") + std::string(4, '\0')},
      {"garbage", std::string(16, 'Z')},
      {"garbage of the right shape", std::string(12, 'Z') + std::string(4, '\0')},
      {"a code revised in place", std::string("ORD KABDBOS ") + std::string(4, '\0')},
      {"empty", std::string()},
  };
  for (const auto& c : cases) {
    FileHarness h;
    h.write("AIRPORTS.DAT", kAirportData);
    h.write("AIRPORTS.IDX", c.index);
    OPENAPT(h.rt, 0, 1);
    for (const auto& [code, expected] : std::vector<std::pair<std::string, int>>{
             {"ORD ", 1}, {"KABC", 2}, {"BOS ", 3}, {"MIA ", 0}}) {
      std::string k = code;
      int result = -1;
      FINDAPT(h.rt, 1, k, result);
      EXPECT_EQ(result, expected) << c.what << " " << code;
    }
    EXPECT_EQ(h.read("AIRPORTS.IDX"), std::string("ORD KABCBOS ") + std::string(4, '\0')) << c.what;
  }
}

TEST(CodeIndex, ARecordPastTheDataEndIsNeverAnswered) {
  // The data was cut short by an end marker; a record of the old data still
  // lies behind it, and the index file may still list it.
  const std::string data = airports({{"ORD", "CHICAGO"}}) + std::string(80, '\0') +
                           airports({{"BOS", "BOSTON"}});
  struct Case {
    const char* what;
    // The keys hold NUL bytes in the middle, so the strings are built with an explicit length; a
    // plain literal would end at the first one.
    std::string index;
  } cases[] = {
      {"index of the longer data", std::string("ORD \0\0\0\0BOS \0\0\0\0", 16)},
      {"index rebuilt over a longer file", std::string("ORD BOS BOS BOS ")},
  };
  for (const auto& c : cases) {
    FileHarness h;
    h.write("AIRPORTS.DAT", data);
    h.write("AIRPORTS.IDX", c.index);
    OPENAPT(h.rt, 0, 1);
    // The file has three records, but record 2 starts with a NUL, so the last data record is 1.
    EXPECT_EQ(LASTREC(h.rt, 80, 1), 1) << c.what;
    for (const auto& [code, expected] : std::vector<std::pair<std::string, int>>{{"ORD ", 1}, {"BOS ", 0}}) {
      std::string k = code;
      int result = -1;
      FINDAPT(h.rt, 1, k, result);
      EXPECT_EQ(result, expected) << c.what << " " << code;
    }
  }
}

TEST(CodeIndex, ATableOpenedAgainFindsTheRecordsAddedElsewhere) {
  FileHarness h;
  h.write("AIRPORTS.DAT", kAirportData);
  OPENAPT(h.rt, 0, 1);
  // The file is closed before its data is replaced, so that the next open has to read both files
  // anew. The index on disk still lists three keys, and MIA as record 4 can only come from the
  // data.
  h.files->close(1);
  // Another station adds an airport and leaves the index file as it was.
  h.write("AIRPORTS.DAT", kAirportData + airports({{"MIA", "MIAMI"}}));
  OPENAPT(h.rt, 0, 1);
  std::string code = "MIA ";
  int result = -1;
  FINDAPT(h.rt, 1, code, result);
  EXPECT_EQ(result, 4);
}

TEST(CodeIndex, IndexDeletedWhileOpenIsRebuiltOnTheNextLookup) {
  FileHarness h;
  h.write("AIRPORTS.DAT", kAirportData);
  OPENAPT(h.rt, 0, 1);
  std::filesystem::remove(h.dir / "AIRPORTS.IDX");
  // Meanwhile the records change places in the data file.
  h.files->get(1, 1);
  // A copy is needed because the next get reads record 3 into the same buffer. The two records
  // then change places: BOS becomes 1 and ORD becomes 3.
  const std::string first = h.files->buffer(1);
  h.files->get(1, 3);
  h.files->put(1, 1);
  h.files->buffer(1) = first;
  h.files->put(1, 3);

  std::string code = "BOS ";
  int result = 0;
  // The old block still lists BOS as record 3. The lookup has to rebuild the index from the data
  // to answer 1, and the next lookup uses the result.
  FINDAPT(h.rt, 1, code, result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(h.read("AIRPORTS.IDX"), std::string("BOS KABCORD ") + std::string(4, '\0'));
  code = "ORD ";
  FINDAPT(h.rt, 1, code, result);
  EXPECT_EQ(result, 3);
}

std::string types(const std::vector<std::pair<std::string, std::string>>& rows) {
  std::string bytes;
  for (const auto& [code, description] : rows) {
    // The first field, eight bytes wide, is FAA and the code, so it never equals the key behind
    // it. An index built from offset 0 would therefore differ visibly from one built from offset
    // 8.
    bytes += record(code_table::kAircraftTypes, {"FAA" + code, code, description, "JT"});
  }
  return bytes;
}

TEST(CodeIndex, TheAircraftTypeKeyLiesAtOffsetEight) {
  FileHarness h;
  h.write("MAKMOD.DAT", types({{"C560", "CITATION"}, {"GLF4", "GULFSTREAM"}}));
  h.write("MAKMOD.IDX", std::string("FAAC560 FAAGLF4 ") + std::string(8, '\0'));  // keys from offset 0
  OPENTYPX(h.rt, 0, 1);  // rebuilt whatever it held
  EXPECT_EQ(h.read("MAKMOD.IDX"), std::string("C560    GLF4    ") + std::string(8, '\0'));
  struct Case {
    const char* code;
    int result;
  } cases[] = {{"GLF4    ", 2}, {"C560", 1}, {"FAAC560 ", 0}};
  for (const auto& c : cases) {
    std::string code = c.code;
    int result = -1;
    FINDTYPE(h.rt, 1, code, result);
    EXPECT_EQ(result, c.result) << c.code;
  }
}

// Byte 0 of the record marks the end of data, not the first byte of the key. The index thus holds
// an entry that begins with NUL between two real ones, and a search that stopped there would miss
// GLF4 at record 3.
TEST(CodeIndex, TheAircraftTypeDataEndsAtTheFirstByteOfTheRecord) {
  FileHarness h;
  // The second record's key starts with NUL, but its record holds data.
  std::string second = types({{"X", "ODD ONE"}});
  second[8] = '\0';
  h.write("MAKMOD.DAT", types({{"C560", "CITATION"}}) + second + types({{"GLF4", "GULFSTREAM"}}));
  OPENTYPE(h.rt, 0, 1);
  std::string code = "GLF4    ";
  int result = 0;
  FINDTYPE(h.rt, 1, code, result);
  EXPECT_EQ(result, 3);
}

TEST(CodeLookup, TypeLookupNeverRepairsAStaleIndex) {
  FileHarness h;
  h.write("MAKMOD.DAT", types({{"C560", "CITATION"}, {"GLF4", "GULFSTREAM"}}));
  OPENTYPE(h.rt, 0, 1);
  // Another station swaps the records; the index in memory is now stale.
  h.files->get(1, 1);
  const std::string first = h.files->buffer(1);
  h.files->get(1, 2);
  h.files->put(1, 1);
  h.files->buffer(1) = first;
  h.files->put(1, 2);
  std::string code = "GLF4    ";
  int result = -1;
  // The block says record 2, which now holds C560. The comparison with the record fails, and this
  // routine then gives up with 0 and leaves the index as it is.
  FINDTYPE(h.rt, 1, code, result);
  EXPECT_EQ(result, 0);  // no wrong record, and no repair
  EXPECT_EQ(h.read("MAKMOD.IDX"), std::string("C560    GLF4    ") + std::string(8, '\0'));
  // The airport lookup does repair.
}

// The block needs room for ten records more than the file has, at eight bytes each. One record
// above 8057 asks for 64544 bytes, and that is refused with a message and the end of the program.
TEST(CodeIndex, BlockSizeLimit) {
  struct Case {
    int records;
    bool loads;
  } cases[] = {{8057, true}, {8058, false}};  // (8057 + 10) x 8 = 64536 bytes
  for (const auto& c : cases) {
    FileHarness h;
    h.write("MAKMOD.DAT", std::string(static_cast<std::size_t>(c.records) * 100, 'A'));
    h.type("ENTER");
    if (c.loads) {
      OPENTYPE(h.rt, 0, 1);
      EXPECT_EQ(index_block(h.rt).size(), 64536u);
    } else {
      EXPECT_THROW(OPENTYPE(h.rt, 0, 1), ProgramExit);
      EXPECT_EQ(rtrim(h.row(24)), "Cannot Load VIRN Index File");
    }
  }
}

TEST(CodeIndex, NoMemoryForTheBlockEndsTheProgram) {
  FileHarness h;
  h.write("AIRPORTS.DAT", kAirportData);
  // Less than the (3 + 10) x 4 = 52 bytes that three airports need.
  h.rt.tables.free_memory = 40;
  h.type("ENTER");
  EXPECT_THROW(OPENAPT(h.rt, 0, 1), ProgramExit);
  EXPECT_EQ(rtrim(h.row(24)), "Cannot Load VIRN Index File");
  EXPECT_EQ(h.keys.waits, 1);
}

TEST(CodeIndex, TheBlockGrowsWhenTheRecordsReachIt) {
  FileHarness h;
  h.write("AIRPORTS.DAT", kAirportData);
  OPENAPT(h.rt, 0, 1);
  ASSERT_EQ(index_block(h.rt).size(), 52u);
  for (int k = 4; k <= 13; ++k) {
    // Gives the codes A04 to A09 and then A10 to A13, all of three characters, so each fits the
    // four-byte key.
    h.files->buffer(1) = record(code_table::kAirports, {std::string(k < 10 ? "A0" : "A") + std::to_string(k), "X"});
    h.files->put(1, k);
  }
  RELOADIX(h.rt, 1, false);  // 13 records x 4 bytes reach the 52-byte block
  // (13 + 10) x 4 bytes: the ten spare entries are counted afresh from the new number of records.
  EXPECT_EQ(index_block(h.rt).size(), 92u);
  std::string code = "A13 ";
  int result = 0;
  FINDAPT(h.rt, 1, code, result);
  EXPECT_EQ(result, 13);
}

TEST(CodeIndex, ABlockWithoutRoomForTheTerminatorGrows) {
  // Opened empty, the block holds (0 + 10) x key length bytes rounded to
  // 4-byte units: 32 bytes for crew IDs of 3, 48 for passenger IDs of 5. The
  // records added then fill it to the last whole entry, with no room left
  // for the terminator after them.
  struct Case {
    void (*open)(Runtime&, int, int);
    // FINDCREW has one argument more than this type allows, so the crew case wraps it in a lambda
    // that passes 0.
    void (*find)(Runtime&, int, std::string&, int&);
    int table;
    const char* data;
    int records;
  } cases[] = {
      {OPENCREW, [](Runtime& rt, int f, std::string& c, int& r) { FINDCREW(rt, 0, f, c, r); },
       code_table::kCrew, "CREW.DAT", 10},
      {OPENPAX, FINDPAX, code_table::kPassengers, "PASSEN.DAT", 9},
  };
  for (const auto& c : cases) {
    FileHarness h;
    // The file is written empty before the open, so the block is sized for no records at all.
    h.write(c.data, "");
    c.open(h.rt, 0, 1);
    const int key_length = table_constants(c.table).key_length;
    std::vector<std::string> codes;
    // Ten crew keys take 30 of 32 bytes and nine passenger keys 45 of 48. What is left, 2 and 3
    // bytes, is less than one key.
    for (int k = 1; k <= c.records; ++k) {
      codes.push_back(pad_right("C" + std::to_string(k), key_length));
      h.files->buffer(1) = record(c.table, {codes.back()});
      h.files->put(1, k);
    }
    RELOADIX(h.rt, 1, true);
    for (int k = 1; k <= c.records; ++k) {
      std::string code = codes[k - 1];
      int result = 0;
      c.find(h.rt, 1, code, result);
      EXPECT_EQ(result, k) << c.data << " " << codes[k - 1];
    }
  }
}

TEST(CodeIndex, RebuildingNeverWritesPastTheBlock) {
  FileHarness h;
  h.write("AIRPORTS.DAT", kAirportData + airports({{"MIA", "MIAMI"}}));
  OPENAPT(h.rt, 0, 1);
  // The block lies in the middle with four bytes of 0xEE on each side, so a write beyond either
  // end shows up.
  std::vector<uint8_t> memory(20, 0xEE);
  const std::span<uint8_t> block(memory.data() + 4, 12);  // room for three entries
  BUILDIDX(h.rt, 4, block, "SMALL.IDX", 1);
  EXPECT_EQ(std::string(memory.begin(), memory.begin() + 4), std::string(4, '\xEE'));
  EXPECT_EQ(std::string(memory.begin() + 16, memory.end()), std::string(4, '\xEE'));
  // The terminator must fit inside the block, so its NUL goes over the first byte of the third key
  // and turns "BOS " into NUL, O, S, blank. MIA, the fourth record, has no room.
  EXPECT_EQ(std::string(block.begin(), block.end()), std::string("ORD KABC") + std::string("\0OS ", 4));
  EXPECT_EQ(h.read("SMALL.IDX").size(), 12u);
}

// The crew table with records AB and CD, open in slot 0 as file 1.
struct CrewFixture {
  FileHarness h;
  CrewFixture() {
    h.write("CREW.DAT", record(code_table::kCrew, {"AB", "BAKER, ANN"}) +
                            record(code_table::kCrew, {"CD", "DOYLE, CAL"}));
    OPENCREW(h.rt, 0, 1);
    // CRWWRITE is given neither a slot nor a file number, so the current slot is set here before a
    // test calls it.
    h.rt.tables.current_slot = 0;
  }
};

TEST(CodeMaintenance, InsertMarksTheRecordAndKeepsIndexAndLog) {
  CrewFixture f;
  FileHarness& h = f.h;
  h.rt.settings.ChangeLogFlag = "Y";
  long count = 0, buffer = 0;
  bool fast = false;
  // Moves the records from 2 on up by one, so CD becomes record 3 and place 2 is free for BB. The
  // new record must be put there before CRWWRITE runs, since that marks it and copies it to the
  // log.
  MOVEREC(h.rt, 1, "CREW.DAT", 600, 2, +1, count, buffer, fast);
  h.files->buffer(1) = record(code_table::kCrew, {"BB", "BROWN, BO"});
  h.files->put(1, 2);
  CRWWRITE(h.rt, 2, 3);

  EXPECT_EQ(h.read("CREW.IDX"), "AB BB CD ");
  const std::string data = h.read("CREW.DAT");
  ASSERT_EQ(data.size(), 1800u);
  // The change mark is the last byte of the record, offset 2 * 600 - 1 = 1199. The neighbours AB
  // and CD keep a blank there, even though CD was moved.
  EXPECT_EQ(static_cast<uint8_t>(data[2 * 600 - 1]), kChangeMark);
  EXPECT_EQ(data[599], ' ');
  EXPECT_EQ(data[1799], ' ');
  std::string marked = record(code_table::kCrew, {"BB", "BROWN, BO"});
  marked.back() = static_cast<char>(kChangeMark);
  EXPECT_EQ(h.read("CREW.CHG"), marked);
  EXPECT_FALSE(h.files->is_open(2));  // the free number it took is closed again

  struct Case {
    const char* code;
    int result;
  } cases[] = {{"AB ", 1}, {"BB ", 2}, {"CD ", 3}};
  for (const auto& c : cases) {
    std::string code = c.code;
    int result = 0;
    FINDCREW(h.rt, 0, 1, code, result);
    EXPECT_EQ(result, c.result) << c.code;
  }

  // Rewriting a record in place appends to the log again.
  h.files->buffer(1) = record(code_table::kCrew, {"BC", "BROWN, BO"});
  h.files->put(1, 2);
  CRWWRITE(h.rt, 2, 2);
  EXPECT_EQ(h.read("CREW.IDX"), "AB BC CD ");
  EXPECT_EQ(h.read("CREW.CHG").size(), 1200u);
}

TEST(CodeMaintenance, WritesWithoutTheChangeLogLeaveNoLog) {
  CrewFixture f;
  f.h.files->get(1, 2);
  // The mark is set whether or not the change log is on; only the CREW.CHG file depends on the
  // flag.
  CRWWRITE(f.h.rt, 2, 2);
  EXPECT_FALSE(f.h.exists("CREW.CHG"));
  EXPECT_EQ(static_cast<uint8_t>(f.h.read("CREW.DAT")[1199]), kChangeMark);
}

TEST(CodeMaintenance, RemovingCrewMemberRemovesTheTypeFile) {
  CrewFixture f;
  FileHarness& h = f.h;
  h.write("ABTYP2.DAT", "x");
  h.write("CDTYP2.DAT", "x");
  // The ID has to be saved before the records move. Afterwards record 1 is CD, and CRWDROP could
  // no longer tell that the file to delete is ABTYP2.DAT.
  CREWSAVE(h.rt, 0, 1);
  EXPECT_EQ(h.rt.tables.crew_id, "AB");
  long count = 0, buffer = 0;
  bool fast = false;
  MOVEREC(h.rt, 1, "CREW.DAT", 600, 2, -1, count, buffer, fast);
  CRWDROP(h.rt, 0, 1);
  EXPECT_FALSE(h.exists("ABTYP2.DAT"));
  EXPECT_TRUE(h.exists("CDTYP2.DAT"));
  EXPECT_EQ(h.read("CREW.IDX"), std::string("CD ") + std::string(6, '\0'));
  std::string code = "CD ";
  int result = 0;
  FINDCREW(h.rt, 0, 1, code, result);
  EXPECT_EQ(result, 1);
  code = "AB ";
  FINDCREW(h.rt, 0, 1, code, result);
  EXPECT_EQ(result, 0);
}

// The file is kept when the crew member was only revised, and when the ID would lead the file name
// astray. A backslash counts as a directory separator, so D\A would reach ATYP2.DAT inside
// directory D.
TEST(CodeMaintenance, TheTypeFileStaysWhenKeptOrNamedUnsafely) {
  struct Case {
    const char* id;
    bool revise;  // the record was revised, not removed
    const char* file;
  } cases[] = {{"AB", true, "ABTYP2.DAT"}, {"D\\A", false, "D/ATYP2.DAT"}, {"..", false, "..TYP2.DAT"}};
  for (const auto& c : cases) {
    FileHarness h;
    std::filesystem::create_directories(h.dir / "D");
    h.write(c.file, "x");
    h.write("CREW.DAT", record(code_table::kCrew, {c.id, "SOMEONE"}));
    OPENCREW(h.rt, 0, 1);
    h.files->get(1, 1);
    if (c.revise) {
      std::string value = c.id;
      // Checking field 1, the ID, sets crew_keep, which makes the CRWDROP below leave the file
      // alone.
      CREWCHK(h.rt, 1, value, 5);
      EXPECT_TRUE(h.rt.tables.crew_keep);
    } else {
      CREWSAVE(h.rt, 0, 1);
    }
    CRWDROP(h.rt, 0, 1);
    EXPECT_TRUE(h.exists(c.file)) << c.id;
  }
}

TEST(CodeMaintenance, DroppingAndMarkingOtherTables) {
  FileHarness h;
  h.write("AIRPORTS.DAT", kAirportData);
  OPENAPT(h.rt, 0, 1);
  h.rt.tables.current_slot = 0;
  MARKCHG(h.rt, 3, 0);
  // Record 3 ends at offset 3 * 80 - 1 = 239.
  EXPECT_EQ(static_cast<uint8_t>(h.read("AIRPORTS.DAT")[239]), kChangeMark);
  long count = 0, buffer = 0;
  bool fast = false;
  MOVEREC(h.rt, 1, "AIRPORTS.DAT", 80, 2, -1, count, buffer, fast);
  // The 5 is neither the slot, 0, nor the file number, 1, and the index still comes out right. The
  // freed key becomes NULs, so the file keeps its 16 bytes.
  APTDROP(h.rt, 5, 1);
  EXPECT_EQ(h.read("AIRPORTS.IDX"), std::string("KABCBOS ") + std::string(8, '\0'));
  std::string code = "BOS ";
  int result = 0;
  FINDAPT(h.rt, 1, code, result);
  EXPECT_EQ(result, 2);
}

TEST(CodeMaintenance, AircraftTypeWritesKeepTheKeyFromOffsetEight) {
  FileHarness h;
  h.write("MAKMOD.DAT", types({{"C560", "CITATION"}, {"GLF4", "GULFSTREAM"}}));
  OPENTYPE(h.rt, 0, 1);
  h.rt.tables.current_slot = 0;
  std::filesystem::remove(h.dir / "MAKMOD.IDX");  // gone before the write: rebuilt after it
  h.files->buffer(1) = types({{"LJ35", "LEARJET"}});
  h.files->put(1, 3);
  // LJ35 was put as record 3 with no index file on disk, so the file has to be rebuilt in full,
  // with keys taken from offset 8.
  TYPWRITE(h.rt, 9, 3, 3);
  EXPECT_EQ(h.read("MAKMOD.IDX"), std::string("C560    GLF4    LJ35    ") + std::string(8, '\0'));
  long count = 0, buffer = 0;
  bool fast = false;
  MOVEREC(h.rt, 1, "MAKMOD.DAT", 100, 2, -1, count, buffer, fast);
  TYPDROP(h.rt, 9, 1);
  // Compares the two remaining keys and the first byte of the terminator; what follows in the file
  // is left open.
  EXPECT_EQ(h.read("MAKMOD.IDX").substr(0, 17), std::string("GLF4    LJ35    ") + '\0');
  std::string code = "LJ35    ";
  int result = 0;
  FINDTYPE(h.rt, 1, code, result);
  EXPECT_EQ(result, 2);
}

// In field 4 only a capital N stays; "n" and a blank become Y. A blank ID in field 1 is refused
// with a tone, a message and a wait for a key, and the value becomes QUIT. A blank in field 2 is
// accepted.
TEST(CrewForm, Checks) {
  struct Case {
    int field;
    const char* value;
    const char* after;
    bool refused;
  } cases[] = {
      {4, "N", "N", false}, {4, "Y", "Y", false}, {4, "n", "Y", false}, {4, " ", "Y", false},
      {1, "AB ", "AB ", false}, {1, "   ", "QUIT", true}, {2, "   ", "   ", false},
  };
  for (const auto& c : cases) {
    FileHarness h;
    h.type("ENTER");
    std::string value = c.value;
    CREWCHK(h.rt, c.field, value, 2);
    EXPECT_EQ(value, c.after) << c.field << " '" << c.value << "'";
    EXPECT_EQ(h.keys.waits, c.refused ? 1 : 0);
    EXPECT_EQ(h.speaker.tones.size(), c.refused ? 1u : 0u);
    if (c.refused) {
      // The message has 48 characters, and the 32 blanks show that the rest of the 80-column row
      // is cleared.
      EXPECT_EQ(h.row(25), "You cannot enter a blank record.  Press any key." + spaces(32));
    }
  }
}

// Mode 0 wants the code as stored, apart from padding, so "ABC " is not found; mode 1 also accepts
// the airport without its K.
TEST(CodeFields, SlotInfoAndLookups) {
  FileHarness h;
  h.write("AIRPORTS.DAT", kAirportData);
  h.write("CLIENTS.VQ", record(code_table::kClients, {"ACME", "ACME AVIATION", "J. SMITH"}));
  OPENAPT(h.rt, 0, 1);
  OPENCLI(h.rt, 4, 2);
  FieldServices::CodeSlot info;
  EXPECT_FALSE(code_slot_info(h.rt, 2, info));  // nothing open there
  ASSERT_TRUE(code_slot_info(h.rt, 4, info));
  EXPECT_EQ(info.key_caption, "CLIENT ID");
  EXPECT_TRUE(info.echo_widths.empty());  // echo_fields 1: nothing shown

  struct Case {
    int slot;
    int mode;
    const char* code;
    bool found;
  } cases[] = {
      {0, 0, "BOS ", true}, {0, 0, "BOS", true},  {0, 0, "ABC ", false}, {0, 1, "ABC", true},
      {0, 1, "MIA", false}, {4, 0, "ACME", true}, {4, 1, "ACME ", true}, {4, 0, "ACM", false},
  };
  for (const auto& c : cases) {
    // Starts with an old value to show that the lookup empties the list, also when the code is not
    // found.
    std::vector<std::string> echo{"stale"};
    EXPECT_EQ(code_field_lookup(h.rt, c.slot, c.mode, c.code, echo), c.found)
        << c.slot << " " << c.mode << " " << c.code;
    EXPECT_TRUE(echo.empty());
  }

  // A slot that echoes fields 2 and 3 gives them as stored.
  h.rt.tables.slots[4].echo_fields = 3;
  ASSERT_TRUE(code_slot_info(h.rt, 4, info));
  EXPECT_EQ(info.echo_widths, (std::vector<int>{30, 20}));
  std::vector<std::string> echo;
  ASSERT_TRUE(code_field_lookup(h.rt, 4, 0, "ACME", echo));
  EXPECT_EQ(echo, (std::vector<std::string>{pad_right("ACME AVIATION", 30), pad_right("J. SMITH", 20)}));
}

}  // namespace
}  // namespace virn
