// The move without replacing, with rename's own refusal and where the file system's rename cannot
// refuse to replace: strace makes renameat2 say so (EINVAL), so that the program makes the output a
// second name of its new file and removes the first name.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "tests/cli/run.h"
#include "tests/support/model.h"

namespace {

struct Removal {
  const char* name;
  const char* when;  // strace's, for the removals' failures
  bool left;         // the new file stays as a second name of the output: the disk refuses its removal
};
void PrintTo(const Removal& r, std::ostream* out) { *out << r.name; }

class LinkFallback : public testing::TestWithParam<Removal> {};

// The first name's removal fails once or for good.

TEST_P(LinkFallback, RemovesTheNewFilesNameAgainUntilItGoes) {
  const Removal& r = GetParam();
  Folder dir;
  const Bytes doc = Random(5'000, 71);
  Write(dir / "doc.bin", doc);
  const std::string log = dir.Beside(".strace");
  const std::string fail = std::string("inject=unlinkat:error=EIO:when=") + r.when;
  const Ran ran = RunIn(dir.path(),
                        {"/usr/bin/strace", "-o", log, "-E", NoLeakCheck, "-e", "trace=renameat2,linkat,unlinkat",
                         "-e", "inject=renameat2:error=EINVAL", "-e", fail, VELLORAN_CLI},
                        {"--password-file", "-", "-o", "out.bin", "doc.bin"}, "QUIET\n");
  const Bytes traced = Read(log);
  const std::string calls = Text(traced);
  ASSERT_TRUE(std::regex_search(calls, std::regex(R"((^|\n)linkat\(\d+, "~va[0-9a-f]{8}\.tmp", \d+, "out\.bin", 0\) += 0)")))
      << "no second name was made: " << calls;
  ASSERT_TRUE(std::regex_search(calls, std::regex(R"(\nunlinkat\(\d+, "~va[0-9a-f]{8}\.tmp", 0\) += -1 EIO .*\(INJECTED\))")))
      << "no removal failed: " << calls;
  EXPECT_EQ(ran.status, 0) << ran.err;
  EXPECT_EQ(ran.err, "");
  EXPECT_EQ(Read(dir / "out.bin"), Encoded(doc, L"QUIET"));
  std::vector<std::string> names = dir.Names();
  if (r.left) {
    ASSERT_EQ(names.size(), 3u);
    struct stat left {}, out {};
    ASSERT_EQ(stat((dir / names[2]).c_str(), &left), 0);
    ASSERT_EQ(stat((dir / "out.bin").c_str(), &out), 0);
    EXPECT_EQ(left.st_ino, out.st_ino) << names[2] << " is no second name of the output";
    names.pop_back();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"doc.bin", "out.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Move, LinkFallback,
                         testing::Values(Removal{"RemovalFailsOnce", "1", false},
                                         Removal{"RemovalFailsForGood", "1+", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without --force, an output that another program makes while the document is encoded is kept: strace
// holds the program in its flush of the new file, from whose making on the test makes the output.
// With the rename that never replaces refused as unknown to the file system, the second name made
// instead, or that failing: not to be had there, or with an I/O error after which only a look at the
// output tells, never a move that may replace.
struct Way {
  const char* name;
  std::vector<std::string> inject;
  const char* reason = "File exists";  // the system's, for the move that was refused
};
void PrintTo(const Way& w, std::ostream* out) { *out << w.name; }

class Meanwhile : public testing::TestWithParam<Way> {};

TEST_P(Meanwhile, AnOutputMadeWhileEncodingIsKept) {
  Folder dir;
  const Bytes doc = Random(5'000, 72), other = Random(50, 73);
  Write(dir / "doc.bin", doc);
  std::thread maker([&] {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    for (bool made = false; !made && std::chrono::steady_clock::now() < end;) {
      for (const auto& e : fs::directory_iterator(dir.path())) made = made || e.path().filename().string().starts_with("~va");
      if (!made) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Write(dir / "out.bin", other);
  });
  std::vector<std::string> strace = {"/usr/bin/strace", "-o", "/dev/null", "-E", NoLeakCheck, "-e", "trace=fsync,renameat2,linkat",
                                     "-e", "inject=fsync:delay_enter=5000000:when=1"};
  for (const std::string& i : GetParam().inject) strace.insert(strace.end(), {"-e", i});
  strace.push_back(VELLORAN_CLI);
  const Ran ran = RunIn(dir.path(), strace, {"--password-file", "-", "-o", "out.bin", "doc.bin"}, "QUIET\n");
  maker.join();
  EXPECT_EQ(ran.status, 1);
  EXPECT_EQ(ran.err, std::string("velloran-alder-cli: doc.bin: Can't open file-save: can't move the new file to out.bin: ") +
                        GetParam().reason + "\n");
  EXPECT_EQ(Read(dir / "out.bin"), other);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"doc.bin", "out.bin"}));
}

const char NoReplace[] = "inject=renameat2:error=EINVAL";
INSTANTIATE_TEST_SUITE_P(Move, Meanwhile,
                         testing::Values(Way{"RenameNoReplace", {}}, Way{"LinkFallback", {NoReplace}},
                                         Way{"NoSecondNames", {NoReplace, "inject=linkat:error=EPERM"},
                                             "Operation not permitted"},
                                         Way{"SecondNamesNotSupported", {NoReplace, "inject=linkat:error=EOPNOTSUPP"},
                                             "Operation not supported"},
                                         Way{"SecondNameFailing", {NoReplace, "inject=linkat:error=EIO"},
                                             "Input/output error"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
