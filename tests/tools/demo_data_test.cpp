/*
 * Checks the demonstration data in two ways. The DemoData tests take the files as bytes in memory,
 * cut them into fixed-length records and compare keys, order, indexes and field values with
 * layouts written out here; some also put the files into a harness folder and let the library's
 * own start-up and table lookups read them. The DemoDataMaker tests cover the writing, partly by
 * running the built maker as a child process and checking its exit status, messages and the folder
 * it leaves, partly by calling the demo functions directly.
 */
#include "demo-data/demo_data.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "core/numtext.h"
#include "startup/prtcodes.h"
#include "startup/setcolor.h"
#include "support/file_harness.h"
#include "tables/code_tables.h"
#include "tables/coords.h"

namespace virn {
namespace {

namespace fs = std::filesystem;
using test::FileHarness;
using test::TempDir;

// Lets a test pick a file by name; of two files with the same name the later one would be kept.
std::map<std::string, std::string> files_by_name() {
  std::map<std::string, std::string> m;
  for (const demo::DemoFile& f : demo::demo_files()) m[f.name] = f.bytes;
  return m;
}

// Cuts the bytes into whole records and drops a shorter tail: 170 bytes at length 80 give two
// records, from 0 and 80. A test that cares about the tail checks the size itself.
std::vector<std::string> records_of(const std::string& bytes, size_t length) {
  std::vector<std::string> r;
  for (size_t at = 0; at + length <= bytes.size(); at += length) r.push_back(bytes.substr(at, length));
  return r;
}

// The tables' shapes as the files must have them, written down here on their
// own so that a slip in the maker or in its layouts shows.
struct TableShape {
  const char* data;
  const char* index;  // nullptr: the table keeps no index
  size_t record_length;
  size_t key_offset, key_length;
  // The records ascend by this slice, which need not be the key: MAKMOD.DAT is keyed on bytes 8 to
  // 15 but ordered by bytes 16 to 45.
  size_t sort_offset, sort_width;
  size_t list_rows;  // the list window's height: the demo should scroll it
};
const TableShape kShapes[] = {
    {"AIRPORTS.DAT", "AIRPORTS.IDX", 80, 0, 4, 4, 24, 15},
    {"PASSEN.DAT", "PASSEN.IDX", 150, 0, 5, 5, 27, 10},
    {"CREW.DAT", "CREW.IDX", 600, 0, 3, 3, 25, 8},
    {"CLIENTS.VQ", "CLIENTS.IDX", 400, 0, 5, 5, 30, 0},
    {"AIRCRAFT.DAT", nullptr, 200, 0, 8, 0, 8, 0},
    {"MAKMOD.DAT", "MAKMOD.IDX", 100, 8, 8, 16, 30, 10},
};

TEST(DemoData, TablesAreWholeRecordsInSortOrderWithBlankStatusBytes) {
  const auto files = files_by_name();
  for (const TableShape& t : kShapes) {
    SCOPED_TRACE(t.data);
    ASSERT_TRUE(files.contains(t.data));
    const std::string& bytes = files.at(t.data);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.size() % t.record_length, 0u);
    const auto records = records_of(bytes, t.record_length);
    // With 15 list rows AIRPORTS.DAT needs at least 16 records; a list_rows of 0 asks for no more
    // than one.
    EXPECT_GT(records.size(), t.list_rows);
    std::set<std::string> keys;
    for (size_t i = 0; i < records.size(); ++i) {
      const std::string& r = records[i];
      SCOPED_TRACE(r.substr(0, 40));
      // A first byte of NUL or Ctrl-Z would end the data early.
      EXPECT_NE(r[0], '\0');
      EXPECT_NE(r[0], '\x1a');
      EXPECT_EQ(r.back(), ' ') << "status byte";
      const std::string key = r.substr(t.key_offset, t.key_length);
      EXPECT_NE(trim(key), "");
      // insert reports false in second when the key is already in the set, so each key is checked
      // against those of the records before it.
      EXPECT_TRUE(keys.insert(key).second) << "duplicate code " << key;
      if (i > 0) {
        // Compares the sort slices of two neighbours in place, byte by byte. A result of 0 passes,
        // so two records may share a name; their codes may not.
        EXPECT_LE(records[i - 1].compare(t.sort_offset, t.sort_width, r, t.sort_offset, t.sort_width), 0)
            << "out of order after " << records[i - 1].substr(t.sort_offset, t.sort_width);
      }
    }
  }
}

TEST(DemoData, KeyIndexesHoldEachRecordsKeyInRecordOrderThenATerminator) {
  const auto files = files_by_name();
  for (const TableShape& t : kShapes) {
    if (!t.index) continue;
    SCOPED_TRACE(t.index);
    ASSERT_TRUE(files.contains(t.index));
    const auto records = records_of(files.at(t.data), t.record_length);
    const std::string& index = files.at(t.index);
    // One slot for each record and one more for the terminator: 20 airports with 4-byte codes
    // would need 4 * 21 = 84 bytes. This is asserted first because the substr calls below rely on
    // the length.
    ASSERT_EQ(index.size(), t.key_length * (records.size() + 1));
    for (size_t k = 0; k < records.size(); ++k)
      EXPECT_EQ(index.substr(k * t.key_length, t.key_length), records[k].substr(t.key_offset, t.key_length))
          << "entry " << k;
    // The last slot is key_length NUL bytes. The count has to be given, as a plain literal would
    // end at its first NUL.
    EXPECT_EQ(index.substr(records.size() * t.key_length), std::string(t.key_length, '\0'));
  }
  EXPECT_FALSE(files.contains("AIRCRAFT.IDX"));
}

// Field values as the programs read them, by (file, record length, offset, width).
std::vector<std::string> column(const std::string& bytes, size_t length, size_t offset, size_t width) {
  std::vector<std::string> values;
  for (const std::string& r : records_of(bytes, length)) values.push_back(r.substr(offset, width));
  return values;
}

// True for a number that ends at the field's right edge: "  815" passes, while "815  " fails
// because rtrim shortens it, and a blank field fails because nothing is left after trim.
bool right_justified_number(const std::string& field) {
  const std::string t = trim(field);
  return !t.empty() && rtrim(field) == field && t.find_first_not_of("-0123456789") == std::string::npos;
}

TEST(DemoData, FieldsHoldValuesTheProgramsAccept) {
  const auto files = files_by_name();
  const std::string& types = files.at("MAKMOD.DAT");
  // Every category of the codes list, and at least one miscellaneous type.
  std::set<std::string> categories;
  for (const std::string& c : column(types, 100, 46, 2)) categories.insert(c);
  for (const char* c : {"JT", "PT", "PP", "HT", "HP"}) EXPECT_TRUE(categories.contains(c)) << c;
  // The five categories named above are present by now, so a sixth distinct value proves that
  // there is a type outside them.
  EXPECT_GT(categories.size(), 5u);
  // The type form's numeric fields 5-9 come back right-aligned.
  const std::pair<size_t, size_t> numeric[] = {{48, 1}, {49, 10}, {59, 10}, {69, 10}, {79, 3}};
  // Each pair is an offset and a width in the 100-byte type record; the fields lie back to back,
  // from byte 48 to byte 81.
  for (const auto& [offset, width] : numeric)
    for (const std::string& v : column(types, 100, offset, width))
      EXPECT_TRUE(right_justified_number(v)) << "'" << v << "' at " << offset;

  const std::string& airports = files.at("AIRPORTS.DAT");
  for (const std::string& r : records_of(airports, 80)) {
    SCOPED_TRACE(r.substr(0, 28));
    std::string out;
    int error = 0;
    // The stored coordinate has to be in its final form already: LATFIX must report no error and
    // give back the same eight characters. LONFIX is held to the same rule below.
    LATFIX(r.substr(28, 8), out, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(out, r.substr(28, 8));
    LONFIX(r.substr(36, 8), out, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(out, r.substr(36, 8));
    // elevation, longest runway, time zone; the variance ends in E or W
    for (const auto& [offset, width] : {std::pair{44, 5}, {49, 5}, {54, 3}})
      EXPECT_TRUE(right_justified_number(r.substr(offset, width))) << offset;
    // The variance fills its field to the right edge, so trimming the right side must change
    // nothing.
    EXPECT_EQ(rtrim(r.substr(57, 4)), r.substr(57, 4));
  }

  struct Flag {
    const char* file;
    size_t length, offset;
    // Every character of this string is an accepted value; the one-byte field is looked up in it,
    // so a blank flag fails.
    std::string allowed;
  } flags[] = {
      {"PASSEN.DAT", 150, 46, "CEN"},   // employee code
      {"CREW.DAT", 600, 43, "YN"},      // flight crew member
      {"CLIENTS.VQ", 400, 67, "YN"},    // co-pilot required
      {"AIRCRAFT.DAT", 200, 82, "YNH"}, // Hobbs flag
  };
  for (const Flag& f : flags)
    for (const std::string& v : column(files.at(f.file), f.length, f.offset, 1))
      EXPECT_NE(f.allowed.find(v), std::string::npos) << f.file << " '" << v << "'";
  for (const std::string& v : column(files.at("AIRCRAFT.DAT"), 200, 31, 2))
    EXPECT_EQ(v.find_first_not_of("0123456789"), std::string::npos) << "seats '" << v << "'";
  // Every aircraft names a type of the type table.
  std::set<std::string> codes;
  // Codes are compared as the full eight bytes with their padding, so an aircraft's code must be
  // padded just as the type table pads it.
  for (const std::string& c : column(types, 100, 8, 8)) codes.insert(c);
  for (const std::string& c : column(files.at("AIRCRAFT.DAT"), 200, 23, 8))
    EXPECT_TRUE(codes.contains(c)) << c;
}

TEST(DemoData, StartUpReadsTheInstallationAsAPlainSingleStationOffice) {
  FileHarness h;
  // The whole installation is in the harness folder before SETCOLOR runs; the checks below look at
  // the settings and printer codes it leaves in the runtime.
  for (const demo::DemoFile& f : demo::demo_files()) h.write(f.name, f.bytes);
  SETCOLOR(h.rt);
  const SharedSettings& s = h.rt.settings;
  EXPECT_EQ(s.PrinterDevice, "LPT1");
  EXPECT_NE(s.SecurityFlag, "S");  // the programs start without a sign-on
  EXPECT_EQ(s.NetworkFlag, "");
  EXPECT_NE(s.ChangeLogFlag, "Y");
  EXPECT_FALSE(s.day_first());
  EXPECT_EQ(s.DecimalPoint, ".");
  EXPECT_EQ(s.MoneyDecimals, 2);
  EXPECT_EQ(s.FieldLeft, 0xDD);
  EXPECT_EQ(s.FieldRight, 0xDE);
  EXPECT_EQ(s.InputColour, 0x70);
  EXPECT_EQ(h.rt.printer.PrtCondensedOn, "\x0f");
  EXPECT_EQ(h.rt.printer.PrtUnderlineOff, "\x1b-0");

  // Record 2 as the flight-log utility reads it: distance unit, then the
  // charged and passenger flags of the seven flight types.
  const std::string company = h.read("COMPANY");
  // COMPANY is read as 80-byte records, at least 15 of them. Record 2 starts at byte 80, so its
  // offset 19 is byte 99 of the file.
  ASSERT_GE(company.size(), 15u * 80);
  EXPECT_EQ(company.substr(80 + 8, 1), "N");
  // The two literals join into one text of 14 characters, seven charged flags followed by seven
  // passenger flags.
  EXPECT_EQ(company.substr(80 + 19, 14), "1110000" "1010000");
}

TEST(DemoData, EveryCodeIsFoundThroughTheKeyIndexAsWritten) {
  struct Case {
    // The number that table_constants and table_definition take. AIRCRAFT.DAT has no case here
    // because it keeps no index.
    int table;
    const char* data;
    const char* index;
    std::function<void(Runtime&)> open;
    std::function<void(Runtime&, std::string&, int&)> find;
  } cases[] = {
      {1, "AIRPORTS.DAT", "AIRPORTS.IDX", [](Runtime& rt) { OPENAPT(rt, 0, 1); },
       [](Runtime& rt, std::string& c, int& r) { FINDAPT(rt, 1, c, r); }},
      {2, "PASSEN.DAT", "PASSEN.IDX", [](Runtime& rt) { OPENPAX(rt, 0, 1); },
       [](Runtime& rt, std::string& c, int& r) { FINDPAX(rt, 1, c, r); }},
      {3, "CREW.DAT", "CREW.IDX", [](Runtime& rt) { OPENCREW(rt, 0, 1); },
       [](Runtime& rt, std::string& c, int& r) { FINDCREW(rt, 0, 1, c, r); }},
      {4, "CLIENTS.VQ", "CLIENTS.IDX", [](Runtime& rt) { OPENCLI(rt, 0, 1); },
       [](Runtime& rt, std::string& c, int& r) { FINDCLI(rt, 1, c, r); }},
      {6, "MAKMOD.DAT", "MAKMOD.IDX", [](Runtime& rt) { OPENTYPE(rt, 0, 1); },
       [](Runtime& rt, std::string& c, int& r) { FINDTYPE(rt, 1, c, r); }},
  };
  const auto files = files_by_name();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    // A fresh folder for each table, so that whatever opening, finding or rebuilding does to the
    // files can't reach the next case.
    FileHarness h;
    for (const demo::DemoFile& f : demo::demo_files()) h.write(f.name, f.bytes);
    c.open(h.rt);
    const TableConstants& k = table_constants(c.table);
    const auto records = records_of(files.at(c.data), table_definition(c.table).record_length);
    for (size_t i = 0; i < records.size(); ++i) {
      std::string code = records[i].substr(k.key_offset, k.key_length);
      // Starts at a value no record has, so a lookup that leaves the result alone fails. A hit
      // gives the record number counted from 1: the record at i = 0 must give 1.
      int result = -1;
      c.find(h.rt, code, result);
      EXPECT_EQ(result, static_cast<int>(i + 1)) << code;
    }
    // Nothing needed repairing, and a rebuild from the data gives the same bytes.
    EXPECT_EQ(h.read(c.index), files.at(c.index));
    // The index is compared before and after this call. The first comparison shows that the
    // lookups left the maker's bytes as they were, the second that a rebuild agrees with them.
    PREPIDX(h.rt, 1, true, 0);
    EXPECT_EQ(h.read(c.index), files.at(c.index));
    if (c.table == 1) {
      std::string code = "KASE";  // the three-letter code is found in its K form
      int result = 0;
      c.find(h.rt, code, result);
      EXPECT_GT(result, 0);
    }
  }
}

TEST(DemoData, RecordsArePaddedOnTheirEntryTypesSideAndNeverCut) {
  // The fields are given in order and those left out become blanks. "815" goes into the five bytes
  // at 44 as "  815", a number being padded on its left, while the name is padded on its right.
  const std::string airport = demo::make_record(1, {"KCMH", "COLUMBUS OH", "N 3959.9", "W 8253.5", "815"});
  ASSERT_EQ(airport.size(), 80u);
  EXPECT_EQ(airport.substr(0, 28), "KCMHCOLUMBUS OH             ");
  EXPECT_EQ(airport.substr(44, 5), "  815");
  EXPECT_EQ(airport.substr(49), std::string(31, ' '));
  const std::string type = demo::make_record(6, {"AM60", "AM600", "X", "JT", "2", "23500"});
  // Bytes 46 to 58 hold three fields: "JT", the one-byte "2", and "23500" behind five blanks in
  // its ten-byte field.
  EXPECT_EQ(type.substr(46, 13), "JT2     23500");
  // A crew code is three characters wide, so four must throw instead of being shortened.
  EXPECT_THROW(demo::make_record(3, {"ABCD"}), std::length_error);
  EXPECT_THROW(demo::make_record(2, {"10001", "A", "COMPANY"}), std::length_error);  // width 0
}

// Runs the maker on args; returns the exit status and what it wrote on stderr.
std::pair<int, std::string> run_maker(const std::vector<std::string>& args, const fs::path& err_file) {
  // The child's standard error goes to err_file and its other streams stay those of the test. A
  // failed execv shows as status 127, an end by a signal as -1.
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    std::vector<char*> argv{const_cast<char*>(VIRN_DEMO_DATA_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::read_file(err_file)};
}

// Names at every depth, relative to dir, so two listings can be compared as sets. File contents
// are not part of it.
std::set<std::string> listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(fs::relative(e.path(), dir));
  return names;
}

TEST(DemoDataMaker, RefusesAFolderThatIsNotEmptyAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> setup;  // prepares <tmp>/data
    const char* target;                           // under <tmp>/data
    // What the maker says after the folder's path; an empty text stands for the case where the
    // folder cannot be created, whose message has another form.
    const char* message;
  } cases[] = {
      {"a file in it", [](const fs::path& d) { fs::create_directory(d); test::write_file(d / "COMPANY", "x"); },
       "", " is not empty"},
      {"an empty subfolder", [](const fs::path& d) { fs::create_directories(d / "OLD"); }, "", " is not empty"},
      {"a hidden file", [](const fs::path& d) { fs::create_directory(d); test::write_file(d / ".keep", ""); },
       "", " is not empty"},
      {"a file, not a folder", [](const fs::path& d) { test::write_file(d, "data"); }, "", " is not a folder"},
      {"a folder inside a file", [](const fs::path& d) { test::write_file(d, "data"); }, "demo", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    fs::path data = tmp / "data";
    c.setup(data);
    if (*c.target) data /= c.target;
    const auto before = listing(tmp.path());
    // The error file lies beside the temporary folder, not in it. Inside, it would appear in the
    // second listing and the comparison with the first would fail.
    const auto [status, err] = run_maker({data.string()}, tmp.path().parent_path() / (tmp.path().filename().string() + ".err"));
    EXPECT_EQ(status, 1);
    const std::string want = *c.message ? "virn-demo-data: " + data.string() + c.message
                                        : "virn-demo-data: cannot create " + data.string();
    EXPECT_NE(err.find(want), std::string::npos) << err;
    EXPECT_EQ(listing(tmp.path()), before);
    fs::remove(tmp.path().parent_path() / (tmp.path().filename().string() + ".err"));
  }
}

TEST(DemoDataMaker, FillsANewOrEmptyFolder) {
  for (bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "empty folder" : "new folder");
    TempDir tmp;
    // In the first round the parent "a" is missing as well, so the maker has to create both
    // levels.
    const fs::path data = tmp / "a" / "demo";
    if (exists) fs::create_directories(data);
    const fs::path err = tmp / "stderr";
    const auto [status, message] = run_maker({data.string()}, err);
    EXPECT_EQ(status, 0) << message;
    for (const auto& [name, bytes] : files_by_name()) EXPECT_EQ(test::read_file(data / name), bytes) << name;
  }
  TempDir tmp;
  // Without a folder argument the status is 2, apart from the 1 of a refused folder.
  EXPECT_EQ(run_maker({}, tmp / "stderr").first, 2);
}

TEST(DemoDataMaker, ProgramMarkersAreAddedToAnExistingFolderWithoutChangingIt) {
  TempDir tmp;
  const fs::path data = tmp / "demo";
  fs::create_directory(data);
  test::write_file(data / "COMPANY", "the user's own");
  // The name is in lower case on purpose: the maker must see it as PKARC.COM although the host's
  // file system tells the two apart.
  test::write_file(data / "pkarc.com", "the user's own packer marker");
  const auto [status, err] = run_maker({"--add-markers", data.string()}, tmp / "stderr");
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(test::read_file(data / "COMPANY"), "the user's own");
  EXPECT_EQ(test::read_file(data / "pkarc.com"), "the user's own packer marker");
  EXPECT_FALSE(fs::exists(data / "PKARC.COM")) << "a marker of another case is there already";
  for (const demo::DemoFile& m : demo::program_markers()) {
    if (m.name == "PKARC.COM") continue;
    EXPECT_EQ(test::read_file(data / m.name), m.bytes) << m.name;
    EXPECT_EQ(std::count(m.bytes.begin(), m.bytes.end(), '\n'), 1) << "one line: " << m.name;
  }
  // The two files from above plus every marker but PKARC.COM: with 5 markers, 2 + 5 - 1 = 6 names.
  EXPECT_EQ(listing(data).size(), 2 + demo::program_markers().size() - 1);
  std::ostringstream notes;
  // A second call on the filled folder finds nothing to add; it returns an empty text and writes
  // no note.
  EXPECT_EQ(demo::add_missing_markers(data, notes), "");
  EXPECT_EQ(notes.str(), "") << "nothing is missing any more";
  EXPECT_EQ(run_maker({"--add-markers", (tmp / "none").string()}, tmp / "stderr").first, 1);
}

TEST(DemoDataMaker, CopiesTheHelpLibraryOrSaysItIsMissing) {
  TempDir tmp;
  // The length 7 is given because the text holds a NUL, which would otherwise end it after "help".
  // The NUL and the Ctrl-Z must both survive the copy.
  const fs::path help = tmp.write("MAKMOD.HLP", std::string("\x01help\x00\x1a", 7));
  std::ostringstream notes;
  EXPECT_EQ(demo::write_demo_folder(tmp / "with", help, notes), "");
  EXPECT_EQ(test::read_file(tmp / "with" / "MAKMOD.HLP"), test::read_file(help));
  EXPECT_EQ(notes.str(), "");

  // A missing help library is no failure: the return text stays empty and the data files are still
  // written, but the note names the file.
  EXPECT_EQ(demo::write_demo_folder(tmp / "without", tmp / "none" / "MAKMOD.HLP", notes), "");
  EXPECT_FALSE(fs::exists(tmp / "without" / "MAKMOD.HLP"));
  EXPECT_TRUE(fs::exists(tmp / "without" / "MAKMOD.DAT"));
  EXPECT_NE(notes.str().find("MAKMOD.HLP"), std::string::npos);
}

}  // namespace
}  // namespace virn
