// The Alt-S DOS command window: the typed line goes to the command
// interpreter on a cleared screen; "COMMAND" starts the interactive shell;
// the screen and every drive's directory come back afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/numtext.h"
#include "input/field_editor.h"
#include "input/keys.h"
#include "screen/screen.h"
#include "support/file_harness.h"
#include "virn/platform/exit.h"
#include "virn/platform/recording.h"
#include "virn/platform/shell.h"

namespace virn {
namespace {

using test::FileHarness;

constexpr uint8_t kWindow = 0x1F, kMessage = 0x4F, kPrompt = 0x0E;

// Remembers the screen's rows (CP437) at every key wait.
using Rows = std::vector<std::string>;
class ScreenAtEachWait : public KeyHooks {
 public:
  explicit ScreenAtEachWait(const Display& d) : display_(d) {}
  void idle() override {
    Rows rows;
    for (int r = 1; r <= Display::kRows; ++r) rows.push_back(display_.row_text(r));
    screens.push_back(rows);
  }
  std::vector<Rows> screens;

 private:
  const Display& display_;
};

class DosWindowTest : public ::testing::Test {
 protected:
  DosWindowTest() {
    auto& c = h.rt.settings.colours;
    c[static_cast<int>(Colour::Window)] = kWindow;
    c[static_cast<int>(Colour::Message)] = kMessage;
    c[static_cast<int>(Colour::Prompt)] = kPrompt;
    DRAWBOX(h.rt, 0, 8192, 0, 0, 0, 0, 0, 0, 0, 0, "");
    serve_hot_keys_in_pauses(h.rt);  // ANYKEY waits through GETKEY too
    h.rt.hooks = &waits;
    InterpreterHooks hooks;
    hooks.console = [this](std::string_view bytes) { h.display.tty_write(bytes); };
    hooks.clear_screen = [this] { h.display.clear(); };
    interpreter = std::make_unique<DosCommandInterpreter>(*h.dos, programs, hooks);
    h.rt.shell = interpreter.get();
    PRINTAT(h.rt, 1, 1, 0x07, "VIRN screen before the window");
    PRINTAT(h.rt, 13, 30, 0x17, "a line under the window");
    h.display.set_cursor(7, 33);
  }

  // Alt-S at a key wait, then the window's keys; the code GETKEY hands on.
  int alt_s(const std::string& keys) {
    h.type("ALT-S " + keys);
    std::string key_text = "unchanged";
    const int code = GETKEY(h.rt, key_text);
    EXPECT_EQ(key_text, "");
    EXPECT_TRUE(h.keys.used_up());
    return code;
  }
  // The screen at the last key wait (the "Press any key" pause).
  const Rows& last_wait() const { return waits.screens.back(); }
  static std::string line(const Rows& screen, int row) { return screen.at(static_cast<size_t>(row - 1)); }

