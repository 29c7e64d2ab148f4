/*
 * Runs the program as a separate process and works it from outside through window messages, as a
 * user would with mouse and keyboard. App finds the main dialog, posts clicks and text to its
 * controls, and after a post calls Sync, which returns once the program has handled it. Waits poll
 * a condition, and Wait also fails early when the program ends. Boxes, dialogs and file dialogs
 * are told apart by the controls they hold. Failures are thrown as runtime_error, which several
 * waits catch to add what the program was showing.
 */
#include "tests/support/driver.h"

#include <commctrl.h>

#include <cstring>
#include <stdexcept>

#include "tests/support/keypad.h"
#include "tests/support/texts.h"
#include "tools/png.h"

namespace e2e {

namespace {

constexpr int FileNameBox = 0x47c;  // ComboBoxEx32 of the file dialogs
constexpr int FileTypeList = 0x470;
// A dialog holding this control counts as a message box in Boxes, and FindDialog passes it over.
constexpr int BoxText = 0xFFFF;
constexpr int BoxIcon = 0x440;  // a box's icon static, there with or without an icon

[[noreturn]] void Fail(const std::string& why) { throw std::runtime_error(why); }

std::string Describe(const std::vector<Box>& boxes) {
  if (boxes.empty()) return "none";
  std::string all;
  for (const Box& b : boxes) all += "[\"" + Narrow(b.caption) + "\": \"" + Narrow(b.text) + "\"] ";
  return all;
}

// The buttons a box shows, by identifier.
std::vector<int> ButtonsOf(HWND box) {
  std::vector<int> ids;
  for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    if (IsWindowVisible(c) && ClassOf(c) == L"Button") ids.push_back(GetDlgCtrlID(c));
  return ids;
}

}  // namespace

int KeyId(wchar_t label) { return PadKeyOf(label).id; }

std::vector<int> KeyIds() {
  std::vector<int> ids;
  for (const PadKey& k : PadKeys) ids.push_back(k.id);
  return ids;
}

// Asks by message, since GetWindowText does not read the text of a control in another process. The
// timeout keeps a hung program from hanging the test.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, Patience, &length)) {
    if (!IsWindow(window)) return {};  // closed meanwhile
    Fail("a window of the program does not answer WM_GETTEXT");
  }
  // WM_GETTEXT writes a terminating null that its result does not count: for "abc" the buffer
  // holds 4 characters and is cut back to 3.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_NORMAL, Patience,
                      &got);
  text.resize(got);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64];
  return std::wstring(name, GetClassNameW(window, name, 64));
}

// Calls done again and again, and turns the end of the program into a failure that names the exit
// code. The predicate must bear repeated calls.
template <class Pred>
void App::Wait(Pred done, std::string_view what) {
  Until(
      [&] {
        // Asked before the process is looked at, so a condition that the ending program fulfils,
        // such as a window being gone, counts as success.
        if (done()) return true;
        // A program that ends may have brought about the condition just before: look once more.
        if (!Running() && !done()) {
          DWORD code = 0;
          GetExitCodeProcess(process_.hProcess, &code);
          Fail("the program ended (exit code " + std::to_string(code) + ") while waiting for " + std::string(what));
        }
        return false;
      },
      what);
}

// Returns with the main dialog visible and idle, or throws with the started process cleaned up.
// With a launcher, the command line becomes "launcher" "launcherArg" "exe", each in quotes.
App::App(const std::wstring& exe, const std::wstring& launcher, const std::wstring& launcherArg) {
  const std::wstring& file = launcher.empty() ? exe : launcher;
  std::wstring command = L"\"" + file + L"\"";
  if (!launcher.empty()) command += L" \"" + launcherArg + L"\" \"" + exe + L"\"";
  process_ = Start(command, {.app = file.c_str()});
  // Wine gives no handle of the program that a Unix launcher starts: it is the one that shows the dialog.
  if (!launcher.empty()) {
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
    // The null hProcess tells the search below to accept a visible window of the class from
    // whichever process owns it.
    process_ = {};
  }
  const auto shown = [&] {
    // Each search resumes behind the window found last, so a hidden window or one of another
    // process does not hide the right one.
    for (main_ = FindWindowExW(nullptr, nullptr, L"VelloraClass", nullptr); main_;
         main_ = FindWindowExW(nullptr, main_, L"VelloraClass", nullptr)) {
      DWORD pid = 0;
      GetWindowThreadProcessId(main_, &pid);
      if ((pid == process_.dwProcessId || !process_.hProcess) && IsWindowVisible(main_)) {
        process_.dwProcessId = pid;
        return true;
      }
    }
    return false;
  };
  try {
    if (launcher.empty()) {
      Wait(shown, "the main dialog (class VelloraClass)");
    } else {
      // Until, not Wait: there is no process handle yet by which to tell whether the program runs.
      Until(shown, "the main dialog (class VelloraClass)");
      process_.hProcess = OpenProcess(PROCESS_ALL_ACCESS, FALSE, process_.dwProcessId);
    }
    Sync();
  } catch (...) {
    // A constructor that throws gets no destructor call, so the process has to be ended here.
    End();
    throw;
  }
}

