// The year's figures out of the flight logs: every passenger row of every
// charged leg of a completed logsheet in a span of months, with the amount
// LOGMEND stored for it, read from the data folder and never written.
//
// What a row carries and where it comes from:
//   leg        the logsheet header (date key, date, number) and the leg
//              record (airports, distance in nautical miles)
//   code, department, charged-to
//              the passenger block of the leg's purpose record (the record
//              the leg's purpose pointer names, when it names this leg); a
//              blank department: see Source
//   amount     the passenger's packed single in the leg's companion record;
//              for a leg whose payer (method "A" or "R") is no row that holds
//              the payer's amount, a payer row carries the header companion
//              record's entry for the leg
//   name, employee code
//              today's PASSEN.DAT, by the passenger ID
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace virn::report {

// The files of the data folder, read whole. Names are DOS names as the
// programs open them.
class FolderFiles {
 public:
  virtual ~FolderFiles() = default;
  enum Result { kRead, kMissing, kUnreadable };
  // The file's bytes; kUnreadable with a reason in *why.
  virtual Result read(std::string_view name, std::string* bytes, std::string* why) = 0;
};

// A span of calendar months, as full year x 100 + month (202601).
struct MonthSpan {
  int first = 0;
  int last = 0;
  bool holds(int month) const { return first <= month && month <= last; }
};

// The state of a stored amount.
enum class Amount {
  kStored,       // a figure LOGMEND stored
  kNeverComputed,// four blanks: the charge walk never stored one
  kErrorValue,   // -1 or -2: an error value, not an amount
  kNoRecord,     // the companion file holds no record for the leg
};

// Where a row's department comes from: the purpose block (what the charge
// walk charged), else the department file record the row's pointer names,
// else the passenger's own department in today's PASSEN.DAT (a pointer of 0
// means his own department).
enum class Source { kPurposeBlock, kDepartmentFile, kPassengerTable, kNone };

struct LegKey {
  std::string registration;   // trimmed
  std::string date_key;       // YYMMDD
  std::string date;           // MM/DD/YY as the header holds it
  int month = 0;              // full year x 100 + month
  std::string logsheet;       // the logsheet number, trimmed
  int leg = 0;                // 1..20
  std::string from, to;       // airport codes, trimmed
  int nautical_miles = 0;     // the stored distance; none or negative: 0
  int statute_miles = 0;      // as the SIFL value takes them
};

struct ChargedRow {
  LegKey leg;
  int slot = 0;               // passenger slot 1..18; 0: the payer's row
  std::string passenger;      // ID, trimmed
  char code = ' ';            // charge code of the purpose block
  std::string charged_to;     // trimmed
  std::string department;     // trimmed; empty: none
  Source department_from = Source::kPurposeBlock;
  Amount state = Amount::kStored;
  long cents = 0;             // the stored amount in cents (kStored only)
  float stored = 0;           // the value as stored (kErrorValue: -1 or -2)
};

struct Passenger {
  std::string name;           // trimmed
  char employee_code = ' ';   // C, E or N as PASSEN.DAT holds it
  std::string department;     // trimmed
};

// A leg LOGMEND leaves uncharged although it points at a purpose record:
// the record belongs to another leg.
struct UnlinkedLeg {
  LegKey leg;
  std::string why;
};

struct Figures {
  std::string company;                      // COMPANY's first company text
  std::vector<ChargedRow> rows;             // in aircraft, then file order
  std::vector<UnlinkedLeg> unlinked;
  std::map<std::string, Passenger> passengers;  // today's PASSEN.DAT by ID
  std::vector<std::string> skipped_aircraft;    // registrations LOGMEND skips too
};

// Reads the figures of the months. False with the name of the file that
// could not be read in *failed (and the reason) when a file the figures
// need is unreadable: AIRCRAFT.DAT and PASSEN.DAT must be there; an
// aircraft without its logsheet file has no flights; one with it needs its
// companion and purpose files.
bool read_figures(FolderFiles& files, const MonthSpan& months, Figures* out, std::string* failed);

// The month of a date key (YYMMDD) through the year window; 0 when the key
// holds no month.
int key_month(std::string_view date_key);

// The amount of cents as a plain decimal with a point: "-12.05", "0.00".
std::string decimal(long cents);

}  // namespace virn::report