  FileHarness h;
  ProgramRegistry programs;
  std::unique_ptr<DosCommandInterpreter> interpreter;
  ScreenAtEachWait waits{h.display};
};

TEST_F(DosWindowTest, WindowAndFieldLayout) {
  h.type("ALT-S \"dir\"");
  std::string key_text;
  EXPECT_THROW(GETKEY(h.rt, key_text), ProgramExit);  // the script ends in the field
  EXPECT_EQ(h.row(12).substr(14, 58), "\xDA" + repeat('\xC4', 56) + "\xBF");
  EXPECT_EQ(h.row(13).substr(19, 19), "Enter DOS Command: ");
  EXPECT_EQ(h.display.attr_at(13, 20), kWindow);
  EXPECT_EQ(h.row(13).substr(38, 22), "\xDD" "DIR" + spaces(17) + "\xDE");
  EXPECT_EQ(h.display.attr_at(13, 40), h.rt.settings.InputColour);
  EXPECT_EQ(h.row(14).substr(14, 1), "\xC0");
  EXPECT_EQ(h.display.cursor_col(), 43);
}

TEST_F(DosWindowTest, CopyTypedInLowerCaseRunsAndTheScreenComesBack) {
  h.write("A.TXT", "flight log\r\n");
  const auto before = h.display.memory();
  EXPECT_EQ(alt_s("\"copy a.txt b.txt\" ENTER SPACE"), 0);
  EXPECT_EQ(h.read("B.TXT"), "flight log\r\n");
  // While the pause waited: the cleared screen, the command's output on the
  // line after the first, and the pause on row 25.
  EXPECT_EQ(line(last_wait(), 1), spaces(80));
  EXPECT_EQ(rtrim(line(last_wait(), 2)), "        1 file(s) copied");
  EXPECT_EQ(rtrim(line(last_wait(), 25)), "Press any key to continue...");
  EXPECT_EQ(h.display.memory(), before);
  EXPECT_EQ(h.display.cursor_row(), 7);
  EXPECT_EQ(h.display.cursor_col(), 33);
}

TEST_F(DosWindowTest, CommandTextGoesToTheInterpreterUpperCasedAndTrimmed) {
  RecordingInterpreter rec;
  h.rt.shell = &rec;
  alt_s("\"  del *.bak\" ENTER SPACE");
  EXPECT_EQ(rec.commands, std::vector<std::string>{"DEL *.BAK"});
}

TEST_F(DosWindowTest, DrivesAndDirectoriesAreRestored) {
  std::filesystem::create_directory(h.dir / "SUB");
  h.drives.mount_fixed('D', h.dir.path().string());
  alt_s("\"cd sub\" ENTER SPACE");
  alt_s("\"d:\" ENTER SPACE");
  EXPECT_EQ(h.drives.cwd('C'), "\\");
  EXPECT_EQ(h.drives.current(), 'C');
  // Another drive's directory comes back too, and so does one that was not
  // at its root before.
  alt_s("\"cd d:\\sub\" ENTER SPACE");
  EXPECT_EQ(rtrim(line(last_wait(), 2)), "");  // the command did its work
  EXPECT_EQ(h.drives.cwd('D'), "\\");
  h.drives.set_cwd('C', "\\SUB");
  alt_s("\"cd \\\\\" ENTER SPACE");  // the script's \\ is one backslash
  EXPECT_EQ(rtrim(line(last_wait(), 2)), "");
  EXPECT_EQ(h.drives.cwd('C'), "\\SUB");
}

TEST_F(DosWindowTest, NothingRunsForABlankCommandOrF10) {
  RecordingInterpreter rec;
  h.rt.shell = &rec;
  const auto before = h.display.memory();
  alt_s("ENTER");
  alt_s("\"dir\" ESC ENTER");  // Esc only blanks the field
  alt_s("\"dir\" F10");
  EXPECT_TRUE(rec.commands.empty());
  EXPECT_EQ(rec.shells, 0);
  EXPECT_EQ(h.display.memory(), before);
}

TEST_F(DosWindowTest, FailingCommandShowsTheInterpretersMessage) {
  const auto before = h.display.memory();
  alt_s("\"xyzzy\" ENTER SPACE");
  EXPECT_EQ(rtrim(line(last_wait(), 2)), "Bad command or file name");
  EXPECT_EQ(h.display.memory(), before);
}

TEST_F(DosWindowTest, WithoutAnInterpreterTheCommandIsRefused) {
  h.rt.shell = nullptr;
  alt_s("\"ver\" ENTER SPACE");
  EXPECT_EQ(rtrim(line(last_wait(), 2)), "Bad command or file name");
}

TEST_F(DosWindowTest, CommandShowsTheExitLineAndStartsTheShell) {
  // Typed in lower case, the field makes it COMMAND.
  struct Shell : RecordingInterpreter {
    explicit Shell(const Display& d) : display(d) {}
    int run_interactive_shell() override {
      row1 = display.row_text(1);
      attr_type = display.attr_at(1, 1);
      attr_exit = display.attr_at(1, 7);
      cursor_row = display.cursor_row();
      cursor_col = display.cursor_col();
      return RecordingInterpreter::run_interactive_shell();
    }
    const Display& display;
    std::string row1;
    int attr_type = 0, attr_exit = 0, cursor_row = 0, cursor_col = 0;
  } shell(h.display);
  h.rt.shell = &shell;
  alt_s("\"command\" ENTER SPACE");
  EXPECT_EQ(shell.shells, 1);
  EXPECT_TRUE(shell.commands.empty());
  EXPECT_EQ(rtrim(shell.row1), "Type 'EXIT' at the DOS command line to return to VIRN");
  EXPECT_EQ(shell.attr_type, kPrompt);
  EXPECT_EQ(shell.attr_exit, kMessage);
  EXPECT_EQ(shell.cursor_row, 4);
  EXPECT_EQ(shell.cursor_col, 1);
}

TEST_F(DosWindowTest, CommandRunsTheShellNamedBySHELL) {
  // A stand-in for the user's shell that leaves a mark where it ran.
  const auto script = h.dir / "fakeshell";
  test::write_file(script, "#!/bin/sh\necho ran > \"$PWD/SHELLRAN\"\n");
  ::chmod(script.c_str(), 0700);
  const char* old = std::getenv("SHELL");
  const std::string saved = old ? old : "";
  ::setenv("SHELL", script.c_str(), 1);
  alt_s("\"COMMAND\" ENTER SPACE");
  if (old) {
    ::setenv("SHELL", saved.c_str(), 1);
  } else {
    ::unsetenv("SHELL");
  }
  EXPECT_EQ(h.read("SHELLRAN"), "ran\n");
  EXPECT_EQ(rtrim(line(waits.screens.back(), 1)), "Type 'EXIT' at the DOS command line to return to VIRN");
}

TEST_F(DosWindowTest, AltSInsideTheWindowDoesNotOpenAnother) {
  RecordingInterpreter rec;
  h.rt.shell = &rec;
  const auto before = h.display.memory();
  alt_s("\"v\" ALT-S \"er\" ENTER SPACE");
  EXPECT_EQ(rec.commands, std::vector<std::string>{"VER"});
  EXPECT_EQ(h.display.memory(), before);
}

TEST_F(DosWindowTest, EditorStateOfTheInterruptedEditIsKept) {
  RecordingInterpreter rec;
  h.rt.shell = &rec;
  h.rt.field_editor.preset_position = 3;
  h.rt.field_editor.tab_mark = true;
  h.rt.field_editor.last_position = 5;
  alt_s("\"ver\" TAB SPACE");
  // The window's own field started at position 1 despite the preset.
  EXPECT_EQ(rec.commands, std::vector<std::string>{"VER"});
  EXPECT_EQ(h.rt.field_editor.preset_position, 3);
  EXPECT_TRUE(h.rt.field_editor.tab_mark);
  EXPECT_EQ(h.rt.field_editor.last_position, 5);
  EXPECT_FALSE(h.rt.field_editor.dos_window_open);
}

}  // namespace
}  // namespace virn
