// The encoding run from the Run button to the written output: limits, boxes, files and failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "encoder/docfile.h"
#include "password/heslo.h"
#include "tests/support/docs.h"
#include "tests/support/seam.h"
#include "tests/support/texts.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace {

ShellCall Box(std::wstring_view text, std::wstring_view caption, Ctl owner = nullptr) {
  return {ShellCall::Box, owner, false, std::wstring(text), std::wstring(caption)};
}
const ShellCall Finished = Box(ClosingText, ClosingCaption, Dialog);
const ShellCall SmallFile = Box(SmallText, SmallCaption);
const ShellCall BigFile = Box(BigText, BigCaption);

using Encoding = Docs;

TEST(Expansion, ExpandMostSignificantBitFirst) {
  const struct {
    int byte;
    const char* cells;
  } cases[] = {{0, "00000000"}, {255, "11111111"}, {128, "10000000"}, {1, "00000001"}, {65, "01000001"}};
  for (const auto& c : cases) {
    uint32_t cells[9] = {};
    pBuf = cells;
    pocet = 1;
    PrintBinToPoint(c.byte);
    EXPECT_EQ(pocet, 9u);
    EXPECT_EQ(cells[0], 0u);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(cells[1 + k], uint32_t(c.cells[k])) << c.byte << " bit " << k;
  }
  pBuf = nullptr;
}

TEST_F(Encoding, SizeLimitsAndClasses) {
  const struct {
    size_t size;
    int32_t sizeClass;  // -1: refused
  } cases[] = {{0, -1},    {1, -1},    {3, -1},    {4, 0},       {130, 0},     {131, 1},
               {300, 1},   {301, 2},   {4300, 2},  {4301, 3},    {1800300, 3}, {1800301, 4},
               {2800000, 4}, {2800001, -1}};
  Password({1, 2, 3, 4, 5});
  for (const auto& c : cases) {
    shellCalls.clear();
    const Bytes doc = Random(c.size, uint32_t(c.size));
    Write(dir / "in.dat", doc);
    const Outcome outcome = Run(dir / "in.dat", dir / "out");
    if (c.sizeClass < 0) {
      EXPECT_EQ(outcome, Outcome::Refused) << c.size;
      EXPECT_EQ(Boxes(), std::vector{c.size < 4 ? SmallFile : BigFile}) << c.size;
      EXPECT_FALSE(fs::exists(dir / "out.dat")) << c.size;
      continue;
    }
    EXPECT_EQ(outcome, Outcome::Finished) << c.size;
    EXPECT_EQ(randCislo, c.sizeClass) << c.size;
    EXPECT_EQ(POC, c.size);
    EXPECT_EQ(Boxes(), std::vector{Finished}) << c.size;
    EXPECT_EQ(std::wstring(bufSave), Wide(dir / "out.dat"));
    const Bytes encoded = Read(dir / "out.dat");
    ASSERT_EQ(encoded.size(), c.size);
    EXPECT_NE(encoded, doc) << c.size;
    // The same password on the output gives the document back.
    EXPECT_EQ(Run(dir / "out.dat", dir / "back"), Outcome::Finished);
    EXPECT_EQ(Read(dir / "back.dat"), doc) << c.size;
    fs::remove(dir / "out.dat");
  }
}

TEST_F(Encoding, EmptyPasswordCopies) {
  const Bytes doc = Random(1000, 7);
  EXPECT_EQ(Encode(doc), doc);
}

TEST_F(Encoding, HugeDocumentIsRefusedWithoutReadingItThrough) {
  Write(dir / "huge", {});
  fs::resize_file(dir / "huge", (uint64_t(1) << 32) + 5);  // sparse: 4 GiB and 5 bytes
  EXPECT_EQ(Run(dir / "huge", dir / "out"), Outcome::Refused);
  EXPECT_EQ(Boxes(), std::vector{BigFile});
  EXPECT_EQ(POC, MaxPoc + 1);
  EXPECT_FALSE(fs::exists(dir / "out(2)"));
}

