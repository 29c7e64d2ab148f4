// The command line's platform on Linux.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "cli/console.h"

volatile std::sig_atomic_t stopped;
const wchar_t Sep = L'/';

namespace {

bool WriteAll(int fd, const std::string& bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// File names are bytes: those that are no UTF-8 come back as they were given.
std::string Native(const std::wstring& path) { return ToUtf8(path); }

void OnStop(int sig) {
  if (!stopped) stopped = 128 + sig;  // as a shell reports a program that the signal ended
}

// Waits until fd has something to read, or a stop comes: then false. A stop that comes just before
// the wait begins ends it at its next look, a tenth of a second on.
bool Ready(int fd) {
  pollfd p{fd, POLLIN, 0};
  while (!stopped)
    if (poll(&p, 1, 100) > 0) return true;
  return false;
}

// The next byte of fd into c: 1, 0 at the end, -1 when it cannot be read, or -2 when a stop came.
int Next(int fd, char& c) {
  for (;;) {
    if (!Ready(fd)) return -2;
    const ssize_t n = read(fd, &c, 1);
    if (n >= 0) return int(n);
    if (errno != EAGAIN && errno != EINTR) return -1;
  }
}

// The line of fd into line, byte by byte: whatever follows it is left unread.
Got Line(int fd, std::string& line) {
  line.reserve(LineMax);  // never moved: no copy of a password is left behind
  for (char c = 0;;) {
    switch (Next(fd, c)) {
      case -2:
        return Got::Stopped;
      case -1:
        return Got::Unreadable;
      case 0:
        return Got::Line;
    }
    if (c == '\n') return Got::Line;
    if (line.size() == LineMax) return Got::TooLong;
    line += c;
  }
}

struct stat Stat(const std::string& path, bool& there) {
  struct stat st {};
  there = stat(path.c_str(), &st) == 0;
  return st;
}

Seen SeenOf(const struct stat& st, bool there) {
  return {true, there, uint64_t(st.st_dev), uint64_t(st.st_ino), uint32_t(st.st_mode & 07777)};
}

// What a look sees of the folder of the name p, links followed.
Seen FolderSeen(const std::string& p) {
  const size_t slash = p.rfind('/');
  bool there;
  const struct stat st = Stat(slash == std::string::npos ? "." : p.substr(0, slash + 1), there);
  return SeenOf(st, there);
}

std::wstring IdOf(const struct stat& st) {
  return L"=" + std::to_wstring(st.st_dev) + L":" + std::to_wstring(st.st_ino);
}

}  // namespace

bool Out(std::wstring_view text) { return WriteAll(STDOUT_FILENO, ToUtf8(text)); }
void Err(std::wstring_view text) { WriteAll(STDERR_FILENO, ToUtf8(text)); }
bool ErrTerminal() { return isatty(STDERR_FILENO); }
bool OutTerminal() { return isatty(STDOUT_FILENO); }
std::wstring Reason(unsigned long code) { return FromUtf8(strerror(int(code))); }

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
  tcsetattr(tty, TCSANOW, &quiet);  // before the prompt: whatever is typed after it stays unseen
  WriteAll(tty, ToUtf8(prompt));
  std::string line;
  const Got got = Line(tty, line);
  tcsetattr(tty, TCSANOW, &was);
  if (got == Got::Stopped) WriteAll(tty, "\n");
  close(tty);
  typed = FromUtf8(line);
  Forget(line);
  return got == Got::Stopped ? Asked::Stopped : Asked::Typed;
}

Got ReadLine(const std::wstring& path, std::string& line) {
  // Not waiting in the open for a named pipe's writer: that wait is the read's, which a stop ends.
  const int fd = path == L"-" ? STDIN_FILENO : open(Native(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Got::Unreadable;
  const Got got = Line(fd, line);
  if (fd != STDIN_FILENO) close(fd);
  return got;
}

Got ReadInput(std::string& bytes, size_t most) {
  bytes.resize(most);
  size_t done = 0;
  while (done < most) {
    if (!Ready(STDIN_FILENO)) return Got::Stopped;
    const ssize_t n = read(STDIN_FILENO, bytes.data() + done, most - done);
    if (n == 0) break;
    if (n > 0) done += size_t(n);
    else if (errno != EAGAIN && errno != EINTR) return Got::Unreadable;
  }
  bytes.resize(done);
  return Got::Line;
}

Kind KindOf(const std::wstring& path, std::wstring& target, Seen& file, Seen& folder) {
  target = path;
  std::string p = Native(path);
  struct stat st {};
  int links = 0;
  file = {true, false, 0, 0, 0};
  // Where no file is found, the folder seen is that of the name as given.
  auto asGiven = [&](Kind k) {
    folder = FolderSeen(Native(path));
    return k;
  };
  for (; lstat(p.c_str(), &st) == 0; ++links) {
    if (!S_ISLNK(st.st_mode)) {
      target = FromUtf8(p);
      file = SeenOf(st, true);
      folder = FolderSeen(p);
      return S_ISREG(st.st_mode) ? Kind::Regular : Kind::Other;
    }
    char to[PATH_MAX];
    const ssize_t n = readlink(p.c_str(), to, sizeof to - 1);
    if (n < 0 || links == 40) return asGiven(Kind::Other);  // as many as the kernel follows
    to[n] = 0;
    p = to[0] == '/' ? std::string(to) : p.substr(0, p.rfind('/') + 1) + to;  // a relative one: from its folder
  }
  if (!links) return asGiven(Kind::Missing);
  // A link that leads to no name may still lead to a pipe held open: /proc's links do.
  struct stat through {};
  const bool pipe = stat(Native(path).c_str(), &through) == 0 && (S_ISFIFO(through.st_mode) || S_ISSOCK(through.st_mode));
  return asGiven(pipe ? Kind::Pipe : Kind::Dangling);
}

bool IsFolder(const std::wstring& path) {
  bool there;
  return S_ISDIR(Stat(Native(path), there).st_mode) && there;
}

// Device and inode, links followed; where nothing is there yet, its folder's and its own name.
std::wstring Identity(const std::wstring& path) {
  bool there;
  const struct stat st = Stat(Native(path), there);
  if (there) return IdOf(st);
  const size_t name = NameAt(path);
  const struct stat in = Stat(Native(name ? path.substr(0, name) : L"."), there);
  if (!there) return L"?" + path;
  return IdOf(in) + L"/" + path.substr(name);
}

bool IsSep(wchar_t c) { return c == L'/'; }

std::vector<std::wstring> Expand(const std::wstring& arg) { return {arg}; }  // the shell did it

// Ctrl-C, the terminal hanging up and a plain kill all stop the batch; the calls they come in are
// carried on, each wait on what may never come looks for them itself. A reader gone from standard
// error or output fails that write alone.
void CatchStop() {
  struct sigaction sa {};
  sa.sa_handler = OnStop;
  sa.sa_flags = SA_RESTART;
  sigemptyset(&sa.sa_mask);
  for (const int sig : {SIGINT, SIGHUP, SIGTERM}) sigaction(sig, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}
void Stopping() {}

int main(int argc, char** argv) {
  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(FromUtf8(argv[i]));
  return CliMain(args);
}
