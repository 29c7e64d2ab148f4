// One real run of the encoder, as the Run button starts it, for the tests that make its system
// calls fail from outside. Linked statically, so that every system call it makes is the run's own.
//
//   onerun INPUT STEM [fsize BYTES | memory MARGIN] [plain]
//
// fsize: no file may grow past BYTES (writes come up short, then fail). memory: the address space
// is held to the process's size before the run plus MARGIN bytes (the sweep also has malloc give
// each allocation pages of its own, so that the limit meets each in turn). Every box shown goes to
// stdout as its caption, a zero byte, its text and a zero byte; the exit code is 0 for a finished
// run, 1 for a refused one. plain: expansion and compaction take the plain loops.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "encoder/encoder.h"
#include "encoder/lanes.h"
#include "password/heslo.h"
#include "tests/support/files.h"

// Written at once and without the heap, which may be full; with writev, since the sweep makes
// write fail.
void ShellBox(Ctl, const wchar_t* text, const wchar_t* caption) {
  static char out[4096];
  size_t n = 0;
  for (const wchar_t* part : {caption, text}) {
    for (const wchar_t* p = part; *p && n < sizeof out - 2; ++p) out[n++] = *p < 0x80 ? char(*p) : '?';  // all ASCII
    out[n++] = 0;
  }
  const iovec v{out, n};
  [[maybe_unused]] const ssize_t written = writev(STDOUT_FILENO, &v, 1);  // a failed write has nobody to tell
}

namespace {

// The process's size now, in bytes: the first number of /proc/self/statm, in pages. Read without
// the heap, so that reading it changes nothing.
long Size() {
  char s[64] = {};
  const int fd = open("/proc/self/statm", O_RDONLY);
  if (fd < 0) return -1;
  const ssize_t n = read(fd, s, sizeof s - 1);
  close(fd);
  return n > 0 ? std::atol(s) * sysconf(_SC_PAGESIZE) : -1;
}

bool Limit(const char* kind, const char* value) {
  const rlim_t n = std::strtoull(value, nullptr, 10);
  if (!std::strcmp(kind, "fsize")) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG instead of ending us
    const rlimit r{n, n};
    return setrlimit(RLIMIT_FSIZE, &r) == 0;
  }
  if (!std::strcmp(kind, "memory")) {
    const long size = Size();
    const rlimit r{rlim_t(size) + n, RLIM_INFINITY};
    return size > 0 && setrlimit(RLIMIT_AS, &r) == 0;
  }
  return false;
}

void SetPath(wchar_t* field, const char* path) {
  const std::wstring w = Wide(path);
  std::wcsncpy(field, w.c_str(), PathLen - 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 3 && !std::strcmp(argv[argc - 1], "plain")) {
    widestLoops = 0;
    --argc;
  }
  if (argc != 3 && argc != 5) return 2;
  SetPath(bufOpen, argv[1]);
  SetPath(bufSave, argv[2]);
  for (int32_t code : {1, 2, 3, 9, 9, 30, 41, 52}) Heslo(code);
  if (argc == 5 && !Limit(argv[3], argv[4])) return 2;
  return RunEncoding(nullptr) == Outcome::Finished ? 0 : 1;
}
