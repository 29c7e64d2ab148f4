// The sweep of the encoder's run (onerun), as the Run button starts it: tests/support/sweep.h.
#include "tests/support/sweep.h"

namespace {

TEST_P(Sweep, EveryCallFailing) { EveryCall(); }

// Writes that come up short at the file-size limit, around the streams' buffer, then fail. Every
// limit lies below the document's size, so a run that could finish must be refused at its writes.
TEST_P(Sweep, FileSizeLimit) {
  static constexpr size_t limits[] = {4095, 4096, 4097, 8192};
  static_assert(std::ranges::max(limits) < DocSize);
  const Box refusal = Narrow(Warring, finishes ? CantWrite : CantSave);
  Parallel(std::size(limits), [&](size_t i) {
    const Case c(root, i + 1, GetParam(), doc);
    const std::string limit = std::to_string(limits[i]);
    const Result r = c.Run({}, {"fsize", limit});
    const bool refused = r.boxes == std::vector{refusal};
    Report("file size limit " + limit,
           refused ? Broken(c, r) : "not refused with \"" + refusal.second + "\": " + r.Shown());
  });
}

// The address space held a little more each time above what the program holds before the run,
// until the run has memory enough: each allocation of the run fails in turn.
TEST_P(Sweep, MemoryRunningOut) {
  // Every allocation in pages of its own, given back at once when freed, and none kept aside for
  // reuse: a limit raised a page at a time then meets every allocation of the run in turn.
  static const char Pages[] = "GLIBC_TUNABLES=glibc.malloc.mmap_threshold=0:glibc.malloc.tcache_count=0";
  constexpr size_t Step = 4096, Steps = 128;  // a page at a time, up to beyond the cell buffer's 320,000 bytes
  std::vector<std::string> seen(Steps);
  Parallel(Steps, [&](size_t i) {
    const Case c(root, i + 1, GetParam(), doc);
    const std::string margin = std::to_string(i * Step);
    const Result r = c.Run({"env", Pages}, {"memory", margin});
    seen[i] = r.Shown();
    Report("memory margin " + margin, Broken(c, r));
  });
  // What the margins gave, each change once: the limit met the cell buffer, and a run got through.
  std::string outcomes;
  for (size_t i = 0; i < Steps; ++i)
    if (i == 0 || seen[i] != seen[i - 1]) outcomes += "\n  from " + std::to_string(i * Step) + ": " + seen[i];
  std::cout << "[ memory   ]" << outcomes << "\n";
  EXPECT_NE(std::ranges::find(seen, "Memory is full"), seen.end()) << outcomes;
  EXPECT_EQ(seen.back(), finishes ? Closing.first : KeptOutput.second) << outcomes;
}

TEST_P(Crash, AtEveryCall) { KillEach(); }

INSTANTIATE_TEST_SUITE_P(Families, Sweep, ::testing::ValuesIn(families), Name);
// A run that is refused at its start has nothing to be killed in.
INSTANTIATE_TEST_SUITE_P(Families, Crash, ::testing::ValuesIn(families, families + 3), Name);
// The same with the plain loops of expansion and compaction, where the others are taken by default.
const Family plainFamilies[] = {With(families[0], &Family::plain), With(families[1], &Family::plain),
                                With(families[2], &Family::plain), With(families[3], &Family::plain)};
INSTANTIATE_TEST_SUITE_P(PlainLoops, Sweep, ::testing::ValuesIn(plainFamilies), Name);
INSTANTIATE_TEST_SUITE_P(PlainLoops, Crash, ::testing::ValuesIn(plainFamilies, plainFamilies + 3), Name);

}  // namespace
