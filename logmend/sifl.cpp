/*
 * Turns rate records and aircraft weight lines into look-up tables and computes a flight's value
 * from them. Unusable input is skipped or stored as 0 without a report, so a failed look-up shows
 * only in its result: rates with found false, or weight 0. A weight selects the multiples, which
 * sifl_value combines with the rates of the flight's date.
 */
#include "logmend/sifl.h"

#include <algorithm>
#include <iterator>

#include "core/numtext.h"
#include "logmend/date_keys.h"
#include "logmend/formats.h"

namespace virn::logmend {

namespace {

bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

float rate_of(std::string_view record, Field f) { return static_cast<float>(val(field_text(record, f))); }

}  // namespace

SiflTable::SiflTable(const std::vector<std::string>& records) {
  for (const std::string& r : records) {
    if (is_end_marker(r)) break;
    const std::string key = read_key(field_text(r, sifl::kEffectiveDate));
    if (key.size() != kDateKeyDigits || !all_digits(key)) continue;
    SiflRates rates;
    rates.first500 = rate_of(r, sifl::kFirst500);
    rates.next1000 = rate_of(r, sifl::kNext1000);
    rates.beyond1500 = rate_of(r, sifl::kBeyond1500);
    rates.terminal = rate_of(r, sifl::kTerminal);
    rates.found = true;
    entries_.push_back({key, key_rank(key), rates});
  }
  // Stable, so equal dates keep file order; for_date relies on that and on the ascending ranks.
  std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.rank < b.rank; });
}

SiflRates SiflTable::for_date(std::string_view date_key) const {
  if (date_key.size() != kRankedKeyLength) {
    const Entry* best = nullptr;
    for (const Entry& e : entries_)
      if (compare_keys(e.key, date_key) <= 0) best = &e;
    return best != nullptr ? best->rates : SiflRates{};
  }
  // The last entry not after the date: of equal dates the later record.
  const uint64_t rank = key_rank(date_key);
  const auto after = std::upper_bound(entries_.begin(), entries_.end(), rank,
                                      [](uint64_t r, const Entry& e) { return r < e.rank; });
  // Here after is the first entry with a later date, so the one before it applies; at begin() no
  // period qualifies.
  return after == entries_.begin() ? SiflRates{} : std::prev(after)->rates;
}

SiflMultiples sifl_multiples(long weight) {
  // Tested from the heaviest class down, so lower bounds suffice: 10000 fails the first two tests
  // and gets 1.25 and 0.234.
  if (weight >= 25001) return {4.0f, 0.313f};
  if (weight >= 10001) return {3.0f, 0.313f};
  if (weight >= 6001) return {1.25f, 0.234f};
  return {0.625f, 0.156f};
}

float sifl_value(float miles, char code, const SiflRates& r, const SiflMultiples& m) {
  float v;
  // For 1600 miles: 500 at first500, 1000 at next1000, 100 at beyond1500.
  if (miles > 1500)
    v = 500 * r.first500 + 1000 * r.next1000 + (miles - 1500) * r.beyond1500;
  else if (miles > 500)
    v = 500 * r.first500 + (miles - 500) * r.next1000;
  else
    v = miles * r.first500;
  // Scales the mileage part only; the terminal charge is added afterwards.
  v *= code == 'C' ? m.control : m.other;
  return v + r.terminal;
}

AircraftWeights::AircraftWeights(std::string_view bytes) {
  for (std::size_t at = 0; at + kWeightLineBytes <= bytes.size(); at += kWeightLineBytes) {
    const std::string_view line = bytes.substr(at, kWeightLineBytes);
    const std::string reg = trim(line.substr(0, 8));
    const std::string w = trim(line.substr(8, 6));
    if (reg.empty()) continue;
    // The digit test keeps std::stol from throwing on text. The aircraft is stored even with 0,
    // and weight() stops there, so a later line for it is not used.
    weights_.emplace_back(reg, all_digits(w) ? std::stol(w) : 0L);
  }
}

long AircraftWeights::weight(std::string_view registration) const {
  const std::string reg = trim(registration);
  for (const auto& [r, w] : weights_)
    if (r == reg) return w;
  return 0;
}

}  // namespace virn::logmend
