// Documents on disk, by their wide-character paths. The output is written to a new file beside it
// and only moved over the output path once complete, so a failed write never harms an existing file.
#pragma once
#include <cstdio>

#ifdef _WIN32
#define ReadByte(f) _getc_nolock(f)
#define WriteByte(c, f) _putc_nolock(c, f)
#else
#define ReadByte(f) getc_unlocked(f)
#define WriteByte(c, f) putc_unlocked(c, f)
#endif

constexpr int TempLen = 272;  // an output path and a short name beside it

FILE* OpenDoc(const wchar_t* path);                        // "rb"; nullptr if it cannot be opened
FILE* CreateTemp(const wchar_t* outPath, wchar_t* tmpPath);  // "wb", a new file in outPath's folder
bool MoveOver(const wchar_t* from, const wchar_t* to);     // replaces to, if it exists
void RemoveDoc(const wchar_t* path);
