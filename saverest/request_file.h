// The request file SAVEREST.SYS, through which another program of the suite
// asks for files to be archived to diskettes or restored from them, and the
// answer it gets back: 80-byte records without line ends. Record 1 says who
// asks and what; records 2 to N + 1 name one file each, with the byte range
// to archive, and SAVEREST marks each done with "Y".
//
// Everything here comes from outside: names are taken only when they are
// plain DOS names (platform dos_names), and the binary offset and count are
// never read as text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "saverest/record_fields.h"

namespace virn {
class Dos;
}

namespace virn::saverest {

inline constexpr std::string_view kRequestFileName = "SAVEREST.SYS";
inline constexpr std::size_t kRequestRecordLength = 80;
// Modules a request may name: the catalogue's rows and what the catalogue
// has room for beyond them (the restore request adds two rows after it).
inline constexpr int kLargestRequestModule = 18;

namespace request_layout {
// Record 1.
inline constexpr Field kReturnProgram{1, 12};
inline constexpr Field kKind{13, 1};          // "A" archive, "R" restore
inline constexpr Field kCount{14, 2};         // N, the entry records
inline constexpr Field kFirstText{16, 20};
inline constexpr Field kDrive{36, 1};
inline constexpr Field kSecondText{37, 22};
inline constexpr Field kModule{59, 2};
// An abandoned request's record 1: "ERROR" over the whole record.
inline constexpr Field kAnswerState{1, 80};
// Records 2 to N + 1.
inline constexpr Field kDataName{1, 12};      // may carry a folder prefix
inline constexpr Field kDiskName{13, 12};
inline constexpr Field kDone{25, 1};          // "Y" once archived or restored
inline constexpr Field kOffset{26, 4};        // 32-bit signed, least significant byte first
inline constexpr Field kByteCount{30, 4};
}  // namespace request_layout

struct RequestHeader {
  std::string return_program;  // trimmed; empty: none
  char kind = ' ';             // 'A', 'R', or whatever the record holds
  std::optional<int> count;    // N; nullopt when its text is no number
  std::string first_text;      // as stored (20 bytes)
  std::string second_text;     // as stored (22 bytes)
  char drive = ' ';
  std::optional<int> module;   // nullopt when its text is no number
};

struct RequestEntry {
  int record = 0;            // its record number (2 = the first entry)
  std::string data_name;     // columns 1-12 trimmed, prefix and all
  std::string prefix;        // the folder part of data_name ("MTXTFILE\"), or empty
  std::string name;          // data_name after the prefix
  std::string disk_name;     // columns 13-24 trimmed: the name on the diskette
  bool done = false;         // "Y" in column 25
  int32_t offset = 0;
  int32_t count = 0;
  // name and disk_name are plain DOS names and prefix is empty or a folder
  // prefix of plain names; an invalid entry is never served.
  bool valid = false;
};

enum class RequestProblem {
  kNone,
  kReturnProgram,  // not empty and not a plain DOS name
  kSelf,           // the return program is SAVEREST itself
  kAnswerCopy,     // its answer copy would replace the installation's NETPRINT.SYS
  kModule,         // an "A" or "R" request with a module outside 1-18
  kCount,          // an "A" or "R" request whose N is no number
};

struct Request {
  RequestHeader header;
  // The entries of records 2 to N + 1 that the file holds; an N larger than
  // the records present gives only those.
  std::vector<RequestEntry> entries;
  int missing_entries = 0;  // entries N names past the file's end
  RequestProblem problem = RequestProblem::kNone;
  bool valid() const { return problem == RequestProblem::kNone; }
  bool archive() const { return header.kind == 'A'; }
  bool restore() const { return header.kind == 'R'; }
};

// Record 1 and one entry record read back (short records read NULs).
RequestHeader parse_request_header(std::string_view record);
RequestEntry parse_request_entry(std::string_view record, int record_number);
// Why a request may not be served (kNone when it may).
RequestProblem request_problem(const RequestHeader& header);
// The whole file taken apart and judged.
Request parse_request(std::string_view bytes);
// Reads the file by DOS name (never created). DOS code, or 0.
int read_request(Dos& dos, std::string_view name, Request* out);

// Entry records and the abandoned request's record 1, as written.
void set_done_mark(std::string& record);
std::string error_record();  // "ERROR" + 75 blanks
// Writes "Y" into column 25 of an entry record of the open request file.
int write_done_mark(Dos& dos, int handle, int record_number);
// Writes the "ERROR" record over record 1 of the open request file.
int write_error_record(Dos& dos, int handle);

// The answer copy's name: the return program cut at its first "." + ".SYS"
// ("LOGBOOK.EXE" -> "LOGBOOK.SYS"); nullopt for an empty return program.
std::optional<std::string> answer_copy_name(std::string_view return_program);
// Copies the request file byte for byte to answer_name (DOS names, one
// folder) through a private work file put in its place in one step: the
// requester finds its old answer or the new one, never a part.
int write_answer_copy(Dos& dos, std::string_view request_name, std::string_view answer_name);

}  // namespace virn::saverest
