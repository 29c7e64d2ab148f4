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

// A kind of loops, and whether the processor has its instructions.
struct Loops {
  const char* name;
  void (*expand)(uint32_t end);
  void (*compact)();
  bool (*has)();
};
// The kinds of the build's file, from the plain ones to the widest. Expand and Compact take the
// widest that the processor has, up to widestLoops.
extern const Loops loopKinds[];
extern const int LoopKinds;
// Every kind, unless the tests lower it to run each kind on the same documents. The program never
// changes it.
extern int widestLoops;
