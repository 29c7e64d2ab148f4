// The output against what other programs and earlier runs do to its folder: a scanner that looks at
// the new file, leftovers of killed runs, an output that Windows will not replace. Each test checks
// the folder's exact contents and the existing output's bytes afterwards.
#include <algorithm>
#include <atomic>
#include <cwchar>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/e2e.h"

namespace e2e {
namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// For reading, sharing reading and writing but not removal, as scanners, indexers and editors do;
// or sharing removal too.
HANDLE OpenShared(const std::wstring& path, DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE) {
  return CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
}

// What a scanner or an indexer does: it opens the program's new file as soon as it appears sharing
// its removal, and holds it until the test lets go; and it keeps trying to open it without sharing
// its removal, which the program must refuse while it has the file, until the file is gone. (Once
// the program has removed the file, Wine lets such a look in while the scanner still holds it,
// where Windows refuses it until the removal is done.)
class Scanner {
 public:
  explicit Scanner(const std::wstring& folder) : thread_([this, folder] { Watch(folder); }) {}
  ~Scanner() {
    stop_ = true;
    thread_.join();
    LetGo();
  }
  std::wstring WaitHeld() {
    Until([&] { return tried_.load(); }, "the scanner to find the new file");
    if (held_ == INVALID_HANDLE_VALUE)
      throw std::runtime_error("the scanner cannot open the new file even sharing its removal: error " +
                               std::to_string(heldError_));
    return name_;
  }
  DWORD Refused() const { return refused_; }  // why the first look without sharing removal failed; 0: it did not
  int Opened() const { return opened_; }      // how often a look without sharing removal got in
  void LetGo() {
    if (HANDLE h = held_.exchange(INVALID_HANDLE_VALUE); h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }

 private:
  void Watch(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE find;
    for (; (find = FindFirstFileW((folder + L"\\~va*.tmp").c_str(), &found)) == INVALID_HANDLE_VALUE; Sleep(1))
      if (stop_) return;
    FindClose(find);
    name_ = found.cFileName;
    const std::wstring path = folder + L"\\" + name_;
    for (; !stop_; Sleep(1)) {
      if (HANDLE h = OpenShared(path); h != INVALID_HANDLE_VALUE) {
        ++opened_;
        CloseHandle(h);
      } else if (const DWORD e = GetLastError(); e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) {
        break;  // moved, or removed once nobody holds it
      } else if (!tried_) {
        refused_ = e;
      }
      if (!tried_) {
        held_ = OpenShared(path, ShareAll);
        heldError_ = GetLastError();
        tried_ = true;
      }
    }
  }

  std::atomic<bool> stop_{false}, tried_{false};
  std::atomic<HANDLE> held_{nullptr};
  std::atomic<int> opened_{0};
  std::wstring name_;    // written before tried_, read after it
  DWORD refused_ = 0;    // the same
  DWORD heldError_ = 0;  // the same
  std::thread thread_;
};

class Scanned : public E2e {
 protected:
  // The program ready to run on in.txt into out.txt, which holds old bytes and which an editor holds
  // too, so that the new file cannot replace it yet.
  void Prepare(App& app) {
    Write(Doc(L"in.txt"), original_);
    Write(Doc(L"out.txt"), old_);
    app.Ready(Doc(L"in.txt"), Doc(L"out"), L"SCANNED");
    editor_ = OpenShared(Doc(L"out.txt"));
    ASSERT_NE(editor_, INVALID_HANDLE_VALUE);
  }
  void PressRun(App& app, Scanner& scanner) {
    PostMessageW(app.Item(RunButton), BM_CLICK, 0, 0);  // no Sync: the run blocks the program
    held_ = scanner.WaitHeld();
    EXPECT_EQ(scanner.Refused(), DWORD(ERROR_SHARING_VIOLATION));
  }
  void CloseEditor() {
    if (editor_ != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(editor_, INVALID_HANDLE_VALUE));
  }
  void TearDown() override {
    CloseEditor();
    E2e::TearDown();
  }

