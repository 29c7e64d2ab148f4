// Paths and processes as the Windows tests under Wine need them, the dialog's and the command line's.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>

std::wstring Win(std::string_view unixPath);  // the Windows path Wine gives a Linux path (drive Z:)
std::string Unix(std::wstring_view winPath);  // and back: Z:\a\b as /a/b
std::string Narrow(std::wstring_view text);   // UTF-8, for messages

struct Launch {
  const wchar_t* app = nullptr;     // the program's file, where it is not the line's first word
  DWORD flags = 0;                  // CreateProcessW's creation flags
  const wchar_t* folder = nullptr;  // where it runs; nullptr: here
  HANDLE in = nullptr, out = nullptr, err = nullptr;  // its standard handles, inherited, where in is given
};
// Starts the command line; throws std::runtime_error naming it where it cannot be started.
PROCESS_INFORMATION Start(std::wstring line, const Launch& how = {});
