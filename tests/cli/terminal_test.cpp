// The password asked on the terminal itself: a pseudo-terminal stands in for the user's.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "tests/cli/run.h"

namespace {

// The program on a terminal of its own, standard error on it too, standard input from nowhere.
class Terminal {
 public:
  Terminal(const fs::path& folder, const std::vector<std::string>& args) {
    std::vector<std::string> all = {VELLORAN_CLI};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      freopen("/dev/null", "r", stdin);  // the password must come from the terminal all the same
      if (chdir(folder.c_str()) != 0) _exit(125);
      execv(argv[0], argv.data());
      _exit(126);
    }
  }
  ~Terminal() {
    if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
    close(master_);
  }
  // Everything shown until text appears; a guard of a minute against a hang.
  std::string Until(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (seen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) throw std::runtime_error("waited in vain for " + text + " in " + seen_);
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buf[256];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) throw std::runtime_error("the terminal closed before " + text + " in " + seen_);
      seen_.append(buf, size_t(n));
    }
    return seen_;
  }
  void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
  bool Echoes() {
    termios t{};
    tcgetattr(master_, &t);
    return t.c_lflag & ECHO;
  }
  int Exit() {
    int status = 0;
    // Drained meanwhile, so that the program never blocks on a full terminal, and to its end after.
    for (bool ended = false;;) {
      ended = ended || waitpid(pid_, &status, WNOHANG) == pid_;
      pollfd p{master_, POLLIN, 0};
      char buf[256];
      ssize_t n = 0;
      if (poll(&p, 1, ended ? 0 : 50) > 0 && (n = read(master_, buf, sizeof buf)) > 0) seen_.append(buf, size_t(n));
      else if (ended) break;
    }
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  const std::string& Seen() const { return seen_; }
  void Signal(int sig) { kill(pid_, sig); }

 private:
  int master_ = -1;
  pid_t pid_ = 0;
  std::string seen_;
};

void Answer(Terminal& t, const std::string& first, const std::string& again) {
  t.Until("Password: ");
  t.Type(first);
  t.Until("Again: ");
  t.Type(again);
}

TEST(Terminal, AsksTwiceWithoutEcho) {
  Folder dir;
  const Bytes doc = Random(2'000, 1);
  Write(dir / "doc", doc);
  Terminal t(dir.path(), {"-o", "enc", "doc"});
  Answer(t, "QW\xC2\xA3x 9\n", "QW\xC2\xA3x 9\n");
  EXPECT_EQ(t.Exit(), 0);
  EXPECT_EQ(t.Seen().find("QW"), std::string::npos) << "echoed: " << t.Seen();
  EXPECT_TRUE(t.Echoes());
  EXPECT_EQ(Read(dir / "enc"), Encoded(doc, L"QW\u00a3x 9"));
}

TEST(Terminal, RefusesTwoPasswordsThatDiffer) {
  Folder dir;
  Write(dir / "doc", Random(2'000, 1));
  Terminal t(dir.path(), {"-o", "enc", "doc"});
  Answer(t, "ABCDEF\n", "ABCDEG\n");
  EXPECT_EQ(t.Exit(), 2);
  EXPECT_NE(t.Seen().find("the two passwords differ"), std::string::npos) << t.Seen();
  EXPECT_TRUE(t.Echoes());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc"});
}

TEST(Terminal, CtrlCAtThePromptRestoresTheEcho) {
  Folder dir;
  Write(dir / "doc", Random(2'000, 1));
  Terminal t(dir.path(), {"-o", "enc", "doc"});
  t.Until("Password: ");
  t.Type("ABC");
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (t.Echoes()) {  // until the prompt has turned it off
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the echo stays on";
    usleep(1000);
  }
  t.Type("\x03");
  EXPECT_EQ(t.Exit(), 130);
  EXPECT_TRUE(t.Echoes());
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc"});
}

// A batch on a terminal shows which document it is at, on one line drawn anew.
TEST(Terminal, ShowsTheProgressOfABatch) {
  Folder dir;
  fs::create_directory(dir / "out");
  for (const char* name : {"a", "b", "c"}) Write(dir / name, Random(100, 2));
  Write(dir.path().string() + ".p", BytesOf("ABCDE\n"));
  Terminal t(dir.path(), {"--password-file", dir.path().string() + ".p", "-d", "out", "a", "b", "c"});
  EXPECT_EQ(t.Exit(), 0);
  fs::remove(dir.path().string() + ".p");
  for (const char* line : {"\r1 of 3: a", "\r2 of 3: b", "\r3 of 3: c"})
    EXPECT_NE(t.Seen().find(line), std::string::npos) << t.Seen();
  EXPECT_EQ(t.Seen().find('\n'), std::string::npos) << "one line only";
}

// Ctrl-C during a batch: the document under way is finished or refused, and the next one never begun.
// The first document is a named pipe, so that the program waits in it until the test has stopped it;
// the test then writes two bytes, which the program refuses as too small.
TEST(Terminal, CtrlCStopsABatchBeforeItsNextDocument) {
  Folder dir;
  fs::create_directory(dir / "out");
  ASSERT_EQ(mkfifo((dir / "first").c_str(), 0600), 0);
  Write(dir / "second", Random(100, 3));
  Write(dir.path().string() + ".p", BytesOf("ABCDE\n"));
  Terminal t(dir.path(), {"--password-file", dir.path().string() + ".p", "-d", "out", "first", "second"});
  t.Until("1 of 2: first");
  t.Signal(SIGINT);  // as Ctrl-C does; the program has it before its wait for the pipe ends
  const int pipe = open((dir / "first").c_str(), O_WRONLY);
  ASSERT_GE(pipe, 0);
  ASSERT_EQ(write(pipe, "ab", 2), 2);
  close(pipe);
  EXPECT_EQ(t.Exit(), 130);
  fs::remove(dir.path().string() + ".p");
  EXPECT_NE(t.Seen().find("first: Small file.Please open bigger file"), std::string::npos) << t.Seen();
  EXPECT_EQ(t.Seen().find("2 of 2"), std::string::npos) << t.Seen();
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"first", "out", "second"}));
}

}  // namespace
