// SAVEREST's own small opener: record files in mode "R", shared on a network
// installation from DOS 3 on, names taken as given (never shortened), and
// every error returned to the caller, who puts it to the error window.
// Files SAVEREST only looks at (sources, VIRNDIR.SYS, AIRCRAFT.DAT,
// SAVEREST.SYS) do not come through here: they are read through opens that
// never create (read_whole_file).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/runtime.h"

namespace virn::saverest {

enum class OpenKind {
  kOpen = 0,    // open, an absent file created empty
  kFresh = 2,   // delete, then open a fresh empty file
  kRemove = 3,  // delete; nothing is opened (an absent file is no error)
};

// The access and sharing byte: deny-none sharing on a network installation
// (NetworkFlag set) under DOS 3 or later, else compatibility mode.
uint8_t saverest_open_mode(const Runtime& rt, bool write);

// Opens `name` (a full DOS name) as `kind` says; *handle is -1 after
// kRemove. Returns the DOS code.
int saverest_open(Runtime& rt, OpenKind kind, std::string_view name, int* handle);

}  // namespace virn::saverest
