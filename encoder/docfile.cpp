// The document files' part that is the same on every platform: the new output's name beside the output
// and the pick of one not taken. What each platform does with the files is in windows/ and posix/.
#include "encoder/docfile.h"

#include <cerrno>
#include <cwchar>
#include <iterator>

#include "encoder/native.h"

bool neverReplace;

size_t FolderLen(const wchar_t* path) {
  size_t n = 0;
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/') n = size_t(p - path) + 1;
  return n;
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
  // Leftovers of killed runs lie at ids of their own: a name taken is passed over, never reused.
  for (int n = 0; n < 1000; ++n, id += 0x9E3779B9) {
    TempName(outPath, id, tmpPath);
    if (FILE* f = CreateNew(tmpPath)) return f;
    if (errno != EEXIST) break;
  }
  tmpPath[0] = 0;
  return nullptr;
}
