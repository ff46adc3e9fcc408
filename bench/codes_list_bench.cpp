// MAKMOD's aircraft codes list of a large type table, printed to printer
// LPT1, which goes to a file: the copy into the report work file, its sort
// (on disk: 2,000 work records do not fit the work buffer) and the printed
// pages. Every run's output is checked for one line per type.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_world.h"
#include "fixtures.h"
#include "makmod/makmod.h"
#include "tables/code_tables.h"

namespace virn::bench {
namespace {

constexpr uint32_t kSeed = 6100;

// The printed type lines: five blanks, code, description and FAA type in
// their columns (57 bytes, no printer code in them).
long type_lines(const std::string& printed) {
  long n = 0;
  std::size_t at = 0;
  while (at < printed.size()) {
    std::size_t end = printed.find("\r\n", at);
    if (end == std::string::npos) end = printed.size();
    const std::string line = printed.substr(at, end - at);
    if (line.size() == 57 && line.compare(0, 5, "     ") == 0 && line.find('\x1B') == std::string::npos) ++n;
    at = end + 2;
  }
  return n;
}

void BM_CodesList(benchmark::State& state) {
  const long count = state.range(0);
  BenchWorld w;
  w.rt.settings.PrinterDevice = "LPT1";
  w.rt.today.SystemDate8 = "12-23-26";
  w.rt.printer.PrtFormFeed = "\x0C";
  w.rt.printer.PrtCondensedOff = "\x12";
  w.rt.printer.PrtUnderlineOn = "\x1B-1";
  w.rt.printer.PrtUnderlineOff = "\x1B-0";
  w.write("MAKMOD.DAT", joined(type_records(count, kSeed)));
  OPENTYPE(w.rt, kTypeSlot, kTypeFile);

  std::size_t printed_bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    w.clear_printer();
    state.ResumeTiming();

    print_codes_list(w.rt);

    state.PauseTiming();
    const std::string printed = w.printed();
    printed_bytes = printed.size();
    const long lines = type_lines(printed);
    state.ResumeTiming();
    if (lines != count) {
      state.SkipWithError(("printed " + std::to_string(lines) + " type lines").c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["printed_bytes"] = static_cast<double>(printed_bytes);
}
BENCHMARK(BM_CodesList)->ArgName("types")->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace virn::bench
