// A document's bytes one at a time, without the lock of a stream that a run never shares: POSIX's
// calls, which the page's WASI has as well.
#pragma once
#include <cstdio>

inline int ReadByte(FILE* f) { return getc_unlocked(f); }
inline int WriteByte(int c, FILE* f) { return putc_unlocked(c, f); }