  const Bytes original_ = Random(100'000, 41), old_ = Random(500, 42);
  HANDLE editor_ = INVALID_HANDLE_VALUE;
  std::wstring held_;
};

TEST_F(Scanned, TheNewFileIsOpenToScannersOnlySharingItsRemovalAndMovesThoughOneHoldsIt) {
  {
    App app;
    Prepare(app);
    Scanner scanner(dir_);
    PressRun(app, scanner);
    // The editor lets go a second after the new file is complete, half the time that the move is
    // tried again: a move that gives up sooner is refused meanwhile.
    const std::wstring held = Doc(held_);
    Until(
        [&] {
          WIN32_FILE_ATTRIBUTE_DATA data;
          return (GetFileAttributesExW(held.c_str(), GetFileExInfoStandard, &data) &&
                  data.nFileSizeLow == original_.size()) ||
                 !app.Boxes().empty();
        },
        "the new file to be complete");
    Sleep(1000);
    CloseEditor();
    Box closing = app.WaitBox(ClosingCaption);
    app.Dismiss(closing);
    EXPECT_EQ(app.WaitExit(), 0u);
    EXPECT_EQ(scanner.Opened(), 0) << "the new file was open to others without sharing its removal";
  }
  EXPECT_EQ(Files(), (Names{L"in.txt", L"out.txt"}));
  EXPECT_EQ(Read(Doc(L"in.txt")), original_);
  ExpectDecodes(Doc(L"out.txt"), L"SCANNED", original_);
}

// The editor holds the output until the run is refused, well past the two seconds of tries.
TEST_F(Scanned, AnOutputHeldLongerRefusesTheRunAndTheNewFileGoesWhenTheScannerLetsGo) {
  App app;
  Prepare(app);
  Scanner scanner(dir_);
  PressRun(app, scanner);
  Box box = app.WaitBox(Warring);
  EXPECT_EQ(box.text, CantSave);
  EXPECT_EQ(box.owner, nullptr);
  app.Dismiss(box);
  // Removed already, the name stays only while the scanner has the file open, however long.
  EXPECT_EQ(Files(), (Names{L"in.txt", L"out.txt", held_}));
  scanner.LetGo();
  EXPECT_EQ(FilesOnce(Names{L"in.txt", L"out.txt"}), (Names{L"in.txt", L"out.txt"}));
  EXPECT_EQ(Read(Doc(L"out.txt")), old_);
  EXPECT_TRUE(app.Enabled(RunButton));
}

class Leftovers : public E2e {};

TEST_F(Leftovers, OfKilledRunsNeitherStopARunNorAreTouched) {
  // New files of killed runs, named as the program names them: the run finishes beside them and
  // leaves them as they are. That a name taken is passed over is the encoder's own test's.
  auto name = [](int n) {
    wchar_t s[16];
    swprintf(s, std::size(s), L"~va%08x.tmp", 0x9E3779B1u * unsigned(n + 1));
    return std::wstring(s);
  };
  auto bytes = [](int n) { return Bytes(size_t(n % 7), uint8_t(n)); };
  const Bytes original = Random(3000, 43);
  Write(Doc(L"in.txt"), original);
  Names expected = {L"in.txt", L"out.txt"};
  for (int n = 0; n < 1000; ++n) {
    expected.push_back(name(n));
    Write(Doc(name(n)), bytes(n));
  }
  Encode(Doc(L"in.txt"), Doc(L"out"), L"LEFTOVER");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Files(), expected);
  for (int n = 0; n < 1000; ++n) ASSERT_EQ(Read(Doc(name(n))), bytes(n)) << Narrow(name(n));
  ExpectDecodes(Doc(L"out.txt"), L"LEFTOVER", original);
}

// An existing output that Windows will not replace, as the program's own open of it would fail.
struct Blocked {
  const char* name;
  DWORD attribute;  // none: another program holds it the whole time
};
void PrintTo(const Blocked& b, std::ostream* out) { *out << b.name; }

class Unreplaceable : public E2e, public ::testing::WithParamInterface<Blocked> {};

TEST_P(Unreplaceable, IsRefusedAndKeptAsItWas) {
  const Bytes old = Random(400, 44);
  const std::wstring output = Doc(L"out.txt");
  Write(Doc(L"in.txt"), Random(700, 45));
  Write(output, old);
  const DWORD attribute = GetParam().attribute;
  if (attribute) {
    ASSERT_TRUE(SetFileAttributesW(output.c_str(), attribute));
  }
  const DWORD attributes = GetFileAttributesW(output.c_str());
  // Wine keeps hidden and system in an extended attribute, which not every Linux file system has.
  if (attribute && !(attributes & attribute)) GTEST_SKIP() << "this file system keeps no such attribute";
  HANDLE holder = attribute ? INVALID_HANDLE_VALUE : OpenShared(output);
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
                         ::testing::Values(Blocked{"ReadOnly", FILE_ATTRIBUTE_READONLY},
                                           Blocked{"Hidden", FILE_ATTRIBUTE_HIDDEN},
                                           Blocked{"System", FILE_ATTRIBUTE_SYSTEM}, Blocked{"HeldOpen", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a failed test or a stopped run left in a test's folder, which Wine refuses to remove as it is:
// a read-only output, hidden and system files, a read-only folder. The next run's set-up clears it.
class CaseFolder : public E2e {};

TEST_F(CaseFolder, WhatAnEarlierTestLeftIsClearedBeforeTheNextStarts) {
  const std::wstring folder = Doc(L"left");
  std::filesystem::create_directories(folder);
  const std::pair<std::wstring, DWORD> planted[] = {
      {Doc(L"out.txt"), FILE_ATTRIBUTE_READONLY},
      {Doc(L"hidden.txt"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY},
      {Doc(L"system.txt"), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY},
      {folder + L"\\in.txt", FILE_ATTRIBUTE_READONLY},
      {folder, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
  };
  for (const auto& [path, attribute] : planted) {
    if (path != folder) Write(path, Random(10, 46));
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), attribute)) << Narrow(path);
  }
  ASSERT_FALSE(DeleteFileW(Doc(L"out.txt").c_str())) << "a read-only file stays, as on Windows";
  E2e::SetUp();
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

}  // namespace
}  // namespace e2e
