// The dialog and the command line on the same documents: the same bytes, each decoding the other's.
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/e2e.h"

namespace e2e {
namespace {

struct Case {
  uint32_t size;
  std::wstring_view keys;  // the three of them cover all 52 keys
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.size << " bytes"; }

class DialogAndCommandLine : public E2e, public ::testing::WithParamInterface<Case> {
 protected:
  // The command-line program on input, writing output exactly, with the keys from a password file.
  void Cli(const std::wstring& input, const std::wstring& output, std::wstring_view keys) {
    const std::wstring pass = Doc(L"pass");
    Write(pass, [&] {
      const std::string line = Narrow(keys) + "\n";
      return Bytes(line.begin(), line.end());
    }());
    std::wstring line = L"\"" + Win(VELLORAN_CLI_EXE) + L"\" --password-file \"" + pass + L"\" -o \"" + output +
                        L"\" \"" + input + L"\"";
    PROCESS_INFORMATION pi = Start(line);
    const DWORD code = Ended(pi, "the command line");
    std::filesystem::remove(pass);
    ASSERT_EQ(code, 0u) << Narrow(line);
  }
};

TEST_P(DialogAndCommandLine, GiveTheSameBytesAndDecodeEachOther) {
  const Case& c = GetParam();
  const Bytes original = Random(c.size, c.size);
  const std::wstring input = Doc(L"doc.bin");
  Write(input, original);
  Encode(input, Doc(L"dialog"), c.keys);
  Cli(input, Doc(L"cli.bin"), c.keys);
  EXPECT_TRUE(Read(Doc(L"dialog.bin")) == Read(Doc(L"cli.bin"))) << "the dialog and the command line differ";
  EXPECT_NE(Read(Doc(L"cli.bin")), original);
  Cli(Doc(L"dialog.bin"), Doc(L"back"), c.keys);
  EXPECT_TRUE(Read(Doc(L"back")) == original) << "the command line does not decode the dialog's output";
  ExpectDecodes(Doc(L"cli.bin"), c.keys, original);
}

INSTANTIATE_TEST_SUITE_P(SizeClasses, DialogAndCommandLine,
                         ::testing::Values(Case{4, L"ABCDEFGHIJKLMNOPQRST"}, Case{131, L"UVWXYZ1234567890@\u00a3$ "},
                                           Case{301, L"=<>+-x/%!?()"}, Case{4'301, L"ABCDEFGHIJKLMNOPQRST"},
                                           Case{2'800'000, L"UVWXYZ1234567890@\u00a3$ "}));

}  // namespace
}  // namespace e2e
