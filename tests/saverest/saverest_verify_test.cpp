// virn-disk verify on sets the real saverest binary backs up onto the shelf:
// a packed set of one module over two diskettes (the large file split), then
// the same set with a diskette left out, a portion cut short, a packed
// member damaged, against a data folder that changed since, and a shelf of
// several sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "saverest/directory_file.h"
#include "support/harness.h"
#include "support/program_run.h"
#include "saverest_run_fixture.h"

namespace virn::saverest {
namespace {

namespace fs = std::filesystem;
using test::ProgramRun;
using namespace test_fixture;

constexpr const char* kBackupTwo =
    "\"B\" ENTER \"A\"\nDISK A: NEXT ENTER\nDISK A: NEXT ENTER\nENTER\nENTER ESC ESC\n";

class Verify : public SaverestRun {
 protected:
  void SetUp() override {
    SaverestRun::SetUp();
    for (const char* p : {"SAVEREST.EXE", "PKARC.COM", "PKXARC.COM"}) install(p);
    files = {{"AIRPORTS.DAT", std::string(20000, 'a')}, {"PASSEN.DAT", bytes_of(2000, 2)},
             {"CREW.DAT", bytes_of(1500000, 3)}};
    back_up("2026-12-23");
  }
  void back_up(const std::string& today) {
    for (const auto& [name, bytes] : files) put(name, bytes);
    const ProgramRun r = run(kBackupTwo, {"PACK"}, {{"VIRN_TODAY", today}});
    ASSERT_EQ(r.status, 0) << r.err << screen_text();
  }
  ProgramRun verify(std::vector<std::string> words) {
    words.insert(words.begin(), "verify");
    return disk(words);
  }
  static std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> v;
    for (std::size_t at = 0; at < out.size();) {
      const std::size_t end = out.find('\n', at);
      v.push_back(out.substr(at, end - at));
      at = end == std::string::npos ? out.size() : end + 1;
    }
    return v;
  }
  std::map<std::string, std::string> files;
};

TEST_F(Verify, AGoodSetInAnyOrderAndWhatEachFaultSays) {
  const ProgramRun good = verify({"2", "1"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(lines(good.out), (std::vector<std::string>{"AIRPORTS.DAT: OK", "PASSEN.DAT: OK", "CREW.DAT: OK",
                                                        "3 files: 3 OK, 0 CHANGED, 0 MISSING, 0 DAMAGED, 0 INCOMPLETE"}));
  // Diskette 2 left out: the split file cannot be whole.
  const ProgramRun one = verify({"1"});
  EXPECT_EQ(one.status, 3);
  EXPECT_EQ(lines(one.out), (std::vector<std::string>{"AIRPORTS.DAT: OK", "PASSEN.DAT: OK",
                                                       "CREW.DAT: INCOMPLETE: diskette 2 missing",
                                                       "3 files: 2 OK, 0 CHANGED, 0 MISSING, 0 DAMAGED, 1 INCOMPLETE"}));
  // Diskette 1 left out: its number is missing, the rest of the split file
  // has no beginning.
  const ProgramRun two = verify({"2"});
  EXPECT_EQ(two.status, 3);
  EXPECT_EQ(lines(two.out).front(), "DISKETTE 1: MISSING");
  EXPECT_NE(two.out.find("CREW.DAT: INCOMPLETE: diskette 1 missing"), std::string::npos) << two.out;

  // A portion cut short, and a packed member with a byte changed.
  const fs::path one_folder = diskette("1") / "VVIRN";
  const std::string crew = test::read_file(one_folder / "CREW.DAT");
  const std::string airports = test::read_file(one_folder / "AIRPORTS.DAT");
  test::write_file(one_folder / "CREW.DAT", crew.substr(0, crew.size() - 100));
  std::string damaged = airports;
  damaged[damaged.size() / 2] ^= 0x5A;
  test::write_file(one_folder / "AIRPORTS.DAT", damaged);
  const auto shelf_before = tree(shelf());
  const ProgramRun bad = verify({"1", "2"});
  EXPECT_EQ(bad.status, 3);
  const std::vector<std::string> got = lines(bad.out);
  ASSERT_EQ(got.size(), 4u) << bad.out;
  EXPECT_EQ(got[0].rfind("AIRPORTS.DAT: DAMAGED: PACKED FILE", 0), 0u) << got[0];
  EXPECT_EQ(got[1], "PASSEN.DAT: OK");
  EXPECT_EQ(got[2].rfind("CREW.DAT: DAMAGED: ", 0), 0u) << got[2];
  EXPECT_EQ(got[3], "3 files: 1 OK, 0 CHANGED, 0 MISSING, 2 DAMAGED, 0 INCOMPLETE");
  // Nothing on the shelf was written.
  EXPECT_TRUE(tree(shelf()) == shelf_before);
}

TEST_F(Verify, AgainstTheDataFolderSaysWhatChangedAndWhatIsMissing) {
  put("PASSEN.DAT", bytes_of(2000, 9));
  fs::remove(data() / "AIRPORTS.DAT");
  const ProgramRun r = verify({"1", "2", "--against", data().string()});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{"AIRPORTS.DAT: MISSING", "PASSEN.DAT: CHANGED", "CREW.DAT: OK",
                                                     "3 files: 1 OK, 1 CHANGED, 1 MISSING, 0 DAMAGED, 0 INCOMPLETE"}));
  // A file one byte longer is changed too.
  put("PASSEN.DAT", files["PASSEN.DAT"] + "x");
  put("AIRPORTS.DAT", files["AIRPORTS.DAT"]);
  EXPECT_NE(verify({"1", "2", "--against", data().string()}).out.find("PASSEN.DAT: CHANGED"), std::string::npos);
}

TEST_F(Verify, AllTakesEverySetOfTheShelfAndSkipsBlankDiskettes) {
  // Two more sets made on one day, the second of them the data as today.
  back_up("2026-12-24");
  files["PASSEN.DAT"] = bytes_of(2000, 7);
  back_up("2026-12-24");
  ASSERT_EQ(disk({"new", "BLANK"}).status, 0);
  const ProgramRun r = verify({"--all"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> got = lines(r.out);
  ASSERT_EQ(got.size(), 13u) << r.out;
  EXPECT_EQ(got[0], "SET: module 1, backed up 12-23-26, diskettes 1 2");
  EXPECT_EQ(got[4], "SET: module 1, backed up 12-24-26, diskettes 3 4");
  EXPECT_EQ(got[8], "SET: module 1, backed up 12-24-26, diskettes 5 6");
  EXPECT_EQ(got[12], "9 files: 9 OK, 0 CHANGED, 0 MISSING, 0 DAMAGED, 0 INCOMPLETE");
  // Against today's data: the first set's PASSEN.DAT has changed since.
  const ProgramRun against = verify({"--all", "--against", data().string()});
  EXPECT_EQ(against.status, 1);
  EXPECT_EQ(lines(against.out).at(2), "PASSEN.DAT: CHANGED");
  EXPECT_EQ(lines(against.out).at(10), "PASSEN.DAT: OK");
}

TEST_F(Verify, WrongWordsAreUsage) {
  ASSERT_EQ(disk({"new", "BLANK"}).status, 0);
  const std::vector<std::vector<std::string>> cases = {
      {}, {"--all", "1"}, {"NOPE"}, {"1", "1"}, {"--bogus"}, {"1", "--against"},
      {"1", "--against", (dir / "nowhere").string()}, {"bad/name"},
  };
  for (const auto& words : cases) {
    const ProgramRun r = verify(words);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(words) << r.out;
    EXPECT_EQ(r.err.rfind("virn-disk: ", 0), 0u) << r.err;
  }
  // A blank diskette given by name holds no backup: damaged, not usage.
  const ProgramRun blank = verify({"BLANK"});
  EXPECT_EQ(blank.status, 3);
  EXPECT_EQ(lines(blank.out).front(), "DISKETTE BLANK: DAMAGED: no backup directory");
}

}  // namespace
}  // namespace virn::saverest
