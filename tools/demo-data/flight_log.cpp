// The demo flight logs: trips out of the department's home base to the demo
// airports, flown by the demo crew with the demo passengers. Distances are
// great-circle distances between the airports' coordinates; times follow
// from the aircraft's cruise speed.
#include "demo-data/flight_log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "core/numtext.h"
#include "logmend/accumulations.h"
#include "logmend/formats.h"
#include "logmend/packed.h"

namespace virn::demo {

namespace {

namespace logsheet = logmend::logsheet;
namespace companion = logmend::companion;
namespace purpose = logmend::purpose;
using logmend::put_int;
using logmend::put_single;
using logmend::put_text;

// Trips start here, and distances to the demo airports are measured from here. The code should be
// in demo_airports(), because airport() answers an unknown code with the first airport of the
// list.
constexpr const char* kHomeBase = "KCMH";
constexpr double kPi = 3.14159265358979323846;

// A small deterministic generator: the same numbers from the same seed with
// every standard library.
class Dice {
 public:
  // mt19937 yields the same sequence everywhere, while the standard distributions may differ
  // between libraries, so between() reduces the raw number itself. Each throw uses up one engine
  // value: adding, dropping or reordering a throw changes everything made after it.
  explicit Dice(uint32_t seed) : engine_(seed) {}
  int between(int low, int high) {  // inclusive
    // Needs low <= high. With high one below low the span is 0 and the remainder would divide by
    // zero, which is why lists are kept non-empty before an index is thrown.
    return low + static_cast<int>(engine_() % static_cast<uint32_t>(high - low + 1));
  }
  bool chance(int percent) { return between(1, 100) <= percent; }

