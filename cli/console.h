// What the command line needs of its platform: the console and its texts, the terminal's password
// prompt, files by name and the stops. posix.cpp and windows.cpp each do the platform's part; main.cpp
// holds CliMain and NameAt, utf8.cpp the UTF-8 forms.
#pragma once
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "encoder/docfile.h"
#include "password/heslo.h"

int CliMain(const std::vector<std::wstring>& args);  // the program once its arguments are wide text

// A console's own wide-character calls on Windows; anything else gets UTF-8. A name in them is Shown.
bool Out(std::wstring_view text);  // standard output; false when it could not be written
void Err(std::wstring_view text);  // standard error, which may be gone: the batch goes on without it
bool ErrTerminal();                // standard error is a terminal, where progress shows
bool OutTerminal();                // standard output is a terminal, which takes no binary output
std::wstring Reason(unsigned long code);  // the system's words for a failure's code (errno, GetLastError's)

enum class Asked { Typed, NoTerminal, Stopped };
// The line typed on the terminal itself after prompt, with echo off and restored whatever happens.
Asked AskTerminal(const wchar_t* prompt, std::wstring& typed);
constexpr size_t LineMax = 4096;  // bytes of a password's line: many times what 20 keys take
enum class Got { Line, Unreadable, TooLong, Stopped };
// The first line of path ("-": standard input) without its line end, nothing after it read, and at
// most LineMax bytes of it; a wait for it ends when a stop comes.
Got ReadLine(const std::wstring& path, std::string& line);
// Standard input whole, as bytes, up to most of them (Line: all there was, or most); a wait for it
// ends when a stop comes.
Got ReadInput(std::string& bytes, size_t most);

// What a name stands for; only a regular file is a document or an output. Pipe: a link that leads
// to no name but to a pipe or a socket the program has open (/dev/stdin, /dev/fd/1).
enum class Kind { Missing, Regular, Other, Dangling, Pipe };
// target becomes the path that the system opens: on Linux the file that a symbolic link leads to in
// the end (else path), on Windows the full path. The kind is that file's: Dangling where a link leads
// to nothing. file and folder become what the look saw of that file and of its folder.
Kind KindOf(const std::wstring& path, std::wstring& target, Seen& file, Seen& folder);
bool IsFolder(const std::wstring& path);
// The same text for every name of one file: the file's identity where it exists, else its folder's
// and its own name.
std::wstring Identity(const std::wstring& path);
bool IsSep(wchar_t c);            // ends a folder's part of a path
size_t NameAt(std::wstring_view path);  // where the path's last part, its name, begins
extern const wchar_t Sep;         // what joins a folder and a name
std::vector<std::wstring> Expand(const std::wstring& arg);  // wildcards, where the shell leaves them

void CatchStop();  // from here on Ctrl-C, a kill, or the terminal or console closing sets stopped
void Stopping();   // the last document is done: a console closing may end the program now
// 0 until the first stop comes, then the exit status it gives: 128 and the signal's number on Linux
// (130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP), 130 for every stop on Windows.
extern volatile std::sig_atomic_t stopped;

// What held a password is zeroed (Wipe, password/heslo.h) before it is let go.
template <class Held>
void Forget(Held& s) {
  Wipe(s.data(), s.capacity() * sizeof s[0]);
  s.clear();
}

// UTF-8 both ways. A byte that is no UTF-8 is carried as a lone surrogate (encoder/utf8.h) and comes
// back as that byte.
std::wstring FromUtf8(std::string_view bytes);
std::string ToUtf8(std::wstring_view text);
// Text as a reader may see it, whatever names it holds: a carried byte as \xHH, and so a control of
// one byte (a line end, an escape), a control or a mark of direction of more bytes as \uHHHH. No name
// can then make a line of its own, move the cursor or turn the text around it.
std::wstring Shown(std::wstring_view text);
