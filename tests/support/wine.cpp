/*
 * Converts paths and text between UTF-8 and UTF-16 and starts processes, using the narrow form for
 * its error message.
 */
#include "tests/support/wine.h"

#include <algorithm>
#include <stdexcept>

std::wstring Win(std::string_view unixPath) {
  std::wstring wide(unixPath.size(), L'\0');
  // A UTF-8 byte gives at most one UTF-16 unit, so the byte count is room enough; the resize cuts
  // the rest.
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, unixPath.data(), int(unixPath.size()), wide.data(), int(wide.size())));
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  return L"Z:" + wide;
}

std::string Unix(std::wstring_view winPath) {
  // Drops the drive letter and colon, whichever drive it is; a path under two characters throws.
  std::wstring path(winPath.substr(2));
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return Narrow(path);
}

std::string Narrow(std::wstring_view text) {
  // Three bytes per unit suffice: a surrogate pair takes four of its six.
  std::string utf8(text.size() * 3, '\0');
  utf8.resize(
      WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), int(utf8.size()), nullptr, nullptr));
  return utf8;
}

PROCESS_INFORMATION Start(std::wstring line, const Launch& how) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // in alone decides whether all three handles are passed on and inherited.
  if (how.in) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = how.in;
    startup.hStdOutput = how.out;
    startup.hStdError = how.err;
  }
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the string taken by value.
  if (!CreateProcessW(how.app, line.data(), nullptr, nullptr, how.in != nullptr, how.flags, nullptr, how.folder,
                      &startup, &process))
    throw std::runtime_error("cannot start " + Narrow(line));
  // The caller now owns both handles.
  return process;
}
