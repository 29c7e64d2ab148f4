// The document files on Linux: wide paths as UTF-8 names, the new name on the disk once its folder is.
#include "encoder/docfile.h"

#include <fcntl.h>
#include <sys/stat.h>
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
};

// rename, or with neverReplace one that never replaces; where the file system has no such rename, a
// second name that cannot be made over an existing one, and the first name's removal.
bool Rename(const char* from, const char* to) {
  if (!neverReplace) return rename(from, to) == 0;
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL || link(from, to) != 0) return false;
  // The output is complete under its name now. The first name is removed, tried again for about 2 s
  // as Windows' removals are; a disk that refuses it for good leaves it as a second name of the output.
  for (int n = 0; n < 100 && unlink(from) != 0 && errno != ENOENT; ++n) usleep(20'000);
  return true;
}

}  // namespace

FILE* CreateNew(const wchar_t* path) {
  const Native name(path);
  const int fd = open(name.s, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) {  // memory ran out: the new file goes with its descriptor
    close(fd);
    unlink(name.s);
  }
  return f;
}

uint64_t ProcessAndTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return uint64_t(getpid()) << 40 ^ (uint64_t(now.tv_sec) * 1'000'000'000 + uint64_t(now.tv_nsec));
}

FILE* OpenDoc(const wchar_t* path) { return fopen(Native(path).s, "rb"); }

bool Replaceable(const wchar_t* path) {
  // By the owner's write permission and not by access(): root may write anything.
  struct stat st;
  if (stat(Native(path).s, &st) != 0) return errno == ENOENT;
  return !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR);
}

bool Commit(FILE* f) { return fflush(f) == 0 && fsync(fileno(f)) == 0; }

Moved MoveOver(FILE*, const wchar_t* from, const wchar_t* to) {
  Native target(to);
  if (!Rename(Native(from).s, target.s)) return Moved::Not;
  // The new name is on the disk once its folder is.
  char* slash = std::strrchr(target.s, '/');
  if (slash) slash[1] = 0;
  const int folder = open(slash ? target.s : ".", O_RDONLY);
  if (folder >= 0) {
    fsync(folder);
    close(folder);
  }
  return Moved::Done;
}

void RemoveTemp(const wchar_t* path) { remove(Native(path).s); }

// remove() has taken the name at once or said that it could not.
void RemoveClosedTemp(const wchar_t*) {}
