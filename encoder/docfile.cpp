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
#include <linux/limits.h>
#include <sys/xattr.h>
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
  const char* name() const {  // the last part, as the folder held open finds it
    const char* slash = std::strrchr(s, '/');
    return slash ? slash + 1 : s;
  }
};

int folder = -1;  // the output's folder, held from the making of the new file to RemoveLeft

// The permission bits that the document seen lacks are lacked by every output made of it.
mode_t Allowed() { return docSeen.looked ? docSeen.mode & 0777 : 0777; }

bool Same(const struct stat& st, const Seen& seen) {
  return uint64_t(st.st_dev) == seen.volume && uint64_t(st.st_ino) == seen.index;
}
#else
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
  FILE* f = Stream(h, _O_WRONLY, "wb");
  if (!f) DeleteFileW(path);  // memory ran out: the new file goes with its handle
#else
  // Never readable by more users than the document, whatever the umask allows.
  const Native name(path);
  const int fd = openat(folder, name.name(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666 & Allowed());
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) {  // memory ran out: the new file goes with its descriptor
    close(fd);
    unlinkat(folder, name.name(), 0);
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
// longer tells the volume of a file held open. Unknown when a look fails, but for path not being there.
Moved IsNow(FILE* f, const wchar_t* from, const wchar_t* path) {
  wchar_t at[TempLen];
  FolderOf(from, at);
  BY_HANDLE_FILE_INFORMATION held, named, in;
  if (!Identity(path, &named)) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Moved::Not : Moved::Unknown;
  }
  if (!GetFileInformationByHandle(HANDLE(_get_osfhandle(_fileno(f))), &held) || !Identity(at, &in))
    return Moved::Unknown;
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

// The document in memory, through a pipe that a thread of its own fills: msvcrt has no memory
// streams. The thread ends once all is written or the stream is closed before.
DWORD WINAPI Feed(void* pipe) {
  DWORD n = 0;
  for (uint32_t done = 0; done < heldLen && WriteFile(pipe, docHeld + done, heldLen - done, &n, nullptr);) done += n;
  CloseHandle(pipe);
  return 0;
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
#else
// Never through a link, nor into a wait for a named pipe's writer: what is opened is read only when
// it is the regular file that was seen.
FILE* OpenSeen(const wchar_t* path) {
  if (!docSeen.there) {  // nothing was there to be read, or a link to nothing
    errno = ENOENT;
    return nullptr;
  }
  const int fd = open(Native(path).s, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (docSeen.there && (errno == ELOOP || errno == ENOENT)) swapped = Swap::Document;
    return nullptr;
  }
  struct stat st;
  FILE* f = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Same(st, docSeen) ? fdopen(fd, "rb") : nullptr;
  if (!f) {
    if (!S_ISREG(st.st_mode) || !Same(st, docSeen)) swapped = Swap::Document;
    close(fd);
  }
  return f;
}

// The folder of the output, opened once and compared with the look at it: the new file is made, the
// replaced one looked at and the move made in the folder that was checked, whatever its path leads to
// meanwhile.
bool HoldFolder(const wchar_t* outPath) {
  Native at(outPath);
  char* slash = std::strrchr(at.s, '/');
  if (slash) slash[1] = 0;
  folder = open(slash ? at.s : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  struct stat st;
  if (folder < 0 || !folderSeen.looked || (fstat(folder, &st) == 0 && Same(st, folderSeen))) return folder >= 0;
  swapped = Swap::Folder;
  close(folder);
  folder = -1;
  return false;
}

void LetFolderGo() {
  if (folder >= 0) close(folder);
  folder = -1;
}

// Whether the name to in the folder is the very file that fd has open. Unknown when it cannot be looked
// at, but for its not being there.
Moved IsNow(int fd, const char* to) {
  struct stat named, held;
  if (fstatat(folder, to, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Moved::Not : Moved::Unknown;
  if (fstat(fd, &held) != 0) return Moved::Unknown;
  return named.st_dev == held.st_dev && named.st_ino == held.st_ino ? Moved::Done : Moved::Not;
}

// IsNow after a failed call, whose error stays the one that the messages tell.
Moved LookAfter(int fd, const char* to) {
  const int e = errno;
  const Moved m = IsNow(fd, to);
  errno = e;
  return m;
}

// rename, or with moveKeeps one that never replaces; where the file system has no such rename, a
// second name that cannot be made over an existing one, and the first name's removal. A move reported
// failed may have been done all the same (a network file system's lost reply): the name is looked at.
Moved Rename(int fd, const char* from, const char* to) {
  if (renameat2(folder, from, folder, to, moveKeeps ? RENAME_NOREPLACE : 0) == 0) return Moved::Done;
  if (errno == EEXIST) return Moved::Not;
  if (!moveKeeps || errno != EINVAL) return LookAfter(fd, to);
  if (linkat(folder, from, folder, to, 0) != 0)
    // Taken, or no second names on this file system: nothing was made, and nothing is replaced.
    return errno == EEXIST || errno == EPERM || errno == EOPNOTSUPP ? Moved::Not : LookAfter(fd, to);
  // The output is complete under its name now. The first name is removed, tried again for about 2 s
  // as Windows' removals are; a disk that refuses it for good leaves it as a second name of the output.
  for (int n = 0; n < 100 && unlinkat(folder, from, 0) != 0 && errno != ENOENT; ++n) usleep(20'000);
  return Moved::Done;
}

// An attribute's names and one value at a time; never from the heap, which may be full.
char names[XATTR_LIST_MAX], value[XATTR_SIZE_MAX];

// Every extended attribute of from (POSIX ACLs among them) onto to, whose own ACL goes first: it came
// from the folder's default one. Not the capabilities: they, like the set-user-ID bit, vouch for
// contents that the new file does not have.
bool CopyAttributes(int from, int to) {
  if (fremovexattr(to, "system.posix_acl_access") != 0 && errno != ENODATA && errno != ENOTSUP) return false;
  const ssize_t listed = flistxattr(from, names, sizeof names);
  if (listed < 0) return errno == ENOTSUP;
  for (const char* name = names; name < names + listed; name += std::strlen(name) + 1) {
    if (!std::strcmp(name, "security.capability")) continue;
    const ssize_t n = fgetxattr(from, name, value, sizeof value);
    if (n < 0 && errno == ENODATA) continue;  // gone meanwhile
    if (n < 0 || fsetxattr(to, name, value, size_t(n), 0) != 0) return false;
  }
  return true;
}

// The replaced file's rights onto the new one, fd, before it takes its place: only from the file the
// look saw, or from nothing where it saw nothing.
bool Rights(int fd, const char* to) {
  const int old = openat(folder, to, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (old < 0) {
    if (errno != ENOENT && errno != ELOOP) return false;
    if (errno == ENOENT && !(outSeen.looked && outSeen.there)) return true;  // nothing to replace
    swapped = Swap::Output;
    return false;
  }
  struct stat st;
  bool given = fstat(old, &st) == 0;
  if (given && (!S_ISREG(st.st_mode) || (outSeen.looked && !(outSeen.there && Same(st, outSeen))))) {
    swapped = Swap::Output;
    given = false;
  }
  // Root gives the owner and the group; anyone else the group, where he is among its members.
  const bool root = geteuid() == 0;
  given = given && (fchown(fd, root ? st.st_uid : uid_t(-1), st.st_gid) == 0 || !root) && CopyAttributes(old, fd) &&
          fchmod(fd, st.st_mode & Allowed()) == 0;
  dropped = given && (st.st_mode & (S_ISUID | S_ISGID));
  close(old);
  return given;
}
#endif

}  // namespace

bool moveKeeps;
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
#ifdef _WIN32
  failureCode = GetLastError();
#else
  failureCode = unsigned(errno);
#endif
}

FILE* OpenDoc(const wchar_t* path) {
  swapped = Swap::None;
#ifdef _WIN32
  FILE* f = docHeld ? HeldStream() : docSeen.looked ? OpenSeen(path) : _wfopen(path, L"rb");
#else
  FILE* f = docHeld ? fmemopen(const_cast<unsigned char*>(docHeld), heldLen, "rb")
            : docSeen.looked ? OpenSeen(path)
                             : fopen(Native(path).s, "rb");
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
  tmpPath[0] = 0;
  dropped = false;
  if (outStandard) {  // binary, whatever the console takes
#ifdef _WIN32
    const int fd = _dup(1);
    if (fd >= 0) _setmode(fd, _O_BINARY);
    FILE* f = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (!f && fd >= 0) _close(fd);
#else
    const int fd = dup(STDOUT_FILENO);
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (!f && fd >= 0) close(fd);
#endif
    return f;
  }
  LetFolderGo();  // a run that never came to RemoveLeft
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
#ifdef _WIN32
  return _commit(_fileno(f)) == 0;
#else
  return fsync(fileno(f)) == 0;
#endif
}

Moved MoveOver([[maybe_unused]] FILE* f, const wchar_t* from, const wchar_t* to) {
  if (outStandard) return Moved::Done;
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
  } else if (outSeen.looked && !StillSeen(to)) {
    return Moved::Not;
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
  const Native target(to);
  if (!moveKeeps && !Rights(fileno(f), target.name())) return Moved::Not;
  const Moved m = Rename(fileno(f), Native(from).name(), target.name());
  if (m == Moved::Done) fsync(folder);  // the new name is on the disk once its folder is
  if (m == Moved::Not) Failed(Failure::Move);
  return m;
#endif
}

void RemoveDoc(const wchar_t* path) {
#ifdef _WIN32
  DeleteFileW(path);
#else
  if (folder >= 0) unlinkat(folder, Native(path).name(), 0);
  else remove(Native(path).s);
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
  LetFolderGo();
}
