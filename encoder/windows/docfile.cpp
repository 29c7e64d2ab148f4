// The document files on Windows: wide paths as they are, the output's new file held against others'
// writes, and its move looked at again where it is reported failed.
#include "encoder/docfile.h"

#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cwchar>

#include "encoder/native.h"

namespace {

HANDLE folder = INVALID_HANDLE_VALUE;  // the output's folder, held as on Linux, where a look saw it

bool Same(const BY_HANDLE_FILE_INFORMATION& i, const Seen& seen) {
  return i.dwVolumeSerialNumber == seen.volume && (uint64_t(i.nFileIndexHigh) << 32 | i.nFileIndexLow) == seen.index;
}

// A stream on h, which goes with it when none can be made.
FILE* Stream(HANDLE h, int flags, const char* mode) {
  const int fd = _open_osfhandle(intptr_t(h), flags | _O_BINARY);
  FILE* f = fd < 0 ? nullptr : _fdopen(fd, mode);
  if (!f) {
    if (fd < 0) CloseHandle(h);
    else _close(fd);
  }
  return f;
}

// The folder part of path, "." when it names none.
void FolderOf(const wchar_t* path, wchar_t* to) {
  wcscpy(to, L".");
  if (const size_t n = FolderLen(path)) swprintf(to, TempLen, L"%.*ls", int(n), path);
}

bool Identity(const wchar_t* path, BY_HANDLE_FILE_INFORMATION* info) {
  const HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                               nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool read = GetFileInformationByHandle(h, info);
  CloseHandle(h);
  return read;
}

// Whether path names the very file that f has open, made as from: the same file index on the same
// volume. The volume is that of from's folder: once its look-up of a new name has failed, Wine no
// longer tells the volume of a file held open. Untold when a look fails, but for path not being there.
Moved IsNow(FILE* f, const wchar_t* from, const wchar_t* path) {
  wchar_t at[TempLen];
  FolderOf(from, at);
  BY_HANDLE_FILE_INFORMATION held, named, in;
  if (!Identity(path, &named)) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Moved::Not : Moved::Untold;
  }
  if (!GetFileInformationByHandle(HANDLE(_get_osfhandle(_fileno(f))), &held) || !Identity(at, &in))
    return Moved::Untold;
  return named.dwVolumeSerialNumber == in.dwVolumeSerialNumber && named.nFileIndexHigh == held.nFileIndexHigh &&
                 named.nFileIndexLow == held.nFileIndexLow
             ? Moved::Done
             : Moved::Not;
}

// The file that a replacing move would replace is the one seen, or nothing where nothing was.
bool StillSeen(const wchar_t* path) {
  BY_HANDLE_FILE_INFORMATION now;
  const bool there = Identity(path, &now);
  if (!there && GetLastError() != ERROR_FILE_NOT_FOUND) return false;
  if (there == outSeen.there && (!there || Same(now, outSeen))) return true;
  swapped = Swap::Output;
  return false;
}

// The document in memory, through a pipe that a thread of its own fills: msvcrt has no memory
// streams. The thread ends once all is written or the stream is closed before.
DWORD WINAPI Feed(void* pipe) {
  DWORD n = 0;
  for (uint32_t done = 0; done < heldLen && WriteFile(pipe, docHeld + done, heldLen - done, &n, nullptr);) done += n;
  CloseHandle(pipe);
  return 0;
}

}  // namespace

// Held without sharing its removal, so that nobody can move it away or put another in its place
// while the new file is made and moved there.
bool HoldFolder(const wchar_t* outPath) {
  if (!folderSeen.looked) return true;
  wchar_t at[TempLen];
  FolderOf(outPath, at);
  folder = CreateFileW(at, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  BY_HANDLE_FILE_INFORMATION in;
  if (folder != INVALID_HANDLE_VALUE && GetFileInformationByHandle(folder, &in) && Same(in, folderSeen)) return true;
  if (folder != INVALID_HANDLE_VALUE) swapped = Swap::Folder;
  return false;
}

void LetFolderGo() {
  if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
  folder = INVALID_HANDLE_VALUE;
}

FILE* HeldStream() {
  HANDLE from, to;
  if (!CreatePipe(&from, &to, nullptr, 1 << 16)) return nullptr;
  const HANDLE feeder = CreateThread(nullptr, 0, Feed, to, 0, nullptr);
  if (!feeder) {
    CloseHandle(to);
    CloseHandle(from);
    return nullptr;
  }
  CloseHandle(feeder);
  return Stream(from, _O_RDONLY, "rb");
}

// The document seen alone: never through a reparse point, and only a file on a disk.
FILE* OpenSeen(const wchar_t* path) {
  const HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (docSeen.there && (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)) swapped = Swap::Document;
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION i;
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &i) &&
      !(i.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) && Same(i, docSeen))
    return Stream(h, _O_RDONLY, "rb");
  CloseHandle(h);
  swapped = Swap::Document;
  return nullptr;
}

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
  FILE* f = Stream(h, _O_WRONLY, "wb");
  if (!f) DeleteFileW(path);  // memory ran out: the new file goes with its handle
  return f;
}

uint64_t ProcessAndTime() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return uint64_t(GetCurrentProcessId()) << 40 ^ uint64_t(now.QuadPart);
}

unsigned long LastError() { return GetLastError(); }

FILE* OpenPlain(const wchar_t* path) { return _wfopen(path, L"rb"); }

bool Replaceable(const wchar_t* path) {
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
  Failed(Failure::Replace);
  return false;
}

// Binary, whatever the console takes.
FILE* StandardOut() {
  const int fd = _dup(1);
  if (fd >= 0) _setmode(fd, _O_BINARY);
  FILE* f = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (!f && fd >= 0) _close(fd);
  return f;
}

bool Sync(FILE* f) { return _commit(_fileno(f)) == 0; }

Moved Replace(FILE* f, const wchar_t* from, const wchar_t* to) {
  // Without replacing, a second name: made in one step, never over a file that is there, where a move
  // is a look and then a rename under Wine; the first name is removed once f is closed. Where the
  // file system has no second names, a move is all there is.
  if (neverReplace) {
    if (CreateHardLinkW(to, from, nullptr)) return Moved::Done;
    Failed(Failure::Move);
    const DWORD e = GetLastError();
    if (e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS) return Moved::Not;
    if (e != ERROR_INVALID_FUNCTION && e != ERROR_NOT_SUPPORTED) return IsNow(f, from, to);
  } else if (outSeen.looked && !StillSeen(to)) {
    return Moved::Not;
  }
  // A scanner or an editor may hold the output for a moment without sharing its removal. While the
  // error says so, try again for about 2 s.
  for (int n = 1;; ++n) {
    if (MoveFileExW(from, to, (neverReplace ? 0 : MOVEFILE_REPLACE_EXISTING) | MOVEFILE_WRITE_THROUGH)) return Moved::Done;
    Failed(Failure::Move);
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
  LetFolderGo();
}
