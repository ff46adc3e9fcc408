// LOGMEND: the monthly accumulations of an aircraft. One record of totals per
// accounting period (legs, passengers, distances, hours, legs by flight type
// and distance band, direct costs) is rebuilt from the logsheets of a period,
// or removed.
//
// The accumulation file is never rewritten where it lies: the new file is made
// beside it under a name of LOGMEND's own (R + ".LMA"), committed to the disk,
// and put in place of the old one, which this program holds exclusively the
// whole time. A kill or a full disk leaves the old file or the new one; a
// leftover new file is removed at the next start (complete_pending,
// structure_check.h).
#pragma once

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"
#include "logmend/formats.h"
#include "logmend/run_state.h"

namespace virn::logmend {

// --- fiscal periods and period keys ------------------------------------------------

// One record of the fiscal period file "FISCAL".
struct FiscalPeriod {
  std::string key;    // 4 bytes
  std::string first;  // six-digit date key, leading blanks read as zeros
  std::string last;
};

// The fiscal periods from record 1 up to the first record whose first byte is
// 26 or lower. A missing FISCAL file holds none; the file is only read, never
// created. ok is false when the file exists but cannot be read.
std::vector<FiscalPeriod> read_fiscal_periods(Runtime& rt, bool* ok = nullptr);
std::vector<FiscalPeriod> parse_fiscal_periods(std::string_view bytes);

// The period key of a logsheet dated date_key: the key of the first fiscal
// period holding the date, else the date key's year and month (YYMM).
std::string period_key(const std::vector<FiscalPeriod>& periods, std::string_view date_key);

// The same look-up over periods read once: the dates where the answer
// changes, found by binary search (period_key, once per logsheet, would
// scan every period).
class PeriodKeys {
 public:
  explicit PeriodKeys(std::vector<FiscalPeriod> periods);
  std::string key_of(std::string_view date_key) const;

 private:
  std::vector<FiscalPeriod> periods_;
  bool ranked_ = true;  // every first and last date has six characters
  // From starts_[k] up to the next start, the dates fall in period
  // answer_[k] (an index of periods_; -1: none).
  std::vector<uint64_t> starts_;
  std::vector<long> answer_;
};

// The distance band (1..15) of a distance of 0..5000 nautical miles.
int distance_band(int distance);

// Whether an accumulation month typed at the prompt (or given in
// VIRN_ACCUM_MONTH) is taken: a key listed in FISCAL, or four digits YYMM
// with a year of 00-79 or 84-99 and a month of 00-12.
bool accumulation_month_accepted(const std::vector<FiscalPeriod>& periods, std::string_view month);
bool accumulation_month_accepted(Runtime& rt, std::string_view month);

// --- the totals of one period -----------------------------------------------------

struct Accumulators {
  std::array<long, 10> c{};          // C1..C9 at [1..9]
  std::array<long, 8> legs_by_type{};  // T1..T7
  std::array<long, 16> legs_by_band{};  // B1..B15
  std::array<long, 16> passengers_by_band{};
  std::array<double, 11> r{};         // R1..R10
  std::array<double, 8> hours_by_type{};
  std::array<double, 8> distance_by_type{};
  std::array<double, 16> second_count_by_band{};
  std::array<double, 16> hours_by_band{};
  std::array<double, 13> direct_costs{};  // accounts 1..12
};

// The direct cost accounts fed from the seven logsheet expenses, in order.
inline constexpr std::array<int, 7> kExpenseAccounts = {1, 2, 3, 4, 5, 7, 12};

// Adds the legs of one logsheet. legs holds the records that follow the
// header, up to its leg count (fewer when the data ends or the next logsheet
// starts first). A leg whose flight type is not 1..7 is set to type 1 in
// place and listed in corrected (index into legs) before it is counted.
void accumulate_logsheet(Accumulators& totals, std::string_view header, std::vector<std::string>& legs,
                         bool with_costs, std::vector<std::size_t>* corrected);

// Writes the period's totals into an accumulation record (500 bytes); the
// fields not written keep what the record held.
void write_period(std::string& record, std::string_view key, const Accumulators& totals,
                  bool with_costs);

// --- the operations ---------------------------------------------------------------

// Rebuilds period month of one aircraft from the logsheets between the start
// and end keys; with_costs recalculates the direct costs fed by the
// logsheet expenses. Every logsheet of the range has its invalid flight
// types set to 1 in place. Batch runs print no line per record.
// outcome.failed: the new file could not be written or put in place (the old
// one is kept), or a flight type correction could not be written.
RunOutcome rebuild_accumulations(Runtime& rt, const AircraftFiles& aircraft, std::string_view start_key,
                                 std::string_view end_key, std::string_view month, bool with_costs,
                                 bool batch, Report& report);

// Removes every record of period month from the aircraft's accumulation file.
RunOutcome delete_accumulations(Runtime& rt, const AircraftFiles& aircraft, std::string_view month,
                                Report& report);

// --- the prompts ------------------------------------------------------------------

enum class MonthAnswer { kMonth, kSkipAircraft, kMenu };

struct MonthChoice {
  MonthAnswer answer = MonthAnswer::kMenu;
  std::string month;
  bool with_costs = false;
};

// The row-25 prompts of one aircraft: the month (refused entries beep and are
// asked again with an empty field; F10 returns kMenu; Escape empties the field
// as the field editor does) and, for a rebuild, the direct-cost question
// (Escape returns kSkipAircraft). Row 25 is saved before and restored after.
MonthChoice ask_rebuild_month(Runtime& rt);
MonthChoice ask_delete_month(Runtime& rt);

// The interactive forms: the prompts, then the operation. menu is set when
// F10 asked for the menu (nothing was done then).
RunOutcome rebuild_accumulations_asking(Runtime& rt, const AircraftFiles& aircraft, std::string_view start_key,
                                        std::string_view end_key, Report& report, bool& menu);
RunOutcome delete_accumulations_asking(Runtime& rt, const AircraftFiles& aircraft, Report& report, bool& menu);

}  // namespace virn::logmend
