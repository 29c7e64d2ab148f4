// Open and Save as: the system's file dialogs choose the input document and the output stem.
#include "window/files.h"

#include <commdlg.h>

#include <cwchar>

#include "encoder/encoder.h"
#include "password/heslo.h"
#include "winsys/sysdll.h"

static OPENFILENAMEW opf;  // both dialogs' record; what no set-up writes stays 0
static_assert(sizeof opf == 88, "the full record, reserved members at the end included");
static wchar_t bufFile[MAX_PATH];  // the dialog's result

static const wchar_t filterOpen[] =
    L"All\0*.*\0Text   *.txt;*.doc\0*.TXT;*.DOC\0Picture   *.bmp;*.jpg;*gif\0*.BMP;*JPG;*.GIF\0"
    L"Music   *.mp3;*.wmp\0*.MP3;*.WMP\0";
static const wchar_t filterSave[] = L"All\0*.*\0";
static const wchar_t promptOpen[] = L" To start press the 'Open ' buton ";
static const wchar_t promptSave[] = L" Choose where you want to save the 'new' document.";
static const wchar_t idleHeslo[] = L"* * * * * * * * * * * * * * * * * * * *";

// Every dialog opens on the first filter with an empty name, whatever was chosen before.
static void Prepare(const wchar_t* filter, DWORD flags) {
  opf.lStructSize = sizeof opf;
  opf.hwndOwner = nullptr;
  opf.lpstrFilter = filter;
  opf.nFilterIndex = 1;
  bufFile[0] = L'\0';
  opf.lpstrFile = bufFile;
  opf.nMaxFile = MAX_PATH;
  opf.lpstrFileTitle = nullptr;
  opf.nMaxFileTitle = 0;
  opf.lpstrInitialDir = nullptr;
  opf.Flags = flags;
}

static void Init() { Prepare(filterOpen, OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST); }

static void InitSave() { Prepare(filterSave, OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_OVERWRITEPROMPT); }

enum class Pick { Chosen, Cancelled, Ignored };

using FileDialog = BOOL(WINAPI*)(LPOPENFILENAMEW);

// The file dialogs' library is loaded at the first Open or Save as, from the system folder alone:
// loaded with the program it made the start noticeably slower, for a dialog that many starts never show.
static FileDialog Comdlg(const char* name) {
  static HMODULE dll;
  if (!dll) dll = SystemDll(L"comdlg32.dll");
  return Proc<FileDialog>(dll, name);
}

// Runs one file dialog and copies the chosen path into field.
static Pick Choose(void (*init)(), const char* name, wchar_t* field) {
  // The main dialog stays enabled under a file dialog; a second one would share opf and bufFile.
  static bool busy;
  FileDialog dialog = Comdlg(name);
  if (busy || !dialog) return Pick::Ignored;  // a system without the library changes nothing
  init();
  busy = true;
  BOOL chosen = dialog(&opf);
  busy = false;
  if (!chosen) return Pick::Cancelled;
  // A cut path would name another file.
  if (std::wcslen(bufFile) >= PathLen) {
    ShellBox(nullptr, L"The path of the chosen file is too long", L"Warring");
    return Pick::Ignored;
  }
  std::wcscpy(field, bufFile);
  return Pick::Chosen;
}

// A cancelled dialog closes the way behind it: prompts in the fields, password cleared, keypad
// and Run off. A cancelled Open takes back the input and Save as too.
static void Back(bool input, HWND hInput, HWND hSave, HWND hOutput) {
  if (input) std::wcscpy(bufOpen, promptOpen);
  std::wcscpy(bufSave, promptSave);
  std::wcscpy(bufHeslo, idleHeslo);
  if (input) {
    ShellEnable(hSave, false);
    ShellEnable(hOutput, false);
  }
  ShellEnable(henc, false);
  ShellEnable(listHeslo, false);
  if (input) ShellText(hInput, bufOpen);
  ShellText(hOutput, bufSave);
  Skry();
  ResetHeslo();
  ShellText(listHeslo, bufHeslo);
}

void Open(HWND hInput, HWND hSave, HWND hOutput) {
  switch (Choose(Init, "GetOpenFileNameW", bufOpen)) {
    case Pick::Chosen:  // the output path and the password stay
      ShellText(hInput, bufOpen);
      ShellEnable(hSave, true);
      ShellEnable(hOutput, true);
      break;
    case Pick::Cancelled:
      Back(true, hInput, hSave, hOutput);
      break;
    case Pick::Ignored:
      break;
  }
}

void SaveAs(HWND hOutput) {
  switch (Choose(InitSave, "GetSaveFileNameW", bufSave)) {
    case Pick::Chosen:  // a new output wants a new password; Run keeps its state
      ShellText(hOutput, bufSave);
      Ukaz();
      ResetHeslo();
      ShellEnable(listHeslo, true);
      break;
    case Pick::Cancelled:
      Back(false, nullptr, nullptr, hOutput);
      break;
    case Pick::Ignored:
      break;
  }
}
