// The sign-on hand-off file and the rules for trusting it.
#include "virn/platform/signon.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace virn {
namespace {

namespace fs = std::filesystem;

// Each test works on real files in a directory of its own, which TearDown deletes with all it
// holds. put writes chosen bytes under a chosen mode, record_bytes turns a SignOnRecord into the
// bytes of a valid file, and the tests then ask read_signon whether it accepts the path. The last
// test goes the other way, through write_signon and back.
class SignOnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "virn-signon-XXXXXX").string();
    // mkdtemp fills in the X's inside tmpl itself, so dir_ can only be taken from tmpl afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string put(const std::string& name, const std::string& bytes, mode_t mode) {
    std::string p = (dir_ / name).string();
    std::ofstream(p, std::ios::binary) << bytes;
    // The temporary stream is already closed here, so the bytes are on file. An explicit chmod is
    // needed because the umask limits the mode of a new file: under 022 it could never come out
    // group-writable.
    chmod(p.c_str(), mode);
    return p;
  }

  static std::string record_bytes(const SignOnRecord& r) {
    // The length is passed because a good record holds a zero at byte 1; read as a C string it
    // would end after the level byte.
    return std::string(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size());
  }

  fs::path dir_;
};

TEST_F(SignOnTest, TrustRules) {
  const std::string good = record_bytes(SignOnRecord::make(7, "CAPT. R. OKAFOR"));
  std::string bad_check = good;
  bad_check[1] = 1;
  std::string level_zero = good;
  level_zero[0] = 0;
  struct Case {
    const char* what;
    std::function<std::string()> make;  // returns the path to read
    bool trusted;
  };
  const Case cases[] = {
      {"own file 0600", [&] { return put("s", good, 0600); }, true},
      {"readable by others 0644", [&] { return put("s", good, 0644); }, true},
      {"group-writable 0620", [&] { return put("s", good, 0620); }, false},
      {"world-writable 0602", [&] { return put("s", good, 0602); }, false},
      {"symbolic link to a good file",
       [&] {
         // The target alone would pass every rule, so a refusal can only come from the link.
         std::string target = put("real", good, 0600);
         fs::create_symlink(target, dir_ / "link");
         return (dir_ / "link").string();
       },
       false},
      {"short file", [&] { return put("s", good.substr(0, 40), 0600); }, false},
      {"long file", [&] { return put("s", good + "\n", 0600); }, false},
      {"empty file", [&] { return put("s", "", 0600); }, false},
      {"check byte not 0", [&] { return put("s", bad_check, 0600); }, false},
      {"level 0", [&] { return put("s", level_zero, 0600); }, false},
      {"missing", [&] { return (dir_ / "none").string(); }, false},
      {"no file named", [] { return std::string(); }, false},
      {"a directory", [&] { return dir_.string(); }, false},
      {"a FIFO (must not hang)",
       [&] {
         std::string p = (dir_ / "fifo").string();
         // A plain blocking open of a FIFO for reading waits for a writer, and none ever comes
         // here.
         mkfifo(p.c_str(), 0600);
         return p;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is made only now, not when the table is built, since most cases share the name "s"
    // and would overwrite one another.
    std::string path = c.make();
    auto r = read_signon(path);
    EXPECT_EQ(r.has_value(), c.trusted);
    if (r) {
      EXPECT_EQ(r->level(), 7);
      // The name has 15 characters, so 24 blanks fill the 39-byte text field.
      EXPECT_EQ(r->text(), "CAPT. R. OKAFOR" + std::string(39 - 15, ' '));
    }
    // Removing a name that isn't there is no error, so one cleanup serves all cases.
    fs::remove(dir_ / "s");
    fs::remove(dir_ / "link");
    fs::remove(dir_ / "real");
    fs::remove(dir_ / "fifo");
  }
}

TEST_F(SignOnTest, FileOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  std::string p = put("s", record_bytes(SignOnRecord::make(3, "X")), 0600);
  ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(read_signon(p));
  // Given back to the caller, the same bytes and mode are accepted, which pins the refusal on the
  // owner.
  ASSERT_EQ(chown(p.c_str(), geteuid(), getegid()), 0);
  EXPECT_TRUE(read_signon(p));
}

TEST_F(SignOnTest, WriterMakesATrustedFileAndReplacesALinkWithoutFollowingIt) {
  mode_t old_mask = umask(0);  // a careless umask must not widen the mode
  std::string p = (dir_ / "signon").string();
  std::string error;
  ASSERT_TRUE(write_signon(p, SignOnRecord::make(255, std::string(50, 'N')), &error)) << error;
  // The umask belongs to the whole process, so it is put back for whatever runs next.
  umask(old_mask);
  struct stat st {};
  // lstat looks at the name itself and would not follow a link.
  ASSERT_EQ(lstat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  auto r = read_signon(p);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->level(), 255);
  EXPECT_EQ(r->text(), std::string(39, 'N'));  // cut to the record's 39 bytes

  std::string victim = put("victim", "keep me", 0600);
  fs::path link = dir_ / "link";
  fs::create_symlink(victim, link);
  ASSERT_TRUE(write_signon(link.string(), SignOnRecord::make(2, "B"), &error)) << error;
  std::ifstream in(victim);
  std::string kept((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(kept, "keep me");
  EXPECT_FALSE(fs::is_symlink(link));
  // read_signon refuses links, so getting level 2 back also shows that a regular file took the
  // link's place.
  EXPECT_EQ(read_signon(link.string())->level(), 2);

  EXPECT_FALSE(write_signon((dir_ / "no" / "such" / "dir").string(), SignOnRecord::make(1, ""), &error));
  EXPECT_NE(error.find("no/such/dir"), std::string::npos) << error;
  // Nothing is left behind by the writes.
  int entries = 0;
  // A temporary file left by a write, or a folder made for the failed one, would raise the count
  // above 3.
  for ([[maybe_unused]] auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 3);  // signon, victim, link
}

}  // namespace
}  // namespace virn
