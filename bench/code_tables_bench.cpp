// The code tables on an airport table of invented airports: rebuilding the
// key index (BUILDIDX), opening the table with and without a usable index
// file, code lookups through the loaded index (FINDAPT, which is FINDCODE
// for the airport table, with its retry in the other form of a code) and
// the binary search on the sort field (QF2, BINSRCH).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bench_world.h"
#include "core/numtext.h"
#include "fixtures.h"
#include "tables/code_tables.h"
#include "virn/platform/numbered_files.h"

namespace virn::bench {
namespace {

constexpr int kFile = 1;
constexpr int kAirportLength = 80;
constexpr uint32_t kSeed = 4012;
constexpr int kLookups = 512;  // codes a lookup benchmark cycles through

// BUILDIDX into a block of one entry per record and the terminator. The
// table's own sizing refuses blocks past 64,536 bytes (16,124 airports), so
// the 20,000-record file is read through a caller's block as a program
// rebuilding a large table's index would.
void BM_BUILDIDX(benchmark::State& state) {
  const long count = state.range(0);
  BenchWorld w;
  w.write("AIRPORTS.DAT", joined(airport_records(count, kSeed)));
  w.files->open_record(kFile, "AIRPORTS.DAT", kAirportLength, true);
  w.rt.tables.table = code_table::kAirports;
  w.rt.tables.key_length = 4;
  std::vector<uint8_t> block(static_cast<std::size_t>(count + 1) * 4, 0);
  for (auto _ : state) {
    BUILDIDX(w.rt, 4, block, "AIRPORTS.IDX", kFile);
    benchmark::DoNotOptimize(block.data());
  }
  const std::string index = w.read("AIRPORTS.IDX");
  if (index.size() != block.size() || index[index.size() - 4] != '\0' || index.substr(0, 4) == std::string(4, '\0'))
    state.SkipWithError("the index file does not hold every code and its terminator");
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BUILDIDX)->ArgName("records")->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// OPENAPT into a fresh program state: with the index file written before
// (it is loaded and checked against the data's length) or without one (the
// index is rebuilt and written).
void BM_OPENAPT(benchmark::State& state) {
  const long count = state.range(0);
  const bool index_file = state.range(1) != 0;
  state.SetLabel(index_file ? "index file loaded" : "index rebuilt");
  BenchWorld w;
  const std::vector<std::string> records = airport_records(count, kSeed);
  w.write("AIRPORTS.DAT", joined(records));
  std::string index;
  for (const std::string& r : records) index += airport_code(r);
  index += std::string(4, '\0');
  for (auto _ : state) {
    state.PauseTiming();
    w.files->close(kFile);
    w.rt.tables = TableState{};
    if (index_file) w.write("AIRPORTS.IDX", index);
    else std::filesystem::remove(w.data.path() / "AIRPORTS.IDX");
    state.ResumeTiming();
    OPENAPT(w.rt, 0, kFile);
  }
  const std::span<uint8_t> block = index_block(w.rt);
  if (block.size() < index.size() || std::string(block.begin(), block.begin() + long(index.size())) != index)
    state.SkipWithError("the loaded index differs from the data");
}
BENCHMARK(BM_OPENAPT)
    ->ArgNames({"records", "index_file"})
    ->ArgsProduct({{5000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// What a lookup is asked for.
enum class Asked { kStoredForm, kOtherForm, kMissing };

// FINDAPT on the table opened with its index loaded from the index file.
// Codes are asked for as stored, in their other form (KABC asked as ABC or
// the other way round: the retry finds them), or are missing (both forms
// tried). Every answer is checked once before the timing starts.
void BM_FINDAPT(benchmark::State& state) {
  const long count = state.range(0);
  const auto asked = static_cast<Asked>(state.range(1));
  static const char* labels[] = {"code as stored", "other form of the code", "code missing"};
  state.SetLabel(labels[state.range(1)]);

  BenchWorld w;
  const std::vector<std::string> records = airport_records(count, kSeed);
  w.write("AIRPORTS.DAT", joined(records));
  std::string index;
  for (const std::string& r : records) index += airport_code(r);
  w.write("AIRPORTS.IDX", index + std::string(4, '\0'));
  OPENAPT(w.rt, 0, kFile);

  // The codes to ask for and the record each must find (0: none).
  std::vector<std::pair<std::string, int>> lookups;
  std::set<std::string> k_forms;  // every code of the table with its K
  for (const std::string& r : records) {
    const std::string code = trim(airport_code(r));
    k_forms.insert(code.size() == 3 ? "K" + code : code);
  }
  Draws d(kSeed + 1);
  while (static_cast<int>(lookups.size()) < kLookups) {
    const uint32_t n = d.below(static_cast<uint32_t>(count));
    const std::string stored = airport_code(records[n]);
    const std::string code = trim(stored);
    switch (asked) {
      case Asked::kStoredForm:
        lookups.push_back({stored, int(n + 1)});
        break;
      case Asked::kOtherForm:
        if (code.size() == 3) lookups.push_back({"K" + code, int(n + 1)});
        else if (code[0] == 'K') lookups.push_back({code.substr(1) + " ", int(n + 1)});
        break;
      case Asked::kMissing: {
        const std::string made = std::string("K") + d.letter() + d.letter() + d.letter();
        if (!k_forms.count(made)) lookups.push_back({made, 0});
        break;
      }
    }
  }
  for (const auto& [code, expected] : lookups) {
    std::string c = code;
    int result = -1;
    FINDAPT(w.rt, kFile, c, result);
    if (result != expected) {
      state.SkipWithError(("FINDAPT " + code + " answered " + std::to_string(result)).c_str());
      return;
    }
  }

  std::size_t i = 0;
  for (auto _ : state) {
    std::string code = lookups[i].first;
    int result = 0;
    FINDAPT(w.rt, kFile, code, result);
    benchmark::DoNotOptimize(result);
    i = (i + 1) % lookups.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FINDAPT)
    ->ArgNames({"records", "asked"})
    ->ArgsProduct({{5000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// What a search on the city field asks for.
enum class Search { kWholeName, kPrefix, kMissing };
constexpr const char* kSearchNames[] = {"whole city name", "first three letters", "name no record has"};

// Search texts of one kind for the city field. A three-letter prefix is
// shared by many records, and the search reads on through all of them for
// the last match.
std::vector<std::string> city_searches(const std::vector<std::string>& records, Search kind, uint32_t seed) {
  Draws d(seed);
  std::vector<std::string> out;
  for (int i = 0; i < kLookups; ++i) {
    const std::string city = airport_city(records[d.below(static_cast<uint32_t>(records.size()))]);
    switch (kind) {
      case Search::kWholeName: out.push_back(city); break;
      case Search::kPrefix: out.push_back(city.substr(0, 3)); break;
      case Search::kMissing: out.push_back(city.substr(0, 4) + "QX"); break;
    }
  }
  return out;
}

// QF2 over the city field of the data file alone (no slot, no index), the
// record count given by the caller.
void BM_QF2(benchmark::State& state) {
  const long count = state.range(0);
  const auto kind = static_cast<Search>(state.range(1));
  state.SetLabel(kSearchNames[state.range(1)]);
  BenchWorld w;
  const std::vector<std::string> records = airport_records(count, kSeed);
  w.write("AIRPORTS.DAT", joined(records));
  w.files->open_record(kFile, "AIRPORTS.DAT", kAirportLength, true);
  const std::vector<std::string> searches = city_searches(records, kind, kSeed + 2);
  constexpr int kCityOffset = 4;

  // Every answer must be the first record whose city starts with the text,
  // else the first record past it.
  for (const std::string& s : searches) {
    long n = count, position = 0, low = 0, last = 0;
    int status = 0;
    QF2(w.rt, kAirportLength, kFile, s, kCityOffset, n, position, low, last, status);
    long want = 1;
    while (want <= count && airport_city(records[want - 1]).substr(0, s.size()) < s) ++want;
    if (position != want) {
      state.SkipWithError(("QF2 '" + s + "' answered " + std::to_string(position)).c_str());
      return;
    }
  }

  std::size_t i = 0;
  for (auto _ : state) {
    long n = count, position = 0, low = 0, last = 0;
    int status = 0;
    QF2(w.rt, kAirportLength, kFile, searches[i], kCityOffset, n, position, low, last, status);
    benchmark::DoNotOptimize(position);
    i = (i + 1) % searches.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QF2)
    ->ArgNames({"records", "search"})
    ->ArgsProduct({{5000, 20000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

// BINSRCH on the sort field of the table open in the current slot, as the
// list window's locate does: whole city names, the record count computed
// on the first search and given back for the others.
void BM_BINSRCH(benchmark::State& state) {
  const long count = state.range(0);
  BenchWorld w;
  const std::vector<std::string> records = airport_records(count, kSeed);
  w.write("AIRPORTS.DAT", joined(records));
  OPENAPT(w.rt, 0, kFile);
  w.rt.tables.current_slot = 0;
  const std::vector<std::string> searches = city_searches(records, Search::kWholeName, kSeed + 3);
  long n = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    long position = 0;
    BINSRCH(w.rt, kFile, searches[i], n, position);
    benchmark::DoNotOptimize(position);
    i = (i + 1) % searches.size();
  }
  if (n != count) state.SkipWithError("BINSRCH counted the records wrongly");
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BINSRCH)->ArgName("records")->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace virn::bench
