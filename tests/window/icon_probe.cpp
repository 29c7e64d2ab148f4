// Loaded into the running program by the driver, which runs ReadClassIcons on a thread of its own in
// the program: Wine answers no other process about a window class's icons (GetClassLongPtr fails
// with ERROR_INVALID_HANDLE, WM_GETICON gives none), and an icon's bitmaps are its process's own.
#include "tests/window/icons.h"

extern "C" __declspec(dllexport) DWORD WINAPI ReadClassIcons(void* request) {
  auto* icons = static_cast<e2e::ClassIcons*>(request);
  icons->big = e2e::ReadIcon(reinterpret_cast<HICON>(GetClassLongPtrW(icons->window, GCLP_HICON)));
  icons->small = e2e::ReadIcon(reinterpret_cast<HICON>(GetClassLongPtrW(icons->window, GCLP_HICONSM)));
  return 0;
}