 private:
  std::mt19937 engine_;
};

struct Airport {
  std::string code;
  double lat = 0;
  double lon = 0;
};

// "N 3913.4" / "W10652.1": hemisphere, degrees in three places, minutes.
double angle(const std::string& text) {
  const double degrees = std::stod(text.substr(1, 3));
  const double minutes = std::stod(text.substr(4));
  const double value = degrees + minutes / 60;
  return text[0] == 'S' || text[0] == 'W' ? -value : value;
}

// Built from the demo rows on the first call and kept, so the references that airport() hands out
// stay valid for the rest of the run.
const std::vector<Airport>& airports() {
  static const std::vector<Airport> list = [] {
    std::vector<Airport> a;
    for (const Row& row : demo_airports()) a.push_back({row[0], angle(row[2]), angle(row[3])});
    return a;
  }();
  return list;
}

// Haversine formula, with the Earth's radius in nautical miles. The coordinates are degrees, so r
// turns them into radians; one degree of latitude comes out as 60.
int distance_nm(const Airport& a, const Airport& b) {
  const double r = kPi / 180;
  const double h = std::pow(std::sin((b.lat - a.lat) * r / 2), 2) +
                   std::cos(a.lat * r) * std::cos(b.lat * r) * std::pow(std::sin((b.lon - a.lon) * r / 2), 2);
  return static_cast<int>(std::lround(2 * 3440.065 * std::asin(std::sqrt(h))));
}

const Airport& airport(const std::string& code) {
  for (const Airport& a : airports())
    if (a.code == code) return a;
  // An unknown code falls back to the first airport, so the list must not be empty.
  return airports().front();
}

// Hours as the records keep durations: hours x 100 + minutes.
int duration(double hours) {
  const int minutes = static_cast<int>(std::lround(hours * 60));
  return minutes / 60 * 100 + minutes % 60;
}
// The trip clock may run past midnight; the hours wrap, so minute 1500 becomes 100, that is 01:00.
int time_of_day(int minutes) { return (minutes / 60 % 24) * 100 + minutes % 60; }

std::string two(int v) { return std::string(1, char('0' + v / 10 % 10)) + char('0' + v % 10); }
// YYMMDD, so 5 March 1990 is "900305". The century is dropped, and the keys sort by date only
// within one century.
std::string date_key(const CivilDate& d) { return two(d.year % 100) + two(d.month) + two(d.day); }

int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// Counts months from year 0, so borrowing across years needs no special case: January 2024 less 1
// is index 24287, which is December 2023. A negative count moves forward, as the month loops below
// use it. The day of the result is 1.
CivilDate month_before(CivilDate d, int months) {
  int index = d.year * 12 + (d.month - 1) - months;
  return {index / 12, index % 12 + 1, 1};
}

struct Names {
  std::string logsheets, companion, departments, purposes, accumulations;
};

// Host names as DOS creates them (upper case).
Names names_of(const std::string& registration) {
  const logmend::AircraftFiles f = logmend::aircraft_files(registration);
  return {upper(f.logsheet), upper(f.companion), upper(f.department), upper(f.purpose), upper(f.accumulation)};
}

// A 175-byte logsheet record and its 168-byte companion. They travel as a pair because the two
// files must hold matching records at the same position.
struct Leg {
  std::string record;
  std::string companion;
};
struct Logsheet {
  CivilDate date;
  std::string header;
  std::string companion;
  std::vector<Leg> legs;
};

// The passengers' department codes (14 characters: company, department).
std::string department_code(const Row& passenger) {
  return pad_right(trim(passenger[2]).empty() ? passenger[3] : passenger[2] + passenger[3], 14).substr(0, 14);
}

// Fills all 18 slots, with 0 for those past the end of departments. The record starts as blanks,
// so a number field that was not set would hold blanks instead of a zero. The field arrays count
// from 1, hence j + 1.
std::string leg_companion(const std::vector<int>& departments) {
  std::string c(168, ' ');
  for (int j = 0; j < 18; ++j) {
    put_int(c, companion::kDepartmentPointers.at(j + 1), j < static_cast<int>(departments.size()) ? departments[j] : 0);
    put_single(c, companion::kPassengerCharges.at(j + 1), 0);
  }
  return c;
}

std::string header_companion() {
  std::string c(168, ' ');
  for (int i = 1; i <= companion::kLegCharges.count; ++i) put_single(c, companion::kLegCharges.at(i), 0);
  return c;
}

// Makes the logsheets of one aircraft. purposes_ grows across the calls of trip(), and the legs
// refer to its records by number, so one maker must serve the whole log and purposes() is read
// after the last trip.
class LogMaker {
 public:
  LogMaker(const LogAircraft& aircraft, uint32_t seed) : aircraft_(aircraft), dice_(seed) {
    for (const Row& p : demo_passengers()) {
      const std::string code = department_code(p);
      if (trim(code).empty()) continue;
      // Keeps the first occurrence only, so the department file has no duplicates and follows the
      // order of the passenger table.
      if (std::find(departments_.begin(), departments_.end(), code) == departments_.end())
        departments_.push_back(code);
    }
    for (const Airport& a : airports()) {
      const int d = distance_nm(airport(kHomeBase), a);
      // Half the longest leg, because a trip may go from one destination to another: two airports
      // each within half of it from home are at most the full distance apart. With max_leg_nm 320
      // this keeps airports 40 to 160 miles from home.
      if (a.code != kHomeBase && d <= aircraft.max_leg_nm / 2 && d >= 40) destinations_.push_back(a.code);
    }
    // A destination must exist, since trip() throws an index into this list. When none is in
    // range, an airport from an end of the list is taken whatever its distance.
    if (destinations_.empty()) destinations_.push_back(airports().front().code == kHomeBase ? airports().back().code
                                                                                            : airports().front().code);
  }

