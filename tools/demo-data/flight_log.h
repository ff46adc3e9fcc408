// The demo flight logs: for an aircraft, the logsheets of a span of months
// with their legs, crew, passengers, expenses and Hobbs times, in the files
// LOGMEND reads (logsheet, charge companion, department, purpose and
// accumulation files), and the suite's flight-log files (leg types, cost
// accounts, charge tables, SIFL rates, fiscal periods).
//
// Everything is a function of the seed, the dates and the sizes, so that the
// demo folder and the benchmarks get the same data on every machine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "demo-data/demo_data.h"

namespace virn::demo {

// The aircraft a flight log is made for.
struct LogAircraft {
  std::string registration;  // as typed, up to 8 characters
  int seats = 8;             // passenger seats (at most 18 are listed on a leg)
  int cruise_knots = 420;
  int max_leg_nm = 2500;     // the longest leg the aircraft flies
  bool hobbs = false;        // times taken from the Hobbs meter
};

struct LogSize {
  int months = 18;              // calendar months up to and including the end date's
  int logsheets_per_month = 6;  // on average
  int max_legs = 4;             // legs of a logsheet, 1..20
  // About one logsheet in open_one_in is still open (no completion mark);
  // 0: every logsheet is completed.
  int open_one_in = 0;
  // Charge methods and passenger charge codes in a fleet's mix (the purpose
  // records' method letters, and codes S, X, U and C beside N); otherwise
  // every leg is charged by the aircraft's default method with code N.
  bool mixed_charges = false;
};

// The faults a structure check and a rebuild visibly correct, placed in the
// last month: a leg standing where a logsheet should start, a logsheet
// header without legs, a leg of an invalid flight type.
struct LogFaults {
  bool orphan_leg = false;
  bool empty_header = false;
  bool invalid_flight_type = false;
};

// One aircraft's flight log up to end. The accumulation file holds every
// month but the last two, as the recordkeeping program last summed them up.
std::vector<DemoFile> flight_log_files(const LogAircraft& aircraft, uint32_t seed, CivilDate end,
                                       LogSize size, LogFaults faults = {});

// The suite's flight-log files for logs of `months` months up to end:
// legtypes.dat, dir.acx, fix.acx, stdcharg.dat, chgrates.dat, SIFL.DAT
// (example rates, to be replaced with the published ones) and FISCAL.
std::vector<DemoFile> flight_log_suite_files(CivilDate end, int months);

// The demo aircraft as LogAircraft, from the aircraft table.
std::vector<LogAircraft> demo_log_aircraft();

// A fleet for measurements: the demo folder's code tables, installation and
// printer codes with `aircraft` aircraft (the demo aircraft over and over,
// registrations N1001F, N1002F, ...), each with its flight log of `size`
// up to end, then the suite's flight-log files. The first aircraft's log
// carries `first_faults`.
std::vector<DemoFile> fleet_files(CivilDate end, int aircraft, LogSize size, uint32_t seed,
                                  LogFaults first_faults = {});

// The demo folder's flight logs: every demo aircraft with eighteen months up
// to end, the first aircraft with the faults, then the suite files.
std::vector<DemoFile> demo_flight_logs(CivilDate end);

}  // namespace virn::demo
