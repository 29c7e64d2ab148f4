/*
 * Runs a program for a test with its streams in files, and gives each test a scratch folder. RunIn
 * writes the input, waits on Spawn, then collects the status and both outputs into a Ran before
 * clearing the stream files.
 */
#include "tests/cli/run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "tests/support/spawn.h"

namespace {

// A file that cannot be opened reads as empty, not as an error.
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

}  // namespace

Ran RunIn(const fs::path& folder, const std::vector<std::string>& program, const std::vector<std::string>& args,
          const std::string& input, bool errGone) {
  // The streams go through files beside the folder, so that they never count among its contents.
  const fs::path io = folder.string() + ".io";
  // The folder must come without a trailing slash: "t" gives "t.io", but "t/" would give "t/.io",
  // inside it.
  fs::create_directories(io);
  Write(io / "in", BytesOf(input));
  Command c{program, folder, io / "in", io / "out", io / "err", errGone};
  c.argv.insert(c.argv.end(), args.begin(), args.end());
  c.detached = true;  // no terminal of its own, as in CI
  c.limit = 300;
  const int status = Spawn(c);
  // Signal 15 gives 143, as a shell reports it.
  Ran r{WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), Slurp(io / "out"), Slurp(io / "err")};
  Clear(io);
  return r;
}

Folder::Folder() {
  static std::mt19937 gen(std::random_device{}());
  path_ = fs::temp_directory_path() / ("velloran-cli-" + std::to_string(getpid()) + "-" + std::to_string(gen()));
  fs::create_directories(path_);
}

Folder::~Folder() {
  // The error_code overloads keep a failed removal from throwing out of the destructor.
  std::error_code e;
  Clear(path_, e);
  for (const std::string& file : beside_) fs::remove(file, e);
}

std::string Folder::Beside(const std::string& suffix) {
  const std::string file = path_.string() + suffix;
  // Only the path is recorded, once however often it is asked for; the caller makes the file.
  if (std::find(beside_.begin(), beside_.end(), file) == beside_.end()) beside_.push_back(file);
  return file;
}

std::vector<std::string> Folder::Names() const {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(path_))
    names.push_back(e.path().lexically_relative(path_).string());  // a link as the link, not its target
  // Directory iteration has no set order, so tests can compare whole lists only after sorting.
  std::sort(names.begin(), names.end());
  return names;
}

std::string Text(const Bytes& b) { return {b.begin(), b.end()}; }
Bytes BytesOf(const std::string& s) { return {s.begin(), s.end()}; }

