// A byte from or to a buffered stream, without its lock: the program has one thread.
#pragma once
#include <cstdio>

#define ReadByte(f) getc_unlocked(f)
#define WriteByte(c, f) putc_unlocked(c, f)
