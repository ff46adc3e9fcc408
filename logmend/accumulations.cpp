/*
 * Builds and deletes an aircraft's monthly accumulation records. A rebuild walks the logsheets of
 * a key range, sums those whose date falls in the wanted period into Accumulators, corrects
 * invalid flight types in the logsheet file on the way, and then writes the sums as one record.
 * Both rebuild and delete change the accumulation file through change_on_copy, so a failed change
 * leaves the old file in place. PeriodKeys turns a date into a fiscal period key or, outside the
 * fiscal periods, a calendar month. The asking variants put the month prompt in front of the same
 * operations.
 */
#include "logmend/accumulations.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "core/numtext.h"
#include "input/field_editor.h"
#include "input/keys.h"
#include "logmend/date_keys.h"
#include "logmend/formats.h"
#include "logmend/logsheet_walk.h"
#include "logmend/packed.h"
#include "logmend/rewrite_files.h"
#include "screen/files.h"
#include "screen/screen.h"
#include "startup/opener.h"
#include "tables/code_tables.h"
#include "tables/record_sort.h"
#include "virn/platform/dos.h"
#include "virn/platform/file_reads.h"
#include "virn/platform/errors.h"
#include "virn/platform/numbered_files.h"

namespace virn::logmend {

namespace {

constexpr char kEndMark = kEndOfData;
constexpr int kAccumulationLength = accumulation::kLength;
constexpr int kLogsheetLength = logsheet::kLength;

// The distance band limits in nautical miles; limit k is kBandLimits[k - 1].
constexpr std::array<int, 16> kBandLimits = {0,    100,  200,  300,  400,  500,  700,  900,
                                             1100, 1250, 1500, 1800, 2100, 2500, 3000, 9999};

const std::string kRebuildPrompt = "Enter accumulation month (YYMM) to Rebuild - F10 to ABORT? ";
const std::string kDeletePrompt = "Enter accumulation month (YYMM) to Delete - F10 to ABORT? ";
const std::string kCostsQuestion = "Do you want to recalculate Direct Costs? (Y/N or ESC) ";

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Durations and counts of a leg: "not entered" (two blanks) and negative
// values count as nothing.
long count_of(std::string_view record, Field f) { return counted(field_int(record, f)); }
double hours_of(std::string_view record, Field f) { return counted_hours(field_int(record, f)); }

// The decimal value of a packed single's digits, as exactly as a double
// holds it (12.34 stays 12.34); four blanks count as nothing.
double packed_amount(std::string_view record, Field f) {
  const std::string bytes = field_text(record, f);
  if (bytes == "    ") return 0.0;
  return FCVS_exact(bytes);
}

// The record's integers are 16 bits wide: a sum of 40000 is stored as 32767 instead of wrapping to
// a negative number.
int16_t clamped(long value) {
  return static_cast<int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
}

// Files by number of one operation, closed however the operation ends.
class OpenFiles {
 public:
  explicit OpenFiles(Runtime& rt) : rt_(rt) {}
  ~OpenFiles() {
    for (int n : numbers_) rt_.files->close(n);
  }
  int take() {
    int n = rt_.files->freefile();
    numbers_.push_back(n);
    return n;
  }
  // Claims the number at once, so that the next take() gives another.
  int open_record(std::string name, int record_length, int option) {
    int n = take();
    OPENER(rt_, "R", n, name, record_length, option);
    return n;
  }

