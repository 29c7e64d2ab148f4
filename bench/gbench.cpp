// The benchmarks under Google Benchmark; the last line compares the run with the floor.
#include <benchmark/benchmark.h>

#include "bench/stages.h"

int main(int argc, char** argv) {
  Prepare();
  const double peak = PeakRunMegabytes();
  for (int i = 0; i < MeasureCount; ++i)
    benchmark::RegisterBenchmark(Measures[i].name, [once = Measures[i].once](benchmark::State& state) {
      for (auto _ : state) once();
    })->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  Summary(peak);
  Cleanup();
}
