// The command line's platform on Windows: Unicode throughout, from KERNEL32 alone.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>

#include "cli/console.h"

volatile std::sig_atomic_t stopped;
const wchar_t Sep = L'\\';

namespace {

HANDLE done;                   // set once the last document is done
volatile HANDLE asking;        // the console's screen while the password is asked there

bool Write(DWORD which, std::wstring_view text) {
  const HANDLE h = GetStdHandle(which);
  DWORD mode = 0, n = 0;
  if (GetConsoleMode(h, &mode)) return WriteConsoleW(h, text.data(), DWORD(text.size()), &n, nullptr);
  std::string bytes;
  for (const char c : ToUtf8(text)) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return WriteFile(h, bytes.data(), DWORD(bytes.size()), &n, nullptr) && n == bytes.size();
}

HANDLE Console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// Ctrl-C and Ctrl-Break stop the batch before its next document. A console closing ends the program
// once the handler returns: it waits for the document under way first, within the time Windows gives.
BOOL WINAPI OnStop(DWORD event) {
  stopped = 130;  // every stop alike: Windows has no signal numbers to tell them apart by
  // At the prompt it shows, as a terminal shows it: under Wine the read goes on until Enter.
  DWORD n = 0;
  if (const HANDLE screen = asking) WriteConsoleW(screen, L"^C", 2, &n, nullptr);
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) WaitForSingleObject(done, 4000);
  return TRUE;
}

}  // namespace

bool Out(std::wstring_view text) { return Write(STD_OUTPUT_HANDLE, text); }
void Err(std::wstring_view text) { Write(STD_ERROR_HANDLE, text); }

std::wstring Reason(unsigned long code) {
  wchar_t text[512];
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           DWORD(std::size(text)), nullptr);
  while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ')) --n;
  return n ? std::wstring(text, n) : L"error " + std::to_wstring(code);
}

bool ErrTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
}

bool OutTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode);
}

