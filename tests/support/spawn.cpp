#include "tests/support/spawn.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

int Spawn(const Command& c) {
  // Everything the child needs, made before the fork: nothing is allocated in the child, where another
  // thread of the test may hold the allocator's lock.
  std::vector<std::string> all = c.argv;
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return 126 << 8;
  if (pid == 0) {
    if (c.detached) setsid();
    const int in = open(c.in.c_str(), O_RDONLY);
    const int out = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || (!c.folder.empty() && chdir(c.folder.c_str()) != 0)) _exit(125);
    int gone[2];
    if (c.errGone && pipe(gone) != 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(c.errGone ? gone[1] : err, 2);
    if (c.errGone) close(gone[0]);
    if (c.limit) alarm(c.limit);
    execvp(argv[0], argv.data());
    _exit(126);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}
