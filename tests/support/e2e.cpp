/*
 * Gives each test a folder named after it and takes the program through whole runs there. Encode
 * goes from a fresh App through the dialogs and keys to RunToEnd, which answers the closing box
 * and checks the exit code. ExpectDecodes repeats that on an encoded document and compares bytes.
 * The free functions make inputs and expected values, or wait for a process to end.
 */
#include "tests/support/e2e.h"

#include <algorithm>
#include <filesystem>

#include <shlobj.h>

namespace e2e {

namespace fs = std::filesystem;

void E2e::MakeFolder(const std::wstring& root) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  // No full stop: a test may need a path without any.
  std::string name = std::string(test->test_suite_name()) + "-" + test->name();
  // Parameterized tests have '/' in their names, which would otherwise nest folders.
  std::replace(name.begin(), name.end(), '/', '-');
  dir_ = root + L"\\" + std::wstring(name.begin(), name.end());
  Clear(dir_);  // what an earlier run left, whatever its attributes
  fs::create_directories(dir_);
}

void E2e::TearDown() {
  // Wine may hold a folder that a file dialog showed for a moment after the program has ended.
  std::error_code error;
  // The overload with an error code does not throw, so a folder still in use only leads to the
  // next attempt. It gives up after about ten seconds without failing the test.
  for (int attempt = 0; attempt < 100 && (Clear(dir_, error), fs::exists(dir_)); ++attempt) Sleep(100);
}

Names E2e::Files() const {
  Names names;
  for (const auto& entry : fs::recursive_directory_iterator(dir_))
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), dir_).wstring());
  // Directory iteration has no defined order; sorting lets callers compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

Names E2e::FilesOnce(const Names& expected) const {
  Names names;
  for (const DWORD start = GetTickCount(); (names = Files()) != expected && GetTickCount() - start < Patience;)
    Sleep(5);
  return names;
}

std::wstring E2e::LongFolder() const {
  // Each part has at most 60 characters. From 100 characters the first pass gives 161 and the
  // second adds a backslash and 59 more, which makes 221.
  std::wstring folder = dir_;
  while (folder.size() < 219) folder += L"\\" + std::wstring(std::min<size_t>(60, 220 - folder.size()), L'd');
  fs::create_directories(folder);
  return folder;
}

void E2e::Encode(const std::wstring& input, const std::wstring& stem, std::wstring_view keys) {
  App app;
  app.Ready(input, stem, keys);
  RunToEnd(app);
}

void E2e::ExpectDecodes(const std::wstring& encoded, std::wstring_view keys, const Bytes& original) {
  const std::wstring stem = Doc(L"decoded");
  const size_t dot = encoded.rfind(L'.');
  // The program is expected to keep the input's extension, or to append "(2)" when the path has no
  // dot at all.
  const std::wstring output = stem + (dot == std::wstring::npos ? L"(2)" : encoded.substr(dot));
  Encode(encoded, stem, keys);
  EXPECT_TRUE(Read(output) == original) << "decoding " << Narrow(encoded) << " with " << Narrow(keys)
                                        << " does not give the original back";
  fs::remove(output);
}

void E2e::RunToEnd(App& app) {
  app.Click(RunButton);
  // The box has to be answered before WaitExit, which fails while one is shown.
  Box closing = app.WaitBox(ClosingCaption);
  EXPECT_EQ(closing.text, ClosingText);
  EXPECT_EQ(closing.owner, app.Main());
  EXPECT_FALSE(IsWindowEnabled(app.Main())) << "the closing message is owned by the main dialog";
  app.Dismiss(closing);
  EXPECT_EQ(app.WaitExit(), 0u);
}

void Sized(const std::wstring& path, uint64_t bytes) {
  // CREATE_NEW makes this fail if the file already exists.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << Narrow(path);
  LARGE_INTEGER size;
  size.QuadPart = int64_t(bytes);
  EXPECT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file));
  CloseHandle(file);
}

std::wstring PublicDocuments() {
  wchar_t path[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_DOCUMENTS, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

// n must not exceed 20, or 20 - n wraps around. Stars(3) is three stars and 17 spaces.
std::wstring Stars(size_t n) { return std::wstring(n, L'*') + std::wstring(20 - n, L' '); }

Bytes Xor(const Bytes& a, const Bytes& b) {
  Bytes mask(std::min(a.size(), b.size()));
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = a[i] ^ b[i];
  return mask;
}

DWORD Ended(PROCESS_INFORMATION& process, std::string_view what) {
  const DWORD waited = WaitForSingleObject(process.hProcess, Patience);
  DWORD code = 0;
  // Read while the handle is still open. After a timeout the value goes unused, since the throw
  // below comes first.
  GetExitCodeProcess(process.hProcess, &code);
  if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  process = {};
  if (waited != WAIT_OBJECT_0) throw std::runtime_error(std::string(what) + " hangs");
  return code;
}

}  // namespace e2e