  // Builds one complete logsheet: route, flight type and party first, then the legs, then the
  // header from the totals the legs left. The order of the dice throws is part of the result. size
  // is kept in a member for purpose_for().
  Logsheet trip(const CivilDate& date, int number, int max_legs, const LogSize& size = {}) {
    size_ = size;
    Logsheet sheet;
    sheet.date = date;
    // A trip out and back, with a stop or two on longer ones.
    std::vector<std::string> stops = {kHomeBase};
    // The loop below adds legs - 1 stops and the last push one more, so stops holds legs + 1
    // airports and the leg count in the header matches the leg records made.
    const int legs = std::clamp(dice_.between(1, std::max(1, max_legs)), 1, 20);
    for (int i = 1; i < legs; ++i) {
      // Another destination, or home again when there is no other.
      std::string next = destinations_[dice_.between(0, static_cast<int>(destinations_.size()) - 1)];
      // The draw may hit the airport the aircraft is standing at; going home instead avoids a leg
      // from an airport to itself.
      if (next == stops.back()) next = kHomeBase;
      stops.push_back(next);
    }
    // Home at the end, unless the trip is one leg out or already home.
    stops.push_back(stops.back() == kHomeBase
                        ? destinations_[dice_.between(0, static_cast<int>(destinations_.size()) - 1)]
                        : std::string(kHomeBase));

    const int kind = dice_.between(1, 100);
    // Out of 100 throws, 70 give type 1, 10 type 3, 8 type 2, 6 type 4 and 6 type 6. Only types 1
    // and 3 take passengers.
    const int flight_type = kind <= 70 ? 1 : kind <= 80 ? 3 : kind <= 88 ? 2 : kind <= 94 ? 4 : 6;
    const bool with_passengers = flight_type == 1 || flight_type == 3;
    std::vector<int> party;
    if (with_passengers) {
      // 18 is the number of passenger slots in a leg record. The demo passenger table must have at
      // least count rows, or the loop below could not finish.
      const int count = std::min({dice_.between(1, 6), aircraft_.seats, 18});
      // The set drops repeated draws and sorts the indexes, so the party is in table order and
      // party[0], the authorizer in purpose_for(), is its earliest row.
      std::set<int> chosen;
      while (static_cast<int>(chosen.size()) < count)
        chosen.insert(dice_.between(0, static_cast<int>(demo_passengers().size()) - 1));
      party.assign(chosen.begin(), chosen.end());
    }

    // Not wrapped at midnight: durations are taken from the plain minute count, and only
    // time_of_day() folds it into a clock time.
    int clock = dice_.between(7 * 60, 11 * 60);  // first departure, minutes of the day
    const int duty_start = clock - 60;
    double fuel = 0, landing = 0, parking = 0, catering = 0, crew_expense = 0;
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
      const int d = distance_nm(airport(stops[i]), airport(stops[i + 1]));
      // In hours, with a fixed 0.2 added to the cruise time: 270 miles at 135 knots is 2.2 hours,
      // stored as 212. Block time adds 8 to 20 minutes, so it exceeds flight time on every leg.
      const double flight = d / double(aircraft_.cruise_knots) + 0.2;
      const double block = flight + dice_.between(8, 20) / 60.0;
      std::string r(175, ' ');
      put_text(r, logsheet::kDeparture, stops[i]);
      put_text(r, logsheet::kArrival, stops[i + 1]);
      put_int(r, logsheet::kDistance, d);
      put_int(r, logsheet::kBlockTime, duration(block));
      put_int(r, logsheet::kFlightTime, duration(flight));
      // Judged by the arrival: leaving at minute 960 with a block time of 1.5 hours ends at 1050,
      // past 17:00 (1020). The time stored for it is the flight time, at most one hour.
      const bool night = clock + block * 60 > 17 * 60;
      put_int(r, logsheet::kSecondTimed, night ? duration(std::min(flight, 1.0)) : 0);
      put_text(r, logsheet::kFirstLegFlag, night ? "Y" : "N");
      put_text(r, logsheet::kSecondLegFlag, dice_.chance(20) ? "Y" : "N");
      // The dice are thrown only for legs of 150 miles or less, so changing this limit also shifts
      // every later throw of the log.
      const bool ifr = d > 150 || dice_.chance(50);
      put_int(r, logsheet::kThirdTimed, ifr ? duration(flight * 0.2) : 0);
      put_text(r, logsheet::kFlightRules, ifr ? "IFR" : "VFR");
      put_int(r, logsheet::kFirstLegCount, 1);  // landings
      put_int(r, logsheet::kSecondLegCount, ifr ? dice_.between(0, 2) : 0);  // approaches
      put_single(r, logsheet::kHobbsTime, aircraft_.hobbs ? float(std::round((flight + 0.1) * 10) / 10) : 0.0f);
      // On the second leg of a longer trip the party stays behind in 15 of 100 cases. Such a leg
      // stores no passengers and type 2 instead of the type of the trip.
      const bool flown_with_party = with_passengers && !(legs > 1 && i == 1 && dice_.chance(15));
      const int passengers = flown_with_party ? static_cast<int>(party.size()) : 0;
      put_int(r, logsheet::kPassengerCount, passengers);
      put_int(r, logsheet::kFlightType, flown_with_party || !with_passengers ? flight_type : 2);
      std::vector<int> dept;
      for (int j = 0; j < passengers; ++j) {
        put_text(r, logsheet::kPassengerIds.at(j + 1), demo_passengers()[party[j]][0]);
        dept.push_back(0);
      }
      // 0 stands for no purpose record; purpose_for() overwrites it when the leg has passengers.
      put_int(r, logsheet::kPurposePointer, 0);
      // Must come before purpose_for(), which writes the purpose pointer, and sometimes the
      // authorizer, into the last leg of the sheet.
      sheet.legs.push_back({r, leg_companion(dept)});
      purpose_for(sheet, number, static_cast<int>(i) + 1, party, passengers);
      // Adds the time on the ground, after the last leg too, so the end of duty below is counted
      // from after that stay and not from the last arrival.
      clock += static_cast<int>(block * 60) + dice_.between(45, 120);
      // Grows with block time and cruise speed: 2.5 hours at 135 knots adds 641.
      fuel += std::round(block * aircraft_.cruise_knots * 1.9);
      landing += d > 300 ? 45 : 25;
      // Charged at each stop except the final one, so a trip of three legs adds 70.
      if (i + 2 < stops.size()) parking += 35;
      if (passengers > 0 && dice_.chance(60)) catering += 18.5 * passengers;
    }
    if (dice_.chance(30)) crew_expense = 42.75;