// The console itself, whatever standard input is, read as wide characters: every key in any code page.
Asked AskTerminal(const wchar_t* prompt, std::wstring& typed) {
  const HANDLE in = Console(L"CONIN$");
  DWORD was = 0;
  if (in == INVALID_HANDLE_VALUE) return Asked::NoTerminal;
  if (!GetConsoleMode(in, &was)) {
    CloseHandle(in);
    return Asked::NoTerminal;
  }
  const HANDLE out = Console(L"CONOUT$");
  DWORD n = 0;
  // Before the prompt, so that the echo is off by the time anyone sees it.
  SetConsoleMode(in, (was & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
  WriteConsoleW(out, prompt, DWORD(wcslen(prompt)), &n, nullptr);
  std::wstring line;
  wchar_t buf[64];
  asking = out;
  while (!stopped && ReadConsoleW(in, buf, DWORD(std::size(buf)), &n, nullptr) && n > 0) {
    line.append(buf, n);
    if (line.find(L'\n') != std::wstring::npos) break;
  }
  // Ctrl-C ends the read at once, and its handler runs a moment later on a thread of its own.
  for (int wait = 0; wait < 50 && !stopped && line.find(L'\n') == std::wstring::npos; ++wait) Sleep(20);
  asking = nullptr;
  SetConsoleMode(in, was);
  WriteConsoleW(out, L"\r\n", 2, &n, nullptr);
  CloseHandle(out);
  CloseHandle(in);
  if (!stopped) typed = line.substr(0, line.find_first_of(L"\r\n"));
  Wipe(buf, sizeof buf);
  Forget(line);
  return stopped ? Asked::Stopped : Asked::Typed;
}

// Byte by byte: nothing after the line is read.
Got ReadLine(const std::wstring& path, std::string& line) {
  const bool standard = path == L"-";
  const HANDLE h = standard ? GetStdHandle(STD_INPUT_HANDLE)
                            : CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return Got::Unreadable;
  line.reserve(LineMax);  // never moved: no copy of a password is left behind
  const auto done = [&](Got got) {
    if (!standard) CloseHandle(h);
    return got;
  };
  for (char c = 0;;) {
    DWORD n = 0;
    if (stopped) return done(Got::Stopped);
    if (!ReadFile(h, &c, 1, &n, nullptr))
      return done(GetLastError() == ERROR_BROKEN_PIPE ? Got::Line : Got::Unreadable);  // a pipe ends so
    if (n == 0 || c == '\n') return done(Got::Line);
    if (line.size() == LineMax) return done(Got::TooLong);
    line += c;
  }
}

// Bytes as they come, a pipe's end being the input's end; Ctrl-C looked for between the reads.
Got ReadInput(std::string& bytes, size_t most) {
  const HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  bytes.resize(most);
  size_t done = 0;
  for (DWORD n = 1; done < most && n > 0; done += n) {
    if (stopped) return Got::Stopped;
    if (!ReadFile(h, bytes.data() + done, DWORD(most - done), &n, nullptr)) {
      if (GetLastError() != ERROR_BROKEN_PIPE) return Got::Unreadable;
      n = 0;
    }
  }
  bytes.resize(done);
  return Got::Line;
}

namespace {

// The file's own record, through a handle that asks for no access: nothing is read, no device is
// set going, and no program's sharing stands in the way.
bool Info(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info, DWORD* type = nullptr) {
  const HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  if (type) *type = GetFileType(h);
  const bool read = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  return read;
}

std::wstring Upper(std::wstring_view s) {
  std::wstring up(s);
  if (!up.empty()) LCMapStringW(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, s.data(), int(s.size()), up.data(), int(s.size()));
  return up;
}

// The path that Windows opens for path: whole, from its drive's root (and the folder current on that
// drive), each name without the dots and blanks at its end that Windows drops. As given where it
// cannot be told.
std::wstring Full(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (n == 0) return path;
    const bool fits = n < full.size();
    full.resize(n);
    if (fits) return full;
  }
}

std::wstring FolderOf(const std::wstring& path) {
  const size_t name = NameAt(path);
  return name ? path.substr(0, name) : L".";
}

Seen SeenOf(const BY_HANDLE_FILE_INFORMATION& i, bool there) {
  return {true, there, i.dwVolumeSerialNumber, uint64_t(i.nFileIndexHigh) << 32 | i.nFileIndexLow, 0};
}

std::wstring IdOf(const BY_HANDLE_FILE_INFORMATION& i) {
  return L"=" + std::to_wstring(i.dwVolumeSerialNumber) + L":" +
         std::to_wstring(uint64_t(i.nFileIndexHigh) << 32 | i.nFileIndexLow);
}

}  // namespace

// A device answers to its name in every folder (CON, NUL, COM1, and on older systems con.txt too),
// and a folder or a reparse point is no file to replace. Links are not followed here: a reparse
// point as output is refused. The target is the full path, so that the new file is made in the
// output's own folder, on its own drive; the look is by the name as given, as which Wine knows
// devices (\\.\NUL has no attributes there).
Kind KindOf(const std::wstring& path, std::wstring& target, Seen& file, Seen& folder) {
  target = Full(path);
  const DWORD a = GetFileAttributesW(path.c_str());
  BY_HANDLE_FILE_INFORMATION info{}, in{};
  DWORD type = FILE_TYPE_UNKNOWN;
  const bool there = Info(path, info, &type);
  file = SeenOf(info, there);
  folder = SeenOf(in, Info(FolderOf(target), in));
  if (a == INVALID_FILE_ATTRIBUTES && !there) return Kind::Missing;
  if (a != INVALID_FILE_ATTRIBUTES && (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return Kind::Other;
  return there && type == FILE_TYPE_DISK ? Kind::Regular : Kind::Other;
}

bool IsFolder(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Volume serial and file index, which every name of a file shares, its short one too; where nothing
// is there yet, its folder's and its own name without case, as Windows compares names: taken from
// the full path, so that out\x.txt and out\x.txt. are one name.
std::wstring Identity(const std::wstring& path) {
  const std::wstring full = Full(path);
  BY_HANDLE_FILE_INFORMATION info;
  if (Info(full, info)) return IdOf(info);
  const size_t name = NameAt(full);
  if (Info(name ? full.substr(0, name) : L".", info)) return IdOf(info) + L"\\" + Upper(full.substr(name));
  return L"?" + Upper(full);
}

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

namespace {

// A long name against * and ?, without case; a last ".*" takes a name without a dot too, as Windows
// has it. Windows also matches a name's 8.3 short form (*.txt finds notes.txtold as NOTES~1.TXT),
// which nobody sees.
bool Fits(std::wstring_view pattern, std::wstring_view name) {
  const std::wstring p = Upper(pattern), n = Upper(name);
  if (p.ends_with(L".*") && n.find(L'.') == std::wstring::npos) return Fits(pattern.substr(0, p.size() - 2), name);
  size_t i = 0, j = 0, star = std::wstring::npos, from = 0;
  while (j < n.size()) {
    if (i < p.size() && (p[i] == L'?' || p[i] == n[j])) {
      ++i, ++j;
    } else if (i < p.size() && p[i] == L'*') {
      star = i++;
      from = j;
    } else if (star != std::wstring::npos) {
      i = star + 1;
      j = ++from;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == L'*') ++i;
  return i == p.size();
}

}  // namespace

// The command interpreter passes * and ? on as typed: the program finds the files itself, each in the
// folder that the pattern names.
std::vector<std::wstring> Expand(const std::wstring& arg) {
  if (arg.find_first_of(L"*?") == std::wstring::npos) return {arg};
  const size_t folder = NameAt(arg);
  const std::wstring_view pattern = std::wstring_view(arg).substr(folder);
  std::vector<std::wstring> found;
  WIN32_FIND_DATAW d;
  const HANDLE h = FindFirstFileW(arg.c_str(), &d);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && Fits(pattern, d.cFileName))
        found.push_back(arg.substr(0, folder) + d.cFileName);
    } while (FindNextFileW(h, &d));
    FindClose(h);
  }
  if (found.empty()) return {arg};  // refused as a document that cannot be opened
  std::sort(found.begin(), found.end());
  return found;
}

void CatchStop() {
  done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnStop, TRUE);
}

void Stopping() { SetEvent(done); }

int wmain(int argc, wchar_t** argv) { return CliMain(std::vector<std::wstring>(argv + 1, argv + argc)); }
