// The Alt-S DOS command window: one command line typed in a field, run by the
// operating system's command interpreter on a cleared screen, then the
// screen, the current drive and every drive's current directory as before.
#include <string>
#include <vector>

#include "core/numtext.h"
#include "input/field_editor.h"
#include "input/keys.h"
#include "screen/screen.h"
#include "virn/platform/drives.h"
#include "virn/platform/shell.h"

namespace virn {

namespace {

// Where each drive stood before the command ran.
struct DriveMarks {
  struct Mark {
    char letter;
    std::string folder;  // the diskette (or folder) in the drive
    std::string cwd;
  };
  char current = 0;
  std::vector<Mark> marks;

  void save(const Drives* drives) {
    if (drives == nullptr) return;
    current = drives->current();
    for (char c = 'A'; c <= 'Z'; ++c) {
      if (drives->exists(c)) marks.push_back({c, drives->folder(c), drives->cwd(c)});
    }
  }

  void restore(Drives* drives) const {
    if (drives == nullptr) return;
    for (const auto& m : marks) {
      // A drive whose diskette was changed meanwhile starts at its root, as
      // the new diskette need not hold the old directory.
      if (drives->exists(m.letter) && drives->folder(m.letter) == m.folder) {
        drives->set_cwd(m.letter, m.cwd);
      }
    }
    if (current != 0) drives->set_current(current);
  }
};

// Keeps the editor state of whatever waited for the key that opened the
// window, and marks the window open meanwhile.
class WindowScope {
 public:
  explicit WindowScope(Runtime& rt)
      : rt_(rt),
        saved_(rt.field_editor),
        cursor_start_(rt.display.cursor_start()),
        cursor_end_(rt.display.cursor_end()) {
    FieldEditorState& st = rt.field_editor;
    st.dos_window_open = true;
    st.preset_position = 0;
    st.keep_tail = false;
    st.bracket_toggle_allowed = false;
  }
  ~WindowScope() {
    rt_.field_editor = saved_;
    rt_.display.set_cursor_shape(cursor_start_, cursor_end_);
  }
  WindowScope(const WindowScope&) = delete;
  WindowScope& operator=(const WindowScope&) = delete;

 private:
  Runtime& rt_;
  FieldEditorState saved_;
  uint8_t cursor_start_;
  uint8_t cursor_end_;
};

}  // namespace

void dos_command_window(Runtime& rt) {
  // Alt-S inside the window's own field: the window is open already.
  if (rt.field_editor.dos_window_open) return;
  WindowScope scope(rt);
  DriveMarks drives;
  drives.save(rt.drives);

  const uint8_t window = rt.settings.colour(Colour::Window);
  DRAWBOX(rt, 4, 2, window, 12, 15, 14, 72, 1, 0, 0, "");
  PRINTAT(rt, 13, 20, window, "Enter DOS Command: ");
  std::string line = spaces(20);
  int exit_code = 1;
  FLDEDIT(rt, 13, 40, 20, 2, line, exit_code);
  WINREST(rt);

  const std::string command = trim(line);
  if (!command.empty() && exit_code != 0) {
    DRAWBOX(rt, 1, 0, 0, 1, 1, 25, 80, 0, 0, 0, "");
    rt.display.clear();
    const bool shell = command == "COMMAND";
    if (shell) {
      PRINTAT(rt, 1, 1, rt.settings.colour(Colour::Prompt),
              "Type '    ' at the DOS command line to return to VIRN");
      PRINTAT(rt, 1, 7, rt.settings.colour(Colour::Message), "EXIT");
      rt.display.set_cursor(4, 1);
    } else {
      rt.display.tty_newline();
    }
    CURSON(rt);
    if (rt.shell == nullptr) {
      // No interpreter behind this program: said as COMMAND.COM says it.
      rt.display.tty_write("Bad command or file name");
    } else if (shell) {
      rt.shell->run_interactive_shell();
    } else {
      rt.shell->run(command);
    }
    rt.display.tty_newline();
    ANYKEY(rt);
    WINREST(rt);
  }
  drives.restore(rt.drives);
}

}  // namespace virn
