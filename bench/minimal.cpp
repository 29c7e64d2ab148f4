// The least a program of this toolchain does to show the main dialog's template: the class that the
// template names, without icon, and a procedure that only closes. The start-up benchmark's yardstick.
#include <windows.h>

#include "resources/ids.h"

static INT_PTR CALLBACK Close(HWND dlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_CLOSE) EndDialog(dlg, 0);
  return msg == WM_INITDIALOG || msg == WM_CLOSE;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  if (!GetClassInfoExW(nullptr, WC_DIALOG, &wc)) return 1;
  wc.hInstance = instance;
  wc.lpszClassName = L"VelloraClass";
  if (!RegisterClassExW(&wc)) return 1;
  return int(DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, Close, 0));
}
