// The real program against a failing disk: strace (tests/support/strace.h) makes one of the
// run's system calls fail, once or for good, as a bad disk, a full one or another program holding
// the output would. Whatever fails, the run either finishes with the right bytes or is refused with
// its box, the existing output as it was and nothing of the run left; the input is never changed.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/model.h"
#include "tests/support/strace.h"

namespace e2e {
namespace {

struct Fault {
  const char* name;
  const char* tracee;     // program, or new (move): the program (wineserver) once the new file is made (flushed)
  const char* options;    // strace's; {in}, {out}, {folder}, {new}: the input, the output, its folder, the new file
  std::wstring_view box;  // the refusal's text; none: the run finishes
  const char* calls;      // what the log shows, as a pattern of Calls()
  bool stays = false;     // the new file's removal fails for good: it may stay, and a next Run must finish
  bool untold = false;    // refused though the output is the new file: the box says it cannot tell
};
void PrintTo(const Fault& f, std::ostream* out) { *out << f.name; }

bool IsNew(const std::wstring& name) { return std::regex_match(name, std::wregex(LR"(out\\~va[0-9a-f]{8}\.tmp)")); }

class Injected : public E2e, public ::testing::WithParamInterface<Fault> {
 protected:
  void TearDown() override {
    // strace fails every removal of that new file's name as long as the test runs: it goes by another.
    if (GetParam().stays)
      for (const std::wstring& name : Files())
        if (IsNew(name)) MoveFileW(Doc(name).c_str(), Doc(name + L".left").c_str());
    E2e::TearDown();
  }

  // 10,000 bytes: the stream writes them in three buffers, the last one when it is flushed.
  const Bytes original_ = Random(10'000, 51), old_ = Random(600, 52);
};

TEST_P(Injected, RefusesLeavingAllAsItWasOrFinishesWithTheRightBytes) {
  const Fault& fault = GetParam();
  const std::wstring input = Doc(L"in.txt"), output = Doc(L"out\\out.txt");
  std::filesystem::create_directories(Doc(L"out"));  // apart from the input: nothing else is made there
  Write(input, original_);
  Write(output, old_);
  const std::vector<std::string> options = Options(fault.options, input, output, Doc(L"out"));
  std::string calls;
  {
    App app;
    app.Ready(input, Doc(L"out\\out"), L"FAULTS");
    std::string tracee = fault.tracee;
    if (tracee != "program") tracee.append(":").append(Unix(Doc(L"out")));
    const std::string status = Unix(dir_) + ".inject";
    Inject(status, tracee, options);
    if (fault.box.empty()) {
      RunToEnd(app);
    } else {
      app.Click(RunButton);
      const Box box = app.WaitBox(Warring);
      EXPECT_EQ(box.text, fault.box);
      EXPECT_EQ(box.owner, nullptr);
      app.Dismiss(box);
      EXPECT_TRUE(app.Enabled(RunButton));
      if (fault.untold) Inject(status, "stop", {});  // nothing more can be read there while it fails
      if (fault.stays) RunToEnd(app);  // the new file that may be left keeps no later run from finishing
    }
    calls = Calls(status);
  }
  EXPECT_NE(calls.find('!'), calls.npos) << "no call was made to fail; strace saw: " << calls;
  EXPECT_TRUE(std::regex_match(calls, std::regex(fault.calls))) << "strace saw: " << calls;
  Names files = Files();
  if (const auto left = std::find_if(files.begin(), files.end(), IsNew); fault.stays && left != files.end())
    files.erase(left);  // at most that one
  EXPECT_EQ(files, (Names{L"in.txt", L"out\\out.txt"}));
  EXPECT_EQ(Read(input), original_);
  if (fault.box.empty() || fault.stays || fault.untold) {
    ExpectDecodes(output, L"FAULTS", original_);
  } else {
    EXPECT_EQ(Read(output), old_);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Run, Injected,
    ::testing::Values(
        Fault{"FlushFailsEio", "program", "-e trace=fsync -e inject=fsync:error=EIO:when=1", CantWrite, "fsync!"},
        Fault{"FlushFailsEnospc", "program", "-e trace=fsync -e inject=fsync:error=ENOSPC:when=1", CantWrite,
              "fsync!"},
        // The count pass reads the input in five calls: three with bytes, then its end twice.
        Fault{"ReadFailsInTheCount", "program", "-P {in} -e trace=read,close -e inject=read:error=EIO:when=2", CantRead,
              "read read! close"},
        Fault{"ReadFailsInTheExpansion", "program", "-P {in} -e trace=read,close -e inject=read:error=EIO:when=7",
              CantRead, "(read ){5}close read read! close"},
        // The output's attributes cannot be read (Wine's second look at it, after the lookup of its
        // name, fails): whether it may be replaced is unknown, so the run is refused before anything is
        // made.
        Fault{"OutputStateUnreadable", "program", "-P {z:}{out} -e trace=stat -e inject=stat:error=EIO:when=2",
              CantSave, "stat stat!"},
        // A write that fails once, as a disk that is full for a moment: only the stream's error tells.
        Fault{"WriteFailsAtTheFirstBuffer", "new", "-P {new} -e trace=write -e inject=write:error=ENOSPC:when=1",
              CantWrite, "write! write write"},
        Fault{"WriteFailsAtALaterBuffer", "new", "-P {new} -e trace=write -e inject=write:error=ENOSPC:when=2",
              CantWrite, "write write! write"},
        Fault{"WriteFailsAtTheFlush", "new", "-P {new} -e trace=write -e inject=write:error=ENOSPC:when=3", CantWrite,
              "write write write!"},
        // The move: tried again while access is denied, as while another program holds the output.
        Fault{"MoveDeniedOnce", "move", "-P {new} -e trace=rename -e inject=rename:error=EACCES:when=1", {},
              "rename! rename"},
        Fault{"MoveDeniedForGood", "move", "-P {new} -e trace=rename -e inject=rename:error=EACCES:when=1+",
              CantSave, "rename!( rename!)+"},
        Fault{"MoveFailsEio", "move", "-P {new} -e trace=rename -e inject=rename:error=EIO:when=1", CantSave,
              "rename!"},
        // The wineserver's look-up of the output's folder after its rename fails: the move is reported
        // failed though it is done, and the output is then the new file, complete and on the disk.
        Fault{"MoveDoneThoughReportedFailed", "move",
              "-P {new} -P {folder} -e trace=rename,readlink -e inject=readlink:error=ENOMEM:when=3", {},
              "readlink readlink rename readlink!.*"},
        // ... and every look-up there from then on: the program cannot tell, and says so.
        Fault{"MoveDoneButUnseen", "move",
              "-P {new} -P {folder} -e trace=rename,readlink -e inject=readlink:error=ENOMEM:when=3+", UntoldText,
              "readlink readlink rename readlink!.*", false, true},
        // The refused run's new file: the wineserver removes it at its last close, and a failure there
        // goes unsaid.
        Fault{"RemovalFailsOnce", "move",
              "-P {new} -e trace=rename,unlink -e inject=rename:error=EIO:when=1 -e inject=unlink:error=EIO:when=1",
              CantSave, "rename! unlink! unlink"},
        Fault{"RemovalFailsForGood", "move",
              "-P {new} -e trace=rename,unlink -e inject=rename:error=EIO:when=1 -e inject=unlink:error=EIO:when=1+",
              CantSave, "rename!( unlink!)+", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
