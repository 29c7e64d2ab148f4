/*
 * Allocates 32 bytes per unit of poc, after an optional hook and an optional failure.
 */
#include "tests/support/seam.h"

#include <cstdlib>
#include <utility>

#include "encoder/cells.h"

bool failNextAlloc;
std::function<void()> beforeAlloc;

uint32_t* NewCells(uint32_t poc) {
  // Emptied before it runs, so it fires once.
  if (beforeAlloc) std::exchange(beforeAlloc, nullptr)();
  if (std::exchange(failNextAlloc, false)) return nullptr;
  return static_cast<uint32_t*>(std::malloc(size_t(poc) * 32));
}
