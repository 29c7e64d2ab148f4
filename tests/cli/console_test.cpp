// The Windows command line's password prompt on a real console: the program gets a console of its
// own, which the test attaches to, reads off the screen and types on with key presses, as a user would.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "tests/support/e2e.h"
#include "tests/support/keypad.h"
#include "tests/support/model.h"

namespace e2e {
namespace {

// The command line in the folder with args, on a new console, to which the test is attached.
class Console {
 public:
  Console(const std::wstring& folder, const std::wstring& args) {
    process_ = Start(L"\"" + Win(VELLORAN_CLI_EXE) + L"\" " + args,
                     {.flags = CREATE_NEW_CONSOLE, .folder = folder.c_str()});
    FreeConsole();
    Until([&] { return AttachConsole(process_.dwProcessId); }, "the program's console");
    SetConsoleCtrlHandler(nullptr, TRUE);  // a Ctrl-C on the console reaches the test too
    for (auto [name, handle] : {std::pair{L"CONIN$", &in_}, std::pair{L"CONOUT$", &out_}})
      *handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  }
  ~Console() {
    if (process_.hProcess) {
      TerminateProcess(process_.hProcess, 1);
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    CloseHandle(in_);
    CloseHandle(out_);
    FreeConsole();
  }
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The screen's rows, each without the blanks at its end.
  std::vector<std::wstring> Rows() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(out_, &info)) return {};
    const SHORT width = info.dwSize.X;
    std::vector<std::wstring> rows;
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
      std::wstring row(size_t(width), L' ');
      DWORD n = 0;
      ReadConsoleOutputCharacterW(out_, row.data(), DWORD(width), COORD{0, y}, &n);
      row.erase(row.find_last_not_of(L' ') + 1);
      rows.push_back(row);
    }
    return rows;
  }
  void WaitRow(std::wstring_view row) {
    Until(
        [&] {
          const std::vector<std::wstring> rows = Rows();
          return std::ranges::find(rows, row) != rows.end();
        },
        "the row \"" + Narrow(row) + "\"");
  }
  // Each character a key pressed and let go; Enter with its own key.
  void Type(std::wstring_view keys) {
    for (const wchar_t c : keys)
      for (const BOOL down : {TRUE, FALSE}) {
        INPUT_RECORD r{};
        r.EventType = KEY_EVENT;
        r.Event.KeyEvent.bKeyDown = down;
        r.Event.KeyEvent.wRepeatCount = 1;
        r.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : LOBYTE(VkKeyScanW(c));
        r.Event.KeyEvent.uChar.UnicodeChar = c;
        DWORD n = 0;
        ASSERT_TRUE(WriteConsoleInputW(in_, &r, 1, &n));
      }
  }
  DWORD Exit() { return Ended(process_, "the command line"); }
  bool Echoes() const {
    DWORD mode = 0;
    return GetConsoleMode(in_, &mode) && (mode & ENABLE_ECHO_INPUT);
  }

 private:
  PROCESS_INFORMATION process_{};
  HANDLE in_ = INVALID_HANDLE_VALUE, out_ = INVALID_HANDLE_VALUE;
};

struct Asked {
  const char* name;
  std::wstring_view first, again;  // typed at "Password: " and "Again: "; none: Ctrl-C, then Enter
  DWORD exit;
  std::wstring_view told;  // the last row, after "Again: " or the first prompt
};
void PrintTo(const Asked& a, std::ostream* out) { *out << a.name; }

class Prompt : public E2e, public ::testing::WithParamInterface<Asked> {};

TEST_P(Prompt, AsksTwiceShowingNothingTyped) {
  const Asked& a = GetParam();
  const Bytes doc = Random(1'000, 61);
  Write(Doc(L"doc.bin"), doc);
  Console console(dir_, L"-o out.bin doc.bin");
  console.WaitRow(L"Password:");
  EXPECT_FALSE(console.Echoes());
  if (a.first.empty()) {
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    console.WaitRow(L"Password: ^C");
    console.Type(L"\r");  // Wine's console read ends only at Enter, where Windows' ends at once
  } else {
    console.Type(std::wstring(a.first) + L"\r");
  }
  if (!a.again.empty()) {
    console.WaitRow(L"Again:");
    console.Type(std::wstring(a.again) + L"\r");
  }
  EXPECT_EQ(console.Exit(), a.exit);
  EXPECT_TRUE(console.Echoes()) << "the console's echo is left off";
  // Nothing typed shows: each prompt stands alone on its row.
  std::vector<std::wstring> rows = console.Rows();
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::vector<std::wstring> expected = {a.first.empty() ? L"Password: ^C" : L"Password:"};
  if (!a.again.empty()) expected.push_back(L"Again:");
  if (!a.told.empty()) expected.push_back(std::wstring(a.told));
  if (a.exit == 2) expected.push_back(L"Try 'velloran-alder-cli --help'.");
  EXPECT_EQ(rows, expected);
  if (a.exit == 0) {
    EXPECT_EQ(Read(Doc(L"out.bin")), Encoded(doc, a.first));
  } else {
    EXPECT_EQ(Files(), Names{L"doc.bin"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Console, Prompt,
    ::testing::Values(
        Asked{"PoundAndBlankKeys", L"x \u00a3QZ$", L"x \u00a3QZ$", 0, {}},
        Asked{"TwoThatDiffer", L"ABCDE", L"ABCDF", 2, L"velloran-alder-cli: the two passwords differ"},
        Asked{"FirstTooShort", L"ABCD", {}, 2, L"velloran-alder-cli: the password is too short: it takes 5 to 20 keys"},
        Asked{"CtrlC", {}, {}, 130, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