 private:
  Runtime& rt_;
  std::vector<int> numbers_;
};

std::string failure_text(const AircraftFiles& aircraft, const RuntimeError& e) {
  return "ACCUMULATIONS OF AIRCRAFT " + aircraft.registration +
         " NOT WRITTEN (ERROR " + std::to_string(e.number()) + "): THE OLD FILE IS KEPT";
}

// Makes `change` on a copy of the open accumulation file and puts the copy in
// place; when `change` says no, or a file service fails, the copy goes and
// the old file stays as it was.
template <class Change>
void change_on_copy(Runtime& rt, OpenFiles& open, const AircraftFiles& aircraft, int accumulations,
                    Report& report, RunOutcome& outcome, Change change) {
  // Stays empty when making the copy itself fails, which tells the handler that there is nothing
  // to abandon.
  std::optional<Rewrite> rewrite;
  try {
    rewrite.emplace(rt, open.take(), aircraft.new_accumulation, accumulations, kAccumulationLength);
    if (!change(*rewrite)) {
      rewrite->abandon();
      return;
    }
    rewrite->finish();
  } catch (const RuntimeError& e) {
    if (rewrite) rewrite->abandon();
    report.failure(failure_text(aircraft, e));
    outcome.failed = true;
  }
}

// Writes the period into its record of the open accumulation file: the record
// holding the key, else the first free position after the records.
void write_period_record(Runtime& rt, int number, std::string_view key, const Accumulators& totals,
                         bool with_costs) {
  NumberedFiles& files = *rt.files;
  const long count = LASTREC(rt, kAccumulationLength, number);
  long position = count + 1;
  for (long k = 1; k <= count; ++k) {
    files.get(number, k);
    if (field_text(files.buffer(number), accumulation::kPeriodKey) == key) {
      position = k;
      break;
    }
  }
  // Read before it is filled: write_period leaves some cost accounts untouched, and for a period
  // already on file they must come from its old record.
  files.get(number, position);
  write_period(files.buffer(number), key, totals, with_costs);
  files.put(number, position);
}

}  // namespace

// --- fiscal periods and period keys ------------------------------------------------

std::vector<FiscalPeriod> parse_fiscal_periods(std::string_view bytes) {
  // Takes whole records up to the end of the table; a shorter rest at the end of the bytes is left
  // out. File order is kept, because the first matching period wins.
  std::vector<FiscalPeriod> periods;
  for (std::size_t at = 0; at + fiscal::kLength <= bytes.size(); at += fiscal::kLength) {
    const std::string_view record = bytes.substr(at, fiscal::kLength);
    if (ends_table(record)) break;
    periods.push_back({field_text(record, fiscal::kPeriodKey), read_key(field_text(record, fiscal::kFirstDate)),
                       read_key(field_text(record, fiscal::kLastDate))});
  }
  return periods;
}

// A caller that passes no ok gets an empty list both for a missing and for an unreadable file. The
// rebuild passes it and skips the aircraft on a failure, since without the periods logsheets would
// be added to the wrong month.
std::vector<FiscalPeriod> read_fiscal_periods(Runtime& rt, bool* ok) {
  std::string bytes;
  const int rc = read_whole_file(*rt.dos, kFiscalName, &bytes);
  // No FISCAL is no fiscal periods; one that cannot be read is a failure.
  if (ok != nullptr) *ok = rc == 0 || rc == 2;
  if (rc != 0) return {};
  return parse_fiscal_periods(bytes);
}

// Both ends of a period belong to it, and where periods overlap the first in the file wins. A date
// in no period goes by the calendar: the first four characters of its key, the YYMM the prompts
// ask for.
std::string period_key(const std::vector<FiscalPeriod>& periods, std::string_view date_key) {
  const std::string key = read_key(date_key);
  for (const FiscalPeriod& p : periods) {
    if (compare_keys(p.first, key) <= 0 && compare_keys(key, p.last) <= 0) return p.key;
  }
  return key.substr(0, 4);
}

// Prepares the tables that key_of searches. They are built only when every first and last date has
// the ranked length; one odd date leaves them empty and key_of goes through period_key instead.
PeriodKeys::PeriodKeys(std::vector<FiscalPeriod> periods) : periods_(std::move(periods)) {
  for (const FiscalPeriod& p : periods_)
    ranked_ = ranked_ && p.first.size() == kRankedKeyLength && p.last.size() == kRankedKeyLength;
  if (!ranked_) return;
  // A sweep over the dates where a period begins or ends: the answer is the
  // first period in file order of those holding the date.
  std::map<uint64_t, std::vector<std::pair<bool, long>>> events;  // (begins, index)
  for (std::size_t i = 0; i < periods_.size(); ++i) {
    const uint64_t first = key_rank(periods_[i].first), last = key_rank(periods_[i].last);
    if (first > last) continue;  // holds no date
    events[first].push_back({true, long(i)});
    // The end goes in one past the last date, because that date still belongs to the period.
    events[last + 1].push_back({false, long(i)});
  }
  std::set<long> holding;
  for (const auto& [rank, changes] : events) {
    for (const auto& [begins, i] : changes) {
      if (begins) holding.insert(i);
      else holding.erase(i);
    }
    // An answer holds from its start up to the next one. With ranks 10 to 20 for period 0 and 15
    // to 30 for period 1, starts_ becomes 10, 15, 21, 31 and answer_ 0, 0, 1, -1: the lowest index
    // then held, or -1 where no period holds the date.
    starts_.push_back(rank);
    answer_.push_back(holding.empty() ? -1 : *holding.begin());
  }
}

std::string PeriodKeys::key_of(std::string_view date_key) const {
  const std::string key = read_key(date_key);
  if (!ranked_ || key.size() != kRankedKeyLength) return period_key(periods_, date_key);
  // upper_bound gives the first start above the rank, so the one before it begins the stretch
  // holding the date: rank 17 among starts 10, 15, 21 goes to 15. A rank below the first start, or
  // an answer of -1, falls through to the calendar month.
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), key_rank(key));
  if (after != starts_.begin()) {
    const long i = answer_[std::size_t(std::prev(after) - starts_.begin())];
    if (i >= 0) return periods_[std::size_t(i)].key;
  }
  return key.substr(0, 4);
}

