/*
 * Drives encoder runs through the global state the encoder works on: the path buffers, the typed
 * codes and their counters. SetUp empties that state and makes a fresh folder, Run fills in the
 * paths and starts the encoder, and TearDown checks the buffer and file globals before the folder
 * goes. Run restores the password after a finished run, so several runs can follow one call of
 * Password.
 */
#include "tests/support/docs.h"

#include <algorithm>
#include <random>

#include "password/heslo.h"
#include "tests/support/seam.h"

void SetPath(wchar_t* field, const fs::path& p) {
  const std::wstring w = Wide(p);
  // Strictly less, to leave room for the terminating null. A failed ASSERT returns from SetPath
  // only, with field unchanged.
  ASSERT_LT(w.size(), size_t(PathLen));
  wcscpy(field, w.c_str());
}

void Password(const std::vector<int32_t>& codes) {
  ZeroHeslo();
  hesloPoc = int32_t(codes.size());
  for (size_t pos = 0; pos < codes.size(); ++pos) {
    heslotxt[pos] = codes[pos];
    // The counter makes occ the 1-based occurrence of the code: codes 5, 7, 5 give {5, 1}, {7, 1},
    // {5, 2}.
    HesloS[pos] = {codes[pos], ++pocitadlo[codes[pos]]};
  }
}

void Docs::SetUp() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (!isalnum(uint8_t(c))) c = '_';
  // Builds run the same tests side by side: each run gets a folder of its own.
  dir = fs::temp_directory_path() / ("velloran-" + name + "-" + std::to_string(std::random_device{}()));
  Clear(dir);
  fs::create_directories(dir);
  shellCalls.clear();
  insideBox = nullptr;
  beforeAlloc = nullptr;
  failNextAlloc = false;
  Password({});
}

void Docs::TearDown() {
  EXPECT_EQ(pBuf, nullptr) << "a run left its buffer behind";
  EXPECT_EQ(fr, nullptr);
  EXPECT_EQ(fw, nullptr);
  std::error_code ec;
  Clear(dir, ec);
}

Outcome Docs::Run(const fs::path& in, const fs::path& out) {
  SetPath(bufOpen, in);
  SetPath(bufSave, out);
  // Copied before the run, because a finished run has to wipe heslotxt and hesloPoc.
  const std::vector<int32_t> typed(heslotxt, heslotxt + hesloPoc);
  const Outcome outcome = RunEncoding(Dialog);
  if (outcome == Outcome::Finished) {
    // Nothing of the password is left once it has done its work; the next run has it typed anew.
    EXPECT_EQ(hesloPoc, 0);
    for (int32_t pos = 0; pos < MaxHeslo; ++pos)
      EXPECT_TRUE(heslotxt[pos] == 0 && HesloS[pos].code == 0 && HesloS[pos].occ == 0) << "position " << pos;
    EXPECT_EQ(std::count(pocitadlo, pocitadlo + KeyCount + 1, 0), KeyCount + 1);
    Password(typed);
  } else {
    EXPECT_EQ(std::vector<int32_t>(heslotxt, heslotxt + hesloPoc), typed) << "a refused run keeps the password";
  }
  return outcome;
}

Bytes Docs::Encode(const Bytes& doc) {
  Write(dir / "in.bin", doc);
  EXPECT_EQ(Run(dir / "in.bin", dir / "out"), Outcome::Finished);
  return Read(dir / "out.bin");
}

std::vector<fs::path> Docs::Files() const {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) files.push_back(e.path().lexically_relative(dir));
  std::sort(files.begin(), files.end());
  return files;
}
