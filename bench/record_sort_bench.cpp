// The record file sort on flight-leg records of 80 bytes: SORT as the
// programs call it (in memory when the file fits the work buffer, else the
// disk sort) and the disk sort QSORT on its own, ascending and descending.
// Every run starts from the same unsorted file and its result is checked.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_world.h"
#include "fixtures.h"
#include "tables/record_sort.h"
#include "virn/platform/numbered_files.h"

namespace virn::bench {
namespace {

constexpr int kFile = 2;
constexpr const char* kName = "LEGS.DAT";
constexpr uint32_t kSeed = 1979;

// An empty text when the file holds the records sorted on the key; what is
// wrong otherwise.
std::string sort_fault(const std::string& bytes, const std::vector<std::string>& records, bool descending) {
  if (bytes.size() != records.size() * kLegLength) return "the file changed its length";
  std::vector<std::string> after;
  for (std::size_t i = 0; i < bytes.size(); i += kLegLength) after.push_back(bytes.substr(i, kLegLength));
  for (std::size_t i = 1; i < after.size(); ++i) {
    const std::string a = after[i - 1].substr(kLegKeyStart - 1, kLegKeyLength);
    const std::string b = after[i].substr(kLegKeyStart - 1, kLegKeyLength);
    if (descending ? a < b : a > b) return "records " + std::to_string(i) + " and " + std::to_string(i + 1) + " out of order";
  }
  std::vector<std::string> want = records;
  std::sort(want.begin(), want.end());
  std::sort(after.begin(), after.end());
  if (want != after) return "records were lost or changed";
  return {};
}

// One benchmark: sort(world) sorts the open file once; expect_result is the
// routine's result for a finished sort.
template <typename SortOnce>
void run(benchmark::State& state, long count, bool descending, int expect_result, SortOnce sort_once) {
  BenchWorld w;
  const std::vector<std::string> records = leg_records(count, kSeed);
  const std::string unsorted = joined(records);
  for (auto _ : state) {
    state.PauseTiming();
    w.files->close(kFile);
    w.write(kName, unsorted);
    w.files->open_record(kFile, kName, kLegLength, false);
    state.ResumeTiming();

    const int result = sort_once(w);

    state.PauseTiming();
    w.files->close(kFile);
    std::string fault = result == expect_result ? sort_fault(w.read(kName), records, descending)
                                                : "result " + std::to_string(result);
    state.ResumeTiming();
    if (!fault.empty()) {
      state.SkipWithError(fault.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// SORT: sizes up to 800 records fit the default work buffer (65,500 bytes)
// and sort in memory; larger files go to the disk sort.
void BM_SORT(benchmark::State& state) {
  const long count = state.range(0);
  const bool descending = state.range(1) != 0;
  const bool in_memory = count * kLegLength <= 65500;
  state.SetLabel(std::string(in_memory ? "in memory" : "disk sort") + (descending ? ", descending" : ", ascending"));
  run(state, count, descending, in_memory ? 1 : 0, [&](BenchWorld& w) {
    int result = 99;
    SORT(w.rt, kFile, kName, count, kLegLength, kLegKeyStart, descending ? -kLegKeyLength : kLegKeyLength, result);
    return result;
  });
}
BENCHMARK(BM_SORT)
    ->ArgNames({"records", "descending"})
    ->ArgsProduct({{200, 800, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// QSORT straight: at 800 records it shows what the in-memory path saves.
void BM_QSORT(benchmark::State& state) {
  const long count = state.range(0);
  const bool descending = state.range(1) != 0;
  state.SetLabel(descending ? "descending" : "ascending");
  run(state, count, descending, 0, [&](BenchWorld& w) {
    int result = 99;
    QSORT(w.rt, kFile, count, kLegLength, kLegKeyStart, descending ? -kLegKeyLength : kLegKeyLength, result);
    return result;
  });
}
BENCHMARK(BM_QSORT)
    ->ArgNames({"records", "descending"})
    ->ArgsProduct({{800}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace virn::bench
