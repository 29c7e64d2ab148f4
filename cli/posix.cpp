// The command line's platform on Linux.
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "cli/console.h"

volatile std::sig_atomic_t stopped;
const wchar_t Sep = L'/';

namespace {

void WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += size_t(n);
  }
}

std::string Native(const std::wstring& path) { return ToUtf8(path); }

void OnStop(int) { stopped = 1; }

// Ctrl-C, the terminal hanging up and a plain kill all stop the batch. Calls under way are carried
// on unless interrupt is set: then a read of the terminal returns, so that its echo can be restored.
void Catch(bool interrupt) {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sa.sa_flags = interrupt ? 0 : SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (const int sig : {SIGINT, SIGHUP, SIGTERM}) sigaction(sig, &sa, nullptr);
}

}  // namespace

void Out(std::wstring_view text) { WriteAll(STDOUT_FILENO, ToUtf8(text)); }
void Err(std::wstring_view text) { WriteAll(STDERR_FILENO, ToUtf8(text)); }
bool ErrTerminal() { return isatty(STDERR_FILENO); }

Asked AskTerminal(const wchar_t* prompt, std::wstring& typed) {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return Asked::NoTerminal;
  termios was{};
  if (tcgetattr(tty, &was) != 0) {
    close(tty);
    return Asked::NoTerminal;
  }
  termios quiet = was;
  quiet.c_lflag &= ~tcflag_t(ECHO);
  quiet.c_lflag |= ECHONL;  // the line end still shows, so that what follows starts a line
  Catch(true);
  tcsetattr(tty, TCSANOW, &quiet);  // before the prompt: whatever is typed after it stays unseen
  WriteAll(tty, ToUtf8(prompt));
  std::string line;
  char c = 0;
  ssize_t n = 0;
  while (!stopped && (n = read(tty, &c, 1)) == 1 && c != '\n') line += c;
  tcsetattr(tty, TCSANOW, &was);
  if (stopped) WriteAll(tty, "\n");
  close(tty);
  Catch(false);
  if (stopped) return Asked::Stopped;
  typed = FromUtf8(line);
  return Asked::Typed;
}

bool ReadAll(const std::wstring& path, std::string& bytes) {
  const int fd = path == L"-" ? STDIN_FILENO : open(Native(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) bytes.append(buf, size_t(n));
  if (fd != STDIN_FILENO) close(fd);
  return n == 0;
}

bool IsFolder(const std::wstring& path) {
  struct stat st;
  return stat(Native(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::wstring& path) {
  struct stat st;
  return lstat(Native(path).c_str(), &st) == 0;
}

// Links resolved: the file's own path where it exists, else its folder's path and its name.
std::wstring FullKey(const std::wstring& path) {
  char full[PATH_MAX];
  if (realpath(Native(path).c_str(), full)) return FromUtf8(full);
  const size_t slash = path.find_last_of(L'/');
  const std::wstring folder = slash == std::wstring::npos ? L"." : slash == 0 ? L"/" : path.substr(0, slash);
  if (!realpath(Native(folder).c_str(), full)) return path;
  return FromUtf8(full) + L"/" + path.substr(slash == std::wstring::npos ? 0 : slash + 1);
}

bool IsSep(wchar_t c) { return c == L'/'; }

std::vector<std::wstring> Expand(const std::wstring& arg) { return {arg}; }  // the shell did it

void CatchStop() { Catch(false); }
void Stopping() {}

int main(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(FromUtf8(argv[i]));
  return CliMain(args);
}
