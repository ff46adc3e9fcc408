// The figures of the Ctrl-Home system information window and how they are
// measured, kept apart from the window so the arithmetic can be checked.
#pragma once

#include <cstdint>

#include "core/runtime.h"

namespace virn {

struct SystemFigures {
  uint64_t stack_free = 0;   // "Stack Space:"
  uint64_t string_free = 0;  // "String Space:"
  uint64_t memory_free = 0;  // "Memory Available:"
  uint64_t disk_free = 0;    // "Disk Space Available:" (current drive)
  uint64_t disk_total = 0;
};

// round((total - free) * 100 / total), halves to even; a drive that reports
// no size (not ready, or no drive service) counts as 0 percent used.
int disk_used_percent(uint64_t total, uint64_t free);

// The free memory of this process and the free space of the current drive:
//   stack   - the main thread's stack below the caller's frame, down to the
//             stack's limit (the soft RLIMIT_STACK for the main thread);
//   strings - memory the allocator holds free and hands out without asking
//             the system for more (mallinfo2 fordblks);
//   memory  - what the system can still give the process: MemAvailable,
//             capped by the address-space and data limits when they are set.
// Disk figures come from the drive-data and free-space queries of the
// current drive ('@'), as DRVINFO reads them: clusters x sectors per
// cluster x bytes per sector.
SystemFigures measure_system(Runtime& rt);

// Draws the window with the given figures, waits for one key (no hot keys;
// the key is discarded) and closes it again. The cursor and the console
// colour are given back as they were.
void show_system_info(Runtime& rt, const SystemFigures& figures);

}  // namespace virn