    std::string h(175, ' ');
    put_text(h, logsheet::kDateKey, date_key(date));
    put_text(h, logsheet::kDate, two(date.month) + "/" + two(date.day) + "/" + two(date.year % 100));
    put_text(h, logsheet::kNumber, pad_left(std::to_string(number), 5));
    put_int(h, logsheet::kLegCount, legs);
    const int duty_end = clock + 30;
    const std::vector<Row>& crew = demo_crew();
    // The captain comes from crew rows 0 to 2 and the second member from rows 3 and 4, so they are
    // never the same person. The crew table needs at least five rows.
    const int captain = dice_.between(0, 2);
    const int officer = 3 + dice_.between(0, 1);
    int slot = 0;  // crew slots from 1
    for (int member : {captain, officer}) {
      // Each crew slot is a small record of its own: the duty fields are offsets within these 10
      // characters, and the finished slot is then placed in the header.
      std::string s(10, ' ');
      put_text(s, {0, 3}, crew[member][0]);  // the crew ID
      put_int(s, logsheet::kDutyStart, time_of_day(duty_start));
      put_int(s, logsheet::kDutyEnd, time_of_day(duty_end));
      // Taken from the unwrapped minutes, so a duty that passes midnight still has the right
      // length although its end time is lower than its start.
      put_int(s, logsheet::kDutyTime, duration((duty_end - duty_start) / 60.0));
      put_text(h, logsheet::kCrewSlots.at(++slot), s);
    }
    put_text(h, logsheet::kHobbsIndicator, aircraft_.hobbs ? "H" : " ");
    const double expenses[7] = {fuel, landing, parking, 0, catering, crew_expense,
                                dice_.chance(10) ? 12.34 : 0};
    // The header has kExpenses.count places, but only the first kExpenseAmounts take a value from
    // the array above, which must hold at least that many; the others are set to zero.
    for (int i = 1; i <= logsheet::kExpenses.count; ++i)
      put_single(h, logsheet::kExpenses.at(i), i <= logsheet::kExpenseAmounts ? float(expenses[i - 1]) : 0.0f);
    // With open_one_in at 0 every logsheet is completed and no dice are thrown; at 1 every one
    // stays open; at 4 about a quarter do.
    const bool open = size_.open_one_in > 0 && dice_.between(1, size_.open_one_in) == 1;
    put_text(h, logsheet::kCompletionMark, std::string(1, open ? ' ' : logsheet::kCompleted));
    sheet.header = h;
    sheet.companion = header_companion();
    return sheet;
  }

