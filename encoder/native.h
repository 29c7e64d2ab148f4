// What the document files take from their platform, each platform's in a file of its own
// (windows/docfile.cpp, posix/docfile.cpp), under the rest, which is the same everywhere (docfile.cpp).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// "wb", a new file, never an existing one: nobody else's file is emptied by accident. nullptr, with
// errno EEXIST where the name is taken.
FILE* CreateNew(const wchar_t* path);
uint64_t ProcessAndTime();  // the process's id and the time, in one number
// The length of path's folder, its last separator included; 0 when it names none.
size_t FolderLen(const wchar_t* path);
