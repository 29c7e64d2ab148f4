#include "encoder/cells.h"

#include <sys/mman.h>

#include <cstdlib>

uint32_t* NewCells(uint32_t poc) {
  const size_t bytes = size_t(poc) * 32;
  // Taking and zeroing 4 KiB pages one fault at a time is most of a large run: a large buffer goes in
  // Linux's huge pages where the system gives them. A small one stays as it is, without the
  // alignment's slack.
  constexpr size_t Huge = size_t(2) << 20;
  if (bytes >= Huge) {
    void* p = nullptr;
    if (posix_memalign(&p, Huge, bytes) != 0) return nullptr;
    madvise(p, bytes, MADV_HUGEPAGE);  // only a hint: without huge pages the buffer works as before
    return static_cast<uint32_t*>(p);
  }
  return static_cast<uint32_t*>(std::malloc(bytes));
}
