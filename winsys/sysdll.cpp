/*
 * Builds full system-folder paths so that libraries load from there alone, and registers the
 * common controls through one loaded this way.
 */
#include "winsys/sysdll.h"

#include <commctrl.h>

#include <cwchar>

HMODULE SystemDll(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const UINT n = GetSystemDirectoryW(path, MAX_PATH);
  // n leaves out the terminator, which needs the last place: 19 + 1 + 12 = 32 fits. A too small
  // buffer returns the size needed, also refused here.
  if (!n || n + 1 + std::wcslen(name) >= MAX_PATH) return nullptr;
  path[n] = L'\\';
  std::wcscpy(path + n + 1, name);
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void InitControls() {
  using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), 0xFF};  // the eight classic classes
  // The library is never freed, so its window classes stay usable.
  if (auto init = Proc<Init>(SystemDll(L"comctl32.dll"), "InitCommonControlsEx")) init(&icc);
}
