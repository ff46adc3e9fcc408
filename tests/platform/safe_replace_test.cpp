// Whole-file rewrites: replace() puts a new file in place of the old one in
// one step, private work files stay out of sight and never outlive their
// program (whatever ends it), and the mutation hook lets a test stop a
// program at any of its file changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/kill_at_mutation.h"
#include "support/other_station.h"
#include "virn/platform/dos.h"
#include "temp_dir.h"

namespace virn {
namespace {

namespace fs = std::filesystem;

using test::KillAtMutation;
using test::OtherStation;
using test::ProgramKilled;
using test::slurp;
using test::TempDir;

// Writes straight to the host, past Dos, so the mutation hook does not see it. Missing folders are
// made first and an existing file is cut to the new bytes. The stream is a temporary, so the file
// is closed and its bytes are on the host when the function returns.
void spit(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Masks off the file type and keeps the permission, set-id and sticky bits. The zeroed stat means
// a missing file gives 0 rather than a stray value.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 07777;
}

// Host names in a folder that are work files.
std::vector<std::string> work_files_in(const fs::path& dir) {
  // The folder must exist: this form of directory_iterator throws when it cannot open it. Entries
  // come back as full host paths, in no set order, so callers test for emptiness.
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(".virnwork.")) out.push_back(e.path().string());
  return out;
}

// Holds one host folder mapped as drive C: and one Dos that plays the running program. Declaration
// order matters: c is built from tmp, and dos, being last, is destroyed before the drives and the
// folder it works on.
class SafeReplaceTest : public ::testing::Test {
 public:  // the case tables' scenes set up through it
  TempDir tmp;
  fs::path c = tmp.path / "c";
  Drives drives;
  std::unique_ptr<Dos> dos;

