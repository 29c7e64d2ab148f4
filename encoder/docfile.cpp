// The document files' part that is the same on every platform: the document opened as it is held or
// was seen, the new output's name beside the output and the pick of one not taken, standard output as
// the output. What each platform does with the files is in windows/ and posix/ (encoder/native.h).
#include "encoder/docfile.h"

#include <cerrno>
#include <cwchar>
#include <iterator>

#include "encoder/native.h"

bool neverReplace;
Seen docSeen, outSeen, folderSeen;
Swap swapped;
const unsigned char* docHeld;
uint32_t heldLen;
bool outStandard;
bool dropped;
Failure failure;
unsigned long failureCode;

void Failed(Failure step) {
  failure = step;
  failureCode = LastError();
}

size_t FolderLen(const wchar_t* path) {
  size_t n = 0;
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/') n = size_t(p - path) + 1;
  return n;
}

FILE* OpenDoc(const wchar_t* path) {
  swapped = Swap::None;
  FILE* f = docHeld ? HeldStream() : docSeen.looked ? OpenSeen(path) : OpenPlain(path);
  if (!f) Failed(Failure::Open);
  return f;
}

void TempName(const wchar_t* outPath, uint32_t id, wchar_t* tmpPath) {
  const size_t folder = FolderLen(outPath);
  wchar_t name[16];
  const size_t nameLen = size_t(swprintf(name, std::size(name), L"~va%08x.tmp", unsigned(id)));
  // Beside an output near its field's limit the name can pass the 259 characters that Windows takes
  // in a plain path; the long form of a full path, which the file dialogs give, has no such limit.
  constexpr size_t PlainMax = 259;
  const wchar_t* prefix = L"";
  size_t skip = 0;
  if (folder + nameLen > PlainMax && !wcschr(outPath, L'/')) {
    if (outPath[0] && outPath[1] == L':' && outPath[2] == L'\\') {
      prefix = L"\\\\?\\";
    } else if (outPath[0] == L'\\' && outPath[1] == L'\\' && outPath[2] != L'?' && outPath[2] != L'.') {
      prefix = L"\\\\?\\UNC\\";  // \\server\share\... as \\?\UNC\server\share\...
      skip = 2;
    }
  }
  swprintf(tmpPath, TempLen, L"%ls%.*ls%ls", prefix, int(folder - skip), outPath + skip, name);
}

uint32_t TempId() {
  static uint32_t calls;
  uint64_t x = ProcessAndTime();
  x += uint64_t(++calls) << 20;
  // Mixed, so that near processes and times give far names.
  x = (x ^ x >> 30) * 0xBF58476D1CE4E5B9;
  x = (x ^ x >> 27) * 0x94D049BB133111EB;
  return uint32_t(x >> 32);
}

FILE* CreateTemp(const wchar_t* outPath, uint32_t id, wchar_t* tmpPath) {
  tmpPath[0] = 0;
  dropped = false;
  if (outStandard) return StandardOut();
  LetFolderGo();  // a run that never came to RemoveClosedTemp
  if (!HoldFolder(outPath)) {
    if (swapped == Swap::None) Failed(Failure::Make);
    return nullptr;
  }
  // Leftovers of killed runs lie at ids of their own: a name taken is passed over, never reused.
  for (int n = 0; n < 1000; ++n, id += 0x9E3779B9) {
    TempName(outPath, id, tmpPath);
    if (FILE* f = CreateNew(tmpPath)) return f;
    if (errno != EEXIST) break;
  }
  Failed(Failure::Make);
  tmpPath[0] = 0;
  LetFolderGo();
  return nullptr;
}

bool Commit(FILE* f) {
  if (fflush(f) != 0) return false;
  if (outStandard) return true;  // a pipe or a terminal has no disk to flush to
  return Sync(f);
}

Moved MoveOver(FILE* f, const wchar_t* from, const wchar_t* to) {
  if (outStandard) return Moved::Done;
  return Replace(f, from, to);
}
