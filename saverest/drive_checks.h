// The backup drive's figures and type, finding the operating system's
// FORMAT program over the DOS PATH, and formatting a diskette through it
// with the switch that the diskette's type and the user's answer call for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/runtime.h"
#include "virn/platform/drives.h"

namespace virn::saverest {

// --- drive information -----------------------------------------------------------

struct DriveReport {
  int status = 0;           // DOS code of the query; the figures are 0 unless it is 0
  int media = 0;
  int64_t free_bytes = 0;   // -1 for a medium the type table does not know
  uint64_t total_bytes = 0;
  int percent_used = 0;
  std::string type_text;    // "1.44 MEG", "720 K", ..., "FIXED DISK", "UNKNOWN 240"
};

// The type text by media descriptor; F9h is "720 K" up to 737 280 bytes and
// "1.2 MEG" above.
std::string media_type_text(int media, uint64_t total_bytes);
// A type text that starts with a digit is a diskette that can be formatted.
bool is_formattable_type(std::string_view type_text);
// floor((total - free) x 100 / total) in integers; a total of 0 gives 100.
int percent_used(uint64_t free_bytes, uint64_t total_bytes);
// The figures of the drive string's drive ("A:"; ":" or "" the current drive).
DriveReport drive_information(Runtime& rt, std::string_view drive_string);

// --- locating FORMAT --------------------------------------------------------------

// The directory holding FORMAT.COM or FORMAT.EXE: the first entry of the
// DOS PATH (";"-separated) whose "\format.*" search finds one of the two,
// then the first directory of the current drive's root that holds one; ""
// when there is none. An empty PATH entry is the current drive's root. A
// hit in the current drive's root directories comes back with that drive
// ("C:\DOS", "C:" for the root itself), so the command still finds it when
// another drive has been made current since.
std::string locate_format(Dos& dos, std::string_view dos_path);

// --- formatting a diskette ----------------------------------------------------------

struct FormatRequest {
  std::string format_directory;  // from locate_format; "" when FORMAT was not found
  char drive = 'A';              // the backup drive letter
  // The drive's own diskette type: what an unformatted diskette in it is
  // taken to be (its drive query fails until it is formatted).
  std::optional<DisketteGeometry> drive_type;
};

// The request for a drive, with the drive's own type from the drive settings
// (VIRN_DRIVE_A_TYPE / VIRN_DRIVE_B_TYPE); none for other drives.
FormatRequest format_request(const Runtime& rt, std::string format_directory, char drive);

enum class FormatOutcome {
  kNoFormatProgram,  // the row-25 message was shown
  kNotSupported,     // fixed disks and unknown media are never formatted
  kDriveError,       // the drive query failed: status holds its DOS code
  kCancelled,        // the user declined a question
  kRan,              // FORMAT was run: status is the interpreter's
};

struct FormatResult {
  FormatOutcome outcome = FormatOutcome::kCancelled;
  int status = 0;
  std::string command;  // the command line given to the interpreter
};

// The whole formatting dialogue on the screen, with rt.shell running FORMAT.
// The screen (and row 25) are given back as they were.
FormatResult format_diskette(Runtime& rt, const FormatRequest& request);

}  // namespace virn::saverest
