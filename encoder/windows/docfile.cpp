// The document files on Windows: wide paths as they are, the output's new file held against others'
// writes, and its move looked at again where it is reported failed.
#include "encoder/docfile.h"

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cwchar>
#include <iterator>

#include "encoder/native.h"

namespace {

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
// longer tells the volume of a file held open. Untold when a look fails, but for path not being there.
Moved IsNow(FILE* f, const wchar_t* from, const wchar_t* path) {
  wchar_t folder[TempLen] = L".";
  if (const size_t n = FolderLen(from)) swprintf(folder, std::size(folder), L"%.*ls", int(n), from);
  BY_HANDLE_FILE_INFORMATION held, named, in;
  if (!Identity(path, &named)) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Moved::Not : Moved::Untold;
  }
  if (!GetFileInformationByHandle(HANDLE(_get_osfhandle(_fileno(f))), &held) || !Identity(folder, &in))
    return Moved::Untold;
  return named.dwVolumeSerialNumber == in.dwVolumeSerialNumber && named.nFileIndexHigh == held.nFileIndexHigh &&
                 named.nFileIndexLow == held.nFileIndexLow
             ? Moved::Done
             : Moved::Not;
}

}  // namespace

// The program holds the new file for removal too, sharing its reading and removal but not its
// writing: while it does, a scanner or an indexer can open the file only to read it and only sharing
// its removal, so that nobody can change it or keep it from being moved or removed. Its attributes
// are read through it after a move reported failed (IsNow).
FILE* CreateNew(const wchar_t* path) {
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
  return f;
}

uint64_t ProcessAndTime() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return uint64_t(GetCurrentProcessId()) << 40 ^ uint64_t(now.QuadPart);
}

FILE* OpenDoc(const wchar_t* path) { return _wfopen(path, L"rb"); }

bool Replaceable(const wchar_t* path) {
  // Windows opens no hidden or system file to be written anew, and replaces no read-only one.
  constexpr DWORD Kept =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  // Only a file that is not there at all may be taken as replaceable when its state cannot be read.
  const DWORD a = GetFileAttributesW(path);
  if (a == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
  }
  return !(a & Kept);
}

bool Commit(FILE* f) { return fflush(f) == 0 && _commit(_fileno(f)) == 0; }

Moved MoveOver(FILE* f, const wchar_t* from, const wchar_t* to) {
  // Without replacing, a second name: made in one step, never over a file that is there, where a move
  // is a look and then a rename under Wine; the first name is removed once f is closed. Where the
  // file system has no second names, a move is all there is.
  if (neverReplace) {
    if (CreateHardLinkW(to, from, nullptr)) return Moved::Done;
    const DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return Moved::Not;
    if (e != ERROR_INVALID_FUNCTION && e != ERROR_NOT_SUPPORTED) return IsNow(f, from, to);
  }
  // A scanner or an editor may hold the output for a moment without sharing its removal. While the
  // error says so, try again for about 2 s.
  for (int n = 1;; ++n) {
    if (MoveFileExW(from, to, (neverReplace ? 0 : MOVEFILE_REPLACE_EXISTING) | MOVEFILE_WRITE_THROUGH)) return Moved::Done;
    const DWORD e = GetLastError();
    if (n == 100 || (e != ERROR_SHARING_VIOLATION && e != ERROR_ACCESS_DENIED)) break;
    Sleep(20);
  }
  // A move can be done and still be reported failed: a network share's lost reply, or Wine's look-up
  // of the new name after it has renamed.
  return IsNow(f, from, to);
}

void RemoveTemp(const wchar_t* path) { DeleteFileW(path); }

void RemoveClosedTemp(const wchar_t* path) {
  // Wine removes a file at its last close and says nothing when that fails. Windows shows no name
  // that waits for its last holder to go, Wine shows it as any other: removed again, it still goes
  // with that holder. Tried for about 2 s, as the move is.
  for (int n = 0; n < 100 && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; ++n) {
    DeleteFileW(path);
    Sleep(20);
  }
}
