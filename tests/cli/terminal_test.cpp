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
#include <cstring>
#include <stdexcept>

#include "tests/cli/run.h"
#include "tests/support/model.h"

namespace {

// The program on a terminal of its own, standard error on it too, standard input from nowhere.
class Terminal {
 public:
  // The program with args, after the tool (strace and its options) where one is given.
  Terminal(const fs::path& folder, const std::vector<std::string>& args, const std::vector<std::string>& tool = {}) {
    std::vector<std::string> all = tool;
    all.push_back(VELLORAN_CLI);
    all.insert(all.end(), args.begin(), args.end());
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      // The password must come from the terminal all the same.
      if (!freopen("/dev/null", "r", stdin)) _exit(125);
      if (!tool.empty()) setenv("LSAN_OPTIONS", "detect_leaks=0", 1);  // LeakSanitizer fails under a tracer
      if (chdir(folder.c_str()) != 0) _exit(125);
      execvp(argv[0], argv.data());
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
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Drained meanwhile, so that the program never blocks on a full terminal, and to its end after.
    for (bool ended = false;;) {
      if (!ended && std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "the program does not end";
        kill(pid_, SIGKILL);
      }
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
  // Waits until the program sleeps in a wait for a file to be ready.
  void UntilWaiting() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      const Bytes wchan = Read("/proc/" + std::to_string(pid_) + "/wchan");
      if (std::string(wchan.begin(), wchan.end()).find("poll") != std::string::npos) return;
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "it never waits";
      ASSERT_EQ(waitpid(pid_, nullptr, WNOHANG), 0) << "it ended without waiting";
      usleep(1000);
    }
  }
  // Waits until the program has file open: then it is in the file's wait, or about to be.
  void UntilOpen(const fs::path& file) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (;;) {
      std::error_code e;
      for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", e))
        if (fs::read_symlink(fd.path(), e) == file) return;
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "it never opens " << file;
      usleep(1000);
    }
  }

 private:
  int master_ = -1;
  pid_t pid_ = 0;
  std::string seen_;
};

// A progress line as it is drawn and then cleared.
std::string Progress(const std::string& line) { return "\r" + line + "\r" + std::string(line.size(), ' ') + "\r"; }

void Answer(Terminal& t, const std::string& first, const std::string& again) {
  t.Until("Password: ");
  t.Type(first);
  t.Until("Again: ");
  t.Type(again);
}

