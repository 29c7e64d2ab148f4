// What a security review tries on the released program: libraries planted beside it, and the password
// looked for in its memory.
#include <algorithm>
#include <regex>
#include <sstream>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/keypad.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Names that Windows takes from the program's folder, being no KnownDLL there (comdlg32 is none on
// Windows 2000 and XP): the common controls, what the file dialogs load, what the crypto API loads.
constexpr std::wstring_view Planted[] = {L"comctl32.dll", L"comdlg32.dll", L"winspool.drv", L"uxtheme.dll",
                                         L"dwmapi.dll",   L"propsys.dll",  L"cryptbase.dll"};
constexpr wchar_t Overrides[] = L"Software\\Wine\\AppDefaults\\velloran-alder.exe\\DllOverrides";

std::vector<std::wstring> Markers(const std::wstring& folder) {
  std::vector<std::wstring> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == L".loaded") found.push_back(entry.path().filename().wstring());
  return found;
}

class Planting : public E2e {
 protected:
  // A copy of the program with the marker library beside it under each name, which Wine is told to
  // take from there first, as Windows' search does for a library that is no KnownDLL.
  void SetUp() override {
    E2e::SetUp();
    folder_ = Doc(L"Downloads");
    fs::create_directories(folder_);
    exe_ = folder_ + L"\\velloran-alder.exe";
    fs::copy_file(Win(VELLORAN_EXE), exe_);
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Overrides, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (std::wstring_view name : Planted) {
      fs::copy_file(Win(VELLORAN_MARKER), folder_ + L"\\" + std::wstring(name));
      // Wine names a library in its overrides without ".dll", a driver with its ".drv".
      std::wstring entry(name.ends_with(L".dll") ? name.substr(0, name.size() - 4) : name);
      static constexpr wchar_t native[] = L"native,builtin";
      RegSetValueExW(key, entry.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(native), sizeof native);
    }
    RegCloseKey(key);
  }
  void TearDown() override {
    RegDeleteKeyW(HKEY_CURRENT_USER, Overrides);
    E2e::TearDown();
  }

  std::wstring folder_, exe_;
};