  void SetUp() override {
    fs::create_directories(c / "DATA");
    drives = Drives::from_settings({{'C', c.string()}});
    dos = fresh_dos();
  }
  // Builds a new program on the drives as they stand now, so a test that changes the drives must
  // call it again. The clock stands still at 1996-05-04 03:02:10, which lets a test name the exact
  // stamp it expects. In "dos = fresh_dos()" the new object is made before the old one ends; a
  // test that needs the old one gone first calls dos.reset().
  std::unique_ptr<Dos> fresh_dos() {
    return std::make_unique<Dos>(drives, nullptr, [] { return DateTime{1996, 5, 4, 3, 2, 10, 0}; });
  }
  // Gives back the DOS code alone; the count of bytes written is dropped, so a short write shows
  // only through its code.
  int write_all(int h, std::string_view bytes) {
    uint32_t put = 0;
    return dos->write(h, bytes.data(), uint32_t(bytes.size()), &put);
  }
  // Reads from the start whatever the position was, and leaves the position after the bytes read.
  // One read of 4096 bytes is made, so longer files come back cut. Codes are not checked: got
  // starts at 0, and a read that leaves it so gives an empty string.
  std::string read_all(int h) {
    uint32_t pos = 0, got = 0;
    dos->seek(h, 0, 0, &pos);
    std::string out(4096, '\0');
    dos->read(h, out.data(), uint32_t(out.size()), &got);
    out.resize(got);
    return out;
  }
};

TEST_F(SafeReplaceTest, ReplaceOutcomes) {
  // One row of the table. dos_code is what replace() must return; rt_code is compared with
  // last_error().runtime only when dos_code is not 0, so the rows that succeed carry a 0 there
  // that is not looked at.
  struct Case {
    std::string name;
    // Sets the scene with OLD.DAT (unless missing) and NEW.DAT in C:\DATA;
    // returns the held handle to pass (-1 for none).
    std::function<int(SafeReplaceTest&, std::vector<std::unique_ptr<OtherStation>>&)> scene;
    std::string from, to;
    int dos_code, rt_code;
    bool target_missing = false;
  };
  // Opens the target in the program that will call replace(). With pass false the handle stays
  // open but is not handed over, so replace() meets an opening the caller did not declare and must
  // refuse.
  auto open_here = [](uint8_t mode, bool pass) {
    return [mode, pass](SafeReplaceTest& t, auto&) {
      int h = -1;
      EXPECT_EQ(t.dos->open("C:\\DATA\\OLD.DAT", mode, &h), 0);
      return pass ? h : -1;
    };
  };
  // The station goes into the loop's vector, not a local, because it has to keep the file open
  // until replace() has been called. It returns -1, as this program holds nothing itself.
  auto other = [](uint8_t mode) {
    return [mode](SafeReplaceTest& t, auto& stations) {
      stations.push_back(std::make_unique<OtherStation>(t.c.string(), "DATA\\OLD.DAT", mode));
      EXPECT_TRUE(stations.back()->started());
      return -1;
    };
  };
  auto none = [](SafeReplaceTest&, auto&) { return -1; };
  const Case cases[] = {
      {"missing target", none, "C:\\DATA\\NEW.DAT", "C:\\DATA\\OLD.DAT", 0, 0, true},
      {"existing target", none, "C:\\DATA\\NEW.DAT", "C:\\DATA\\OLD.DAT", 0, 0},
      {"relative names", none, "DATA\\new.dat", "data\\old.dat", 0, 0},
      {"target open here", open_here(open_mode::kReadWrite, false), "C:\\DATA\\NEW.DAT",
       "C:\\DATA\\OLD.DAT", 5, 55},
      {"target held exclusively by the caller", open_here(open_mode::kReadWrite | open_mode::kDenyAll, true),
       "C:\\DATA\\NEW.DAT", "C:\\DATA\\OLD.DAT", 0, 0},
      {"target held shared by the caller", open_here(open_mode::kSharedReadWrite, true),
       "C:\\DATA\\NEW.DAT", "C:\\DATA\\OLD.DAT", 0, 0},
      {"held handle and another opening here",
       [](SafeReplaceTest& t, auto&) {
         // The handle handed over excuses one opening only. Here h1 is declared and h2 is not, so
         // the replace is refused with 5 and 55, just as if no handle had been given.
         int h1 = -1, h2 = -1;
         EXPECT_EQ(t.dos->open("C:\\DATA\\OLD.DAT", open_mode::kSharedReadWrite, &h1), 0);
         EXPECT_EQ(t.dos->open("C:\\DATA\\OLD.DAT", open_mode::kSharedReadWrite, &h2), 0);
         return h1;
       },
       "C:\\DATA\\NEW.DAT", "C:\\DATA\\OLD.DAT", 5, 55},
      {"held handle on another file",
       [](SafeReplaceTest& t, auto&) {
         // A valid handle does not help when it belongs to another file: h2 is on OTHER.DAT, so
         // the opening h1 on OLD.DAT still stands in the way.
         spit(t.c / "DATA" / "OTHER.DAT", "x");
         int h1 = -1, h2 = -1;
         EXPECT_EQ(t.dos->open("C:\\DATA\\OLD.DAT", open_mode::kReadWrite, &h1), 0);
         EXPECT_EQ(t.dos->open("C:\\DATA\\OTHER.DAT", open_mode::kReadWrite, &h2), 0);
         return h2;
       },
       "C:\\DATA\\NEW.DAT", "C:\\DATA\\OLD.DAT", 5, 55},
      {"other station, plain", other(open_mode::kPlainReadWrite), "C:\\DATA\\NEW.DAT",
       "C:\\DATA\\OLD.DAT", 32, 70},
      {"other station, shared", other(open_mode::kSharedReadWrite), "C:\\DATA\\NEW.DAT",
       "C:\\DATA\\OLD.DAT", 32, 70},
      {"caller holds shared, other station too",
       [](SafeReplaceTest& t, auto& stations) {
         // Both openings are shared so that they can exist together. The caller's own hold is
         // declared, which leaves the station as the one reason for the refusal, and the codes are
         // those of a station alone, 32 and 70.
         int h = -1;
         EXPECT_EQ(t.dos->open("C:\\DATA\\OLD.DAT", open_mode::kSharedReadWrite, &h), 0);
         stations.push_back(std::make_unique<OtherStation>(t.c.string(), "DATA\\OLD.DAT",
                                                           open_mode::kSharedReadWrite));
         EXPECT_TRUE(stations.back()->started());
         return h;
       },
       "C:\\DATA\\NEW.DAT", "C:\\DATA\\OLD.DAT", 32, 70},
      {"read-only target",
       [](SafeReplaceTest& t, auto&) {
         // The DOS code is 5, as for a file open here, but the runtime error is 70 instead of 55.
         // The table keeps both codes because the first alone cannot tell the two cases apart.
         EXPECT_EQ(t.dos->set_attributes("C:\\DATA\\OLD.DAT", dos_attr::kReadOnly), 0);
         return -1;
       },
       "C:\\DATA\\NEW.DAT", "C:\\DATA\\OLD.DAT", 5, 70},
      {"source open here",
       [](SafeReplaceTest& t, auto&) {
         // The source has to be closed too, and even a read opening that denies nothing to others
         // blocks the move.
         int h = -1;
         EXPECT_EQ(t.dos->open("C:\\DATA\\NEW.DAT", open_mode::kRead | open_mode::kDenyNone, &h), 0);
         return -1;
       },
       "C:\\DATA\\NEW.DAT", "C:\\DATA\\OLD.DAT", 5, 55},
      {"source held by another station",
       [](SafeReplaceTest& t, auto& stations) {
         stations.push_back(std::make_unique<OtherStation>(t.c.string(), "DATA\\NEW.DAT",
                                                           open_mode::kSharedReadWrite));
         EXPECT_TRUE(stations.back()->started());
         return -1;
       },
       "C:\\DATA\\NEW.DAT", "C:\\DATA\\OLD.DAT", 32, 70},
      {"another folder", none, "C:\\DATA\\NEW.DAT", "C:\\OLD.DAT", 17, 74, true},
      {"missing source", none, "C:\\DATA\\NONE.DAT", "C:\\DATA\\OLD.DAT", 2, 53},
      {"a device", none, "C:\\DATA\\NEW.DAT", "PRN", 5, 75},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Starts the case from an empty folder. Handles the last case left open may still point at
    // files removed here; they go when dos is replaced further down.
    fs::remove_all(c / "DATA");
    // The old text has 37 bytes and the new one 8, so a rewrite in place that failed to cut the
    // file would leave a visible tail.
    const std::string old_bytes = "THE OLD FILE, LONGER THAN THE NEW ONE";
    if (!k.target_missing) spit(c / "DATA" / "OLD.DAT", old_bytes);
    spit(c / "DATA" / "NEW.DAT", "NEW FILE");
    // The two files get different bits, 0640 and 0666, so the result shows which file they came
    // from. They are set outright because the bits of a newly made file depend on the umask.
    if (!k.target_missing) fs::permissions(c / "DATA" / "OLD.DAT", fs::perms(0640));
    fs::permissions(c / "DATA" / "NEW.DAT", fs::perms(0666));
    dos = fresh_dos();
    // Lives for one turn of the loop, so no station of one case is still in the vector for the
    // next, whether the turn ends at the bottom or at the continue.
    std::vector<std::unique_ptr<OtherStation>> stations;
    const int held = k.scene(*this, stations);
    // Taken after the scene has run, since making the target read-only may itself change its bits.
    // A refusal must leave the bits as the scene left them, not as the table first set them.
    const mode_t old_mode = k.target_missing ? 0 : mode_of(c / "DATA" / "OLD.DAT");

    EXPECT_EQ(dos->replace(k.from, k.to, held), k.dos_code);
    // A refused replace must be without effect: the target keeps its bytes and bits, and the
    // source is still there under its own name.
    if (k.dos_code != 0) {
      EXPECT_EQ(dos->last_error().runtime, k.rt_code);
      if (!k.target_missing) {
        EXPECT_EQ(slurp(c / "DATA" / "OLD.DAT"), old_bytes);
        EXPECT_EQ(mode_of(c / "DATA" / "OLD.DAT"), old_mode);
      }
      if (k.from == "C:\\DATA\\NEW.DAT") {
        EXPECT_EQ(slurp(c / "DATA" / "NEW.DAT"), "NEW FILE");
      }
      continue;
    }
    EXPECT_EQ(slurp(c / "DATA" / "OLD.DAT"), "NEW FILE");
    EXPECT_FALSE(fs::exists(c / "DATA" / "NEW.DAT"));
    // The old file's permission bits, not the new file's.
    EXPECT_EQ(mode_of(c / "DATA" / "OLD.DAT"), k.target_missing ? mode_t(0666) : mode_t(0640));
    if (held >= 0) {
      // The hold still reaches the old, now unlinked file, until closed.
      EXPECT_EQ(read_all(held), old_bytes);
      // The name now belongs to the new file, on which this program has no opening, although the
      // old file is still open through held.
      EXPECT_TRUE(dos->is_open("C:\\DATA\\OLD.DAT") == false);
      EXPECT_EQ(dos->close(held), 0);
      int h = -1;
      // Denying everyone else works only when nothing still has the new file open, so this also
      // shows that replace() left no opening of its own behind.
      ASSERT_EQ(dos->open("C:\\DATA\\OLD.DAT", open_mode::kReadWrite | open_mode::kDenyAll, &h), 0);
      EXPECT_EQ(read_all(h), "NEW FILE");
      dos->close(h);
    }
  }
}

TEST_F(SafeReplaceTest, ReplaceKeepsTheHostNameOfTheOldFile) {
  // The host name is in lower case while the DOS name is in upper case. On a host that tells case
  // apart, a plain rename to OLD.DAT would leave two files that answer to the same DOS name, so
  // the new bytes must land in old.dat.
  spit(c / "DATA" / "old.dat", "OLD");
  spit(c / "DATA" / "NEW.DAT", "NEW");
  ASSERT_EQ(dos->replace("C:\\DATA\\NEW.DAT", "C:\\DATA\\OLD.DAT"), 0);
  EXPECT_EQ(slurp(c / "DATA" / "old.dat"), "NEW");
  EXPECT_FALSE(fs::exists(c / "DATA" / "OLD.DAT"));
}

TEST_F(SafeReplaceTest, WorkFilesAreOutOfSightAndWorkLikeFiles) {
  spit(c / "DATA" / "REC.DAT", "OLD RECORDS");
  int h = -1;
  ASSERT_EQ(dos->create_work_file("C:\\DATA\\REC.DAT", &h), 0);
  EXPECT_TRUE(dos->is_work_file(h));
  const std::string host = dos->work_file_host_path(h);
  // The work file must lie in the target's own folder: a host rename swaps files in one step only
  // within one file system.
  ASSERT_EQ(fs::path(host).parent_path(), c / "DATA");
  EXPECT_TRUE(fs::exists(host));

  // read, write, seek, length and commit as on any file
  EXPECT_EQ(write_all(h, "NEW RECORDS"), 0);
  uint32_t len = 0;
  EXPECT_EQ(dos->length(h, &len), 0);
  EXPECT_EQ(len, 11u);
  EXPECT_EQ(read_all(h), "NEW RECORDS");
  EXPECT_EQ(dos->commit(h), 0);
  // Read through the host and not through the handle, which shows that the bytes have reached the
  // file itself.
  EXPECT_EQ(slurp(host), "NEW RECORDS");

  // No search shows it, whatever the mask, and no DOS name reaches it.
  FindState st;
  std::vector<std::string> found;
  for (int rc = dos->find_first("C:\\DATA\\*.*", 0x37, &st); rc == 0; rc = dos->find_next(&st))
    found.push_back(st.found.name);
  EXPECT_EQ(found, (std::vector<std::string>{".", "..", "REC.DAT"}));
  // The names tried below are the host name as it is, the same without its leading dot, and the
  // bare prefix, so neither the dot nor a shortened form opens a way in.
  const std::string leaf = fs::path(host).filename().string();
  int other = -1;
  for (const std::string& name :
       std::vector<std::string>{"C:\\DATA\\" + leaf, "C:\\DATA\\" + leaf.substr(1), "C:\\DATA\\.VIRNWORK"})
    EXPECT_NE(dos->open(name, open_mode::kRead, &other), 0) << name;

  // Locked: another process cannot take it as stale.
  EXPECT_EQ(dos->discard_work_file(h), 0);
  EXPECT_FALSE(fs::exists(host));
  EXPECT_FALSE(dos->is_open_handle(h));
  EXPECT_EQ(slurp(c / "DATA" / "REC.DAT"), "OLD RECORDS");
  EXPECT_EQ(dos->discard_work_file(h), 6);  // gone
  int plain = -1;
  ASSERT_EQ(dos->open("C:\\DATA\\REC.DAT", open_mode::kRead, &plain), 0);
  EXPECT_EQ(dos->discard_work_file(plain), 6);  // not a work file
  // The code 6 alone would not prove much. Discarding deletes a file, so a handle on an ordinary
  // data file must be turned down before anything is removed.
  EXPECT_TRUE(fs::exists(c / "DATA" / "REC.DAT"));
}

// A work file goes into the host folder its DOS name reaches, whatever the
// host's spelling of the folders and of the file it will replace; a name
// whose folder is missing or is a file gets no work file.
TEST_F(SafeReplaceTest, AWorkFileGoesIntoTheFolderItsNameReaches) {
  struct Case {
    std::string name;
    std::string beside;
    int dos_code;
    fs::path folder;      // host folder of the work file
    fs::path replaced;    // host file that then holds the new bytes
  };
  // SetUp made DATA in upper case. It has to go, or two host folders would answer to C:\DATA and
  // the test could not tell which one was reached.
  fs::remove_all(c / "DATA");
  spit(c / "data" / "rec.dat", "OLD");
  spit(c / "data" / "Sub" / "KEEP.DAT", "OLD");
  const Case cases[] = {
      {"file and folder in lower case", "C:\\DATA\\REC.DAT", 0, c / "data", c / "data" / "rec.dat"},
      {"a new file in a folder below", "C:\\DATA\\SUB\\NEW.DAT", 0, c / "data" / "Sub", c / "data" / "Sub" / "NEW.DAT"},
      {"missing folder", "C:\\NOPE\\REC.DAT", 3, {}, {}},
      {"a file as the folder", "C:\\DATA\\REC.DAT\\X.DAT", 3, {}, {}},
  };
  // The rows run on one shared tree, in order. The last one needs rec.dat to be there as a plain
  // file, so that REC.DAT used as a folder gives 3 just as a missing folder does.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    int h = -1;
    ASSERT_EQ(dos->create_work_file(k.beside, &h), k.dos_code);
    if (k.dos_code != 0) continue;
    EXPECT_EQ(fs::path(dos->work_file_host_path(h)).parent_path(), k.folder);
    ASSERT_EQ(write_all(h, "NEW"), 0);
    ASSERT_EQ(dos->finish_work_file(h, k.beside), 0);
    EXPECT_EQ(slurp(k.replaced), "NEW");
    EXPECT_TRUE(work_files_in(k.folder).empty());
  }
  // Neither the file nor the folder may appear a second time in the spelling of the DOS name.
  EXPECT_FALSE(fs::exists(c / "data" / "REC.DAT"));
  EXPECT_FALSE(fs::exists(c / "DATA"));
}

