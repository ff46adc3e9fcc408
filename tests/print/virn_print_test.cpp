// virn-print as a user runs it: a raw capture to PDF and to text, and the
// failures that must leave no output behind.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "print/pdf_text.h"
#include "support/harness.h"
#include "virn/print/render.h"

namespace virn::print {
namespace {

namespace fs = std::filesystem;

// What a finished command leaves: its exit code and what it wrote to standard output. A status of
// -1 lies outside the 0 to 255 of real exit codes and means that the command could not be started
// or did not exit normally.
struct Outcome {
  int status = -1;
  std::string out;
};

// Runs a shell command line of the test's own making.
Outcome run(const std::string& command) {
  Outcome r;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // The output has been read to its end by now, so the command can't be stuck on a full pipe while
  // pclose waits for it.
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Single quotes keep a path with blanks one shell word; the path itself must hold no single quote.
std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class VirnPrint : public ::testing::Test {
 protected:
  // kCapture is a plain C string, so a zero byte added to it would cut the capture short.
  void SetUp() override { tmp_.write("capture.prn", kCapture); }

  static std::string tool() { return quoted(fs::path(VIRN_PRINT_BIN)); }
  // A file that can't be opened reads as an empty string, so the comparisons fail instead of
  // throwing.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Two pages with the codes a report uses, a box and a condensed line.
  static constexpr const char* kCapture =
      "\x12     Page 1  Rev. 12-23-26\r\n\r\n                              \x1b-1TITLE\x1b-0\r\n"
      "\xc9\xcd\xcd\xbb \x1b" "Ebold\x1b" "F\r\n\x0c"
      "     Page 2\r\n\x0f" "condensed line\x12\r\n\x0c";
  test::TempDir tmp_;
  // Initialised from tmp_, so it must stay declared after it.
  fs::path dir_ = tmp_.path();
};

TEST_F(VirnPrint, TurnsACaptureIntoPdfAndText) {
  // The expected text comes from the renderer called in-process. The literal comparison further
  // down pins it, so the tool and the renderer can't pass by agreeing on wrong text.
  const std::string want = to_text(render(kCapture));
  Outcome text = run(tool() + " --text " + quoted(dir_ / "capture.prn"));
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out, want);
  Outcome piped = run(tool() + " < " + quoted(dir_ / "capture.prn"));
  EXPECT_EQ(piped.out, want) << "standard input, text by default";

  // Standard error is joined in so that a failed run shows its message in the assertion.
  Outcome pdf = run(tool() + " -o " + quoted(dir_ / "out.pdf") + " " + quoted(dir_ / "capture.prn") + " 2>&1");
  ASSERT_EQ(pdf.status, 0) << pdf.out;
  EXPECT_EQ(read(dir_ / "out.pdf").substr(0, 5), "%PDF-");
  EXPECT_EQ(test::pdf_text((dir_ / "out.pdf").string()), want);
  EXPECT_EQ(want, "     Page 1  Rev. 12-23-26\n\n                              TITLE\n╔══╗ bold\n\f"
                  "     Page 2\ncondensed line\n");
  // The capture ends with a form feed, which must not add a third, empty page.
  EXPECT_EQ(test::pdf_pages((dir_ / "out.pdf").string()), 2);
  EXPECT_NE(test::pdf_fonts((dir_ / "out.pdf").string()).find("DejaVuSansMono"), std::string::npos);
  // Only the PDF is left: no work file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(VirnPrint, FailuresSayWhyAndLeaveNoOutput) {
  // An earlier output under the name given to -o, to show that a failed run leaves its content
  // alone.
  std::ofstream(dir_ / "keep.pdf") << "old";
  struct Case {
    std::string args, message;
  } cases[] = {
      {"-o " + quoted(dir_ / "keep.pdf") + " " + quoted(dir_ / "missing.prn"), "cannot read"},
      {"--text " + quoted(dir_), "cannot read"},
      {"-o " + quoted(dir_ / "keep.pdf") + " /dev/null", "nothing to print"},
      {"-o " + quoted(dir_ / "capture.prn" / "out.pdf") + " " + quoted(dir_ / "capture.prn"), "cannot write"},
      {"-o " + quoted(dir_ / "no-folder" / "out.pdf") + " " + quoted(dir_ / "capture.prn"), "cannot write"},
      {"-o", "-o needs"},
      {"--bogus", "unknown option"},
      {"-o x.pdf --text", "exclude"},
  };
  for (const Case& c : cases) {
    // Running inside dir_ makes the relative x.pdf land there if it is ever written, where the
    // final count would see it.
    Outcome r = run("cd " + quoted(dir_) + " && " + tool() + " " + c.args + " 2>&1");
    EXPECT_NE(r.status, 0) << c.args;
    EXPECT_NE(r.out.find("virn-print: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
  }
  EXPECT_EQ(read(dir_ / "keep.pdf"), "old");
  EXPECT_FALSE(fs::exists(dir_ / "no-folder"));
  // The two are capture.prn and keep.pdf.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(VirnPrint, HelpAndCounts) {
  Outcome help = run(tool() + " --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: virn-print [-o OUT.pdf | --text] [FILE]"), std::string::npos);
  // 90 cells overrun the 80 that fit at pica pitch, yet the line counts once; ESC z is the unknown
  // sequence.
  std::ofstream(dir_ / "wide.prn") << std::string(90, 'w') << "\x1bzx\r\n";
  // The order of the redirections matters: standard error goes to the pipe first, then standard
  // output alone is dropped. Reversed, both would be lost.
  Outcome r = run(tool() + " " + quoted(dir_ / "wide.prn") + " 2>&1 >/dev/null");
  EXPECT_NE(r.out.find("1 line(s) ran past the paper's edge"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1 unknown ESC sequence(s)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace virn::print
