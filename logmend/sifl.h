// LOGMEND: SIFL values (Standard Industry Fare Level), the value of a
// personal flight on a company aircraft: mileage rates for the statute miles
// in three bands, times the aircraft multiple of the passenger's class and
// the aircraft's weight class, plus the terminal charge.
//
// The rates come from SIFL.DAT, one record per rate period; the weights from
// ACWEIGHT.SYS, a file the installation keeps beside AIRCRAFT.DAT.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace virn::logmend {

// The rates of one period: per mile of the first 500, the next 1000 and
// beyond 1500 statute miles, and the terminal charge.
struct SiflRates {
  float first500 = 0;
  float next1000 = 0;
  float beyond1500 = 0;
  float terminal = 0;
  bool found = false;  // a record qualified
};

// The records of SIFL.DAT as the rate look-up takes them: every record of
// the data (before the first record whose first byte is NUL or 26) whose
// effective date is a six-digit key.
class SiflTable {
 public:
  SiflTable() = default;
  explicit SiflTable(const std::vector<std::string>& records);
  // The rates of the period a flight on the date key belongs to: the record
  // with the latest effective date not after it (keys compared by full
  // year); of equal dates the later record in the file. None: all 0.
  SiflRates for_date(std::string_view date_key) const;

 private:
  struct Entry {
    std::string key;
    uint64_t rank;  // key_rank of the key
    SiflRates rates;
  };
  // In the order of the effective dates, equal dates in file order.
  std::vector<Entry> entries_;
};

// The aircraft multiples of a weight class: for control employees and for
// everybody else.
struct SiflMultiples {
  float control = 0.625f;
  float other = 0.156f;
};
// The class of the maximum certified takeoff weight in pounds: up to 6,000;
// 6,001-10,000; 10,001-25,000; 25,001 and over. 0 (no weight) is the lowest.
SiflMultiples sifl_multiples(long weight);

// SIFL value of a flight of `miles` statute miles for a passenger whose
// employee code is `code` ("C": control employee).
float sifl_value(float miles, char code, const SiflRates& rates, const SiflMultiples& multiples);

// ACWEIGHT.SYS: lines of 16 bytes, the registration as AIRCRAFT.DAT holds it
// (8), the weight in pounds right-aligned (6), CR LF. A line whose weight is
// not digits gives no weight; a short last line is ignored.
inline constexpr std::string_view kWeightFileName = "ACWEIGHT.SYS";
inline constexpr std::size_t kWeightLineBytes = 16;
class AircraftWeights {
 public:
  AircraftWeights() = default;
  explicit AircraftWeights(std::string_view bytes);
  // The weight of the aircraft (registrations compared trimmed); 0 when the
  // file has none for it. The first line naming it counts.
  long weight(std::string_view registration) const;

 private:
  std::vector<std::pair<std::string, long>> weights_;
};

}  // namespace virn::logmend