  const std::vector<std::string>& departments() const { return departments_; }
  std::string purposes() const { return purposes_; }

 private:
  // Appends one 544-character purpose record for the last leg of the sheet and stores its number
  // in that leg. A leg without passengers gets no record.
  void purpose_for(Logsheet& sheet, int number, int leg, const std::vector<int>& party, int passengers) {
    if (passengers == 0) return;
    std::string p(544, ' ');
    put_text(p, purpose::kDateKey, date_key(sheet.date));
    put_text(p, purpose::kLogsheetNumber, pad_left(std::to_string(number), 5));
    put_text(p, purpose::kLegNumber, two(leg));
    // Most demo trips are charged by the aircraft's default method on block
    // hours; some by the logsheet number (no dice thrown, so the rest of
    // the log stays as it was): paid by the authorizer, the first
    // passenger at his SIFL value, the second at no charge, or the miles at
    // the rate table's rate. Mixed charges throw dice for method and codes.
    const int kind = size_.mixed_charges ? -1 : number % 10;
    const bool authorizer_pays = kind == 3;
    put_text(p, purpose::kChargeBasis, kind == 9 ? "N" : "B");
    put_text(p, purpose::kChargeMethod, size_.mixed_charges ? charge_method() : authorizer_pays ? "A" : " ");
    if (kind == 9) put_text(p, purpose::kChargeRate, pad_left("T", purpose::kChargeRate.width));
    // party cannot be empty here, because passengers is either 0, which returned above, or the
    // size of the party.
    const Row& authorizer = demo_passengers()[party[0]];
    if (authorizer_pays) put_text(sheet.legs.back().record, logsheet::kAuthorizerId, authorizer[0]);
    // All 18 blocks are written with their mark and a charge code; those past the last passenger
    // keep the charged person and department blank.
    for (int j = 0; j < 18; ++j) {
      std::string block(28, ' ');
      put_text(block, purpose::kBlockMark, "B");
      const std::string code = size_.mixed_charges && j < passengers ? charge_code()
                               : (kind == 6 && j == 0)               ? "S"
                               : (kind == 8 && j == 1)               ? "X"
                                                                     : "N";
      put_text(block, purpose::kChargeCode, code);
      if (j < passengers) {
        // When the authorizer pays, his ID and department go into the block of every passenger,
        // while the leg record still lists who flew.
        const Row& who = authorizer_pays ? authorizer : demo_passengers()[party[j]];
        put_text(block, purpose::kChargedTo, who[0]);
        put_text(block, purpose::kDepartmentCode, department_code(who));
      }
      put_text(p, purpose::kPassengerBlocks.at(j + 1), block);
    }
    purposes_ += p;
    // Counted after appending, so the first record is number 1 and 0 remains free to mean none.
    const int record = static_cast<int>(purposes_.size() / 544);
    put_int(sheet.legs.back().record, logsheet::kPurposePointer, record);
  }

  // The aircraft's default method on most legs; the others by the trip.
  std::string charge_method() {
    // Shares out of 100: blank 40, G 15, A 15, and R, S and Y 10 each.
    const int d = dice_.between(1, 100);
    return d <= 40 ? " " : d <= 55 ? "G" : d <= 70 ? "A" : d <= 80 ? "R" : d <= 90 ? "S" : "Y";
  }
  // Most passengers are charged; a few ride as spouses, guests, crew or
  // at a fixed charge.
  std::string charge_code() {
    const int d = dice_.between(1, 100);
    return d <= 80 ? "N" : d <= 85 ? "S" : d <= 90 ? "X" : d <= 95 ? "U" : "C";
  }

  LogAircraft aircraft_;
  LogSize size_;
  Dice dice_;
  std::vector<std::string> departments_;
  std::vector<std::string> destinations_;
  std::string purposes_;
};

// The fault records: a leg record with its companion record.
Leg orphan_leg(const Logsheet& after) {
  Leg l = after.legs.back();
  put_text(l.record, logsheet::kDeparture, "KCMH");
  put_text(l.record, logsheet::kArrival, "KCLE");
  return l;
}

}  // namespace

