// The benchmarks with a plain timer, for the Windows build, which has no Google Benchmark; the last
// line compares the run with the floor. With --checks, only a few rounds, for what they check.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bench/stages.h"

int main(int argc, char** argv) {
  const bool checks = argc > 1 && std::strcmp(argv[1], "--checks") == 0;
  Prepare();
  const double peak = PeakRunMegabytes();
  if (checks) ChecksOnly();
  for (int i = 0; i < MeasureCount && !checks; ++i) {
    double best = 1e9;
    for (int round = 0; round < 5; ++round) best = std::min(best, Seconds(Measures[i].once));
    std::printf("%-16s %9.2f ms (best of 5)\n", Measures[i].name, best * 1e3);
  }
  Summary(peak);
  Cleanup();
}
