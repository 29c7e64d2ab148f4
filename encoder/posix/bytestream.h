// A byte from or to a buffered stream, without its lock: the program has one thread. POSIX's calls.
#pragma once
#include <cstdio>

inline int ReadByte(FILE* f) { return getc_unlocked(f); }
inline int WriteByte(int c, FILE* f) { return putc_unlocked(c, f); }
