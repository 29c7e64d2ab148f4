// System libraries that are no KnownDLL, taken from the system folder alone: never one of the same
// name beside the program, in the current folder or on the PATH.
#pragma once
#include <windows.h>

// Loads name (L"comctl32.dll") from the system folder; what it loads in turn is looked for there
// first as well. nullptr when it cannot be loaded.
HMODULE SystemDll(const wchar_t* name);

// InitCommonControlsEx for the eight classic classes, from the system folder's library.
void InitControls();

// A function of a library by its name, as the type it has; nullptr without the library or the function.
template <class Fn>
Fn Proc(HMODULE dll, const char* name) {
  FARPROC proc = dll ? GetProcAddress(dll, name) : nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(proc));
}
