// The loops of expansion and compaction over a whole document: each byte read from fr or written to
// fw one at a time, its eight cells written or read together. The build takes the file that holds
// them for its processor (encoder/CMakeLists.txt): the vector instructions it has, chosen when the
// program runs where not every processor of the target has them, else the plain loops.
#pragma once
#include <cstdint>

void Expand(uint32_t end);  // cells of fr's bytes from pocet on, up to end or fr's end; pocet after them
void Compact();             // POC bytes to fw from the cells at pocet on; pocet after them

// The plain loops, which every processor runs, byte by byte as the cells are defined (encoder.cpp).
void ExpandPlain(uint32_t end);
void CompactPlain();
// The kinds of loops of the build's file, from 0, the plain ones, to the widest; each is taken only
// where the processor has its instructions, else the next narrower one.
extern const int LoopKinds;
extern const char* const LoopNames[];  // by kind
// The widest kind that may be taken: every kind, unless the tests lower it to run each kind on the
// same documents. The program never changes it.
extern int widestLoops;