// The last limit not above the distance decides: 450 passes 0, 100, 200, 300 and 400 and gives
// band 5. Band 15 is open upwards from 3000, and anything below 0 stays in band 1.
int distance_band(int distance) {
  int band = 1;
  for (int k = 1; k <= 15; ++k) {
    if (kBandLimits[k - 1] <= distance) band = k;
  }
  return band;
}

// A fiscal period key is accepted as it stands, before the digit, year and month tests. Other
// input must be four digits with a month part up to 12 and a year part outside 80 to 83: 8713 and
// 8107 are refused, 8712 passes.
bool accumulation_month_accepted(const std::vector<FiscalPeriod>& periods, std::string_view month) {
  if (month.size() != 4) return false;
  for (const FiscalPeriod& p : periods) {
    if (p.key == month) return true;
  }
  if (!all_digits(month)) return false;
  const int year = (month[0] - '0') * 10 + (month[1] - '0');
  const int month_number = (month[2] - '0') * 10 + (month[3] - '0');
  return !(year >= 80 && year <= 83) && month_number <= 12;
}

bool accumulation_month_accepted(Runtime& rt, std::string_view month) {
  return accumulation_month_accepted(read_fiscal_periods(rt), month);
}

// --- accumulating -----------------------------------------------------------------

void accumulate_logsheet(Accumulators& totals, std::string_view header, std::vector<std::string>& legs,
                         bool with_costs, std::vector<std::size_t>* corrected) {
  using namespace logsheet;
  if (with_costs) {
    for (int i = 0; i < kExpenseAmounts; ++i)
      totals.direct_costs[kExpenseAccounts[i]] += packed_amount(header, kExpenses.at(i + 1));
  }
  totals.c[1] += leg_count(header);
  // Counts logsheets; the rebuild also reads it to learn whether the month had any.
  totals.c[8] += 1;

  const char hobbs = field_text(header, kHobbsIndicator)[0];
  const bool by_hobbs = hobbs == 'H' || hobbs == 'Y';
  // A set, so a passenger on three legs of this logsheet counts once; on another logsheet the same
  // ID counts again.
  std::set<std::string> ids;
  for (std::size_t u = 0; u < legs.size(); ++u) {
    std::string& leg = legs[u];
    const int raw_passengers = field_int(leg, kPassengerCount);
    // A passenger count above 19 drops the whole leg and leaves its flight type uncorrected; two
    // blanks or a negative count keep the leg with no passengers.
    if (raw_passengers > 19 && raw_passengers != kTwoBlanks) continue;
    const int n = raw_passengers < 0 || raw_passengers > 19 ? 0 : raw_passengers;
    // A count of 19 reads the 18 ID slots: the authorizer ID follows them.
    for (int slot = 1; slot <= std::min(n, kPassengerIds.count); ++slot) {
      const std::string id = field_text(leg, kPassengerIds.at(slot));
      if (!trim(id).empty()) ids.insert(id);
    }
    int t = field_int(leg, kFlightType);
    // The leg text is changed in memory and its index noted; the caller writes it back. From here
    // on the leg counts as type 1, and t is a valid index for the arrays by type.
    if (t < 1 || t > 7) {
      t = 1;
      put_int(leg, kFlightType, 1);
      if (corrected != nullptr) corrected->push_back(u);
    }
    const int raw_distance = field_int(leg, kDistance);
    // An unusable distance becomes 0 but the leg still counts: it falls in band 1.
    const long d = raw_distance < 0 || raw_distance == kTwoBlanks || raw_distance > 5000 ? 0 : raw_distance;
    const double flight_hours = by_hobbs ? packed_amount(leg, kHobbsTime) : hours_of(leg, kFlightTime);
    const long second_count = count_of(leg, kSecondLegCount);

    totals.r[1] += d;
    totals.c[2] += n;
    if (t == 1) {
      totals.c[3] += n;
      totals.r[3] += double(n) * d;
    }
    if (t == 3) {
      totals.c[4] += n;
      totals.r[4] += double(n) * d;
    }
    // Passengers times distance: 4 passengers over 250 miles add 1000 here, and the same 1000 to
    // r[3] for type 1 or to r[4] for type 3.
    totals.r[2] += double(n) * d;
    totals.r[5] += hours_of(leg, kBlockTime);
    totals.r[6] += flight_hours;
    totals.r[7] += hours_of(leg, kSecondTimed);
    if (field_text(leg, kFirstLegFlag) == "Y") totals.c[5] += 1;
    if (field_text(leg, kSecondLegFlag) == "Y") totals.c[6] += 1;
    totals.r[8] += hours_of(leg, kThirdTimed);
    const std::string rules = field_text(leg, kFlightRules);
    if (rules != "   " && rules != "VFR") totals.c[7] += 1;
    totals.r[9] += count_of(leg, kFirstLegCount);
    totals.r[10] += second_count;
    totals.legs_by_type[t] += 1;
    totals.hours_by_type[t] += flight_hours;
    totals.distance_by_type[t] += d;
    const int b = distance_band(static_cast<int>(d));
    totals.legs_by_band[b] += 1;
    totals.second_count_by_band[b] += second_count;
    totals.hours_by_band[b] += flight_hours;
    totals.passengers_by_band[b] += n;
  }
  totals.c[9] += static_cast<long>(ids.size());
}

