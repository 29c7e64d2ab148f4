// Start-up and the main dialog. The dialog manager's modal loop is the program's only message loop.
#include <windows.h>

#include "encoder/encoder.h"
#include "password/heslo.h"
#include "resources/ids.h"
#include "window/files.h"
#include "winsys/sysdll.h"

static HINSTANCE ghInstance;

void ShellText(Ctl control, const wchar_t* text) { SetWindowTextW(static_cast<HWND>(control), text); }

void ShellEnable(Ctl control, bool on) { EnableWindow(static_cast<HWND>(control), on); }

void ShellBox(Ctl owner, const wchar_t* text, const wchar_t* caption) {
  MessageBoxW(static_cast<HWND>(owner), text, caption, 0);
}

// Help and About only show their text; they end by their close button alone.
static INT_PTR CALLBACK HelpProced(HWND dlg, UINT msg, WPARAM, LPARAM) {
  switch (msg) {
    case WM_CLOSE:
      EndDialog(dlg, 0);
      return TRUE;
  }
  return FALSE;
}

// One command of the main dialog, told apart by the identifier alone, whatever the notification.
static void Command(HWND dlg, int id) {
  // Fetched for every command, so that the password entry always reaches this dialog's controls; not
  // for the dozens of other messages while the dialog is made, shown and destroyed: under Wine each
  // lookup asks the server, and 58 of them on every message made the program slow to end.
  HWND hInput = GetDlgItem(dlg, IDC_INPUT);
  HWND hSave = GetDlgItem(dlg, IDC_SAVEAS);
  HWND hOutput = GetDlgItem(dlg, IDC_OUTPUT);
  henc = GetDlgItem(dlg, IDC_RUN);
  hres = GetDlgItem(dlg, IDC_RESET);
  listHeslo = GetDlgItem(dlg, IDC_PASSWORD);
  for (const Key& k : Keys) KeyCtl(k) = GetDlgItem(dlg, k.id);

  switch (id) {
    case IDC_HELPBTN:
      DialogBoxParamW(ghInstance, MAKEINTRESOURCEW(IDD_HELP), dlg, HelpProced, 0);
      break;
    case IDC_ABOUT:
      DialogBoxParamW(ghInstance, MAKEINTRESOURCEW(IDD_ABOUT), dlg, HelpProced, 0);
      break;
    case IDC_OPEN:
      Open(hInput, hSave, hOutput);
      break;
    case IDC_SAVEAS:
      SaveAs(hOutput);
      break;
    case IDC_RUN:
      if (RunEncoding(dlg) == Outcome::Finished) EndDialog(dlg, 0);
      break;
    case IDC_RESET:
      ResetHeslo();
      ShellEnable(henc, false);
      break;
    default:
      if (int32_t code = KeyCode(id)) Heslo(code);
  }
}

static INT_PTR CALLBACK MainDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      ZeroHeslo();
      return TRUE;
    case WM_COMMAND:
      Command(dlg, LOWORD(wParam));
      return TRUE;
    case WM_CLOSE:
      ZeroHeslo();  // no password left in memory
      EndDialog(dlg, 0);
      return TRUE;
  }
  return FALSE;
}

static HICON Icon() {
  return static_cast<HICON>(LoadImageW(ghInstance, MAKEINTRESOURCEW(IDI_VELLORAN), IMAGE_ICON, 48, 48,
                                       LR_CREATEDIBSECTION));
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  ghInstance = instance;
  InitControls();

  // The main dialog's template names this class: the standard dialog class with our icon.
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(WNDCLASSEXW);
  if (!GetClassInfoExW(nullptr, WC_DIALOG, &wc)) return 0;
  wc.hInstance = ghInstance;
  wc.hIcon = Icon();
  wc.hIconSm = Icon();  // the 48-pixel image as well; the title bar scales it down
  wc.lpszClassName = L"VelloraClass";
  if (!RegisterClassExW(&wc)) return 0;

  return static_cast<int>(DialogBoxParamW(ghInstance, MAKEINTRESOURCEW(IDD_MAIN), nullptr, MainDlgProc, 0));
}
