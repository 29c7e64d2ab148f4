// A program started as a script starts it, its standard streams in files, for the tests (and the
// benchmarks) that run the programs on Linux. By fork and exec, the child making only calls that are
// safe after a fork, so that a test may start programs from several threads at once.
#pragma once
#include <string>
#include <vector>

struct Command {
  std::vector<std::string> argv;  // argv[0] looked for on PATH when it has no slash
  std::string folder;             // where it runs; empty: here
  std::string in = "/dev/null", out = "/dev/null", err = "/dev/null";
  bool errGone = false;   // standard error a pipe that nobody reads any more, in place of err
  bool detached = false;  // a session of its own, with no terminal
  unsigned limit = 0;     // seconds until SIGALRM ends it, against a hang; 0: none
};

// Its status as waitpid gives it; exit status 125 where its streams or folder could not be set up,
// 126 where it could not be started.
int Spawn(const Command& c);