// Makes all logsheets in date order, sums up the older months, and only then writes the files,
// adding the requested faults on the way. The same arguments give the same bytes.
std::vector<DemoFile> flight_log_files(const LogAircraft& aircraft, uint32_t seed, CivilDate end, LogSize size,
                                       LogFaults faults) {
  LogMaker maker(aircraft, seed);
  // A second generator for the number of logsheets and their days. Its seed is altered so that it
  // does not repeat the maker's sequence, and the calendar does not depend on how many throws the
  // trips use.
  Dice dice(seed ^ 0x9E3779B9u);
  std::vector<Logsheet> sheets;
  std::vector<int> month_of;  // index of the month (0 = first) of each logsheet
  int number = 100;
  // The log includes the month of end: with end in March 1990 and 3 months it begins in January
  // 1990.
  const CivilDate first = month_before(end, std::max(1, size.months) - 1);
  for (int m = 0; m < std::max(1, size.months); ++m) {
    const CivilDate start = month_before(first, -m);
    // The last month stops at the day of end, so no logsheet is dated after it.
    const int last_day = start.year == end.year && start.month == end.month ? end.day
                                                                              : days_in_month(start.year, start.month);
    const int average = std::max(1, size.logsheets_per_month);
    // Varies by up to a third either way: an average of 10 gives 7 to 13. At least one logsheet is
    // made, so no month of the log is empty.
    const int count = std::max(1, average + dice.between(-average / 3, average / 3));
    std::vector<int> days;
    for (int i = 0; i < count; ++i) days.push_back(dice.between(1, last_day));
    // Sorted before the numbers are given out, so logsheet numbers rise with the dates.
    std::sort(days.begin(), days.end());
    for (int day : days) {
      sheets.push_back(maker.trip({start.year, start.month, day}, ++number, size.max_legs, size));
      month_of.push_back(m);
    }
  }

  // The accumulations of every month but the last two.
  std::map<std::string, logmend::Accumulators> totals;
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // With 6 months, those with index 4 and 5 are left out. A log of two months or less gets no
    // accumulations at all.
    if (month_of[i] >= size.months - 2) continue;
    std::vector<std::string> legs;
    for (const Leg& l : sheets[i].legs) legs.push_back(l.record);
    // The key is the YYMM at the start of the header's date key. A new month starts with fresh
    // totals, and the map hands the months back in key order for the records below.
    logmend::accumulate_logsheet(totals[sheets[i].header.substr(0, 4)], sheets[i].header, legs, true, nullptr);
  }
  std::string accumulations;
  for (const auto& [key, t] : totals) {
    std::string record(500, ' ');
    logmend::write_period(record, key, t, true);
    accumulations += record;
  }

  // The faults, in the last month's logsheets.
  std::string logsheet_file, companion_file;
  // Index of the first logsheet of the last month. When size.months is below 1 nothing matches and
  // the index lies past the end, so the two faults tied to it are not placed.
  const std::size_t last_month_start =
      std::find(month_of.begin(), month_of.end(), size.months - 1) - month_of.begin();
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    Logsheet& s = sheets[i];
    if (faults.invalid_flight_type && i == last_month_start) put_int(s.legs.front().record, logsheet::kFlightType, 0);
    logsheet_file += s.header;
    companion_file += s.companion;
    for (const Leg& l : s.legs) {
      logsheet_file += l.record;
      companion_file += l.companion;
    }
    // Follows the counted legs, so the header's leg count does not include it. The companion file
    // gets a record as well, which keeps both files in step.
    if (faults.orphan_leg && i == last_month_start) {
      const Leg l = orphan_leg(s);
      logsheet_file += l.record;
      companion_file += l.companion;
    }
    // Placed after the last logsheet but one, so it needs at least two. Its number is one above
    // the highest in the log although another logsheet still follows it.
    if (faults.empty_header && i + 1 == sheets.size() - 1) {
      std::string empty = s.header;
      put_int(empty, logsheet::kLegCount, 0);
      put_text(empty, logsheet::kNumber, pad_left(std::to_string(++number), 5));
      logsheet_file += empty;
      companion_file += header_companion();
    }
  }

  std::string department_file;
  for (const std::string& d : maker.departments()) department_file += d;
  const Names n = names_of(aircraft.registration);
  return {{n.logsheets, logsheet_file},
          {n.companion, companion_file},
          {n.departments, department_file},
          {n.purposes, maker.purposes()},
          {n.accumulations, accumulations}};
}