TEST_F(Encoding, OutputPath) {
  // stem, input, output: the input's text from its last full stop, wherever it is, or "(2)".
  const struct {
    const char *stem, *input, *output;
  } cases[] = {
      {"enc", "docs/report.txt", "enc.txt"},      {"enc", "docs/backup.tar.gz", "enc.gz"},
      {"enc", "docs/readme", "enc(2)"},           {"enc", "docs/notes.", "enc."},
      {"enc.txt", "docs/report.txt", "enc.txt.txt"}, {"enc", "my.files/readme", "enc.files/readme"},
  };
  const Bytes doc = Random(64, 1);
  for (const auto& c : cases) {
    fs::create_directories((dir / c.input).parent_path());
    fs::create_directories((dir / c.output).parent_path());
    Write(dir / c.input, doc);
    EXPECT_EQ(Run(dir / c.input, dir / c.stem), Outcome::Finished) << c.input;
    EXPECT_EQ(std::wstring(bufSave), Wide(dir / c.output));
    EXPECT_EQ(Read(dir / c.output), doc) << c.output;
  }
}

// The new file lies in the output's own folder: where a file can be moved over the output, on its
// volume, even when the parent folder is read-only.
TEST(TempFile, IsNamedInTheOutputsOwnFolder) {
  const struct {
    const wchar_t *output, *temp;
  } cases[] = {
      {L"C:\\out\\sub\\enc.txt", L"C:\\out\\sub\\~va0012abcf.tmp"},
      {L"/tmp/out/sub/enc.txt", L"/tmp/out/sub/~va0012abcf.tmp"},
      {L"C:\\enc(2)", L"C:\\~va0012abcf.tmp"},
      {L"enc.txt", L"~va0012abcf.tmp"},
  };
  for (const auto& c : cases) {
    wchar_t temp[TempLen];
    TempName(c.output, 0x12abcf, temp);
    EXPECT_EQ(std::wstring(temp), c.temp);
  }
}

// Beside a short output name in a deep folder the new file's plain path would pass the 259
// characters Windows takes; it is then given in the long form, which has no such limit.
TEST(TempFile, TooLongForAPlainPathTakesTheLongForm) {
  const std::wstring name = L"~va0012abcf.tmp";
  const struct {
    const wchar_t *start, *longStart;  // of the output's path, and of the long form; none: stays as it is
    size_t folder;                     // the folder's length, its last backslash included
  } cases[] = {
      {L"C:\\", nullptr, 259 - 15},  // 259 characters in all
      {L"C:\\", L"\\\\?\\C:\\", 259 - 15 + 1},
      {L"\\\\server\\share\\", L"\\\\?\\UNC\\server\\share\\", 250},
      {L"\\\\?\\C:\\", nullptr, 250},  // in the long form already, not a server's share
      {L"\\\\.\\C:\\", nullptr, 250},
      {L"/tmp/", nullptr, 250},  // not a Windows path
  };
  for (const auto& c : cases) {
    std::wstring folder = c.start;
    folder.resize(c.folder - 1, L'd');
    folder += c.start[0] == L'/' ? L'/' : L'\\';
    wchar_t temp[TempLen];
    TempName((folder + L"a.txt").c_str(), 0x12abcf, temp);
    const std::wstring expected = c.longStart ? c.longStart + folder.substr(std::wcslen(c.start)) : folder;
    EXPECT_EQ(std::wstring(temp), expected + name) << c.folder;
  }
}

TEST_F(Encoding, TempFilePassesOverNamesTakenAndLeavesThemAlone) {
  fs::create_directories(dir / "out");
  const std::wstring output = Wide(dir / "out" / "enc.txt");
  const uint32_t id = TempId();
  wchar_t taken[TempLen], temp[TempLen];
  TempName(output.c_str(), id, taken);
  const fs::path leftover = dir / "out" / FromWide(taken).filename();
  Write(leftover, {'l', 'e', 'f', 't'});
  // From the same id each time: the first passes over the leftover, the next over two names, then three.
  std::vector<fs::path> all = {"out", fs::path("out") / leftover.filename()};
  for (int n = 0; n < 3; ++n) {
    FILE* f = CreateTemp(output.c_str(), id, temp);
    ASSERT_NE(f, nullptr);
    fclose(f);
    const fs::path made = FromWide(temp).filename();
    EXPECT_EQ(made.string().substr(0, 3), "~va");
    all.push_back(fs::path("out") / made);
  }
  std::sort(all.begin(), all.end());
  EXPECT_EQ(Files(), all);  // five names: the folder, the leftover and three new files
  EXPECT_EQ(Read(leftover), (Bytes{'l', 'e', 'f', 't'}));
}

