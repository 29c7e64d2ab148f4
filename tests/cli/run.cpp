#include "tests/cli/run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "tests/support/keypad.h"
#include "tests/support/model.h"

namespace {

std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

}  // namespace

Ran RunIn(const fs::path& folder, const std::vector<std::string>& program, const std::vector<std::string>& args,
          const std::string& input, bool errGone) {
  // The streams go through files beside the folder, so that they never count among its contents.
  const fs::path io = folder.string() + ".io";
  fs::create_directories(io);
  Write(io / "in", BytesOf(input));
  std::vector<std::string> all = program;
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();  // no terminal of its own, as in CI
    const int in = open((io / "in").c_str(), O_RDONLY);
    const int out = open((io / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open((io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(125);
    int gone[2];
    if (errGone && pipe(gone) != 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(errGone ? gone[1] : err, 2);
    if (errGone) close(gone[0]);
    alarm(300);
    execv(argv[0], argv.data());
    _exit(126);
  }
  int status = 0;
  waitpid(pid, &status, 0);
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
  std::error_code e;
  Clear(path_, e);
}

std::vector<std::string> Folder::Names() const {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(path_))
    names.push_back(e.path().lexically_relative(path_).string());  // a link as the link, not its target
  std::sort(names.begin(), names.end());
  return names;
}

std::string Text(const Bytes& b) { return {b.begin(), b.end()}; }
Bytes BytesOf(const std::string& s) { return {s.begin(), s.end()}; }