// The files that all aircraft share. The callers add them once, after the logs of the single
// aircraft.
std::vector<DemoFile> flight_log_suite_files(CivilDate end, int months) {
  namespace lm = logmend;
  std::vector<DemoFile> files;
  // The leg types: the built-in rows, whose flags are the demo COMPANY's.
  std::string legtypes;
  for (int k = 1; k <= lm::leg_type::kTypes; ++k) legtypes += lm::built_in_leg_type(k);
  files.push_back({"LEGTYPES.DAT", legtypes});

  auto accounts = [](const auto& names) {
    std::string bytes;
    for (std::string_view name : names) {
      std::string r(lm::cost_account::kLength, ' ');
      put_text(r, lm::cost_account::kName, name);
      bytes += r;
    }
    return bytes;
  };
  files.push_back({"DIR.ACX", accounts(lm::kDirectAccountNames)});
  files.push_back({"FIX.ACX", accounts(lm::kFixedAccountNames)});

  // Standard charges by route, and a charge rate table by quantity.
  std::string standard;
  const std::vector<std::array<std::string, 4>> routes = {{"KCMH", "KTEB", "NEW YORK SHUTTLE", "2850"},
                                                          {"KCMH", "KPWK", "CHICAGO SHUTTLE", "1900"},
                                                          {"KCMH", "KCLE", "CLEVELAND HOP", "750"}};
  for (const auto& route : routes) {
    std::string r(lm::standard_charge::kLength, ' ');
    put_text(r, lm::standard_charge::kFrom, route[0]);
    put_text(r, lm::standard_charge::kTo, route[1]);
    put_text(r, lm::standard_charge::kDescription, route[2]);
    put_text(r, lm::standard_charge::kAmount, pad_left(route[3], lm::standard_charge::kAmount.width));
    standard += r;
  }
  files.push_back({"STDCHARG.DAT", standard});
  std::string rates;
  const std::vector<std::array<std::string, 3>> steps = {{"0", "300", "6.50"}, {"301", "1000", "5.75"},
                                                         {"1001", "9999", "4.90"}};
  for (const auto& step : steps) {
    std::string r(lm::charge_rate::kLength, ' ');
    put_text(r, lm::charge_rate::kLow, pad_left(step[0], lm::charge_rate::kLow.width));
    put_text(r, lm::charge_rate::kHigh, pad_left(step[1], lm::charge_rate::kHigh.width));
    put_text(r, lm::charge_rate::kRate, pad_left(step[2], lm::charge_rate::kRate.width));
    rates += r;
  }
  files.push_back({"CHGRATES.DAT", rates});

  // SIFL rates: invented example figures, one record a half-year; the
  // README says to replace them with the published rates.
  std::string sifl;
  // Starts six months before the first month of the log, so each trip has a rate in effect. With
  // end in June 1990 and 12 months, the records begin in January 1989, July 1989 and January 1990.
  const CivilDate first = month_before(end, months + 5);
  for (int half = 0; half * 6 < months + 6; ++half) {
    const CivilDate from = month_before(first, -6 * half);
    // Each half-year is a little dearer: the third record has 0.2580, 0.1961 and 0.1883 per step
    // and 46.20 for the terminal charge.
    const double base = 0.2500 + 0.0040 * half;
    auto text = [](double v, int decimals) {
      char t[24];
      std::snprintf(t, sizeof t, "%.*f", decimals, v);
      return pad_left(t, 8);
    };
    std::string r(lm::sifl::kLength, ' ');
    put_text(r, lm::sifl::kFirst500, text(base, 4));
    put_text(r, lm::sifl::kNext1000, text(base * 0.76, 4));
    put_text(r, lm::sifl::kBeyond1500, text(base * 0.73, 4));
    put_text(r, lm::sifl::kTerminal, text(45.0 + 0.6 * half, 2));
    put_text(r, lm::sifl::kEffectiveDate, date_key({from.year, from.month, 1}));
    sifl += r;
  }
  files.push_back({"SIFL.DAT", sifl});

  // The fiscal periods: calendar months keyed YYMM, the months of the log
  // and the rest of the end date's year.
  std::string periods;
  const CivilDate start = month_before(end, months - 1);
  // Ends only when the year of end is over: a log from October 1989 to March 1990 gets 15 periods,
  // up to December 1990.
  for (int m = 0;; ++m) {
    const CivilDate p = month_before(start, -m);
    if (p.year > end.year) break;
    std::string r(lm::fiscal::kLength, ' ');
    put_text(r, lm::fiscal::kPeriodKey, date_key(p).substr(0, 4));
    put_text(r, {4, 8}, "PERIOD" + two(p.month));  // the period's name
    put_text(r, lm::fiscal::kFirstDate, date_key({p.year, p.month, 1}));
    put_text(r, lm::fiscal::kLastDate, date_key({p.year, p.month, days_in_month(p.year, p.month)}));
    periods += r;
  }
  files.push_back({"FISCAL", periods});
  return files;
}

