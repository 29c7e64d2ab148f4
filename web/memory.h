// The page's documents: the bytes of the one it opened and of the output of its run, in the module's
// own memory. The script writes the first and reads the second.
#pragma once
#include <cstdint>

#include "encoder/encoder.h"

constexpr uint32_t DocMax = MaxPoc + 1;  // a longer document is refused all the same
extern unsigned char* docBytes;           // DocMax bytes
extern uint32_t docLen;
extern unsigned char* outBytes;  // MaxPoc + 1: a memory stream ends what it holds with a 0
extern bool outDone;  // outBytes holds a whole output