void write_period(std::string& record, std::string_view key, const Accumulators& totals, bool with_costs) {
  using namespace accumulation;
  record.resize(kLength, '\0');
  put_text(record, kPeriodKey, key);
  auto integers = [&](FieldRow row, const auto& values) {
    for (int k = 1; k <= row.count; ++k) put_int(record, row.at(k), clamped(values[k]));
  };
  auto singles = [&](FieldRow row, const auto& values) {
    // The values are narrowed to single precision once, here, after the summing, so that rounding
    // does not build up leg by leg.
    for (int k = 1; k <= row.count; ++k) put_single(record, row.at(k), static_cast<float>(values[k]));
  };
  integers(kCounters, totals.c);
  integers(kLegsByType, totals.legs_by_type);
  integers(kLegsByBand, totals.legs_by_band);
  integers(kPassengersByBand, totals.passengers_by_band);
  singles(kTotals, totals.r);
  singles(kHoursByType, totals.hours_by_type);
  singles(kDistanceByType, totals.distance_by_type);
  singles(kSecondLegCountByBand, totals.second_count_by_band);
  singles(kHoursByBand, totals.hours_by_band);
  // Accounts 6 and 8-11 are fed by nothing here: they keep their values.
  if (with_costs) {
    for (int account : kExpenseAccounts) put_double(record, kDirectCosts.at(account), totals.direct_costs[account]);
  }
  put_text(record, kMark, kMarkText);
}

// --- the operations ---------------------------------------------------------------

