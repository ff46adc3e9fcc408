// LOGMEND: the state of one run of an operation, shared by the program flow,
// the operations and their tests.
#pragma once

#include <string_view>

namespace virn::logmend {

// The run flags, all cleared each time the menu is shown and set by the menu
// choice or by the words of the command tail.
struct RunFlags {
  bool rebuild_accumulations = false;     // "ACCUM", page 1 item 2
  bool delete_accumulations = false;      // "DACCUM", page 1 item 3
  bool structure_check = false;           // "CHECK", page 1 item 4, F3 in the aircraft window
  bool crew_duty = false;                 // "CREW", page 1 item 5
  bool block_time = false;                // "BLOCKID", page 1 item 6
  bool flight_type = false;               // "PAX", page 1 item 7
  bool hobbs = false;                     // "HOBB", page 1 item 8
  bool charge_rates = false;              // "CHARGE", page 2 item 1
  bool clear_purpose_pointers = false;    // page 2 items 2 and 3
  bool rebuild_purpose_pointers = false;  // page 2 item 3
  bool clear_department_pointers = false; // page 2 item 4
  bool authorizer = false;                // "AUTH"
  bool trace = false;                     // "DEBUG"
  bool batch = false;                     // "ALL"
};

// Where the operations' lines and failure messages go. Interactive runs show
// a line as console output and a failure on row 25 with a beep; batch runs
// write a line to standard output and a failure to standard error. Every
// line a run prints is also kept (findings.h): for the findings window of an
// interactive run and for the run log.
class Report {
 public:
  virtual ~Report() = default;
  // A line the operation prints, of note ("ERROR DETECTED AT RECORD: 4 1").
  virtual void line(std::string_view text) = 0;
  // A failure message ("AIRCRAFT N1 SKIPPED: ITS FILE NAMES ARE NOT SAFE").
  virtual void failure(std::string_view text) = 0;
  // A warning of a walk that goes on ("NO LEG CHARGE AT ..."): a line in a
  // batch run, row 24 of the screen in an interactive one.
  virtual void warning(std::string_view text) { line(text); }
  // A printed line that says where the run is, not what it found
  // ("Searching for Records from 881201 to 261223").
  virtual void status(std::string_view text) { line(text); }
  // Lines that batch runs print as the work goes on and interactive runs
  // keep for their findings window without showing them during the work:
  // of note ("ERROR DETECTED AT RECORD: 4 1") or a status
  // ("STARTING/ENDING RECORD: 1 5").
  virtual void batch_line(std::string_view text) { line(text); }
  virtual void batch_status(std::string_view text) { status(text); }
  // Progress an interactive run shows while it works and keeps nowhere
  // ("Processing Record: 12"); batch runs print nothing.
  virtual void progress(std::string_view) {}
};

// What a run found, gathered over every aircraft of the work list.
struct RunOutcome {
  // Errors were found and files corrected (the run error flag).
  bool errors_corrected = false;
  // A file could not be opened, read or written, or an aircraft was skipped.
  bool failed = false;

  void merge(const RunOutcome& other) {
    errors_corrected = errors_corrected || other.errors_corrected;
    failed = failed || other.failed;
  }
};

}  // namespace virn::logmend
