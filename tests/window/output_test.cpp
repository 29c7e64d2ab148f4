// The output against what other programs and earlier runs do to its folder: a scanner that looks at
// the new file, leftovers of killed runs, an output that Windows will not replace. Each test checks
// the folder's exact contents and the existing output's bytes afterwards.
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/window/fixture.h"

namespace e2e {
namespace {

HANDLE Look(const std::wstring& path) {  // for reading, sharing reading and writing, not removal
  return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

// What a scanner or an indexer does: it opens the program's new file as soon as it appears and
// holds it, sharing reading and writing but not its removal. A brief look ends once the program has
// closed the file, that is when the program goes on to move it; a long one when the test says so.
class Scanner {
 public:
  Scanner(const std::wstring& folder, bool brief) : thread_([this, folder, brief] { Watch(folder, brief); }) {}
  ~Scanner() {
    stop_ = true;
    thread_.join();
    LetGo();
  }
  std::wstring WaitHeld() {
    Until([&] { return held_ != nullptr; }, "the scanner to open the new file");
    return name_;
  }
  void LetGo() {
    if (HANDLE h = held_.exchange(INVALID_HANDLE_VALUE); h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }

 private:
  void Watch(const std::wstring& folder, bool brief) {
    HANDLE h = INVALID_HANDLE_VALUE;
    std::wstring path;
    for (; !stop_ && h == INVALID_HANDLE_VALUE; Sleep(1)) {
      WIN32_FIND_DATAW found;
      HANDLE find = FindFirstFileW((folder + L"\\~va*.tmp").c_str(), &found);
      if (find == INVALID_HANDLE_VALUE) continue;
      FindClose(find);
      name_ = found.cFileName;
      path = folder + L"\\" + name_;
      h = Look(path);
    }
    if (h == INVALID_HANDLE_VALUE) return;
    held_ = h;
    // The program's write handle is gone once the file opens without sharing writing.
    for (HANDLE probe; brief && !stop_; Sleep(1))
      if ((probe = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) !=
          INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        LetGo();
        break;
      }
  }

  std::atomic<bool> stop_{false};
  std::atomic<HANDLE> held_{nullptr};
  std::wstring name_;  // written before held_, read after it
  std::thread thread_;
};

class Scanned : public E2e {
 protected:
  // The program ready to run on in.txt into out.txt, which holds old bytes; the test holds out.txt
  // too until the scanner has the new file, so that the program cannot finish before.
  void Prepare(App& app) {
    Write(Doc(L"in.txt"), original_);
    Write(Doc(L"out.txt"), old_);
    app.Ready(Doc(L"in.txt"), Doc(L"out"), L"SCANNED");
    output_ = Look(Doc(L"out.txt"));
    ASSERT_NE(output_, INVALID_HANDLE_VALUE);
  }
  void PressRun(App& app, Scanner& scanner) {
    PostMessageW(app.Item(RunButton), BM_CLICK, 0, 0);  // no Sync: the run blocks the program
    held_ = scanner.WaitHeld();
    CloseHandle(output_);
  }

  const Bytes original_ = Random(100'000, 41), old_ = Random(500, 42);
  HANDLE output_ = INVALID_HANDLE_VALUE;
  std::wstring held_;
};

TEST_F(Scanned, ABriefLookAtTheNewFileLetsTheRunFinish) {
  {
    App app;
    Prepare(app);
    Scanner scanner(dir_, true);
    PressRun(app, scanner);
    Box closing = app.WaitBox(ClosingCaption);
    app.Dismiss(closing);
    EXPECT_EQ(app.WaitExit(), 0u);
  }
  EXPECT_EQ(Files(), (Names{L"in.txt", L"out.txt"}));
  EXPECT_EQ(Read(Doc(L"in.txt")), original_);
  ExpectDecodes(Doc(L"out.txt"), L"SCANNED", original_);
}

TEST_F(Scanned, ALongerLookRefusesTheRunAndTheNewFileGoesOnceLetGo) {
  App app;
  Prepare(app);
  Scanner scanner(dir_, false);
  PressRun(app, scanner);
  Box box = app.WaitBox(Warring);
  EXPECT_EQ(box.text, CantSave);
  EXPECT_EQ(box.owner, nullptr);
  // The scanner still holds the new file: nothing can remove it yet.
  EXPECT_EQ(Files(), (Names{L"in.txt", L"out.txt", held_}));
  scanner.LetGo();
  app.Dismiss(box);
  EXPECT_EQ(Files(), (Names{L"in.txt", L"out.txt"}));
  EXPECT_EQ(Read(Doc(L"out.txt")), old_);
  EXPECT_TRUE(app.Enabled(RunButton));
}

class Leftovers : public E2e {};

TEST_F(Leftovers, OfKilledRunsNeitherStopARunNorAreTouched) {
  // The names an earlier program made one after another, all of them taken.
  auto name = [](int n) { return L"~va" + std::to_wstring(1000 + n).substr(1) + L".tmp"; };
  auto bytes = [](int n) { return Bytes(size_t(n % 7), uint8_t(n)); };
  const Bytes original = Random(3000, 43);
  Write(Doc(L"in.txt"), original);
  Names expected = {L"in.txt", L"out.txt"};
  for (int n = 0; n < 1000; ++n) {
    expected.push_back(name(n));
    Write(Doc(name(n)), bytes(n));
  }
  Encode(Doc(L"in.txt"), Doc(L"out"), L"LEFTOVER");
  EXPECT_EQ(Files(), expected);
  for (int n = 0; n < 1000; ++n) ASSERT_EQ(Read(Doc(name(n))), bytes(n)) << Narrow(name(n));
  ExpectDecodes(Doc(L"out.txt"), L"LEFTOVER", original);
}

// An existing output that Windows will not replace, as the program's own open of it would fail.
struct Blocked {
  const char* name;
  bool readOnly;  // the read-only attribute; otherwise another program holds it the whole time
};
void PrintTo(const Blocked& b, std::ostream* out) { *out << b.name; }

class Unreplaceable : public E2e, public ::testing::WithParamInterface<Blocked> {};

TEST_P(Unreplaceable, IsRefusedAndKeptAsItWas) {
  const Bytes old = Random(400, 44);
  const std::wstring output = Doc(L"out.txt");
  Write(Doc(L"in.txt"), Random(700, 45));
  Write(output, old);
  if (GetParam().readOnly) {
    ASSERT_TRUE(SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_READONLY));
  }
  const DWORD attributes = GetFileAttributesW(output.c_str());
  HANDLE holder = GetParam().readOnly ? INVALID_HANDLE_VALUE : Look(output);
  {
    App app;
    app.Ready(Doc(L"in.txt"), Doc(L"out"), L"KEEPIT");
    app.Click(RunButton);
    Box box = app.WaitBox(Warring);
    EXPECT_EQ(box.text, CantSave);
    EXPECT_EQ(box.owner, nullptr);
    app.Dismiss(box);
    EXPECT_EQ(Files(), (Names{L"in.txt", L"out.txt"}));
  }
  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
  EXPECT_EQ(GetFileAttributesW(output.c_str()), attributes);
  SetFileAttributesW(output.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
  EXPECT_EQ(Read(output), old);
}

INSTANTIATE_TEST_SUITE_P(Outputs, Unreplaceable,
                         ::testing::Values(Blocked{"ReadOnly", true}, Blocked{"HeldOpen", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
