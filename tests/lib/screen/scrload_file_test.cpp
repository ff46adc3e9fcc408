// The packed screen image loader over an open file, as the help viewer
// calls it: a handle and the byte position of the image inside a library.
#include <gtest/gtest.h>

#include "screen_fixture.h"
#include "virn/platform/dos.h"
#include "virn/platform/drives.h"

namespace virn::test {
namespace {

class ScrloadFileTest : public ScreenTest {
 protected:
  ScrloadFileTest() {
    drives.mount_fixed('C', dir.path().string());
    drives.set_current('C');
    rt.dos = &dos;
    SCHEME(rt, 0);
  }

  int open(const std::string& name, const std::string& bytes) {
    dir.write(name, bytes);
    int handle = -1;
    EXPECT_EQ(dos.open("C:\\" + name, open_mode::kRead, &handle), 0);
    return handle;
  }

  TempDir dir;
  Drives drives;
  Dos dos{drives, nullptr, [] { return DateTime{2026, 12, 23, 10, 30, 0, 0}; }};
};

TEST_F(ScrloadFileTest, PaintsTheImageAtItsPositionInTheFile) {
  // Ten bytes of something else, then the image, then more data.
  const int handle = open("HELP.LIB", std::string("0123456789") + "\xFF\x03" "A\x1F" "B\x4E" "\xFF\xFF" "C\x1F");
  SCRLOAD(rt, handle, 10);
  EXPECT_EQ(text(1, 1, 5), "AAAB ");
  EXPECT_EQ(h.display.attr_at(1, 3), 0x1F);
  EXPECT_EQ(h.display.attr_at(1, 4), 0x4E);

  // The same file read again from another position: the loader seeks first.
  SCRLOAD(rt, handle, 14);
  EXPECT_EQ(text(1, 1, 5), "BAAB ");
}

TEST_F(ScrloadFileTest, BadHandleOrPositionPaintsNothing) {
  const int handle = open("ONE.SCR", "A\x1F\xFF\xFF");
  fill_pattern();
  const Cells before = snapshot();
  SCRLOAD(rt, handle + 40, 0);  // not an open handle
  SCRLOAD(rt, handle, -1);      // the seek fails
  SCRLOAD(rt, handle, 1000);    // past the end: nothing to read
  EXPECT_EQ(differences(before, snapshot()), "");
  rt.dos = nullptr;
  SCRLOAD(rt, handle, 0);
  EXPECT_EQ(differences(before, snapshot()), "");
}

}  // namespace
}  // namespace virn::test