App::~App() { End(); }

// Emptying process_ makes a second call do nothing. TerminateProcess only starts the end of a
// process, hence the wait before the handles are closed.
void App::End() {
  if (!process_.hProcess) return;
  if (Running()) {
    TerminateProcess(process_.hProcess, 1);
    WaitForSingleObject(process_.hProcess, Patience);
  }
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
  process_ = {};
}

HWND App::Item(int id) const {
  HWND item = GetDlgItem(main_, id);
  if (!item) Fail("the main dialog has no control " + std::to_string(id));
  return item;
}

// GetFocus knows only the caller's own threads, so the state of the program's thread is asked for.
// info lives outside the predicate so that the failure can name the control that had the focus at
// the last look.
void App::WaitFocus(int id) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  const DWORD thread = GetWindowThreadProcessId(main_, nullptr);
  const HWND control = Item(id);
  try {
    Wait([&] { return GetGUIThreadInfo(thread, &info) && info.hwndActive == main_ && info.hwndFocus == control; },
         "the main dialog to be active with the focus on control " + std::to_string(id));
  } catch (const std::runtime_error& e) {
    Fail(e.what() + std::string("; the focus is on control ") + std::to_string(GetDlgCtrlID(info.hwndFocus)) +
         (info.hwndActive == main_ ? "" : ", and the main dialog is not active"));
  }
}

void App::Sync() {
  // Posted messages are handled in order: once a posted marker has been seen, so has all before it.
  // A box or dialog is hidden until it is made and shown, and an ended one until it is destroyed: the
  // program is idle once it has no hidden dialog window either. WaitForInputIdle cannot tell: under
  // Wine 8 it returns at once, even before the program has a window.
  HWND marker = GetDlgItem(main_, HelpButton);
  // BM_SETSTATE only changes the button's highlight and triggers no command, which makes it usable
  // as a marker. It must be posted: a sent message would overtake those still in the queue.
  PostMessageW(marker, BM_SETSTATE, TRUE, 0);
  Wait(
      [&] {
        DWORD_PTR state = 0;
        // This query is sent and may be answered before the marker is handled. That is why the
        // pushed state is polled for, not just an answer.
        if (SendMessageTimeoutW(marker, BM_GETSTATE, 0, 0, SMTO_NORMAL, 1000, &state) && (state & BST_PUSHED))
          return true;
        return !IsWindow(marker);  // the dialog, or the whole program, has ended: nothing is left to handle
      },
      "the program to handle its messages");
  // Takes the highlight off again; otherwise the next Sync would see its marker as handled at
  // once.
  SendMessageTimeoutW(marker, BM_SETSTATE, FALSE, 0, SMTO_NORMAL, Patience, nullptr);
  Wait([&] { return TopDialogs(true).empty(); }, "the boxes and dialogs of the program to be made or ended");
}

// A click that opens a modal box does not block this: the box's own message loop handles the
// marker that Sync posts.
void App::Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!PostMessageW(window, message, wParam, lParam)) Fail("cannot post to a window of the program");
  Sync();
}

// A modal box or dialog disables the main dialog that owns it, so a click behind an open one fails
// here.
void App::Click(int id) {
  // A posted click would reach a disabled control too; a user's cannot.
  if (!IsWindowEnabled(Item(id)) || !IsWindowEnabled(main_))
    Fail("control " + std::to_string(id) + " cannot be pressed: it is disabled");
  Post(Item(id), BM_CLICK);
}

// Click syncs after each key, so the program has handled one before the next is pressed.
void App::Type(std::wstring_view keys) {
  for (wchar_t key : keys) Click(KeyId(key));
}

namespace {

// The argument and result of Collect, handed through the LPARAM of EnumWindows.
struct Search {
  DWORD pid;
  bool hidden;
  std::vector<HWND> found;
};

// #32770 is the system's class for dialogs, message boxes included. The negation turns the BOOL
// into a bool that can be compared with hidden. Returning TRUE keeps the enumeration going.
BOOL CALLBACK Collect(HWND window, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == s->pid && !IsWindowVisible(window) == s->hidden && ClassOf(window) == L"#32770")
    s->found.push_back(window);
  return TRUE;
}

}  // namespace

