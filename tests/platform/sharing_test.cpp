// Sharing between two programs on one data folder: the second program is a
// real second process (fork) with drives and file services of its own, so the
// locks meet as they do between two stations.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <utility>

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

// Another program that waits for a word on a pipe, then takes one step
// (the step's outcome is its exit status).
class Waiting {
 public:
  Waiting(const fs::path& folder, Step before, Step after) {
    int go[2], done[2];
    if (::pipe(go) != 0 || ::pipe(done) != 0) return;
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(go[1]);
      ::close(done[0]);
      int result = 0;
      {
        Drives drives = Drives::from_settings({{'C', folder.string()}});
        Dos dos(drives, nullptr, fixed_time);
        NumberedFiles files(dos);
        char c = char(before(dos, files));
        if (::write(done[1], &c, 1) != 1 || ::read(go[0], &c, 1) != 1) ::_exit(250);
        result = after(dos, files);
        if (::write(done[1], &c, 1) != 1) ::_exit(251);
        while (::read(go[0], &c, 1) > 0) {  // holds what it opened until told
        }
      }
      ::_exit(result);
    }
    ::close(go[0]);
    ::close(done[1]);
    go_ = go[1];
    done_ = done[0];
    char c = 1;
    ready_ = pid_ > 0 && ::read(done_, &c, 1) == 1 && c == 0;
  }
  ~Waiting() { end(); }
  bool ready() const { return ready_; }
  // Takes the step and waits until it is taken.
  void step() {
    char c = 'g';
    if (::write(go_, &c, 1) == 1) (void)!::read(done_, &c, 1);
  }
  int end() {
    if (go_ >= 0) ::close(go_);
    go_ = -1;
    if (done_ >= 0) ::close(done_);
    done_ = -1;
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    pid_ = -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int go_ = -1, done_ = -1;
  bool ready_ = false;
  int status_ = -1;
};

// The other station's new TABLE.DAT put in place over its hold.
int put_new_table(Dos& dos, int held, const char* text) {
  int h = -1;
  uint32_t put = 0;
  if (dos.create("TABLE.NEW", 0, &h) != 0 || dos.write(h, text, uint32_t(std::strlen(text)), &put) != 0) return 1;
  dos.close(h);
  return dos.replace("TABLE.NEW", "TABLE.DAT", held) == 0 ? 0 : 2;
}

// Another station replaces or removes the file in the moment between this
// station's opening of it and the lock: the opening holds the file the name
// gives now (or finds none), never the one that went.
TEST_F(SharingTest, AFileReplacedBeforeItsLockIsOpenedAgain) {
  struct Case {
    std::string name;
    uint8_t mode;
    bool remove;
  };
  const Case cases[] = {{"shared, replaced", open_mode::kSharedReadWrite, false},
                        {"plain, replaced", open_mode::kPlainReadWrite, false},
                        {"shared, removed", open_mode::kSharedReadWrite, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(tmp.path / "TABLE.DAT", std::ios::binary) << "RECORD ONE";
    int held = -1;
    const bool remove = c.remove;
    Waiting other(
        tmp.path, [&](Dos& d, NumberedFiles&) { return d.open("TABLE.DAT", open_mode::kPlainReadWrite, &held); },
        [&, remove](Dos& d, NumberedFiles&) {
          if (!remove) return put_new_table(d, held, "RECORD TWO");
          d.close(held);
          return d.remove("TABLE.DAT");
        });
    ASSERT_TRUE(other.ready());
    bool stepped = false;
    dos->set_lock_hook([&](std::string_view) {
      if (!std::exchange(stepped, true)) {
        other.step();
        if (!remove) other.end();  // its hold goes with it
      }
    });
    int h = -1;
    const int rc = dos->open("TABLE.DAT", c.mode, &h);
    dos->set_lock_hook(nullptr);
    ASSERT_TRUE(stepped);
    EXPECT_EQ(other.end(), 0);
    if (remove) {
      EXPECT_EQ(rc, 2);
      continue;
    }
    ASSERT_EQ(rc, 0);
    char text[16] = {};
    uint32_t got = 0;
    ASSERT_EQ(dos->read(h, text, sizeof text, &got), 0);
    EXPECT_EQ(std::string(text, got), "RECORD TWO");
    // What is written goes to the file of that name.
    uint32_t at = 0, put = 0;
    ASSERT_EQ(dos->seek(h, 0, 0, &at), 0);
    ASSERT_EQ(dos->write(h, "RECORD 3", 8, &put), 0);
    dos->close(h);
    EXPECT_EQ(table(), "RECORD 3WO");
  }
}

// A replace meets another station's new file, put in place (and opened
// there) between its look at the target and its lock: it refuses as for a
// file in use, and the other station's file stays.
TEST_F(SharingTest, AReplaceLeavesANewFileThatCameBeforeItsLock) {
  Waiting other(
      tmp.path, [](Dos&, NumberedFiles&) { return 0; },
      [](Dos& d, NumberedFiles&) {
        int h = -1;
        if (put_new_table(d, -1, "THEIRS") != 0) return 1;
        return d.open("TABLE.DAT", open_mode::kSharedReadWrite, &h) == 0 ? 0 : 3;
      });
  ASSERT_TRUE(other.ready());
  std::ofstream(tmp.path / "MINE.NEW", std::ios::binary) << "MINE";
  bool stepped = false;
  dos->set_lock_hook([&](std::string_view) {
    if (!std::exchange(stepped, true)) other.step();
  });
  EXPECT_NE(dos->replace("MINE.NEW", "TABLE.DAT"), 0);
  dos->set_lock_hook(nullptr);
  EXPECT_TRUE(stepped);
  EXPECT_EQ(dos->last_error().dos, 32);
  EXPECT_EQ(other.end(), 0);
  EXPECT_EQ(table(), "THEIRS");
  EXPECT_TRUE(fs::exists(tmp.path / "MINE.NEW"));
}

}  // namespace
}  // namespace virn
