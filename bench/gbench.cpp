// The benchmarks under Google Benchmark; the last line compares the run with the floor. With
// --checks, only a few rounds of the summary, for what it checks.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench/stages.h"

int main(int argc, char** argv) {
  const bool checks = argc > 1 && std::strcmp(argv[1], "--checks") == 0;
  Prepare();
  const double peak = PeakRunMegabytes();
  if (checks) {
    ChecksOnly();
  } else {
    for (int i = 0; i < MeasureCount; ++i)
      benchmark::RegisterBenchmark(Measures[i].name, [once = Measures[i].once](benchmark::State& state) {
        for (auto _ : state) once();
      })->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
  }
  Summary(peak);
  Cleanup();
}
