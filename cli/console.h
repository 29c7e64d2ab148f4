// What the command line needs of its platform: the console and its texts, the terminal's password
// prompt, files by name and the stop on Ctrl-C. posix.cpp and windows.cpp each do all of it.
#pragma once
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

int CliMain(const std::vector<std::wstring>& args);  // the program once its arguments are wide text

// A console's own wide-character calls on Windows; anything else gets UTF-8.
void Out(std::wstring_view text);  // standard output
void Err(std::wstring_view text);  // standard error
bool ErrTerminal();                // standard error is a terminal, where progress shows

enum class Asked { Typed, NoTerminal, Stopped };
// The line typed on the terminal itself after prompt, with echo off and restored whatever happens.
Asked AskTerminal(const wchar_t* prompt, std::wstring& typed);
bool ReadAll(const std::wstring& path, std::string& bytes);  // "-": standard input, byte for byte

bool IsFolder(const std::wstring& path);
bool Exists(const std::wstring& path);  // anything at all by that name, a dangling link included
std::wstring FullKey(const std::wstring& path);  // the same text for two names of one file
bool IsSep(wchar_t c);                           // ends a folder's part of a path
extern const wchar_t Sep;                        // what joins a folder and a name
std::vector<std::wstring> Expand(const std::wstring& arg);  // wildcards, where the shell leaves them

void CatchStop();    // from here on Ctrl-C, or the console closing, sets stopped
void Stopping();     // the last document is done: a console closing may end the program now
extern volatile std::sig_atomic_t stopped;

// UTF-8 both ways; a byte that starts no character, and one beyond the wide type, is U+FFFD.
std::wstring FromUtf8(std::string_view bytes);
std::string ToUtf8(std::wstring_view text);
