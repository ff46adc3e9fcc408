// A program of the suite reduced to its file services, for the tests of how
// its work files end with it. It reports on descriptor 3 (the screen may be
// a terminal). The command tail says what it does:
//   KEYS    makes a work file beside C:\OUT.DAT, prints its host path, then
//           waits for a key (no key script: used up, status 3)
//   SIGNAL  the same, then waits for input until a signal ends it
//   REWRITE writes "NEW CONTENTS" into C:\OUT.DAT through a work file
//   SWEEP   removes stale work files in C:\ and prints how many
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "virn/platform/program_main.h"

namespace {

int make_work_file(virn::Machine& m) {
  int h = -1;
  if (m.dos().create_work_file("C:\\OUT.DAT", &h) != 0) return 1;
  uint32_t put = 0;
  if (m.dos().write(h, "PART", 4, &put) != 0) return 1;
  dprintf(3, "%s\n", m.dos().work_file_host_path(h).c_str());
  return 0;
}

int body(virn::Machine& m, const std::string& tail) {
  virn::Dos& dos = m.dos();
  if (tail == "KEYS") {
    if (make_work_file(m)) return 1;
    m.keys().wait_key();
    return 0;
  }
  if (tail == "SIGNAL") {
    if (make_work_file(m)) return 1;
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
  }
  if (tail == "REWRITE") {
    int h = -1;
    uint32_t put = 0;
    if (dos.create_work_file("C:\\OUT.DAT", &h) != 0) return 1;
    if (dos.write(h, "NEW ", 4, &put) != 0 || dos.write(h, "CONTENTS", 8, &put) != 0) return 1;
    return dos.finish_work_file(h, "C:\\OUT.DAT") == 0 ? 0 : 1;
  }
  if (tail == "SWEEP") {
    int removed = 0;
    if (dos.remove_stale_work_files("C:\\", &removed) != 0) return 1;
    dprintf(3, "%d\n", removed);
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  return virn::run_program(argc, argv, {"work_file_probe", "work file endings, for tests"}, body);
}