std::vector<HWND> App::TopDialogs(bool hidden) const {
  Search search{process_.dwProcessId, hidden, {}};
  EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The second test keeps out a file dialog, even if one of its controls has the identifier BoxText.
std::vector<Box> App::Boxes() const {
  std::vector<Box> boxes;
  for (HWND w : TopDialogs())
    if (HWND text = GetDlgItem(w, BoxText); text && !GetDlgItem(w, FileNameBox))
      boxes.push_back({w, TextOf(w), TextOf(text), GetWindow(w, GW_OWNER)});
  return boxes;
}

Box App::WaitBox(std::wstring_view caption, HWND shownBefore) {
  Box found{};
  // Set when an unexpected box ends the wait, so that the failure comes at once and not after the
  // full patience.
  bool other = false;
  try {
    Wait(
        [&] {
          for (const Box& b : Boxes())
            if (b.caption == caption)
              return found = b, true;
            else if (b.window != shownBefore)
              return other = true;
          return false;
        },
        "a message box captioned \"" + Narrow(caption) + "\"");
  } catch (const std::runtime_error& e) {
    Fail(e.what() + std::string("; boxes shown: ") + Describe(Boxes()));
  }
  if (other) Fail("expected a box captioned \"" + Narrow(caption) + "\", but the program shows " + Describe(Boxes()));
  ExpectOnly(found, shownBefore);
  // Every box of the program is a plain one: one OK button, no icon.
  DWORD_PTR icon = 0;
  SendMessageTimeoutW(GetDlgItem(found.window, BoxIcon), STM_GETICON, 0, 0, SMTO_NORMAL, Patience, &icon);
  if (icon) Fail("the box \"" + Narrow(caption) + "\" shows an icon");
  if (ButtonsOf(found.window) != std::vector<int>{IDOK})
    Fail("the box \"" + Narrow(caption) + "\" has other buttons than one OK");
  return found;
}

// Syncs first, so that a box following directly on the found one is seen. Windows are compared,
// not captions: a second box with the same caption is reported too.
void App::ExpectOnly(const Box& found, HWND shownBefore) {
  Sync();
  std::vector<Box> others = Boxes();
  std::erase_if(others, [&](const Box& b) { return b.window == found.window || b.window == shownBefore; });
  if (!others.empty())
    Fail("besides the box \"" + Narrow(found.caption) + "\" the program shows " + Describe(others));
}

void App::WaitGone(HWND window, std::string_view what) {
  try {
    // Destroyed, not only hidden: a dialog hides at once but ends its loop, and returns, only later.
    Wait([&] { return !IsWindow(window); }, what);
  } catch (const std::runtime_error& e) {
    Fail(e.what() + std::string("; boxes shown: ") + Describe(Boxes()));
  }
}

// Ends on a box of the owner or on the owner disappearing; a null found.window afterwards means
// the latter.
Box App::WaitBoxOwnedBy(HWND owner) {
  Box found{};
  Wait(
      [&] {
        for (const Box& b : Boxes())
          if (b.owner == owner) return found = b, true;
        return !IsWindowVisible(owner);
      },
      "a message box of a dialog");
  if (!found.window) Fail("the dialog closed without a message box");
  ExpectOnly(found, nullptr);
  return found;
}

// Sync comes after the box is gone, so that what the program does once the box has returned is
// finished too.
void App::Dismiss(const Box& box, int button) {
  PostMessageW(GetDlgItem(box.window, button), BM_CLICK, 0, 0);
  WaitGone(box.window, "the box \"" + Narrow(box.caption) + "\" to close");
  Sync();
}

// Null when no visible dialog has the title. Message boxes are left out, as a caption could equal
// the title.
HWND App::FindDialog(std::wstring_view title) const {
  for (HWND w : TopDialogs())
    if (!GetDlgItem(w, BoxText) && TextOf(w) == title) return w;
  return nullptr;
}

HWND App::WaitDialog(std::wstring_view title) {
  HWND found = nullptr;
  Wait([&] { return (found = FindDialog(title)) != nullptr; }, "a dialog titled \"" + Narrow(title) + "\"");
  return found;
}

std::vector<HWND> App::FileDialogs() const {
  std::vector<HWND> dialogs;
  for (HWND w : TopDialogs())
    if (GetDlgItem(w, FileNameBox)) dialogs.push_back(w);
  return dialogs;
}

HWND App::WaitFileDialog(std::wstring_view title) {
  HWND found = nullptr;
  Wait(
      [&] {
        // The title can be there before the dialog is filled, so the edit control and at least one
        // file type are required as well.
        for (HWND w : FileDialogs())
          if (TextOf(w) == title && SendMessageW(GetDlgItem(w, FileNameBox), CBEM_GETEDITCONTROL, 0, 0) &&
              SendMessageW(GetDlgItem(w, FileTypeList), CB_GETCOUNT, 0, 0) > 0)
            return found = w, true;
        return false;
      },
      "the file dialog \"" + Narrow(title) + "\"");
  return found;
}

// Does not wait for the dialog to close, which leaves room for a path that the dialog refuses.
// Choose is the variant that requires it to close.
void App::Enter(HWND fileDialog, const std::wstring& path) {
  auto edit = reinterpret_cast<HWND>(SendMessageW(GetDlgItem(fileDialog, FileNameBox), CBEM_GETEDITCONTROL, 0, 0));
  SendMessageTimeoutW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()), SMTO_NORMAL, Patience, nullptr);
  Post(GetDlgItem(fileDialog, IDOK), BM_CLICK);
}

