// The document files of the page: streams over its memory, since a page has no files of its own. The
// document is the one the page opened, whatever its name; the output is complete once it is moved.
#include "encoder/docfile.h"

#include <cwchar>

#include "web/memory.h"

bool neverReplace;
Swap swapped;
PageStream pageStream;

void Failed(Failure) {}  // the page tells the dialog's words alone

// The stream stands for the document being open, over the same bytes that pageStream reads.
FILE* OpenDoc(const wchar_t*) {
  pageStream = {docBytes, docBytes + docLen};
  return fmemopen(docBytes, docLen, "rb");
}

bool Replaceable(const wchar_t*) { return true; }

// The output has no file until it is whole, and so no name of its own.
void TempName(const wchar_t*, uint32_t, wchar_t* tmpPath) { wcscpy(tmpPath, L"~va.tmp"); }

uint32_t TempId() {
  static uint32_t calls;
  return ++calls;
}

FILE* CreateTemp(const wchar_t* outPath, uint32_t id, wchar_t* tmpPath) {
  TempName(outPath, id, tmpPath);
  outDone = false;
  pageStream = {outBytes, outBytes + MaxPoc};
  return fmemopen(outBytes, MaxPoc + 1, "wb");
}

bool Commit(FILE* f) { return fflush(f) == 0; }

Moved MoveOver(FILE*, const wchar_t*, const wchar_t*) {
  outDone = true;
  return Moved::Done;
}

void RemoveTemp(const wchar_t*) {}
void RemoveClosedTemp(const wchar_t*) {}
