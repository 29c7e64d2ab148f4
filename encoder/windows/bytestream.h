// A byte from or to a buffered stream, without its lock: the program has one thread. Windows' calls.
#pragma once
#include <cstdio>

inline int ReadByte(FILE* f) { return _getc_nolock(f); }
inline int WriteByte(int c, FILE* f) { return _putc_nolock(c, f); }
