// A document's bytes one at a time, without the lock of a stream that a run never shares: Windows' calls.
#pragma once
#include <cstdio>

inline int ReadByte(FILE* f) { return _getc_nolock(f); }
inline int WriteByte(int c, FILE* f) { return _putc_nolock(c, f); }
