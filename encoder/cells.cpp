#include "encoder/cells.h"

#include <cstdlib>

// The plain heap's block, where the system gives no larger pages to ask for (Windows, the page).
uint32_t* NewCells(uint32_t poc) { return static_cast<uint32_t*>(std::malloc(size_t(poc) * 32)); }