TEST_F(Encoding, OutputMayReplaceTheInputItself) {
  const Bytes doc = Random(500, 3);
  Password({9, 9, 30, 41, 52});
  const Bytes encoded = Encode(doc);
  Write(dir / "self.bin", doc);
  EXPECT_EQ(Run(dir / "self.bin", dir / "self"), Outcome::Finished);
  EXPECT_EQ(Read(dir / "self.bin"), encoded);
}

TEST_F(Encoding, NonAsciiPaths) {
  const fs::path folder = dir / u8"Dokumenty \u00e9\u010d\u4e2d";
  fs::create_directories(folder);
  const Bytes doc = Random(100, 5);
  Write(folder / u8"zpr\u00e1va \u00a3.txt", doc);
  EXPECT_EQ(Run(folder / u8"zpr\u00e1va \u00a3.txt", folder / u8"v\u00fdstup"), Outcome::Finished);
  EXPECT_EQ(Read(folder / u8"v\u00fdstup.txt"), doc);
}

// Every refusal leaves things as they were: no buffer, no document open, no file written,
// bufSave back to the stem; and the box comes when the run is over, so that Run works from it.
struct Refusal {
  const char* name;
  std::function<void(const fs::path& dir)> prepare;  // makes the run on dir/in.txt to dir/out/enc fail
  ShellCall box;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class Refused : public Docs, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refused, LeavesNothingBehindAndRunWorksFromItsBox) {
  fs::create_directories(dir / "out");
  const Bytes doc = Random(300, 11);
  Write(dir / "in.txt", doc);
  Write(dir / "out" / "enc.txt", {'o', 'l', 'd'});
  Password({1, 2, 3, 4, 5, 6, 7});
  GetParam().prepare(dir);
  const std::wstring stem = Wide(dir / "out" / "enc");
  const fs::path old = dir / "out" / "enc.txt";
  auto contents = [&] { return fs::is_regular_file(old) ? Read(old) : Bytes{}; };
  const Bytes before = contents();
  const fs::perms mode = fs::status(old).permissions();

  // From inside the box the user opens a good document and runs again.
  Outcome nested{};
  Write(dir / "good.txt", doc);
  insideBox = [&] {
    EXPECT_EQ(pBuf, nullptr);
    EXPECT_EQ(std::wstring(bufSave), stem);
    nested = Run(dir / "good.txt", dir / "second");
  };
  SetPath(bufOpen, dir / "in.txt");
  SetPath(bufSave, dir / "out" / "enc");
  EXPECT_EQ(RunEncoding(Dialog), Outcome::Refused);
  EXPECT_EQ(Boxes(), (std::vector{GetParam().box, Finished}));
  EXPECT_EQ(nested, Outcome::Finished);
  EXPECT_EQ(contents(), before) << "an existing output was touched";
  EXPECT_EQ(fs::status(old).permissions(), mode);
  EXPECT_EQ(Read(dir / "second.txt"), Encode(doc));
  for (const fs::path& f : Files()) EXPECT_EQ(f.filename().string().find('~'), std::string::npos) << f;
}

#ifndef _WIN32
// Linux opens a folder as a stream, and reading it fails.
void InputIsAFolder(const fs::path& dir) {
  fs::remove(dir / "in.txt");
  fs::create_directory(dir / "in.txt");
}
#endif