TEST_F(Planting, NoLibraryBesideTheProgramRunsAtStartFileDialogsOrRun) {
  // The marker works: loaded, it leaves its file.
  const std::wstring probe = folder_ + L"\\probe.dll";
  fs::copy_file(Win(VELLORAN_MARKER), probe);
  EXPECT_EQ(LoadLibraryW(probe.c_str()), nullptr);
  ASSERT_EQ(Markers(folder_), std::vector<std::wstring>{L"probe.dll.loaded"}) << "the marker library leaves no mark";
  fs::remove(folder_ + L"\\probe.dll.loaded");
  fs::remove(probe);

  const std::wstring input = Doc(L"report.txt"), stem = Doc(L"report-enc");
  const Bytes original = Random(5'000, 37);
  Write(input, original);
  {
    App app(exe_);
    EXPECT_EQ(Markers(folder_), std::vector<std::wstring>{}) << "at start-up";
    app.CancelOpen();
    app.Open(input);
    EXPECT_EQ(Markers(folder_), std::vector<std::wstring>{}) << "at Open";
    app.CancelSaveAs();
    app.SaveAs(stem);
    EXPECT_EQ(Markers(folder_), std::vector<std::wstring>{}) << "at Save as";
    app.Type(L"MEADOW");
    RunToEnd(app);
  }
  EXPECT_EQ(Markers(folder_), std::vector<std::wstring>{}) << "in a run";
  ExpectDecodes(stem + L".txt", L"MEADOW", original);
}

// The libraries that are no KnownDLL are asked for by their full path in the system folder, never by
// name alone, which a Windows without the restricted search (XP SP1 to 7 without KB2533623) looks for
// beside the program first. Under Wine the search is restricted, so only the relay trace of the
// program's own calls shows the name it asks for.
TEST_F(E2e, SystemLibrariesAreAskedForByTheirFullPath) {
  constexpr wchar_t Debug[] = L"Software\\Wine\\Debug";
  HKEY key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Debug, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  for (const auto& [name, value] : {std::pair{L"RelayFromInclude", L"velloran-alder.exe"},
                                    std::pair{L"RelayInclude", L"KERNEL32.LoadLibraryW;KERNEL32.LoadLibraryExW;"
                                                               L"KERNEL32.LoadLibraryA;KERNEL32.LoadLibraryExA"}})
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD((wcslen(value) + 1) * 2));
  RegCloseKey(key);
  const std::wstring trace = dir_ + L".relay";
  std::wstring unixTrace = trace.substr(2);  // without Z:
  std::replace(unixTrace.begin(), unixTrace.end(), L'\\', L'/');
  {
    App app(Win(VELLORAN_EXE), Win(VELLORAN_TRACED), unixTrace);
    app.CancelOpen();  // the file dialogs' library is loaded for the first one
  }
  RegDeleteKeyW(HKEY_CURRENT_USER, Debug);
  const Bytes log = Read(trace);
  std::filesystem::remove(trace);
  std::string calls;
  std::istringstream lines(std::string(log.begin(), log.end()));
  for (std::string line; std::getline(lines, line);)
    if (line.find(":Call KERNEL32.LoadLibrary") != line.npos) calls += line.substr(line.find("LoadLibrary")) + "\n";
  for (const char* dll : {"comctl32.dll", "comdlg32.dll"}) {
    SCOPED_TRACE(dll);
    // The trace shows each backslash doubled.
    const std::regex named(std::string(R"(L"([^"]*\\)?)") + dll + "\"", std::regex::icase);
    const std::regex full(std::string(R"(L"C:\\\\windows\\\\system32\\\\)") + dll + "\"", std::regex::icase);
    size_t asked = 0;
    for (std::sregex_iterator m(calls.begin(), calls.end(), named), end; m != end; ++m, ++asked)
      EXPECT_TRUE(std::regex_match(m->str(), full)) << "asked for as " << m->str();
    EXPECT_GT(asked, 0u) << "never asked for; the program's calls: " << calls;
  }
}

// While the program holds its new file (here for the two seconds an editor keeps it from moving
// over the output), others may read it but never write into it.
TEST_F(E2e, NobodyCanWriteIntoTheNewFile) {
  Write(Doc(L"in.txt"), Random(5'000, 3));
  Write(Doc(L"out.txt"), {'o', 'l', 'd'});
  HANDLE editor = CreateFileW(Doc(L"out.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(editor, INVALID_HANDLE_VALUE);
  App app;
  app.Ready(Doc(L"in.txt"), Doc(L"out"), L"WRITER");
  // Run returns to the driver only once the program is idle again: the looks come from a thread.
  DWORD read = 0, written = 0;  // why each look failed; 0: it got in
  std::thread other([&] {
    WIN32_FIND_DATAW found;
    HANDLE find = INVALID_HANDLE_VALUE;
    for (const DWORD start = GetTickCount(); find == INVALID_HANDLE_VALUE && GetTickCount() - start < Patience; Sleep(1))
      find = FindFirstFileW(Doc(L"~va*.tmp").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return void(read = written = ERROR_FILE_NOT_FOUND);
    FindClose(find);
    const std::wstring path = Doc(found.cFileName);
    auto look = [&](DWORD access, DWORD& error) {
      HANDLE h = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
      return h;
    };
    HANDLE reader = look(GENERIC_READ, read);
    HANDLE writer = look(GENERIC_WRITE, written);
    for (HANDLE h : {reader, writer})
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  });
  app.Click(RunButton);
  other.join();
  EXPECT_EQ(read, 0u) << "a scanner cannot read the new file";
  EXPECT_EQ(written, DWORD(ERROR_SHARING_VIOLATION)) << "another program could write into the new file";
  app.Dismiss(app.WaitBox(Warring));
  CloseHandle(editor);
}

// The program's module-level data as it is now: its writable sections, read from outside the
// process (unlike icons, memory can be read across processes under Wine).
class Memory {
 public:
  explicit Memory(HWND main) {
    DWORD pid = 0;
    GetWindowThreadProcessId(main, &pid);
    process_ = OpenProcess(PROCESS_VM_READ | PROCESS_QUERY_INFORMATION, FALSE, pid);
    base_ = reinterpret_cast<const BYTE*>(GetWindowLongPtrW(main, GWLP_HINSTANCE));
    if (!process_ || !base_) throw std::runtime_error("cannot reach the program's memory");
    IMAGE_DOS_HEADER dos;
    IMAGE_NT_HEADERS32 nt;
    Get(base_, &dos, sizeof dos);
    Get(base_ + dos.e_lfanew, &nt, sizeof nt);
    sections_.resize(nt.FileHeader.NumberOfSections);
    Get(base_ + dos.e_lfanew + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader,
        sections_.data(), sections_.size() * sizeof(IMAGE_SECTION_HEADER));
  }
  ~Memory() { CloseHandle(process_); }
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;

  // Where cells lie in the writable sections; the addresses of every match.
  std::vector<const BYTE*> Find(const std::vector<int32_t>& cells) const {
    std::vector<const BYTE*> found;
    for (const IMAGE_SECTION_HEADER& s : sections_) {
      if (!(s.Characteristics & IMAGE_SCN_MEM_WRITE)) continue;
      std::vector<int32_t> data(s.Misc.VirtualSize / sizeof(int32_t));
      Get(base_ + s.VirtualAddress, data.data(), data.size() * sizeof(int32_t));
      for (auto at = data.begin(); (at = std::search(at, data.end(), cells.begin(), cells.end())) != data.end(); ++at)
        found.push_back(base_ + s.VirtualAddress + (at - data.begin()) * sizeof(int32_t));
    }
    return found;
  }
  std::vector<int32_t> At(const BYTE* address, size_t n) const {
    std::vector<int32_t> cells(n);
    Get(address, cells.data(), n * sizeof(int32_t));
    return cells;
  }

 private:
  void Get(const BYTE* from, void* to, size_t n) const {
    if (!ReadProcessMemory(process_, from, to, n, nullptr)) throw std::runtime_error("cannot read the program's memory");
  }

  HANDLE process_;
  const BYTE* base_;
  std::vector<IMAGE_SECTION_HEADER> sections_;
};

// The password state as typing keys leaves it: the codes by position, the records (code and
// occurrence number by position) and the counters by key code.
struct Records {
  std::vector<int32_t> codes, records, counts;
};

Records Typed(std::wstring_view keys) {
  Records r{std::vector<int32_t>(20), std::vector<int32_t>(40), std::vector<int32_t>(53)};
  std::vector<int32_t> codes = CodesOf(keys);
  for (size_t i = 0; i < codes.size(); ++i) {
    r.codes[i] = codes[i];
    r.records[2 * i] = codes[i];
    r.records[2 * i + 1] = ++r.counts[size_t(codes[i])];
  }
  return r;
}

// Where the program holds the password just typed: one place for each part.
struct Places {
  const BYTE *codes, *records, *counts;
};

Places Locate(const Memory& memory, const Records& typed) {
  auto one = [&](const std::vector<int32_t>& cells, const char* what) {
    std::vector<const BYTE*> found = memory.Find(cells);
    if (found.size() != 1)
      throw std::runtime_error(std::string(what) + " of the password typed found " + std::to_string(found.size()) +
                               " times in the program's data");
    return found[0];
  };
  return {one(typed.codes, "the codes"), one(typed.records, "the records"), one(typed.counts, "the counters")};
}

Records Now(const Memory& memory, const Places& at) {
  return {memory.At(at.codes, 20), memory.At(at.records, 40), memory.At(at.counts, 53)};
}

void ExpectHolds(const Memory& memory, const Places& at, const Records& expected, const char* when) {
  const Records now = Now(memory, at);
  EXPECT_EQ(now.codes, expected.codes) << when;
  EXPECT_EQ(now.records, expected.records) << when;
  EXPECT_EQ(now.counts, expected.counts) << when;
}

TEST_F(E2e, PasswordIsZeroedAfterResetAndAFinishedRunButKeptByARefusedOne) {
  constexpr std::wstring_view keys = L"QQZ7(Q";  // repeated keys: occurrence numbers 1 to 3
  const std::wstring tiny = Doc(L"tiny.txt"), input = Doc(L"report.txt"), stem = Doc(L"report-enc");
  Write(tiny, Random(3, 1));
  Write(input, Random(5'000, 2));
  const Records typed = Typed(keys), zero = Typed(L"");

  App app;
  app.Ready(tiny, stem, keys);
  Memory memory(app.Main());
  const Places at = Locate(memory, typed);

  app.Click(RunButton);
  app.Dismiss(app.WaitBox(SmallCaption));
  ExpectHolds(memory, at, typed, "a refused run keeps the password");

  app.Click(ResetButton);
  app.Sync();
  ExpectHolds(memory, at, zero, "after Reset password");

  app.Type(keys);
  ExpectHolds(memory, at, typed, "typed again");
  app.Open(input);
  app.Click(RunButton);
  Box closing = app.WaitBox(ClosingCaption);
  ExpectHolds(memory, at, zero, "while the closing message is shown");
  app.Dismiss(closing);
  EXPECT_EQ(app.WaitExit(), 0u);
}

}  // namespace
}  // namespace e2e
