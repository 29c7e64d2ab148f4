#pragma once
#include <cstdint>

void Kodovac();  // inverts the cells of pBuf that the password selects
void Exch(uint32_t start, uint32_t step);  // inverts cells start, start + step, ... below 8 * POC