const Refusal refusals[] = {
    {"TooSmall", [](const fs::path& dir) { Write(dir / "in.txt", {1, 2, 3}); }, SmallFile},
    {"TooBig", [](const fs::path& dir) { Write(dir / "in.txt", Random(MaxPoc + 1, 2)); }, BigFile},
    {"NoInput", [](const fs::path& dir) { fs::remove(dir / "in.txt"); }, Box(L"Can't open file 1", Warring)},
    {"InputGoneBeforeExpansion", [](const fs::path& dir) { beforeAlloc = [dir] { fs::remove(dir / "in.txt"); }; },
     Box(L"Can't open file-reading", Warring)},
    {"NoMemory", [](const fs::path&) { failNextAlloc = true; }, Box(L"Memory is full", Warring)},
    {"DocumentGrew", [](const fs::path& dir) { beforeAlloc = [dir] { Write(dir / "in.txt", Random(301, 1)); }; },
     Box(L"The document changed while it was read", Warring)},
    {"DocumentShrank", [](const fs::path& dir) { beforeAlloc = [dir] { Write(dir / "in.txt", Random(299, 1)); }; },
     Box(L"The document changed while it was read", Warring)},
    {"OutputFolderMissing", [](const fs::path& dir) { fs::remove_all(dir / "out"); },
     Box(CantSave, Warring)},
    {"OutputIsAFolder",
     [](const fs::path& dir) {
       fs::remove(dir / "out" / "enc.txt");
       fs::create_directories(dir / "out" / "enc.txt");
     },
     Box(CantSave, Warring)},
    {"OutputIsReadOnly",
     [](const fs::path& dir) { fs::permissions(dir / "out" / "enc.txt", fs::perms::all, fs::perm_options::remove); },
     Box(CantSave, Warring)},
#ifndef _WIN32
    {"ReadErrorInTheCount", InputIsAFolder, Box(CantRead, Warring)},
    {"ReadErrorInExpansion", [](const fs::path& dir) { beforeAlloc = [dir] { InputIsAFolder(dir); }; },
     Box(CantRead, Warring)},
#endif
};
INSTANTIATE_TEST_SUITE_P(Encoding, Refused, ::testing::ValuesIn(refusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Encoding, OutputPathThatNoLongerFitsIsRefused) {
  Write(dir / "in.txt", Random(10, 1));
  std::wstring stem = Wide(dir / "");
  stem.resize(PathLen - 4, L'a');  // 252 characters; ".txt" would make 256
  SetPath(bufOpen, dir / "in.txt");
  wcscpy(bufSave, stem.c_str());
  EXPECT_EQ(RunEncoding(Dialog), Outcome::Refused);
  EXPECT_EQ(Boxes(), std::vector{Box(L"The output path is too long", Warring)});
  EXPECT_EQ(std::wstring(bufSave), stem);
  EXPECT_EQ(Files(), std::vector<fs::path>{"in.txt"});
}

TEST_F(Encoding, SizeClassIsDerivedAfreshAfterARefusal) {
  Password({1, 2, 3, 4, 5});
  const Bytes doc = Random(5000, 4);
  const Bytes first = Encode(doc);
  failNextAlloc = true;
  EXPECT_EQ(Run(dir / "in.bin", dir / "out"), Outcome::Refused);
  EXPECT_EQ(Encode(doc), first);
  EXPECT_EQ(randCislo, 3);
}

TEST_F(Encoding, NoSecondRunWhileOneIsUnderWay) {
  Password({1, 2, 3, 4, 5});
  Outcome nested = Outcome::Finished;
  insideBox = [&] { nested = RunEncoding(Dialog); };  // Run arriving while the closing message shows
  Encode(Random(100, 1));
  EXPECT_EQ(nested, Outcome::Refused);
  EXPECT_EQ(Boxes(), std::vector{Finished});
}

#ifndef _WIN32
TEST_F(Encoding, FailedWriteKeepsTheExistingOutput) {
  Write(dir / "in.txt", Random(200'000, 1));
  Write(dir / "out.txt", {'o', 'l', 'd'});
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 100'000;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const Outcome outcome = Run(dir / "in.txt", dir / "out");
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(outcome, Outcome::Refused);
  EXPECT_EQ(Boxes(), std::vector{Box(L"Can't write file-save", Warring)});
  EXPECT_EQ(Read(dir / "out.txt"), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(std::wstring(bufSave), Wide(dir / "out"));
  EXPECT_EQ(Files(), (std::vector<fs::path>{"in.txt", "out.txt"}));
}
#endif

// What a failed test or a stopped run leaves goes whole before the next test starts: read-only files,
// in folders without write or even search permission (under Wine: read-only folders).
TEST_F(Docs, LeftoversAreClearedWhateverTheirPermissions) {
  const fs::path left = dir / "left", locked = left / "locked";
  fs::create_directories(locked);
  constexpr auto writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  for (const fs::path& file : {left / "in.txt", locked / "out.txt"}) {
    Write(file, Random(10, 3));
    fs::permissions(file, writable, fs::perm_options::remove);
  }
  fs::permissions(locked, fs::perms::none);
  fs::permissions(left, fs::perms::owner_read | fs::perms::owner_exec);
  Clear(left);
  EXPECT_FALSE(fs::exists(fs::symlink_status(left)));
  EXPECT_NO_THROW(Clear(left)) << "nothing there is no error";
}

}  // namespace