RunOutcome rebuild_accumulations(Runtime& rt, const AircraftFiles& aircraft, std::string_view start_key,
                                 std::string_view end_key, std::string_view month, bool with_costs, bool batch,
                                 Report& report) {
  RunOutcome outcome;
  const std::string& registration = aircraft.registration;
  if (registration.empty()) return outcome;
  if (!batch) rt.display.clear();
  report.status("Building Accumulations Data...Processing Aircraft Number: " + registration);

  OpenFiles open(rt);
  report.status("Searching for Records from " + std::string(start_key) + " to " + std::string(end_key));
  // A missing logsheet file holds no logsheet: nothing is created.
  uint8_t attributes = 0;
  if (rt.dos->get_attributes(aircraft.logsheet, &attributes) != 0) return outcome;
  const int logsheets = open.open_record(aircraft.logsheet, kLogsheetLength, opener_option::kSharedOnNetwork);
  NumberedRecords log(rt, logsheets, kLogsheetLength);
  const RecordRange range = record_range(log, start_key, end_key);
  if (range.empty()) return outcome;

  bool fiscal_ok = true;
  const PeriodKeys fiscal(read_fiscal_periods(rt, &fiscal_ok));
  if (!fiscal_ok) {
    report.failure("THE FISCAL PERIOD FILE FISCAL COULD NOT BE READ: AIRCRAFT " + registration + " SKIPPED");
    outcome.failed = true;
    return outcome;
  }
  const int accumulations = open.open_record(aircraft.accumulation, kAccumulationLength, opener_option::kPlain);

  // The walk: every logsheet of the range is looked at (its invalid flight
  // types are corrected) and those of the month are added up, wherever they
  // stand in the range.
  Accumulators totals;
  const long count = log.count();
  for (long r = range.start; r <= range.end && r <= count; ++r) {
    report.progress("Processing Record: " + std::to_string(r));
    const std::string header = log.read(r);
    if (header[0] == kEndMark) break;
    // The walk steps record by record, so legs already taken with their header come up again and
    // are passed over here.
    if (!is_header(header)) continue;
    // A logsheet ends with the data, at an end mark, or where the next
    // logsheet starts: a leg count too large never reads another header.
    std::vector<std::string> legs;
    // Bounded by the file, not by range.end: a logsheet whose header is the last record of the
    // range still brings its legs.
    const int present = legs_present(log, r, count);
    for (int u = 1; u <= present; ++u) legs.push_back(log.read(r + u));
    // Sums of other months go in here and are dropped; the pass is still needed for its
    // corrections of flight types.
    Accumulators other;
    const bool of_the_month = fiscal.key_of(field_text(header, logsheet::kDateKey)) == month;
    std::vector<std::size_t> corrected;
    accumulate_logsheet(of_the_month ? totals : other, header, legs, with_costs, &corrected);
    for (std::size_t u : corrected) {
      try {
        // legs[0] is record r + 1: with r = 10, index 2 is record 13. This writes straight into
        // the logsheet file, so a correction stands even when the accumulation change is abandoned
        // later.
        log.write(r + 1 + static_cast<long>(u), legs[u]);
      } catch (const RuntimeError& e) {
        // The leg still counts as corrected; the file keeps its old type.
        if (!outcome.failed)
          report.failure("AIRCRAFT " + registration + ": FLIGHT TYPES NOT CORRECTED IN " + upper(aircraft.logsheet) +
                         " (ERROR " + std::to_string(e.number()) + ")");
        outcome.failed = true;
      }
    }
  }
  const bool month_found = totals.c[8] > 0;

  change_on_copy(rt, open, aircraft, accumulations, report, outcome, [&](Rewrite& rewrite) {
    // Without a logsheet of the month, a record already on file for it keeps its old figures; the
    // sort runs either way.
    if (month_found) write_period_record(rt, rewrite.number(), month, totals, with_costs);
    int result = 0;
    // A new period was put after the last record, so the copy is sorted before it replaces the
    // file.
    SORT(rt, rewrite.number(), rewrite.name(), LASTREC(rt, kAccumulationLength, rewrite.number()),
         kAccumulationLength, 1, 4, result);
    if (result >= 0) return true;
    report.failure("ACCUMULATIONS OF AIRCRAFT " + registration + " NOT CHANGED: THE SORT DID NOT END");
    outcome.failed = true;
    return false;
  });
  return outcome;
}

