#pragma once
#include <cstdint>

// The bit buffer of a document of poc bytes, 8 * poc cells in one block, or nullptr when memory is
// short. Released with free().
uint32_t* NewCells(uint32_t poc);