void App::Choose(HWND fileDialog, const std::wstring& path) {
  Enter(fileDialog, path);
  WaitGone(fileDialog, "the file dialog to take " + Narrow(path));
  Sync();
}

void App::Cancel(HWND fileDialog) {
  PostMessageW(GetDlgItem(fileDialog, IDCANCEL), BM_CLICK, 0, 0);
  WaitGone(fileDialog, "the file dialog to close");
  Sync();
}

void App::WaitText(int id, std::wstring_view text) {
  Wait([&] { return Text(id) == text; }, "control " + std::to_string(id) + " to show \"" + Narrow(text) + "\"");
}

// A closed file dialog may still clean up, and handle messages meanwhile, before the command goes
// on: its label showing the result tells that the command is done.
void App::Open(const std::wstring& path) {
  Click(OpenButton);
  Choose(WaitFileDialog(L"Open"), path);
  WaitText(InLabel, path);
}

void App::SaveAs(const std::wstring& path) {
  Click(SaveAsButton);
  Choose(WaitFileDialog(L"Save As"), path);
  WaitText(OutLabel, path);
}

void App::Ready(const std::wstring& input, const std::wstring& stem, std::wstring_view keys) {
  Open(input);
  SaveAs(stem);
  Type(keys);
}

// Passes only if the label shows OpenPrompt after the cancel.
void App::CancelOpen() {
  Click(OpenButton);
  Cancel(WaitFileDialog(L"Open"));
  WaitText(InLabel, OpenPrompt);
}

void App::CancelSaveAs() {
  Click(SaveAsButton);
  Cancel(WaitFileDialog(L"Save As"));
  WaitText(OutLabel, SavePrompt);
}

ClassIcons App::Icons() {
  // The probe's hook (icon_probe.cpp) runs on the program's thread as it takes the request posted
  // here, and leaves the icons in a record shared by name; once Post returns, the program has taken it.
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ClassIcons),
                                      IconRecord(process_.dwProcessId).c_str());
  // A newly made mapping is filled with zeros, so record->read stays 0 until the hook has written.
  auto* record = mapping ? static_cast<ClassIcons*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0)) : nullptr;
  const std::wstring path = Win(VELLORAN_ICON_PROBE);
  HMODULE probe = LoadLibraryW(path.c_str());
  const FARPROC read = probe ? GetProcAddress(probe, "ReadClassIcons") : nullptr;
  HHOOK hook = nullptr;
  if (record && read)
    hook = SetWindowsHookExW(WH_GETMESSAGE, reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(read)), probe,
                             process_.dwThreadId);
  // Failures are collected as text and thrown at the very end, so that the hook, view, mapping and
  // library are released on each path.
  std::string failure;
  if (!hook) {
    failure = "cannot set the icon probe " + Narrow(path) + " on the program's thread";
  } else {
    try {
      Post(main_, RegisterWindowMessageW(IconRequest));
      // Exchanging 0 for 0 changes nothing: it is an atomic read of a flag that another process
      // sets.
      if (!InterlockedCompareExchange(&record->read, 0, 0)) failure = "the icon probe did not run in the program";
    } catch (const std::exception& e) {
      failure = e.what();
    }
    UnhookWindowsHookEx(hook);
  }
  // Copied out before the view is unmapped, since record points into it.
  const ClassIcons icons = failure.empty() ? *record : ClassIcons{};
  if (record) UnmapViewOfFile(record);
  if (mapping) CloseHandle(mapping);
  if (probe) FreeLibrary(probe);
  if (!failure.empty()) Fail(failure);
  return icons;
}

