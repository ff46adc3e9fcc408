// Data the benchmarks run on, made afresh from a seed at the start of each
// benchmark: the same seed gives the same bytes on every machine (the draws
// are the generator's raw numbers, never a library distribution). Names of
// places, makers and people are invented.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace virn::bench {

// A seeded source of small random numbers.
class Draws {
 public:
  explicit Draws(uint32_t seed) : gen_(seed) {}
  // 0 .. n-1 (n >= 1).
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(gen_() % n); }
  char letter() { return static_cast<char>('A' + below(26)); }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[below(static_cast<uint32_t>(v.size()))];
  }

 private:
  std::mt19937 gen_;
};

// A file's bytes from its records.
std::string joined(const std::vector<std::string>& records);

// Flight-leg records of 80 bytes in no order: date key YYMMDD, aircraft
// registration, from and to airport, pilot, block time, passengers, filler,
// status byte. The key most reports sort on (date and registration) is
// bytes 1-12; several legs share a day and an aircraft.
inline constexpr int kLegLength = 80;
inline constexpr int kLegKeyStart = 1;
inline constexpr int kLegKeyLength = 12;
std::vector<std::string> leg_records(long count, uint32_t seed);

// Records of the airport table (80 bytes), codes unique also when a
// three-letter code and its K form count as one, in city order as the table
// keeps them. About half the codes are a K and three letters.
std::vector<std::string> airport_records(long count, uint32_t seed);
// The code (4 bytes, blank-padded) and the city (24 bytes) of an airport record.
std::string airport_code(const std::string& record);
std::string airport_city(const std::string& record);

// Records of the aircraft-type table (100 bytes), codes unique, in
// description order as the table keeps them; categories spread as in a
// large fleet list, a few of them unknown.
std::vector<std::string> type_records(long count, uint32_t seed);

// A packed screen image that paints all 2000 cells: a framed data-entry
// form with headings, labels, bracketed fields in several colours, a shaded
// border and a key-help line.
std::string full_screen_image();

}  // namespace virn::bench
