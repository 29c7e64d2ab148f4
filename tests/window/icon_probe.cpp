// A message hook that the driver sets on the program's thread: Wine loads this library into the
// program and calls the hook on the program's own thread as its message loop takes the driver's
// request, so nothing runs in the program but its own thread. Wine answers no other process about a
// window class's icons (GetClassLongPtr fails with ERROR_INVALID_HANDLE, WM_GETICON gives none), and
// an icon's bitmaps are its process's own; the hook leaves them in the driver's shared record.
#include "tests/support/icons.h"

extern "C" __declspec(dllexport) LRESULT CALLBACK ReadClassIcons(int code, WPARAM removed, LPARAM message) {
  const auto* m = reinterpret_cast<const MSG*>(message);
  if (code == HC_ACTION && removed == PM_REMOVE && m->message == RegisterWindowMessageW(e2e::IconRequest))
    if (HANDLE mapping = OpenFileMappingW(FILE_MAP_WRITE, FALSE, e2e::IconRecord(GetCurrentProcessId()).c_str())) {
      if (auto* icons = static_cast<e2e::ClassIcons*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0))) {
        icons->big = e2e::ReadIcon(reinterpret_cast<HICON>(GetClassLongPtrW(m->hwnd, GCLP_HICON)));
        icons->small = e2e::ReadIcon(reinterpret_cast<HICON>(GetClassLongPtrW(m->hwnd, GCLP_HICONSM)));
        InterlockedExchange(&icons->read, 1);
        UnmapViewOfFile(icons);
      }
      CloseHandle(mapping);
    }
  return CallNextHookEx(nullptr, code, removed, message);
}
