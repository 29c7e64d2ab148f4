// Linked into every Windows program of ours: its first constructor hardens the process.
#include <windows.h>

#include "winsys/sysdll.h"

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