// Nothing typed shows; the line ends do, so that each prompt starts a line of its own.
TEST(Terminal, AsksTwiceWithoutEcho) {
  Folder dir;
  const Bytes doc = Random(2'000, 1);
  Write(dir / "doc", doc);
  Terminal t(dir.path(), {"-o", "enc", "doc"});
  Answer(t, "QW\xC2\xA3x 9\n", "QW\xC2\xA3x 9\n");
  EXPECT_EQ(t.Exit(), 0);
  EXPECT_EQ(t.Seen(), "Password: \r\nAgain: \r\n" + Progress("1 of 1: doc"));
  EXPECT_TRUE(t.Echoes());
  EXPECT_EQ(Read(dir / "enc"), Encoded(doc, L"QW\u00a3x 9"));
}

// A first password that is no password is told at once, before it is asked again.
TEST(Terminal, RefusesAWrongFirstPasswordAtOnce) {
  Folder dir;
  Write(dir / "doc", Random(2'000, 1));
  Terminal t(dir.path(), {"-o", "enc", "doc"});
  t.Until("Password: ");
  t.Type("ABC\n");
  EXPECT_EQ(t.Exit(), 2);
  EXPECT_EQ(t.Seen(), "Password: \r\nvelloran-alder-cli: the password is too short: it takes 5 to 20 keys\r\n"
                      "Try 'velloran-alder-cli --help'.\r\n");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc"});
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

// A batch on a terminal shows which document it is at, on one line drawn anew, cleared before each
// message and at the end.
TEST(Terminal, ShowsTheProgressOfABatch) {
  Folder dir;
  fs::create_directory(dir / "out");
  for (const char* name : {"a", "b\x1B[2J\r", "c"}) Write(dir / name, Random(100, 2));
  Write(dir / "small", Random(3, 2));
  Write(dir.Beside(".p"), BytesOf("ABCDE\n"));
  Terminal t(dir.path(), {"--password-file", dir.Beside(".p"), "-d", "out", "a", "small", "b\x1B[2J\r", "c"});
  EXPECT_EQ(t.Exit(), 1);
  EXPECT_EQ(t.Seen(), Progress("1 of 4: a") + Progress("2 of 4: small") +
                         "velloran-alder-cli: small: Small file.Please open bigger file\r\n" +
                         Progress("3 of 4: b\\x1B[2J\\x0D") + Progress("4 of 4: c"));
}

// The exit status of each stop, as a shell reports a program that the signal ended.
struct Stop {
  int sig, status;
};
constexpr Stop Stops[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};

// A stop while a document is under way: that one is finished, and the next one never begun; the
// status is the stop's, though a document before was refused. The stop comes in the document's
// first read, as Ctrl-C would, by strace.
TEST(Terminal, AStopEndsABatchBeforeItsNextDocument) {
  for (const Stop& stop : Stops) {
    SCOPED_TRACE(strsignal(stop.sig));
    Folder dir;
    fs::create_directory(dir / "out");
    Write(dir / "small", Random(3, 2));
    Write(dir / "first", Random(100, 3));
    Write(dir / "second", Random(100, 4));
    Write(dir.Beside(".p"), BytesOf("ABCDE\n"));
    Terminal t(dir.path(), {"--password-file", dir.Beside(".p"), "-v", "-d", "out", "small", "first", "second"},
               {"strace", "-f", "-qq", "-o", "/dev/null", "-P", (dir / "first").string(), "-e", "trace=read", "-e",
                "inject=read:signal=" + std::string(sigabbrev_np(stop.sig)) + ":when=1"});
    EXPECT_EQ(t.Exit(), stop.status);
    EXPECT_NE(t.Seen().find("small: Small file"), std::string::npos) << t.Seen();
    EXPECT_NE(t.Seen().find("2 of 3: first"), std::string::npos) << t.Seen();
    EXPECT_NE(t.Seen().find("wrote out/first"), std::string::npos) << t.Seen();
    EXPECT_EQ(t.Seen().find("3 of 3"), std::string::npos) << t.Seen();
    EXPECT_EQ(Read(dir / "out" / "first"), Encoded(Random(100, 3), L"ABCDE"));
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"first", "out", "out/first", "second", "small"}));
  }
}

// A password file that is a named pipe is waited for until its writer comes, however late: the
// writer opens only once the program is seen waiting.
TEST(Terminal, WaitsForAPasswordPipesWriter) {
  Folder dir;
  const Bytes doc = Random(2'000, 1);
  Write(dir / "doc", doc);
  const fs::path pipe = dir / "pass";  // goes with the folder, however the test ends
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  Terminal t(dir.path(), {"--password-file", pipe.string(), "-o", "enc", "doc"});
  ASSERT_NO_FATAL_FAILURE(t.UntilOpen(pipe));
  ASSERT_NO_FATAL_FAILURE(t.UntilWaiting());
  const int writer = open(pipe.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "QW\xC2\xA3x 9\n", 8), 8);
  close(writer);
  EXPECT_EQ(t.Exit(), 0);
  EXPECT_EQ(t.Seen(), Progress("1 of 1: doc"));
  EXPECT_EQ(Read(dir / "enc"), Encoded(doc, L"QW\u00a3x 9"));
}

// Ctrl-C, a kill and the terminal hanging up each end a wait that may never end, at once: the
// password asked on the terminal, and a password file that nobody writes.
TEST(Terminal, EveryStopEndsAWait) {
  for (const Stop& stop : Stops) {
    for (const bool asked : {true, false}) {
      SCOPED_TRACE(std::string(strsignal(stop.sig)) + (asked ? " at the prompt" : " in the password file's wait"));
      Folder dir;
      Write(dir / "doc", Random(2'000, 1));
      const fs::path pipe = dir.Beside(".pipe");
      ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
      std::vector<std::string> args = {"-o", "enc", "doc"};
      if (!asked) args.insert(args.begin(), {"--password-file", pipe.string()});
      Terminal t(dir.path(), args);
      if (asked) {
        t.Until("Password: ");
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (t.Echoes()) {  // until the prompt has turned it off
          ASSERT_LT(std::chrono::steady_clock::now(), end) << "the echo stays on";
          usleep(1000);
        }
        t.Type("ABC");
      } else {
        ASSERT_NO_FATAL_FAILURE(t.UntilOpen(pipe));
      }
      t.Signal(stop.sig);
      EXPECT_EQ(t.Exit(), stop.status);
      EXPECT_TRUE(t.Echoes());
      EXPECT_EQ(dir.Names(), std::vector<std::string>{"doc"});
    }
  }
}

}  // namespace