RunOutcome delete_accumulations(Runtime& rt, const AircraftFiles& aircraft, std::string_view month,
                                Report& report) {
  RunOutcome outcome;
  if (aircraft.registration.empty()) return outcome;
  OpenFiles open(rt);
  NumberedFiles& files = *rt.files;
  const int accumulations = open.open_record(aircraft.accumulation, kAccumulationLength, opener_option::kPlain);
  change_on_copy(rt, open, aircraft, accumulations, report, outcome, [&](Rewrite& rewrite) {
    const int n = rewrite.number();
    // The record that moves up into position k is examined in its turn too,
    // so no record of the month stays behind a removed one.
    long k = 1;
    // LASTREC is asked again in each pass, since a removal shortens the file. With 8701, 8702,
    // 8702, 8703 and month 8702, k stays at 2 for two removals and then passes 8703.
    while (k <= LASTREC(rt, kAccumulationLength, n)) {
      files.get(n, k);
      if (files.buffer(n)[0] == kEndMark) break;
      if (field_text(files.buffer(n), accumulation::kPeriodKey) == month) {
        long records = 0, buffer_size = 0;
        bool fast = false;
        MOVEREC(rt, n, rewrite.name(), kAccumulationLength, k + 1, -1, records, buffer_size, fast);
      } else {
        ++k;
      }
    }
    return true;
  });
  return outcome;
}

// --- the prompts ------------------------------------------------------------------

namespace {

MonthChoice ask_month(Runtime& rt, const std::string& prompt, bool rebuild) {
  MonthChoice choice;
  LINESAVE(rt, 25);
  const std::vector<FiscalPeriod> fiscal = read_fiscal_periods(rt);
  const int attr = rt.settings.colour(Colour::Prompt);
  const int col = static_cast<int>(prompt.size()) + 1;
  for (;;) {
    // The prompt must not be longer than the 80 columns: the difference is unsigned, and a
    // negative one would become a huge count of blanks.
    PRINTAT(rt, 25, 1, attr, prompt + std::string(80 - prompt.size(), ' '));
    std::string text(4, ' ');
    int code = 1;
    FLDEDIT(rt, 25, col, 4, 2, text, code);
    // Code 0 abandons the prompt, so the text is not checked; row 25 is given back on this way out
    // too.
    if (code == 0) {
      choice.answer = MonthAnswer::kMenu;
      LINEREST(rt);
      return choice;
    }
    if (accumulation_month_accepted(fiscal, text)) {
      choice.month = text;
      break;
    }
    BEEP(rt);
  }
  choice.answer = MonthAnswer::kMonth;
  if (rebuild) {
    PRINTAT(rt, 25, 1, attr, kCostsQuestion + std::string(80 - kCostsQuestion.size(), ' '));
    const std::string answer = INCHAR(rt, 25, static_cast<int>(kCostsQuestion.size()) + 1, "YN\x1b");
    // Esc here gives kSkipAircraft, not kMenu: rebuild_accumulations_asking then returns with menu
    // false and nothing rebuilt.
    if (answer == "\x1b") choice.answer = MonthAnswer::kSkipAircraft;
    choice.with_costs = answer == "Y";
  }
  LINEREST(rt);
  return choice;
}

}  // namespace

MonthChoice ask_rebuild_month(Runtime& rt) { return ask_month(rt, kRebuildPrompt, true); }
MonthChoice ask_delete_month(Runtime& rt) { return ask_month(rt, kDeletePrompt, false); }

// The caller learns from menu whether the month prompt was abandoned; an empty registration
// returns before anything is asked.
RunOutcome rebuild_accumulations_asking(Runtime& rt, const AircraftFiles& aircraft, std::string_view start_key,
                                        std::string_view end_key, Report& report, bool& menu) {
  menu = false;
  if (aircraft.registration.empty()) return {};
  const MonthChoice choice = ask_rebuild_month(rt);
  if (choice.answer == MonthAnswer::kMenu) menu = true;
  if (choice.answer != MonthAnswer::kMonth) return {};
  return rebuild_accumulations(rt, aircraft, start_key, end_key, choice.month, choice.with_costs, false, report);
}

// Works as the asking rebuild does but without the costs question, so the answer is either a month
// or the menu.
RunOutcome delete_accumulations_asking(Runtime& rt, const AircraftFiles& aircraft, Report& report, bool& menu) {
  menu = false;
  if (aircraft.registration.empty()) return {};
  const MonthChoice choice = ask_delete_month(rt);
  if (choice.answer == MonthAnswer::kMenu) menu = true;
  if (choice.answer != MonthAnswer::kMonth) return {};
  return delete_accumulations(rt, aircraft, choice.month, report);
}

}  // namespace virn::logmend
