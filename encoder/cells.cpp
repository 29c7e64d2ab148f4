#include "encoder/cells.h"

#include <cstdlib>

uint32_t* NewCells(uint32_t poc) { return static_cast<uint32_t*>(std::malloc(size_t(poc) * 32)); }
