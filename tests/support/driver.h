// Drives the real program from another process, as a user would: finds its windows by class and
// process, presses buttons with posted clicks (a modal box then cannot block the driver), reads texts
// and states, and answers its message boxes and file dialogs. Every wait gives up after a minute with
// an exception that names what it waited for; the program is then ended.
#pragma once
#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/icons.h"
#include "tests/support/wine.h"

namespace e2e {

constexpr DWORD Patience = 60'000;  // ms; a guard against a hang, never a measure of speed

// Polls until done() holds; after Patience, throws an error that names what it waited for.
template <class Pred>
void Until(Pred done, std::string_view what) {
  for (const DWORD start = GetTickCount(); !done(); Sleep(5))
    if (GetTickCount() - start > Patience)
      throw std::runtime_error("waited " + std::to_string(Patience / 1000) + " s in vain for " + std::string(what));
}

// Controls of the main dialog.
enum Id : int {
  TopLabel = 4001,
  HelpButton = 4002,
  AboutButton = 4003,
  InLabel = 4004,
  OpenButton = 4005,
  SaveAsButton = 4006,
  OutLabel = 4007,
  RunButton = 4008,
  Display = 4010,
  ResetButton = 4037,
};
constexpr int DialogText = 4001;  // the one static of Help and About

// The keypad by label (tests/support/keypad.h); ' ' stands for the key without label.
int KeyId(wchar_t label);
std::vector<int> KeyIds();  // all 52, in keypad order

std::wstring TextOf(HWND window);             // WM_GETTEXT
std::wstring ClassOf(HWND window);

struct Box {
  HWND window;
  std::wstring caption;
  std::wstring text;
  HWND owner;
};

class App {
 public:
  // Starts the program, or a copy of it, and waits until its main dialog takes commands. With a
  // launcher, a Unix program, that one is started with launcherArg and exe.
  explicit App(const std::wstring& exe = Win(VELLORAN_EXE), const std::wstring& launcher = {},
               const std::wstring& launcherArg = {});
  ~App();  // ends the program if it still runs
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  HWND Main() const { return main_; }
  HWND Item(int id) const;
  std::wstring Text(int id) const { return TextOf(Item(id)); }
  bool Enabled(int id) const { return IsWindowEnabled(Item(id)); }
  // Until the main dialog is the active window and control id has the keyboard focus: a key pressed
  // before may be taken back by the activation.
  void WaitFocus(int id);

  // Posts to a window of the program and returns once the program has handled it.
  void Post(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  void Click(int id);                 // a main dialog button; prove a control disabled by reading, never by clicking
  void Type(std::wstring_view keys);  // one click per key label
  // Returns once the program has handled everything posted to it before and is idle: every box or
  // dialog that it was making is shown, every one that it was ending is gone.
  void Sync();

  std::vector<Box> Boxes() const;  // the message boxes the program shows
  // Fails on a box with another caption, and on any further box once the program is idle, but for
  // the one shown before; and on a box with an icon or another button than OK.
  Box WaitBox(std::wstring_view caption, HWND shownBefore = nullptr);
  Box WaitBoxOwnedBy(HWND owner);  // the same for a box of a dialog of the program
  void Dismiss(const Box& box, int button = IDOK);

  HWND FindDialog(std::wstring_view title) const;  // a visible top-level dialog of the program, not a box
  HWND WaitDialog(std::wstring_view title);
  HWND WaitFileDialog(std::wstring_view title);  // "Open" or "Save As", ready for input
  std::vector<HWND> FileDialogs() const;
  void Enter(HWND fileDialog, const std::wstring& path);   // types the name and presses OK
  void Choose(HWND fileDialog, const std::wstring& path);  // the same, and waits until the dialog took it
  void Cancel(HWND fileDialog);
  void WaitGone(HWND window, std::string_view what);  // until the box or dialog is destroyed

  // Open and Save as through their dialogs.
  void Open(const std::wstring& path);
  void SaveAs(const std::wstring& path);
  void CancelOpen();
  void CancelSaveAs();
  void Ready(const std::wstring& input, const std::wstring& stem, std::wstring_view keys);  // Open, Save as, keys
  void WaitText(int id, std::wstring_view text);  // a control of the main dialog shows text

  ClassIcons Icons();  // the main dialog's class icons, read inside the program

  DWORD WaitExit();  // the exit code; fails at once if the program shows a box instead
  bool Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

  // The main dialog, or another window of the program, as the screen shows it, written as PNG;
  // returns its RGBA pixels.
  Bytes Screenshot(const std::wstring& pngPath, HWND window = nullptr);

 private:
  template <class Pred>
  void Wait(Pred done, std::string_view what);
  // Top-level #32770 windows of the program: the visible ones, or the hidden ones.
  std::vector<HWND> TopDialogs(bool hidden = false) const;
  void ExpectOnly(const Box& found, HWND shownBefore);  // idle, and no other box shown
  void End();                            // ends the program if it still runs

  PROCESS_INFORMATION process_{};
  HWND main_ = nullptr;
};

// What a file dialog shows: its file types, the one selected, and the file name typed so far.
std::vector<std::wstring> FileTypes(HWND fileDialog);
int FileType(HWND fileDialog);
std::wstring FileName(HWND fileDialog);
void PickFileType(HWND fileDialog, int index);  // as a user choosing from the list

}  // namespace e2e
