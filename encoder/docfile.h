// Documents on disk, by their wide-character paths. The output is written to a new file beside it
// and only moved over the output path once complete, so a failed write never harms an existing file.
#pragma once
#include <cstdint>
#include <cstdio>

#include "bytes.h"  // ReadByte and WriteByte: the platform's (windows/, posix/), by the include path

constexpr int TempLen = 280;  // an output path, a short name beside it and the long form's prefix

FILE* OpenDoc(const wchar_t* path);  // "rb"; nullptr if it cannot be opened
// False when a folder, or a read-only, hidden or system file, has that name: Windows would not
// replace it; false too when the name's state cannot be read, unless it names nothing at all.
bool Replaceable(const wchar_t* path);
// The new output file's name, in outPath's own folder: "~va", the eight hex digits of id, ".tmp"; in
// the long form (\\?\) where a plain path would be too long for Windows.
void TempName(const wchar_t* outPath, uint32_t id, wchar_t* tmpPath);
uint32_t TempId();  // differs from process to process and from call to call
// "wb", a new file named from id on (the next ids when a name is taken) in outPath's folder. Until it
// is closed, nobody else can hold it without sharing its removal.
FILE* CreateTemp(const wchar_t* outPath, uint32_t id, wchar_t* tmpPath);
bool Commit(FILE* f);                                  // flushes f to the disk itself
// Replaces to, if it exists, with from, which f has open (the new file), on the disk itself. Done
// also when the move is reported failed but to is f's file all the same; Untold when it is reported
// failed and to cannot be looked at either: to may be f's file or as it was.
enum class Moved { Done, Not, Untold };
Moved MoveOver(FILE* f, const wchar_t* from, const wchar_t* to);
// Set, MoveOver never replaces: it fails where to exists, even one made meanwhile. from may then stay
// a second name of to until f is closed: RemoveClosedTemp(from) after that.
extern bool neverReplace;
// Only a new file of the program's own, which others can hold only sharing its removal: it goes at
// once, or once the last program that has it open closes it.
void RemoveTemp(const wchar_t* path);
// Once the last of the program's streams on it is closed: removes it again while its name is still
// there other than as a removal that waits for another program to let go. Natively remove() has
// taken the name at once or said that it could not.
void RemoveClosedTemp(const wchar_t* path);
