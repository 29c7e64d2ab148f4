// The bit buffer as the program takes it on Linux: from 2 MiB on, one block in huge pages where the
// system gives them; below that, as the heap gives it, with no alignment's slack to fail on.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "encoder/cells.h"
#include "encoder/encoder.h"

namespace {

constexpr uintptr_t Huge = 2 << 20;

// The flags of the mapping that holds p, as /proc/self/smaps lists them ("hg": huge pages asked for).
std::string Flags(const void* p) {
  const auto at = reinterpret_cast<uintptr_t>(p);
  std::ifstream smaps("/proc/self/smaps");
  bool in = false;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2)
      in = from <= at && at < to;
    else if (in && line.starts_with("VmFlags:"))
      return line.substr(8) + " ";
  }
  return "";
}

TEST(Cells, HugePagesFromTwoMebibytes) {
  if (!std::ifstream("/sys/kernel/mm/transparent_hugepage/enabled"))
    GTEST_SKIP() << "this kernel has no transparent huge pages to ask for";
  const struct {
    uint32_t poc;
    bool huge;
  } cases[] = {{MaxPoc, true}, {Huge / 32, true}, {Huge / 32 - 1, false}, {10'000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.poc);
    const size_t bytes = size_t(c.poc) * 32;
    uint32_t* cells = NewCells(c.poc);
    ASSERT_NE(cells, nullptr);
    std::memset(cells, '0', bytes);  // all of it is one block of the document's cells
    const char* last = reinterpret_cast<const char*>(cells) + bytes - 1;
    for (const void* p : {static_cast<const void*>(cells), static_cast<const void*>(last)}) {
      EXPECT_EQ(Flags(p).find(" hg ") != std::string::npos, c.huge) << Flags(p);
    }
    EXPECT_TRUE(!c.huge || reinterpret_cast<uintptr_t>(cells) % Huge == 0) << cells;
    std::free(cells);
  }
}

// With too little address space left, a large buffer is refused as a small one is: by nullptr.
// Not under the sanitizer, whose allocator ends the program instead.
#ifndef __SANITIZE_ADDRESS__
TEST(Cells, NoMemory) {
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &was), 0);
  long pages = 0;
  std::ifstream("/proc/self/statm") >> pages;
  const rlimit tight{rlim_t(pages) * 4096 + MaxPoc * 16, was.rlim_max};  // half the largest buffer
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  uint32_t* cells = NewCells(MaxPoc);
  setrlimit(RLIMIT_AS, &was);
  EXPECT_EQ(cells, nullptr);
  std::free(cells);
}
#endif

}  // namespace
