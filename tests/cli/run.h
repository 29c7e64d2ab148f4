// The command-line program run as a script would run it: arguments, standard input, the exit
// status and both outputs, in a folder of the test's own.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace fs = std::filesystem;

struct Ran {
  int status;  // the exit status; 128 + the signal when one ended it
  std::string out, err;
};

// The sanitizers' leak check cannot run under strace, which runs the program as its child.
constexpr char NoLeakCheck[] = "ASAN_OPTIONS=detect_leaks=0";

// Runs program with args in folder, standard input from input, with no terminal of its own; with
// errGone, standard error is a pipe that nobody reads any more. Killed after 5 minutes against a hang.
Ran RunIn(const fs::path& folder, const std::vector<std::string>& program, const std::vector<std::string>& args,
          const std::string& input = "", bool errGone = false);

// A fresh empty folder for one test, removed at its end.
class Folder {
 public:
  Folder();
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& name) const { return path_ / name; }
  std::vector<std::string> Names() const;  // everything in it, sorted, folders' contents included
  // A file beside it, named after it with suffix (a password file, a pipe, strace's log), which goes
  // with it, though the test stop halfway.
  std::string Beside(const std::string& suffix);

 private:
  fs::path path_;
  std::vector<std::string> beside_;
};

std::string Text(const Bytes& b);
Bytes BytesOf(const std::string& s);

