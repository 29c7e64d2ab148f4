// A test of the whole program: a fresh folder for its documents, removed afterwards, and the steps
// that many tests share.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/driver.h"
#include "tests/support/texts.h"

namespace e2e {

using Names = std::vector<std::wstring>;  // files of a test's folder

class E2e : public ::testing::Test {
 protected:
  void SetUp() override { MakeFolder(Win(VELLORAN_BUILD_DIR "/e2e")); }
  void TearDown() override;
  void MakeFolder(const std::wstring& root);  // the test's own folder under root, made anew

  std::wstring Doc(std::wstring_view name) const { return dir_ + L"\\" + std::wstring(name); }
  Names Files() const;                      // every file under the folder, relative, sorted
  std::wstring LongFolder() const;          // a folder of 219 to 221 characters, for paths near the limit
  // Files() once it is expected, or when Patience has passed: the wineserver removes a file whose
  // removal waited for its last handle a moment after that handle is closed.
  Names FilesOnce(const Names& expected) const;

  // Open, Save as, the keys, Run, the closing message and exit code 0: one whole use of the program.
  static void Encode(const std::wstring& input, const std::wstring& stem, std::wstring_view keys);
  // A second use of the program on an encoded document with the same keys gives the original back.
  void ExpectDecodes(const std::wstring& encoded, std::wstring_view keys, const Bytes& original);
  // Run pressed with all set: the closing message, owned by the main dialog, and exit code 0.
  static void RunToEnd(App& app);

  std::wstring dir_;
};

void Sized(const std::wstring& path, uint64_t bytes);  // a file of zeros, sparse on disk
std::wstring Stars(size_t n);                          // the password display after n keys
// C:\users\Public\Documents of the test's own Wine prefix: a path without the checkout's folders.
std::wstring PublicDocuments();

// The exit code of a process that must end by itself, whose handles are then closed; after Patience
// it is ended, and an error that names what hangs is thrown.
DWORD Ended(PROCESS_INFORMATION& process, std::string_view what);

Bytes Xor(const Bytes& a, const Bytes& b);  // what a run inverted, when a is its input and b its output

}  // namespace e2e
