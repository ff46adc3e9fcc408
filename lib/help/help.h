// Help screens: ready-made full or partial screens painted by name, from the
// program's help library or from a file of the screen's own name.
//
// A help library is a file of 16-byte records (integers little-endian):
//   record 1        bytes 12-15: N, the number of screens (low 16 bits used)
//   records 2..N+1  bytes 0-11: the screen's name, upper case, blank-padded;
//                   bytes 12-15: the byte position of its packed image in
//                   this file, counted from 1
// followed by the packed images (screen/screen.h, SCRLOAD), each ending with
// its FFFFh word. A screen file of its own holds one packed image from its
// first byte.
//
// A screen that is found nowhere is reported once per run in a warning
// window; later misses show nothing.
#pragma once

#include <string>
#include <string_view>

#include "core/runtime.h"

namespace virn {

// Size of a help library record.
inline constexpr int kHelpRecordLength = 16;

// Opens the help library under |file_number| (it stays open for the run) and
// loads its directory. A file number below 1 makes screens of their own be
// tried before the library. A missing library is warned about, and lookups
// then go to screen files only.
void HELPLOAD(Runtime& rt, std::string_view library, int file_number);

// Paints the named screen over the current screen (its transparent cells
// leave what is there), or shows the warning window when it is found nowhere.
// The name is upper-cased; a library entry matches on its first 12
// characters. A name that is not a plain file name of the data folder (a
// drive, a path, a device, a name the file system refuses) is never tried
// as a file of its own.
void HELPSHOW(Runtime& rt, std::string_view screen);

// "WARNING -- The Help file <name> cannot be found!" in a window, until a
// key is pressed; only the first call of the run shows it.
void HELPWARN(Runtime& rt, std::string_view name);

}  // namespace virn
