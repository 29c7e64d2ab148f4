// A byte from or to a buffered stream, without its lock: the program has one thread.
#pragma once
#include <cstdio>

#define ReadByte(f) _getc_nolock(f)
#define WriteByte(c, f) _putc_nolock(c, f)
