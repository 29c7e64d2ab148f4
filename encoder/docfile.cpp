#include "encoder/docfile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <cwchar>
#include <iterator>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>

#include <cstdio>
#include <cstring>
#endif

#include "encoder/utf8.h"

namespace {

#ifndef _WIN32
// The UTF-8 form of a wide path, as Linux file names take it. Made without the heap, which may be
// full when a run needs it: nothing may then throw.
struct Native {
  explicit Native(const wchar_t* p) {
    char* o = s;
    for (; *p; ++p) o = PutUtf8(static_cast<char32_t>(*p), o);
    *o = 0;
  }
  char s[TempLen * 4];  // four bytes at most for each character of a path
};
#endif

// A new file, never an existing one: nobody else's file is emptied by accident. On Windows the
// program holds it for removal too, sharing its reading and removal but not its writing: while it
// does, a scanner or an indexer can open the file only to read it and only sharing its removal, so
// that nobody can change it or keep it from being moved or removed. Its attributes are read through
// it after a move reported failed (IsNow).
FILE* CreateNew(const wchar_t* path) {
#ifdef _WIN32
  const HANDLE h = CreateFileW(path, GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = GetLastError() == ERROR_FILE_EXISTS ? EEXIST : EACCES;
    return nullptr;
  }
  const int fd = _open_osfhandle(intptr_t(h), _O_WRONLY | _O_BINARY);
  FILE* f = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (!f) {  // memory ran out: the new file goes with its handle
    if (fd < 0) CloseHandle(h);
    else _close(fd);
    DeleteFileW(path);
  }
#else
  const Native name(path);
  const int fd = open(name.s, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) {  // memory ran out: the new file goes with its descriptor
    close(fd);
    unlink(name.s);
  }
#endif
  return f;
}

// The length of path's folder, its last separator included; 0 when it names none.
size_t FolderLen(const wchar_t* path) {
  size_t n = 0;
  for (const wchar_t* p = path; *p; ++p)
    if (*p == L'\\' || *p == L'/') n = size_t(p - path) + 1;
  return n;
}

#ifdef _WIN32
bool Identity(const wchar_t* path, BY_HANDLE_FILE_INFORMATION* info) {
  const HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool read = GetFileInformationByHandle(h, info);
  CloseHandle(h);
  return read;
}

// Whether path names the very file that f has open, made as from: the same file index on the same
// volume. The volume is that of from's folder: once its look-up of a new name has failed, Wine no
// longer tells the volume of a file held open. Unknown when a look fails, but for path not being there.
Moved IsNow(FILE* f, const wchar_t* from, const wchar_t* path) {
  wchar_t folder[TempLen] = L".";
  if (const size_t n = FolderLen(from)) swprintf(folder, std::size(folder), L"%.*ls", int(n), from);
  BY_HANDLE_FILE_INFORMATION held, named, in;
  if (!Identity(path, &named)) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Moved::Not : Moved::Unknown;
  }
  if (!GetFileInformationByHandle(HANDLE(_get_osfhandle(_fileno(f))), &held) || !Identity(folder, &in))
    return Moved::Unknown;
  return named.dwVolumeSerialNumber == in.dwVolumeSerialNumber && named.nFileIndexHigh == held.nFileIndexHigh &&
                 named.nFileIndexLow == held.nFileIndexLow
             ? Moved::Done
             : Moved::Not;
}
#else
// rename, or with moveKeeps one that never replaces; where the file system has no such rename, a
// second name that cannot be made over an existing one, and the first name's removal.
bool Rename(const char* from, const char* to) {
  if (!moveKeeps) return rename(from, to) == 0;
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL || link(from, to) != 0) return false;
  // The output is complete under its name now. The first name is removed, tried again for about 2 s
  // as Windows' removals are; a disk that refuses it for good leaves it as a second name of the output.
  for (int n = 0; n < 100 && unlink(from) != 0 && errno != ENOENT; ++n) usleep(20'000);
  return true;
}
#endif

}  // namespace

bool moveKeeps;
Failure failure;
unsigned long failureCode;

void Failed(Failure step) {
  failure = step;
#ifdef _WIN32
  failureCode = GetLastError();
#else
  failureCode = unsigned(errno);
#endif
}

