// What the document files take from their platform, each platform's in a file of its own
// (windows/docfile.cpp, posix/docfile.cpp), under the rest, which is the same everywhere (docfile.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "encoder/docfile.h"

// The document, "rb": by its name as it stands; the one seen alone (docSeen), else nullptr with swapped
// set where another is there now; the bytes held (docHeld).
FILE* OpenPlain(const wchar_t* path);
FILE* OpenSeen(const wchar_t* path);
FILE* HeldStream();
// "wb", a new file, never an existing one: nobody else's file is emptied by accident. nullptr, with
// errno EEXIST where the name is taken. Made in the folder held, where one is.
FILE* CreateNew(const wchar_t* path);
FILE* StandardOut();  // "wb" on standard output, binary
// The output's folder, held from the making of the new file until RemoveClosedTemp: false, with
// swapped set where it is not the folder seen (folderSeen).
bool HoldFolder(const wchar_t* outPath);
void LetFolderGo();
bool Sync(FILE* f);  // what f has written, on the disk itself
Moved Replace(FILE* f, const wchar_t* from, const wchar_t* to);  // MoveOver, to a file
uint64_t ProcessAndTime();
unsigned long LastError();  // the code of the system's last call that failed: errno, or GetLastError's  // the process's id and the time, in one number
// The length of path's folder, its last separator included; 0 when it names none.
size_t FolderLen(const wchar_t* path);