TEST_F(SafeReplaceTest, WorkFilesGoWithCloseCloseAllAndTheDestructor) {
  // The lambdas capture by reference and look up dos when they run, so they act on the object
  // current in that turn. The last one leaves dos empty, which is why the loop makes a new one
  // when it finds none.
  const std::vector<std::function<void(int)>> endings = {
      [&](int h) { dos->close(h); },
      [&](int) { dos->close_all(); },
      [&](int) { dos.reset(); },
  };
  for (std::size_t i = 0; i < endings.size(); ++i) {
    SCOPED_TRACE(i);
    if (!dos) dos = fresh_dos();
    int h = -1;
    ASSERT_EQ(dos->create_work_file("C:\\DATA\\REC.DAT", &h), 0);
    // Bytes are written but not committed or finished, so what ends here is a half-done rewrite.
    // It must leave neither a work file nor a REC.DAT, which did not exist before.
    write_all(h, "PART");
    endings[i](h);
    EXPECT_TRUE(work_files_in(c / "DATA").empty());
    EXPECT_FALSE(fs::exists(c / "DATA" / "REC.DAT"));
  }
}

TEST_F(SafeReplaceTest, FinishPutsTheWorkFileInPlaceOrLeavesTheTargetAlone) {
  // A dos_code of -1 stands for any refusal: the test then asks only for a result other than 0 and
  // does not look at rt_code.
  struct Case {
    std::string name;
    std::function<void(SafeReplaceTest&, std::vector<std::unique_ptr<OtherStation>>&)> scene;
    std::string target;
    int dos_code, rt_code;
  };
  const Case cases[] = {
      {"existing target", [](auto&, auto&) {}, "C:\\DATA\\REC.DAT", 0, 0},
      {"new target", [](auto&, auto&) {}, "C:\\DATA\\FRESH.DAT", 0, 0},
      {"target open here",
       [](SafeReplaceTest& t, auto&) {
         int h = -1;
         EXPECT_EQ(t.dos->open("C:\\DATA\\REC.DAT", open_mode::kRead, &h), 0);
       },
       "C:\\DATA\\REC.DAT", 5, 55},
      {"other station",
       [](SafeReplaceTest& t, auto& s) {
         s.push_back(std::make_unique<OtherStation>(t.c.string(), "DATA\\REC.DAT", open_mode::kSharedReadWrite));
         EXPECT_TRUE(s.back()->started());
       },
       "C:\\DATA\\REC.DAT", 32, 70},
      {"read-only target",
       [](SafeReplaceTest& t, auto&) { EXPECT_EQ(t.dos->set_attributes("C:\\DATA\\REC.DAT", 1), 0); },
       "C:\\DATA\\REC.DAT", 5, 70},
      {"another folder", [](auto&, auto&) {}, "C:\\REC.DAT", 17, 74},
      {"bad name", [](auto&, auto&) {}, "C:\\DATA\\A?.DAT", -1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fs::remove_all(c / "DATA");
    spit(c / "DATA" / "REC.DAT", "OLD RECORDS");
    // The unusual bits 0604 are there to be recognised later: a finished file that has them took
    // them from the old file.
    fs::permissions(c / "DATA" / "REC.DAT", fs::perms(0604));
    dos = fresh_dos();
    std::vector<std::unique_ptr<OtherStation>> stations;
    k.scene(*this, stations);
    int h = -1;
    // Made beside REC.DAT in each case, whatever the target is, and after the scene. So a work
    // file can be created while the target is open, held by a station or read-only; the refusal
    // comes from finish_work_file.
    ASSERT_EQ(dos->create_work_file("C:\\DATA\\REC.DAT", &h), 0);
    ASSERT_EQ(write_all(h, "NEW"), 0);
    const int rc = dos->finish_work_file(h, k.target);
    if (k.dos_code < 0) {
      EXPECT_NE(rc, 0);
    } else {
      EXPECT_EQ(rc, k.dos_code);
      if (rc) {
        EXPECT_EQ(dos->last_error().runtime, k.rt_code);
      }
    }
    // finish_work_file uses up the handle whether it succeeds or not. After a refusal the work
    // file is gone as well, so a caller cannot try again with the same handle and has to write the
    // new bytes anew.
    EXPECT_FALSE(dos->is_open_handle(h));
    EXPECT_TRUE(work_files_in(c / "DATA").empty());
    EXPECT_FALSE(fs::exists(c / "REC.DAT"));
    if (rc != 0) {
      EXPECT_EQ(slurp(c / "DATA" / "REC.DAT"), "OLD RECORDS");
      continue;
    }
    // Takes the part after the last backslash, so C:\DATA\FRESH.DAT is looked for on the host as
    // FRESH.DAT in DATA.
    EXPECT_EQ(slurp(c / "DATA" / k.target.substr(k.target.rfind('\\') + 1)), "NEW");
    if (k.target == "C:\\DATA\\REC.DAT") {
      EXPECT_EQ(mode_of(c / "DATA" / "REC.DAT"), mode_t(0604));
      // It carries the clock's time of its last write, as a file written
      // through a handle does.
      uint16_t date = 0, time = 0;
      int r = -1;
      ASSERT_EQ(dos->open("C:\\DATA\\REC.DAT", open_mode::kRead, &r), 0);
      ASSERT_EQ(dos->get_stamp(r, &date, &time), 0);
      EXPECT_EQ(date, dos_date_word({1996, 5, 4, 0, 0, 0, 0}));
      EXPECT_EQ(time, dos_time_word({0, 0, 0, 3, 2, 10, 0}));
    }
  }
}

TEST_F(SafeReplaceTest, FinishWithTheCallersOwnHold) {
  spit(c / "DATA" / "REC.DAT", "OLD RECORDS");
  int hold = -1, h = -1;
  ASSERT_EQ(dos->open("C:\\DATA\\REC.DAT", open_mode::kReadWrite | open_mode::kDenyAll, &hold), 0);
  ASSERT_EQ(dos->create_work_file("C:\\DATA\\REC.DAT", &h), 0);
  write_all(h, "NEW");
  // The hold denies everyone, the caller included, so it has to be named here; without it the
  // answer would be 5, as for any target open in this program.
  ASSERT_EQ(dos->finish_work_file(h, "C:\\DATA\\REC.DAT", hold), 0);
  // The hold stays on the old file. A caller that wants the new contents must close it and open
  // the name again.
  EXPECT_EQ(read_all(hold), "OLD RECORDS");
  dos->close(hold);
  EXPECT_EQ(slurp(c / "DATA" / "REC.DAT"), "NEW");
}

TEST_F(SafeReplaceTest, AFullDisketteLeavesTheOldFile) {
  const fs::path a = tmp.path / "floppy";
  ASSERT_TRUE(format_diskette(a.string(), DisketteGeometry::dd_360k()));
  // Drives are handed to Dos when it is made, so the diskette can be used only after a new one is
  // built.
  drives = Drives::from_settings({{'C', c.string()}, {'A', a.string()}});
  dos = fresh_dos();
  // 250 KB fit on the 360 KB diskette, but with 200 KB of new bytes beside them 450 KB would be
  // needed. The work file can be made, and it is the write that fails.
  const std::string old_bytes(250 * 1024, 'o');
  spit(a / "BIG.DAT", old_bytes);
  int h = -1;
  ASSERT_EQ(dos->create_work_file("A:\\BIG.DAT", &h), 0);
  // Old and new side by side do not fit: the write stops short.
  std::string new_bytes(200 * 1024, 'n');
  EXPECT_EQ(write_all(h, new_bytes), 39);
  EXPECT_EQ(dos->discard_work_file(h), 0);
  EXPECT_EQ(slurp(a / "BIG.DAT"), old_bytes);
  EXPECT_TRUE(work_files_in(a).empty());
  DiskSpace space;
  ASSERT_EQ(dos->disk_space('A', &space), 0);
  EXPECT_GT(space.free_clusters, 0);  // the space is back

  // A full root directory has no entry for a work file either.
  for (int i = 1; i < 112; ++i) spit(a / ("F" + std::to_string(i) + ".DAT"), "");
  // BIG.DAT and F1.DAT to F111.DAT make 112 files in the root directory, which is full with that.
  // A work file needs an entry like any other file, so it is refused although there is free space
  // for its bytes.
  EXPECT_EQ(dos->create_work_file("A:\\BIG.DAT", &h), 5);
  EXPECT_EQ(dos->last_error().runtime, 67);
  EXPECT_TRUE(work_files_in(a).empty());
}

// A work file held by another running process, until told to let go.
class WorkFileElsewhere {
 public:
  // The child makes the work file and sends its host path as one line; the constructor returns
  // when that line is in, so the file exists by then. An empty path means that a pipe, the fork or
  // the work file failed, and the test has to check for it.
  explicit WorkFileElsewhere(const fs::path& c) {
    int ready[2], release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
    // Output still in the stdio buffers would be copied into the child by the fork and could then
    // be printed twice.
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      {
        // The inner block matters: _exit runs no destructors, so dos has to go out of scope before
        // it for the work file to be removed.
        Drives drives = Drives::from_settings({{'C', c.string()}});
        Dos dos(drives, nullptr, [] { return DateTime{}; });
        int h = -1;
        std::string path;
        if (dos.create_work_file("C:\\DATA\\REC.DAT", &h) == 0) path = dos.work_file_host_path(h);
        path += "\n";
        if (::write(ready[1], path.data(), path.size()) != ssize_t(path.size())) ::_exit(2);
        char ch;
        // Waits for the end of the pipe, not for a byte. The end comes when the parent closes its
        // writing end, and only because the child closed its own copy above.
        while (::read(release[0], &ch, 1) > 0) {
        }
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_fd_ = release[1];
    char ch;
    while (::read(ready[0], &ch, 1) == 1 && ch != '\n') path_ += ch;
    ::close(ready[0]);
  }
  ~WorkFileElsewhere() { let_go(); }
  // The pipe is closed before the wait; the other way round both processes would wait for each
  // other. Once this returns the child has ended and its work file can be checked at once. Both
  // members are reset, so the destructor may call it again.
  void let_go() {
    if (release_fd_ >= 0) ::close(release_fd_);
    release_fd_ = -1;
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  const std::string& path() const { return path_; }

 private:
  pid_t pid_ = -1;
  int release_fd_ = -1;
  std::string path_;
};

TEST_F(SafeReplaceTest, StaleSweepTakesLeftoversAndLeavesLiveWorkFiles) {
  // A leftover of a killed run: abandoned, then its program ends.
  int h = -1;
  ASSERT_EQ(dos->create_work_file("C:\\DATA\\REC.DAT", &h), 0);
  const std::string leftover = dos->work_file_host_path(h);
  // Without this the destructor would take the work file away, as it does at a normal end.
  // Abandoning it first leaves on disk what a killed program would leave.
  dos->abandon_work_files();
  dos.reset();
  ASSERT_TRUE(fs::exists(leftover));

  WorkFileElsewhere live(c);
  ASSERT_FALSE(live.path().empty());
  ASSERT_TRUE(fs::exists(live.path()));
  spit(c / "DATA" / "REC.DAT", "RECORDS");  // other files stay too

  dos = fresh_dos();
  int mine = -1;
  ASSERT_EQ(dos->create_work_file("C:\\DATA\\REC.DAT", &mine), 0);
  int removed = -1;
  ASSERT_EQ(dos->remove_stale_work_files("C:\\DATA", &removed), 0);
  // Three work files lie in the folder: the leftover, the other process's and this program's own.
  // The count of 1 says that only the one nobody holds was taken.
  EXPECT_EQ(removed, 1);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(live.path()));
  EXPECT_TRUE(fs::exists(dos->work_file_host_path(mine)));
  EXPECT_TRUE(fs::exists(c / "DATA" / "REC.DAT"));

  // When the other program ends, its work file goes with it.
  const std::string theirs = live.path();
  live.let_go();
  EXPECT_FALSE(fs::exists(theirs));
  EXPECT_EQ(dos->remove_stale_work_files("C:\\NOWHERE", &removed), 3);
}

TEST_F(SafeReplaceTest, TheMutationHookSeesEveryFileChangeFirst) {
  std::vector<std::string> seen;
  // The checks on SUB show the order: at "mkdir" the folder is not there yet, and at "rmdir" it
  // still is. A hook that throws can therefore stop a change before it happens.
  dos->set_mutation_hook([&](std::string_view what) {
    // Called before the change.
    if (what == "mkdir") {
      EXPECT_FALSE(fs::exists(c / "SUB"));
    } else if (what == "rmdir") {
      EXPECT_TRUE(fs::exists(c / "SUB"));
    }
    seen.emplace_back(what);
  });
  int h = -1, w = -1;
  uint32_t got = 0;
  char buf[4];
  ASSERT_EQ(dos->create("C:\\A.DAT", 0, &h), 0);
  write_all(h, "AB");
  dos->read(h, buf, 4, &got);
  dos->commit(h);
  dos->close(h);
  ASSERT_EQ(dos->open("C:\\A.DAT", open_mode::kRead, &h), 0);  // no change
  dos->close(h);
  // Opening for writing is not a change by itself, and an existing file opened this way stays as
  // it is, so the hook is not called.
  ASSERT_EQ(dos->extended_open("C:\\A.DAT", open_mode::kReadWrite, 0, open_action::kIfExistsOpen, &h), 0);
  dos->close(h);
  // Cutting an existing file to nothing counts as a change and is reported as "create", the second
  // one in the list.
  ASSERT_EQ(dos->extended_open("C:\\A.DAT", open_mode::kReadWrite, 0, open_action::kIfExistsTruncate, &h), 0);
  dos->close(h);
  ASSERT_EQ(dos->rename("C:\\A.DAT", "C:\\B.DAT"), 0);
  ASSERT_EQ(dos->mkdir("C:\\SUB"), 0);
  ASSERT_EQ(dos->rmdir("C:\\SUB"), 0);
  ASSERT_EQ(dos->set_attributes("C:\\B.DAT", 0), 0);
  ASSERT_EQ(dos->create_work_file("C:\\B.DAT", &w), 0);
  write_all(w, "N");
  // One call, two reports: "commit" for the bytes of the work file, then "finish_work_file" for
  // putting it in place.
  ASSERT_EQ(dos->finish_work_file(w, "C:\\B.DAT"), 0);
  spit(c / "C.DAT", "C");
  ASSERT_EQ(dos->replace("C:\\C.DAT", "C:\\B.DAT"), 0);
  ASSERT_EQ(dos->remove("C:\\B.DAT"), 0);
  FindState st;
  dos->find_first("C:\\*.*", 0, &st);
  // Reads, closes, plain openings and searches are missing from this list on purpose, and so is
  // C.DAT, which spit() wrote past Dos. A new kind of change in Dos has to be reported in its turn
  // to keep the list and mutation_count() in step.
  const std::vector<std::string> want = {
      "create",           "write", "commit",          "create", "rename",
      "mkdir",            "rmdir", "set_attributes",  "create_work_file",
      "write",            "commit", "finish_work_file", "replace", "remove"};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(dos->mutation_count(), int(want.size()));
}

TEST_F(SafeReplaceTest, AfterASimulatedKillNothingChangesAnyMore) {
  spit(c / "REC.DAT", "OLD");
  int h = -1;
  ASSERT_EQ(dos->open("C:\\REC.DAT", open_mode::kReadWrite, &h), 0);
  // Cleanup code the kill unwinds through, writing as it goes.
  struct WritesOnUnwind {
    Dos& d;
    int h;
    int rc = -1;
    // Runs while ProgramKilled is on its way up. A second exception out of a destructor would end
    // the whole test program, so after the kill a write must come back with the code 31 and not
    // throw again.
    ~WritesOnUnwind() {
      uint32_t put = 0;
      rc = d.write(h, "LATE", 4, &put);
      EXPECT_EQ(rc, 31);
    }
  };
  KillAtMutation kill(*dos, 1);
  try {
    WritesOnUnwind late{*dos, h};
    write_all(h, "NOW");
    ADD_FAILURE() << "not killed";
  } catch (const ProgramKilled& e) {
    EXPECT_EQ(kill.killed_before(), "write");
  }
  EXPECT_EQ(dos->remove("C:\\REC.DAT"), 31);
  EXPECT_EQ(dos->close(h), 0);
  EXPECT_EQ(slurp(c / "REC.DAT"), "OLD");
  // The three are the write that was stopped, the late write of the destructor and the remove.
  // Changes tried after the kill are counted too; close is not a change and still returns 0.
  EXPECT_EQ(kill.count(), 3);
}

// A rewrite through a work file stopped at each of its changes in turn:
// the target is always the old file or the new one, and the next start's
// sweep leaves no work file behind.
TEST_F(SafeReplaceTest, AKillAtAnyChangeLeavesTheOldFileOrTheNew) {
  // The lengths differ as well as the letters, so a mixture or a file cut short equals neither
  // string, and the size printed on failure hints at how far the rewrite got.
  const std::string old_bytes(3000, 'o'), new_bytes(5000, 'n');
  auto rewrite = [&](Dos& d) {
    int h = -1;
    uint32_t put = 0;
    if (d.create_work_file("C:\\DATA\\REC.DAT", &h)) return;
    for (int part = 0; part < 5; ++part) d.write(h, new_bytes.data() + 1000 * part, 1000, &put);
    d.finish_work_file(h, "C:\\DATA\\REC.DAT");
  };
  int olds = 0, kills = 0;
  // Each turn kills one change later than the last, until a rewrite runs through without being
  // stopped. The limit of 100 only keeps the loop from running on; the normal way out is the break
  // at k = 9.
  for (int k = 1; k < 100; ++k) {
    SCOPED_TRACE(k);
    spit(c / "DATA" / "REC.DAT", old_bytes);
    dos = fresh_dos();
    bool fired = false;
    {
      KillAtMutation kill(*dos, k);
      try {
        rewrite(*dos);
      } catch (const ProgramKilled&) {
      }
      fired = kill.fired();
      if (fired) {
        // Equal to k means that nothing tried a further change after the kill, since such attempts
        // would be counted as well.
        EXPECT_EQ(kill.count(), k);
      }
    }
    dos.reset();  // the killed program is gone; a kill leaves its work files
    const std::string now = slurp(c / "DATA" / "REC.DAT");
    EXPECT_TRUE(now == old_bytes || now == new_bytes) << now.size();
    if (now == old_bytes) ++olds;
    dos = fresh_dos();
    const bool left = !work_files_in(c / "DATA").empty();
    if (fired) {
      // With k = 1 the kill comes before create_work_file has made anything. From k = 2 to 8 the
      // work file is there and stays, the last time complete but not yet in place.
      EXPECT_EQ(left, k > 1) << "a kill after the work file was made leaves it";
    }
    int removed = 0;
    ASSERT_EQ(dos->remove_stale_work_files("C:\\DATA", &removed), 0);
    EXPECT_TRUE(work_files_in(c / "DATA").empty());
    if (!fired) {
      EXPECT_EQ(now, new_bytes);
      EXPECT_EQ(k, 9);  // create_work_file, five writes, commit, finish_work_file: 8 changes
      break;
    }
    ++kills;
  }
  EXPECT_EQ(kills, 8);
  // All eight kills leave the old file, even the one at finish_work_file, because the hook runs
  // before the change. The ninth turn ends with the new bytes and is not counted.
  EXPECT_EQ(olds, 8);
}

// The probe program's endings, as a user's run would end.
struct RunEnd {
  int status = -1;  // exit status, or -1 when a signal ended it
  int signal = 0;
};

// The probe on drive C: = c, headless or on a terminal of its own (a pty of
// 80x25), its reports read from descriptor 3.
class ProbeRun {
 public:
  // Starts the probe with exactly the environment built here and nothing from the test's own. If
  // the program cannot be started the child ends with 127 and its end of the report pipe closes,
  // so line() gives an empty string.
  ProbeRun(const fs::path& c, const std::string& word, const std::vector<std::string>& extra_env,
           bool on_terminal = false) {
    std::vector<std::string> env = {"VIRN_DRIVE_C=" + c.string(), "HOME=" + c.parent_path().string(),
                                    on_terminal ? "VIRN_DISPLAY=terminal" : "VIRN_DISPLAY=headless",
                                    "TERM=xterm"};
    for (const auto& e : extra_env) env.push_back(e);
    // These pointers reach into the strings of env, so env must be complete by now: adding to it
    // later could move the strings.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string prog = VIRN_WORK_FILE_PROBE;
    std::string w = word;
    char* argv[] = {prog.data(), w.data(), nullptr};
    int report[2], input[2];
    if (::pipe(report) != 0) return;
    if (::pipe(input) != 0) return;
    std::fflush(nullptr);
    if (on_terminal) {
      struct winsize ws {};
      ws.ws_row = 25;
      ws.ws_col = 80;
      // The child gets the new terminal as its standard input, output and error, and the parent
      // keeps the other side in terminal_.
      pid_ = ::forkpty(&terminal_, nullptr, nullptr, &ws);
    } else {
      pid_ = ::fork();
    }
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(input[1]);
      ::dup2(report[1], 3);
      // The parent keeps the writing end of the input pipe open, so a read in the probe waits and
      // does not see an end of input.
      if (!on_terminal) {
        // Headless: input that never comes, nothing shown.
        ::dup2(input[0], 0);
        int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(null_fd, 1);
      }
      ::execve(prog.c_str(), argv, envp.data());
      ::_exit(127);
    }
    ::close(report[1]);
    ::close(input[0]);
    report_ = report[0];
    input_ = input[1];
  }
  // Closing the input pipe comes before the wait, so a headless probe sees the end of its input.
  // The terminal is closed last because wait() still reads from it.
  ~ProbeRun() {
    if (report_ >= 0) ::close(report_);
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) wait();
    if (terminal_ >= 0) ::close(terminal_);
  }
  // The next report line; the terminal's output meanwhile is read and let go.
  std::string line() {
    // Reads byte by byte so that nothing after the newline is taken and the next call starts at
    // the next line. It returns what it has so far when the pipe ends or 10 seconds pass with
    // nothing to read, so callers check for an empty string.
    std::string s;
    for (;;) {
      struct pollfd fds[2] = {{report_, POLLIN, 0}, {terminal_, POLLIN, 0}};
      if (::poll(fds, terminal_ >= 0 ? 2 : 1, 10000) <= 0) return s;
      char buf[512];
      // The terminal has to be emptied as well: its buffer is limited, and a program stuck writing
      // to a full one would not get to its report.
      if (terminal_ >= 0 && (fds[1].revents & POLLIN)) {
        if (::read(terminal_, buf, sizeof buf) <= 0) return s;
      }
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        char ch;
        if (::read(report_, &ch, 1) != 1 || ch == '\n') return s;
        s += ch;
      }
    }
  }
  void signal(int sig) { ::kill(pid_, sig); }
  RunEnd wait() {
    RunEnd r;
    int status = 0;
    if (terminal_ >= 0) {
      // Take what the program writes while it ends, so it never blocks on it.
      char buf[512];
      // Asks without blocking whether the program has ended and reads its output in between, for
      // at most 50 ms at a time. A read that gives nothing means the program's side of the
      // terminal is closed, and then a plain wait is enough.
      while (::waitpid(pid_, &status, WNOHANG) == 0) {
        struct pollfd fd = {terminal_, POLLIN, 0};
        if (::poll(&fd, 1, 50) > 0 && ::read(terminal_, buf, sizeof buf) <= 0) {
          ::waitpid(pid_, &status, 0);
          break;
        }
      }
    } else if (pid_ > 0) {
      ::waitpid(pid_, &status, 0);
    }
    if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    // Marks the child as collected, so the destructor does not wait for it a second time.
    pid_ = -1;
    return r;
  }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
  int input_ = -1;
  int terminal_ = -1;
};

