#include "encoder/docfile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cwchar>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

#include <cstdio>
#include <string>
#endif

namespace {

#ifndef _WIN32
// The UTF-8 form of a wide path, as Linux file names take it.
std::string Native(const wchar_t* p) {
  std::string s;
  for (; *p; ++p) {
    const auto c = static_cast<uint32_t>(*p);
    if (c < 0x80) {
      s += char(c);
    } else if (c < 0x800) {
      s += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      s += {char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))};
    } else {
      s += {char(0xF0 | c >> 18), char(0x80 | (c >> 12 & 0x3F)), char(0x80 | (c >> 6 & 0x3F)),
            char(0x80 | (c & 0x3F))};
    }
  }
  return s;
}
#endif

// A new file, never an existing one: nobody else's file is emptied by accident.
FILE* CreateNew(const wchar_t* path) {
#ifdef _WIN32
  const int fd = _wopen(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  FILE* f = fd < 0 ? nullptr : _wfdopen(fd, L"wb");
  if (fd >= 0 && !f) _close(fd);
#else
  const int fd = open(Native(path).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  FILE* f = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (fd >= 0 && !f) close(fd);
#endif
  return f;
}

}  // namespace

FILE* OpenDoc(const wchar_t* path) {
#ifdef _WIN32
  return _wfopen(path, L"rb");
#else
  return fopen(Native(path).c_str(), "rb");
#endif
}

FILE* CreateTemp(const wchar_t* outPath, wchar_t* tmpPath) {
  const wchar_t* slash = nullptr;
  for (const wchar_t* p = outPath; *p; ++p)
    if (*p == L'\\' || *p == L'/') slash = p;
  const size_t folder = slash ? size_t(slash - outPath) + 1 : 0;
  for (unsigned n = 0; n < 1000; ++n) {
    wmemcpy(tmpPath, outPath, folder);
    swprintf(tmpPath + folder, size_t(TempLen) - folder, L"~va%03u.tmp", n);
    if (FILE* f = CreateNew(tmpPath)) return f;
    if (errno != EEXIST) break;
  }
  tmpPath[0] = 0;
  return nullptr;
}

bool MoveOver(const wchar_t* from, const wchar_t* to) {
#ifdef _WIN32
  return MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
#else
  return rename(Native(from).c_str(), Native(to).c_str()) == 0;
#endif
}

void RemoveDoc(const wchar_t* path) {
#ifdef _WIN32
  _wremove(path);
#else
  remove(Native(path).c_str());
#endif
}
