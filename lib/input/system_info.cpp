// The Ctrl-Home system information window: three byte counts of the
// program's free memory and the free space of the current drive.
#include "input/system_info.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "core/numtext.h"
#include "input/keys.h"
#include "screen/screen.h"
#include "virn/platform/dos.h"
#include "virn/platform/drives.h"

namespace virn {

namespace {

// The pictures of the window; a figure wider than its picture is shown as the
// largest one the picture holds (a host has far more memory than these
// eight digits were made for).
constexpr const char* kBytesPicture = "##,###,###";
constexpr const char* kDiskPicture = "###,###,###";
constexpr uint64_t kBytesMax = 99'999'999;
constexpr uint64_t kDiskMax = 999'999'999;

constexpr const char* kTitle = "Press Any Key to Continue";

// A "Name:   1234 kB" line of a /proc status file, in bytes; 0 when absent.
uint64_t proc_kb_field(const char* file, const std::string& name) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, name.size(), name) != 0 || line.size() <= name.size() ||
        line[name.size()] != ':')
      continue;
    std::istringstream fields(line.substr(name.size() + 1));
    uint64_t kb = 0;
    fields >> kb;
    return kb * 1024;
  }
  return 0;
}

uint64_t free_stack_bytes() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void* low = nullptr;
  size_t size = 0;
  const int rc = pthread_attr_getstack(&attr, &low, &size);
  pthread_attr_destroy(&attr);
  if (rc != 0 || low == nullptr) return 0;
  // The stack grows down towards `low`; the frame address is the real stack
  // even where a sanitizer keeps locals elsewhere.
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const auto bottom = reinterpret_cast<uintptr_t>(low);
  return here > bottom ? here - bottom : 0;
}

uint64_t free_string_bytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.fordblks;
}

uint64_t free_memory_bytes() {
  uint64_t avail = proc_kb_field("/proc/meminfo", "MemAvailable");
  if (avail == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) avail = uint64_t(pages) * uint64_t(page);
  }
  auto cap = [&](int resource, const char* used_field) {
    struct rlimit lim;
    if (getrlimit(resource, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return;
    const uint64_t used = proc_kb_field("/proc/self/status", used_field);
    const uint64_t room = lim.rlim_cur > used ? lim.rlim_cur - used : 0;
    avail = std::min(avail, room);
  };
  cap(RLIMIT_AS, "VmSize");
  cap(RLIMIT_DATA, "VmData");
  return avail;
}

// Console output of a figure through its picture at (row, col).
void print_using(Runtime& rt, int row, int col, const char* picture, uint64_t value,
                 uint64_t max) {
  rt.display.set_cursor(row, col);
  rt.display.tty_write(format_using(picture, static_cast<double>(std::min(value, max))));
}

}  // namespace

int disk_used_percent(uint64_t total, uint64_t free) {
  if (total == 0) return 0;
  const uint64_t used = free >= total ? 0 : total - free;
  return static_cast<int>(round_to_long(static_cast<double>(used) * 100.0 / static_cast<double>(total)));
}

SystemFigures measure_system(Runtime& rt) {
  SystemFigures f;
  f.stack_free = free_stack_bytes();
  f.string_free = free_string_bytes();
  f.memory_free = free_memory_bytes();
  DiskSpace space;
  bool have_space = false;
  if (rt.dos != nullptr)
    have_space = rt.dos->disk_space('@', &space) == 0;
  else if (rt.drives != nullptr)
    have_space = !rt.drives->space(rt.drives->current(), &space);
  if (have_space) {
    f.disk_free = space.free_bytes();
    f.disk_total = space.total_bytes();
  }
  return f;
}

void show_system_info(Runtime& rt, const SystemFigures& f) {
  const auto& s = rt.settings;
  const uint8_t prompt = s.colour(Colour::Prompt);
  const uint8_t text = s.colour(Colour::Text);
  const uint8_t bright = s.colour(Colour::Bright);
  const int cursor_row = rt.display.cursor_row();
  const int cursor_col = rt.display.cursor_col();
  const uint8_t console_attr = rt.display.tty_attr();

  const int title_col =
      static_cast<int>(round_to_long((40 - static_cast<double>(std::string_view(kTitle).size())) / 2 + 39));
  DRAWBOX(rt, 4, 2, prompt, 19, 39, 25, 80, 1, title_col, s.colour(Colour::Alert), kTitle);
  for (int row = 20; row <= 24; ++row) PRINTAT(rt, row, 40, prompt, spaces(20));

  PRINTAT(rt, 20, 40, prompt, "Stack Space:");
  PRINTAT(rt, 21, 40, prompt, "String Space:");
  PRINTAT(rt, 22, 40, prompt, "Memory Available:");
  PRINTAT(rt, 23, 40, prompt, "Disk Space Available:");
  PRINTAT(rt, 24, 40, prompt, "Disk Space Used:");

  // The figures go out as console output, in the window's colour.
  rt.display.set_tty_attr(prompt);
  print_using(rt, 20, 62, kBytesPicture, f.stack_free, kBytesMax);
  print_using(rt, 21, 62, kBytesPicture, f.string_free, kBytesMax);
  print_using(rt, 22, 62, kBytesPicture, f.memory_free, kBytesMax);
  print_using(rt, 23, 61, kDiskPicture, f.disk_free, kDiskMax);
  for (int row = 20; row <= 23; ++row) PRINTAT(rt, row, 72, text, " Bytes");

  // Two digits start at column 70; "100" starts one column earlier so that
  // the unit at column 72 does not cover its last digit.
  const std::string percent = num_trimmed(disk_used_percent(f.disk_total, f.disk_free));
  PRINTAT(rt, 24, std::min<int>(70, 72 - static_cast<int>(percent.size())), bright, percent);
  PRINTAT(rt, 24, 72, text, " Percent");

  rt.wait_key();
  WINREST(rt);
  rt.display.set_tty_attr(console_attr);
  rt.display.set_cursor(cursor_row, cursor_col);
}

void system_info_window(Runtime& rt) { show_system_info(rt, measure_system(rt)); }

}  // namespace virn