// Uses Until, because Wait would treat the end of the program as a failure. A message box ends the
// wait too, so a program held up by one is reported with its text.
DWORD App::WaitExit() {
  std::vector<Box> boxes;
  Until([&] { return !Running() || !(boxes = Boxes()).empty(); }, "the program to end");
  if (Running()) Fail("instead of ending, the program shows " + Describe(boxes));
  DWORD code = 0;
  GetExitCodeProcess(process_.hProcess, &code);
  return code;
}

// A null window means the main dialog. The picture is written to pngPath and also returned as
// RGBA, top row first.
Bytes App::Screenshot(const std::wstring& pngPath, HWND window) {
  if (!window) window = main_;
  Sync();
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  RECT r;
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Copies from the screen, not from the window's own context, so anything lying over the window
  // is in the picture.
  auto grab = [&] {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    // The negative height asks for rows from the top down, and 32 bits per pixel leave no padding,
    // so the bytes can be read straight through.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GDI may batch its calls; without the flush the bits could be read before BitBlt has filled
    // them.
    GdiFlush();
    const auto* bgra = static_cast<const uint8_t*>(bits);
    Bytes rgba(size_t(w) * h * 4);
    // Turns BGRX into RGBA: bytes 10 20 30 00 become 30 20 10 255. The fourth byte carries no
    // alpha in BI_RGB, so it is set to opaque.
    for (size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = bgra[i + 2];
      rgba[i + 1] = bgra[i + 1];
      rgba[i + 2] = bgra[i];
      rgba[i + 3] = 255;
    }
    // A bitmap cannot be deleted while it is selected into a context, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return rgba;
  };
  // The program has painted when RedrawWindow returns, but Wine puts it on the screen a moment later:
  // take the picture once the window shows more than a blank area and two looks in a row agree.
  auto painted = [](const Bytes& rgba) {
    // Compares the colour of each further pixel with the first one; a single different pixel is
    // enough.
    for (size_t i = 4; i < rgba.size(); i += 4)
      if (std::memcmp(&rgba[i], &rgba[0], 3) != 0) return true;
    return false;
  };
  Bytes shot = grab();
  Wait(
      [&] {
        Sleep(50);  // between two looks, so that a flush can come between them
        Bytes again = grab();
        // Equality alone would accept two looks at a window that is still blank.
        const bool settled = again == shot && painted(again);
        shot = std::move(again);
        return settled;
      },
      "the screen to show the window settled");
  Write(pngPath, png::Encode(w, h, shot));
  return shot;
}

std::vector<std::wstring> FileTypes(HWND fileDialog) {
  HWND list = GetDlgItem(fileDialog, FileTypeList);
  std::vector<std::wstring> types;
  for (LRESULT i = 0, n = SendMessageW(list, CB_GETCOUNT, 0, 0); i < n; ++i) {
    // The length leaves out the terminating null: an entry of 5 characters gets a buffer of 6 and
    // is then cut to the 5 copied.
    std::wstring type(SendMessageW(list, CB_GETLBTEXTLEN, i, 0) + 1, L'\0');
    type.resize(SendMessageW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(type.data())));
    types.push_back(type);
  }
  return types;
}

// Counted from 0; -1 (CB_ERR) when nothing is selected.
int FileType(HWND fileDialog) { return int(SendMessageW(GetDlgItem(fileDialog, FileTypeList), CB_GETCURSEL, 0, 0)); }

std::wstring FileName(HWND fileDialog) {
  return TextOf(reinterpret_cast<HWND>(SendMessageW(GetDlgItem(fileDialog, FileNameBox), CBEM_GETEDITCONTROL, 0, 0)));
}

void PickFileType(HWND fileDialog, int index) {
  HWND list = GetDlgItem(fileDialog, FileTypeList);
  SendMessageW(list, CB_SETCURSEL, index, 0);
  // CB_SETCURSEL sends no notifications, so the dialog is told by hand what a user's choice would
  // have told it. They are sent, not posted, so the dialog has handled them on return.
  for (WORD notification : {CBN_SELCHANGE, CBN_SELENDOK})
    SendMessageW(fileDialog, WM_COMMAND, MAKEWPARAM(FileTypeList, notification), reinterpret_cast<LPARAM>(list));
}

}  // namespace e2e
