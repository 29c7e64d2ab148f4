#include "window/sysdll.h"

#include <commctrl.h>

#include <cwchar>

HMODULE SystemDll(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const UINT n = GetSystemDirectoryW(path, MAX_PATH);
  if (!n || n + 1 + std::wcslen(name) >= MAX_PATH) return nullptr;
  path[n] = L'\\';
  std::wcscpy(path + n + 1, name);
  return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void InitControls() {
  using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), 0xFF};  // the eight classic classes
  if (auto init = Proc<Init>(SystemDll(L"comctl32.dll"), "InitCommonControlsEx")) init(&icc);
}

// Before anything can load a library: the search leaves out the current folder (Windows XP SP1 on)
// and, where the system allows it, the program's folder and the PATH too; a corrupted heap ends the
// process. Each where this Windows has it. It runs before every other constructor: the stack
// protector's runtime seeds its guard in one of its own, through the crypto API, which loads its
// provider's library.
[[gnu::constructor(101)]] static void Harden() {
  using DefaultDirs = BOOL(WINAPI*)(DWORD);
  using DllDirectory = BOOL(WINAPI*)(LPCWSTR);
  using HeapInfo = BOOL(WINAPI*)(HANDLE, HEAP_INFORMATION_CLASS, PVOID, SIZE_T);
  // Taken by name, so that the program still starts on a Windows that lacks them.
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (auto dirs = Proc<DefaultDirs>(kernel, "SetDefaultDllDirectories")) dirs(LOAD_LIBRARY_SEARCH_SYSTEM32);
  else if (auto dir = Proc<DllDirectory>(kernel, "SetDllDirectoryW")) dir(L"");
  if (auto heap = Proc<HeapInfo>(kernel, "HeapSetInformation")) heap(nullptr, HeapEnableTerminationOnCorruption, nullptr, 0);
}

