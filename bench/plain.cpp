// The benchmarks with a plain timer, for the Windows build, which has no Google Benchmark; the last
// line compares the run with the floor.
#include <algorithm>
#include <cstdio>

#include "bench/stages.h"

int main() {
  Prepare();
  const double peak = PeakRunMegabytes();
  for (int i = 0; i < MeasureCount; ++i) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) best = std::min(best, Seconds(Measures[i].once));
    std::printf("%-14s %9.2f ms (best of 5)\n", Measures[i].name, best * 1e3);
  }
  Summary(peak);
  Cleanup();
}