FILE* OpenDoc(const wchar_t* path) {
#ifdef _WIN32
  FILE* f = _wfopen(path, L"rb");
#else
  FILE* f = fopen(Native(path).s, "rb");
#endif
  if (!f) Failed(Failure::Open);
  return f;
}

bool Replaceable(const wchar_t* path) {
#ifdef _WIN32
  // Windows opens no hidden or system file to be written anew, and replaces no read-only one.
  constexpr DWORD Kept =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  // Only a file that is not there at all may be taken as replaceable when its state cannot be read.
  const DWORD a = GetFileAttributesW(path);
  if (a == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return true;
  } else if (!(a & Kept)) {
    return true;
  } else {
    SetLastError(ERROR_ACCESS_DENIED);  // as Windows itself would refuse it
  }
#else
  // By the owner's write permission and not by access(): root may write anything.
  struct stat st;
  if (stat(Native(path).s, &st) != 0) {
    if (errno == ENOENT) return true;
  } else if (!S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR)) {
    return true;
  } else {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
  }
#endif
  Failed(Failure::Replace);
  return false;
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
#ifdef _WIN32
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  uint64_t x = uint64_t(GetCurrentProcessId()) << 40 ^ uint64_t(now.QuadPart);
#else
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  uint64_t x = uint64_t(getpid()) << 40 ^ (uint64_t(now.tv_sec) * 1'000'000'000 + uint64_t(now.tv_nsec));
#endif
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
  Failed(Failure::Make);
  tmpPath[0] = 0;
  return nullptr;
}

bool Commit(FILE* f) {
  if (fflush(f) != 0) return false;
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return fsync(fileno(f)) == 0;
#endif
}

Moved MoveOver([[maybe_unused]] FILE* f, const wchar_t* from, const wchar_t* to) {
#ifdef _WIN32
  // Without replacing, a second name: made in one step, never over a file that is there, where a move
  // is a look and then a rename under Wine; the first name is removed once f is closed. Where the
  // file system has no second names, a move is all there is.
  if (moveKeeps) {
    if (CreateHardLinkW(to, from, nullptr)) return Moved::Done;
    Failed(Failure::Move);
    const DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return Moved::Not;
    if (e != ERROR_INVALID_FUNCTION && e != ERROR_NOT_SUPPORTED) return IsNow(f, from, to);
  }
  // A scanner or an editor may hold the output for a moment without sharing its removal. While the
  // error says so, try again for about 2 s.
  for (int n = 1;; ++n) {
    if (MoveFileExW(from, to, (moveKeeps ? 0 : MOVEFILE_REPLACE_EXISTING) | MOVEFILE_WRITE_THROUGH)) return Moved::Done;
    Failed(Failure::Move);
    const DWORD e = GetLastError();
    if (n == 100 || (e != ERROR_SHARING_VIOLATION && e != ERROR_ACCESS_DENIED)) break;
    Sleep(20);
  }
  // A move can be done and still be reported failed: a network share's lost reply, or Wine's look-up
  // of the new name after it has renamed.
  return IsNow(f, from, to);
#else
  Native target(to);
  if (!Rename(Native(from).s, target.s)) {
    Failed(Failure::Move);
    return Moved::Not;
  }
  // The new name is on the disk once its folder is.
  char* slash = std::strrchr(target.s, '/');
  if (slash) slash[1] = 0;
  const int folder = open(slash ? target.s : ".", O_RDONLY);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return Moved::Done;
#endif
}

void RemoveDoc(const wchar_t* path) {
#ifdef _WIN32
  DeleteFileW(path);
#else
  remove(Native(path).s);
#endif
}

void RemoveLeft([[maybe_unused]] const wchar_t* path) {
#ifdef _WIN32
  // Wine removes a file at its last close and says nothing when that fails. Windows shows no name
  // that waits for its last holder to go, Wine shows it as any other: removed again, it still goes
  // with that holder. Tried for about 2 s, as the move is.
  for (int n = 0; n < 100 && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; ++n) {
    DeleteFileW(path);
    Sleep(20);
  }
#endif
}
