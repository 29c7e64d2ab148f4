// The document files on Linux: wide paths as UTF-8 names, everything done in the output's folder as it
// was looked at, the new name on the disk once its folder is.
#include "encoder/docfile.h"

#include <fcntl.h>
#include <linux/limits.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "encoder/native.h"
#include "encoder/utf8.h"

namespace {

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

int folder = -1;  // the output's folder, held from the making of the new file to RemoveClosedTemp

// The permission bits that the document seen lacks are lacked by every output made of it.
mode_t Allowed() { return docSeen.looked ? docSeen.mode & 0777 : 0777; }

bool Same(const struct stat& st, const Seen& seen) {
  return uint64_t(st.st_dev) == seen.volume && uint64_t(st.st_ino) == seen.index;
}

// Whether the name to in the folder is the very file that fd has open. Untold when it cannot be looked
// at, but for its not being there.
Moved IsNow(int fd, const char* to) {
  struct stat named, held;
  if (fstatat(folder, to, &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Moved::Not : Moved::Untold;
  if (fstat(fd, &held) != 0) return Moved::Untold;
  return named.st_dev == held.st_dev && named.st_ino == held.st_ino ? Moved::Done : Moved::Not;
}

// IsNow after a failed call, whose error stays the one that the messages tell.
Moved LookAfter(int fd, const char* to) {
  const int e = errno;
  const Moved m = IsNow(fd, to);
  errno = e;
  return m;
}

// rename, or with neverReplace one that never replaces; where the file system has no such rename, a
// second name that cannot be made over an existing one, and the first name's removal. A move reported
// failed may have been done all the same (a network file system's lost reply): the name is looked at.
Moved Rename(int fd, const char* from, const char* to) {
  if (renameat2(folder, from, folder, to, neverReplace ? RENAME_NOREPLACE : 0) == 0) return Moved::Done;
  if (errno == EEXIST) return Moved::Not;
  if (!neverReplace || errno != EINVAL) return LookAfter(fd, to);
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

}  // namespace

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

FILE* CreateNew(const wchar_t* path) {
  // Never readable by more users than the document, whatever the umask allows.
  const Native name(path);
  const int fd = openat(folder, name.name(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666 & Allowed());
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) {  // memory ran out: the new file goes with its descriptor
    close(fd);
    unlinkat(folder, name.name(), 0);
  }
  return f;
}

uint64_t ProcessAndTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return uint64_t(getpid()) << 40 ^ (uint64_t(now.tv_sec) * 1'000'000'000 + uint64_t(now.tv_nsec));
}

unsigned long LastError() { return unsigned(errno); }

FILE* OpenPlain(const wchar_t* path) { return fopen(Native(path).s, "rb"); }

FILE* HeldStream() { return fmemopen(const_cast<unsigned char*>(docHeld), heldLen, "rb"); }

FILE* OpenSeen(const wchar_t* path) {
  if (!docSeen.there) {  // nothing was there to be read, or a link to nothing
    errno = ENOENT;
    return nullptr;
  }
  // Never through a link, nor into a wait for a named pipe's writer: what is opened is read only when
  // it is the regular file that was seen.
  const int fd = open(Native(path).s, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP || errno == ENOENT) swapped = Swap::Document;
    return nullptr;
  }
  struct stat st;
  const bool read = fstat(fd, &st) == 0;
  const bool seen = read && S_ISREG(st.st_mode) && Same(st, docSeen);
  FILE* f = seen ? fdopen(fd, "rb") : nullptr;
  if (!f) {
    if (read && !seen) swapped = Swap::Document;
    close(fd);
  }
  return f;
}

bool Replaceable(const wchar_t* path) {
  // By the owner's write permission and not by access(): root may write anything.
  struct stat st;
  if (stat(Native(path).s, &st) != 0) {
    if (errno == ENOENT) return true;
  } else if (!S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR)) {
    return true;
  } else {
    errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
  }
  Failed(Failure::Replace);
  return false;
}

FILE* StandardOut() {
  const int fd = dup(STDOUT_FILENO);
  FILE* f = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!f && fd >= 0) close(fd);
  return f;
}

bool Sync(FILE* f) { return fsync(fileno(f)) == 0; }

Moved Replace(FILE* f, const wchar_t* from, const wchar_t* to) {
  const Native target(to);
  if (!neverReplace && !Rights(fileno(f), target.name())) return Moved::Not;
  const Moved m = Rename(fileno(f), Native(from).name(), target.name());
  if (m == Moved::Done) fsync(folder);  // the new name is on the disk once its folder is
  if (m == Moved::Not) Failed(Failure::Move);
  return m;
}

void RemoveTemp(const wchar_t* path) {
  if (folder >= 0) unlinkat(folder, Native(path).name(), 0);
  else remove(Native(path).s);
}

// remove() has taken the new file's name at once or said that it could not.
void RemoveClosedTemp(const wchar_t*) { LetFolderGo(); }
