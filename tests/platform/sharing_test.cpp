// Sharing between two programs on one data folder: the second program is a
// real second process (fork) with drives and file services of its own, so the
// locks meet as they do between two stations.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "virn/platform/dos.h"
#include "virn/platform/numbered_files.h"
#include "temp_dir.h"

namespace virn {
namespace {

namespace fs = std::filesystem;

using test::TempDir;

DateTime fixed_time() { return {1995, 1, 2, 3, 4, 6, 0}; }

// The outcome of a step of the other program: 0, or the runtime error number.
using Step = std::function<int(Dos&, NumberedFiles&)>;

int in_other_program(const fs::path& folder, const Step& step) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int result = 0;
    {
      Drives drives = Drives::from_settings({{'C', folder.string()}});
      Dos dos(drives, nullptr, fixed_time);
      NumberedFiles files(dos);
      try {
        result = step(dos, files);
      } catch (const RuntimeError& e) {
        result = e.number();
      } catch (...) {
        result = 254;
      }
    }
    ::_exit(result);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

Step dos_open(uint8_t mode) {
  return [mode](Dos& dos, NumberedFiles&) {
    int h = -1;
    return dos.open("TABLE.DAT", mode, &h) == 0 ? 0 : dos.last_error().runtime;
  };
}

class SharingTest : public ::testing::Test {
 protected:
  TempDir tmp;
  Drives drives;
  std::unique_ptr<Dos> dos;
  std::unique_ptr<NumberedFiles> files;

  void SetUp() override {
    drives = Drives::from_settings({{'C', tmp.path.string()}});
    dos = std::make_unique<Dos>(drives, nullptr, fixed_time);
    files = std::make_unique<NumberedFiles>(*dos);
    std::ofstream(tmp.path / "TABLE.DAT", std::ios::binary) << "RECORD ONE";
  }
  std::string table() const {
    std::ifstream in(tmp.path / "TABLE.DAT", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(SharingTest, PlainAndSharedOpeningsAcrossPrograms) {
  struct Case {
    uint8_t mine;
    uint8_t theirs;
    int result;
  };
  const uint8_t plain = open_mode::kPlainReadWrite, shared = open_mode::kSharedReadWrite;
  const Case cases[] = {
      {plain, plain, 70},
      {plain, shared, 70},
      {shared, plain, 70},
      {shared, shared, 0},  // shared openings never meet each other
      {plain, open_mode::kRead, 70},
      {shared, open_mode::kRead | open_mode::kDenyNone, 0},
  };
  for (const auto& c : cases) {
    int h = -1;
    ASSERT_EQ(dos->open("TABLE.DAT", c.mine, &h), 0);
    EXPECT_EQ(in_other_program(tmp.path, dos_open(c.theirs)), c.result)
        << std::hex << "mine " << int(c.mine) << " theirs " << int(c.theirs);
    dos->close(h);
    // Once closed here, the other program gets in whatever it asks.
    EXPECT_EQ(in_other_program(tmp.path, dos_open(c.theirs)), 0);
  }
  int h = -1;
  ASSERT_EQ(dos->open("TABLE.DAT", plain, &h), 0);
  EXPECT_EQ(in_other_program(tmp.path, [](Dos& d, NumberedFiles&) {
              int x = -1;
              return d.open("TABLE.DAT", open_mode::kSharedReadWrite, &x);
            }),
            32);  // DOS's code for it: sharing violation
}

TEST_F(SharingTest, RecordFilesOfTwoStations) {
  files->open_record(1, "TABLE.DAT", 10, true);
  auto theirs = [](bool shared) {
    return [shared](Dos&, NumberedFiles& f) {
      f.open_record(7, "TABLE.DAT", 10, shared);
      f.get(7, 1);
      return f.buffer(7) == "RECORD ONE" ? 0 : 1;
    };
  };
  EXPECT_EQ(in_other_program(tmp.path, theirs(true)), 0);
  EXPECT_EQ(in_other_program(tmp.path, theirs(false)), 70);
  // Output elsewhere must not empty the file this station has open.
  EXPECT_EQ(in_other_program(tmp.path, [](Dos&, NumberedFiles& f) {
              f.open_output(2, "TABLE.DAT");
              return 0;
            }),
            70);
  EXPECT_EQ(table(), "RECORD ONE");
  EXPECT_EQ(in_other_program(tmp.path, [](Dos& d, NumberedFiles&) {
              int h = -1;
              return d.create("TABLE.DAT", 0, &h) == 0 ? 0 : d.last_error().runtime;
            }),
            70);
  EXPECT_EQ(table(), "RECORD ONE");
}

TEST_F(SharingTest, OneCountedLockPerFileInAProgram) {
  const Step shared_elsewhere = dos_open(open_mode::kSharedReadWrite);
  int p1 = -1, p2 = -1, s1 = -1;
  ASSERT_EQ(dos->open("TABLE.DAT", open_mode::kPlainReadWrite, &p1), 0);
  ASSERT_EQ(dos->open("TABLE.DAT", open_mode::kPlainReadWrite, &p2), 0);
  dos->close(p1);
  EXPECT_EQ(in_other_program(tmp.path, shared_elsewhere), 70);  // p2 still holds it
  dos->close(p2);
  EXPECT_EQ(in_other_program(tmp.path, shared_elsewhere), 0);

  // A shared opening joined by a plain one: the lock becomes exclusive, and
  // shared again when the plain one closes.
  ASSERT_EQ(dos->open("TABLE.DAT", open_mode::kSharedReadWrite, &s1), 0);
  EXPECT_EQ(in_other_program(tmp.path, shared_elsewhere), 0);
  ASSERT_EQ(dos->open("TABLE.DAT", open_mode::kPlainReadWrite, &p1), 0);
  EXPECT_EQ(in_other_program(tmp.path, shared_elsewhere), 70);
  dos->close(p1);
  EXPECT_EQ(in_other_program(tmp.path, shared_elsewhere), 0);
  dos->close(s1);
}

TEST_F(SharingTest, SequentialInputLetsOtherReadersIn) {
  files->open_input(1, "TABLE.DAT");
  EXPECT_EQ(in_other_program(tmp.path, [](Dos&, NumberedFiles& f) {
              f.open_input(1, "TABLE.DAT");
              return f.line_input(1) == "RECORD ONE" ? 0 : 1;
            }),
            0);
  EXPECT_EQ(in_other_program(tmp.path, dos_open(open_mode::kPlainReadWrite)), 70);
}

TEST_F(SharingTest, ALockEndsWithItsProgram) {
  // The other program opens the file and ends without closing it.
  EXPECT_EQ(in_other_program(tmp.path, [](Dos& d, NumberedFiles&) {
              int h = -1;
              if (d.open("TABLE.DAT", open_mode::kPlainReadWrite, &h) != 0) return 1;
              ::_exit(0);
              return 0;
            }),
            0);
  int h = -1;
  EXPECT_EQ(dos->open("TABLE.DAT", open_mode::kPlainReadWrite, &h), 0);
}

}  // namespace
}  // namespace virn