TEST_F(SafeReplaceTest, AWholeProgramLeavesNoWorkFileWhenItsKeysRunOutOrASignalEndsIt) {
  {
    ProbeRun run(c, "KEYS", {});
    const std::string path = run.line();
    ASSERT_FALSE(path.empty());
    RunEnd r = run.wait();
    EXPECT_EQ(r.status, 3);  // the key script used up
    EXPECT_FALSE(fs::exists(path));
  }
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    ProbeRun run(c, "SIGNAL", {});
    const std::string path = run.line();
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(fs::exists(path));
    // Sent only after the path has been reported and the file seen, so the signal finds a work
    // file to remove and does not come during start-up.
    run.signal(sig);
    RunEnd r = run.wait();
    EXPECT_EQ(r.signal, sig);  // ended by the signal, as it would have been
    EXPECT_FALSE(fs::exists(path));
  }
  EXPECT_TRUE(work_files_in(c).empty());
}

TEST_F(SafeReplaceTest, ASignalOnTheTerminalRemovesTheWorkFileToo) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    // On a terminal wait() keeps reading while the program ends, so output written on the way out
    // cannot hold up the removal.
    ProbeRun run(c, "SIGNAL", {}, true);
    const std::string path = run.line();
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(fs::exists(path));
    run.signal(sig);
    RunEnd r = run.wait();
    EXPECT_EQ(r.signal, sig);
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(SafeReplaceTest, TheKillSettingEndsAWholeProgramAtItsNthChange) {
  int killed = 0;
  for (int k = 1; k < 20; ++k) {
    SCOPED_TRACE(k);
    spit(c / "OUT.DAT", "OLD");
    RunEnd r;
    {
      // The run is a block of its own so that the program has ended and its pipes are closed
      // before OUT.DAT is read; r is declared outside to keep the result.
      ProbeRun run(c, "REWRITE", {"VIRN_TEST_KILL_AT_WRITE=" + std::to_string(k)});
      r = run.wait();
    }
    const std::string now = slurp(c / "OUT.DAT");
    // The kill shows as an ordinary exit with status 137: wait() fills in status only for a
    // program that exited, and one ended by a signal would leave -1 there.
    if (r.status == 137) {
      ++killed;
      EXPECT_EQ(now, "OLD");
      // What the kill left, the next start takes away.
      ProbeRun sweep(c, "SWEEP", {});
      // The sweep reports how many files it removed. A kill at the first change comes before the
      // work file exists, so there is nothing to take; kills 2 to 5 leave one.
      EXPECT_EQ(sweep.line(), k == 1 ? "0" : "1");
      EXPECT_EQ(sweep.wait().status, 0);
      EXPECT_TRUE(work_files_in(c).empty());
      continue;
    }
    // Reached at k = 6, when the rewrite has fewer changes than the setting asks for and runs to
    // its end.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(now, "NEW CONTENTS");
    break;
  }
  // create_work_file, two writes, commit, finish_work_file
  EXPECT_EQ(killed, 5);
}

}  // namespace
}  // namespace virn