// One entry per aircraft row, in the same order; fleet_files() relies on this when it uses one
// index for both lists.
std::vector<LogAircraft> demo_log_aircraft() {
  std::vector<LogAircraft> list;
  for (const Row& a : demo_aircraft()) {
    LogAircraft la;
    la.registration = a[0];
    la.seats = std::stoi(a[3]);
    // Any model code beginning with CF8 counts as rotor and exactly CF230 as turboprop; all other
    // codes take the fastest speed and longest range.
    const bool rotor = a[2].rfind("CF8", 0) == 0;
    const bool turboprop = a[2] == "CF230";
    la.cruise_knots = rotor ? 135 : turboprop ? 270 : 430;
    la.max_leg_nm = rotor ? 320 : turboprop ? 1200 : 2600;
    la.hobbs = a[13] == "Y" || a[13] == "H";
    list.push_back(la);
  }
  return list;
}

// Repeats the demo aircraft as often as needed under new registrations. Every aircraft has its own
// seed, so two of the same model still get different logs, and only the first can have faults.
std::vector<DemoFile> fleet_files(CivilDate end, int aircraft, LogSize size, uint32_t seed, LogFaults first_faults) {
  std::vector<DemoFile> files = demo_files_without_logs(end);
  std::vector<Row> rows;
  const std::vector<LogAircraft> models = demo_log_aircraft();
  for (int i = 0; i < aircraft; ++i) {
    Row row = demo_aircraft()[std::size_t(i) % demo_aircraft().size()];
    // Gives N1001F, N1002F and so on. The table row and the log must share the registration,
    // because the names of the log files are derived from it.
    row[0] = "N" + std::to_string(1001 + i) + "F";
    rows.push_back(row);
    LogAircraft a = models[std::size_t(i) % models.size()];
    a.registration = row[0];
    const LogFaults faults = i == 0 ? first_faults : LogFaults{};
    for (DemoFile& f : flight_log_files(a, seed + uint32_t(i), end, size, faults)) files.push_back(std::move(f));
  }
  replace_aircraft_table(files, rows);
  for (DemoFile& f : flight_log_suite_files(end, size.months)) files.push_back(std::move(f));
  return files;
}

std::vector<DemoFile> demo_flight_logs(CivilDate end) {
  std::vector<DemoFile> files;
  // A fixed start, raised by one per aircraft: the logs differ between aircraft but are the same
  // on every run for the same end date.
  uint32_t seed = 1990;
  bool first = true;
  for (const LogAircraft& a : demo_log_aircraft()) {
    LogFaults faults;
    if (first) faults = {true, true, true};
    for (DemoFile& f : flight_log_files(a, seed++, end, LogSize{}, faults)) files.push_back(std::move(f));
    first = false;
  }
  for (DemoFile& f : flight_log_suite_files(end, LogSize{}.months)) files.push_back(std::move(f));
  return files;
}

}  // namespace virn::demo
