// The command line's platform on Windows: Unicode throughout, from KERNEL32 alone.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cwchar>

#include "cli/console.h"

volatile std::sig_atomic_t stopped;
const wchar_t Sep = L'\\';

namespace {

HANDLE done;  // set once the last document is done

void Write(DWORD which, std::wstring_view text) {
  const HANDLE h = GetStdHandle(which);
  DWORD mode = 0, n = 0;
  if (GetConsoleMode(h, &mode)) {
    WriteConsoleW(h, text.data(), DWORD(text.size()), &n, nullptr);
    return;
  }
  std::string bytes;
  for (const char c : ToUtf8(text)) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  WriteFile(h, bytes.data(), DWORD(bytes.size()), &n, nullptr);
}

HANDLE Console(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
}

// Ctrl-C and Ctrl-Break stop the batch before its next document. A console closing ends the program
// once the handler returns: it waits for the document under way first, within the time Windows gives.
BOOL WINAPI OnStop(DWORD event) {
  stopped = 1;
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) WaitForSingleObject(done, 4000);
  return TRUE;
}

}  // namespace

void Out(std::wstring_view text) { Write(STD_OUTPUT_HANDLE, text); }
void Err(std::wstring_view text) { Write(STD_ERROR_HANDLE, text); }

bool ErrTerminal() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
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
  while (!stopped && ReadConsoleW(in, buf, DWORD(std::size(buf)), &n, nullptr) && n > 0) {
    line.append(buf, n);
    if (line.find(L'\n') != std::wstring::npos) break;
  }
  // Ctrl-C ends the read at once, and its handler runs a moment later on a thread of its own.
  for (int wait = 0; wait < 50 && !stopped && line.find(L'\n') == std::wstring::npos; ++wait) Sleep(20);
  SetConsoleMode(in, was);
  WriteConsoleW(out, L"\r\n", 2, &n, nullptr);
  CloseHandle(out);
  CloseHandle(in);
  if (stopped) return Asked::Stopped;
  typed = line.substr(0, line.find_first_of(L"\r\n"));
  return Asked::Typed;
}

bool ReadAll(const std::wstring& path, std::string& bytes) {
  const bool standard = path == L"-";
  const HANDLE h = standard ? GetStdHandle(STD_INPUT_HANDLE)
                            : CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return false;
  char buf[4096];
  DWORD n = 0;
  BOOL ok;
  while ((ok = ReadFile(h, buf, sizeof buf, &n, nullptr)) && n > 0) bytes.append(buf, n);
  const bool end = ok || GetLastError() == ERROR_BROKEN_PIPE;  // a pipe ends so
  if (!standard) CloseHandle(h);
  return end;
}

bool IsFolder(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Anything whose state cannot be read is taken as there: only the move could tell for sure.
bool Exists(const std::wstring& path) {
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD e = GetLastError();
  return e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND;
}

// The full path without case, as Windows compares names.
std::wstring FullKey(const std::wstring& path) {
  wchar_t full[MAX_PATH * 4];
  const DWORD n = GetFullPathNameW(path.c_str(), DWORD(std::size(full)), full, nullptr);
  if (n == 0 || n >= std::size(full)) return path;
  std::wstring key(n, L'\0');
  LCMapStringW(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, full, int(n), key.data(), int(n));
  return key;
}

bool IsSep(wchar_t c) { return c == L'\\' || c == L'/' || c == L':'; }

namespace {

std::wstring Upper(std::wstring_view s) {
  std::wstring up(s);
  if (!up.empty()) LCMapStringW(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, s.data(), int(s.size()), up.data(), int(s.size()));
  return up;
}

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
  size_t folder = arg.size();
  while (folder > 0 && !IsSep(arg[folder - 1])) --folder;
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
