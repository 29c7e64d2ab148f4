// The least a program of this toolchain does to show the main dialog's template: the class that the
// template names, without icon, and a procedure that only closes. The start-up benchmark's yardstick.
// Built a second time with VELLORAN_STARTUP_CALLS, it also makes the calls that the program's start
// cannot leave out (the common controls, the two icon loads), so the benchmark shows what they cost.
#include <windows.h>
#ifdef VELLORAN_STARTUP_CALLS
#include <initializer_list>
#endif

#include "resources/ids.h"
#ifdef VELLORAN_STARTUP_CALLS
#include "winsys/sysdll.h"  // the common controls as the program reaches them, its start's hardening too
#endif

static INT_PTR CALLBACK Close(HWND dlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) EndDialog(dlg, 0);
  return msg == WM_INITDIALOG || msg == WM_CLOSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
#ifdef VELLORAN_STARTUP_CALLS
  InitControls();
#endif
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExW(nullptr, WC_DIALOG, &wc)) return 1;
  wc.hInstance = instance;
#ifdef VELLORAN_STARTUP_CALLS
  for (HICON* icon : {&wc.hIcon, &wc.hIconSm})
    *icon = HICON(LoadImageW(instance, MAKEINTRESOURCEW(IDI_VELLORAN), IMAGE_ICON, 48, 48, LR_CREATEDIBSECTION));
#endif
  wc.lpszClassName = L"VelloraClass";
  if (!RegisterClassExW(&wc)) return 1;
  return int(DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, Close, 0));
}
