// The real program against a failing disk: strace (through tests/window/inject) makes one of the
// run's system calls fail, once or for good, as a bad disk, a full one or another program holding
// the output would. Whatever fails, the run either finishes with the right bytes or is refused with
// its box, the existing output as it was and nothing of the run left; the input is never changed.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/keypad.h"
#include "tests/support/model.h"
#include "tests/window/fixture.h"

namespace e2e {
namespace {

// Puts strace on a process of this test's Wine prefix and returns once strace holds it; fails saying
// why strace cannot (not installed, ptrace not allowed). tracee and options are as tests/window/inject
// takes them; "stop" ends that strace.
void Inject(const std::string& status, const std::string& tracee, const std::vector<std::string>& options) {
  std::wstring command = L"\"" + Win(VELLORAN_INJECT) + L"\"";
  std::vector<std::string> args = {status, tracee};
  args.insert(args.end(), options.begin(), options.end());
  for (const std::string& arg : args)
    command += L" \"" + std::filesystem::path(std::u8string(arg.begin(), arg.end())).wstring() + L"\"";
  std::filesystem::remove(Win(status));
  const std::wstring inject = Win(VELLORAN_INJECT);
  Start(command, {.app = inject.c_str()});  // Wine gives no handle to a Unix program: the status file tells
  Until([&] { return std::filesystem::exists(Win(status)); }, "strace to attach to the " + tracee);
  const Bytes said = Read(Win(status));
  if (std::string(said.begin(), said.end()) != (tracee == "stop" ? "stopped\n" : "attached\n"))
    throw std::runtime_error(std::string(said.begin(), said.end()));
}

// The calls that the tables name, each with every form in which a process may make it: a wineserver
// makes one call in one form as a 32-bit program and in another as a 64-bit one (Debian's wine64 brings
// wineserver64, which serves 32-bit prefixes too: its newfstatat is wineserver32's statx), and glibc's
// versions differ. strace counts each form apart, and a process keeps to one.
constexpr std::pair<std::string_view, std::string_view> Forms[] = {
    {"stat", "statx,newfstatat,fstatat64,stat64,lstat64,stat,lstat"},
    {"readlink", "readlink,readlinkat"},
    {"rename", "rename,renameat,renameat2"},
    {"unlink", "unlink,unlinkat"},
    {"link", "link,linkat"},
};

// The names in a list of strace's, parted by commas.
std::vector<std::string_view> Listed(std::string_view list) {
  std::vector<std::string_view> names;
  for (size_t at = 0; at <= list.size();) {
    const size_t end = std::min(list.find(',', at), list.size());
    names.push_back(list.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// The call that a form of it makes, by the name the tables give it; a call they do not name, as it is.
std::string_view CallOf(std::string_view form) {
  for (const auto& [call, forms] : Forms)
    if (std::ranges::count(Listed(forms), form)) return call;
  return form;
}

// A set of calls for strace's trace= or inject=, by the tables' names, with every form of each.
std::string EveryForm(std::string_view calls) {
  std::string set;
  for (const std::string_view call : Listed(calls)) {
    const auto named = std::ranges::find(Forms, call, &std::pair<std::string_view, std::string_view>::first);
    if (!set.empty()) set += ',';
    set += named == std::end(Forms) ? call : named->second;
  }
  return set;
}

// The calls of the log of Inject(status, ...) by the tables' names, in order, each that strace made
// fail marked with "!".
std::string Calls(const std::string& status) {
  if (!std::filesystem::exists(Win(status + ".log"))) {
    const Bytes why = Read(Win(status + ".err"));
    std::string message = "strace left no log: ";
    message.append(why.begin(), why.end());
    throw std::runtime_error(message);
  }
  const Bytes log = Read(Win(status + ".log"));
  std::istringstream lines(std::string(log.begin(), log.end()));
  static const std::regex call(R"(^(\w+)\(.*)");
  std::string calls, line;
  for (std::smatch m; std::getline(lines, line);) {
    if (!std::regex_match(line, m, call)) continue;
    if (!calls.empty()) calls += ' ';
    calls += CallOf(std::string_view(&*m[1].first, m[1].length()));
    if (line.find("(INJECTED)") != line.npos) calls += '!';
  }
  return calls;
}

// strace's options, {in}, {out} and {folder} standing for the input, the output and its folder, and
// the calls of trace= and inject= named in every form.
std::vector<std::string> Options(const char* text, const std::wstring& input, const std::wstring& output,
                                 const std::wstring& folder) {
  std::vector<std::string> options;
  std::istringstream words(text);
  for (std::string word; words >> word;) {
    for (const auto& [name, path] :
         {std::pair<std::string_view, std::wstring>{"{in}", input}, {"{out}", output}, {"{folder}", folder}})
      if (const size_t at = word.find(name); at != word.npos) word.replace(at, name.size(), Unix(path));
    for (const std::string_view key : {"trace=", "inject="})
      if (word.starts_with(key)) {
        const size_t end = std::min(word.find(':'), word.size());
        word.replace(key.size(), end - key.size(), EveryForm(std::string_view(word).substr(key.size(), end - key.size())));
      }
    options.push_back(word);
  }
  return options;
}

struct Fault {
  const char* name;
  const char* tracee;     // program, or new (move): the program (wineserver) once the new file is made (flushed)
  const char* options;    // strace's; {in}, {out}, {folder}, {new}: the input, the output, its folder, the new file
  std::wstring_view box;  // the refusal's text; none: the run finishes
  const char* calls;      // what the log shows, as a pattern of Calls()
  bool stays = false;     // the new file's removal fails for good: it may stay, and a next Run must finish
  bool done = false;      // refused though the output is the new file: the box says it cannot tell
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
    if (tracee != "program") tracee += ":" + Unix(Doc(L"out"));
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
      if (fault.done) Inject(status, "stop", {});  // nothing more can be read there while it fails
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
  if (fault.box.empty() || fault.stays || fault.done) {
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

// The command line on a failing disk, as scripts run it: what it tells and its exit status are true.
struct CliFault {
  const char* name;
  bool inPlace;         // --in-place on out\doc.txt; else -o out\out.txt from in.txt
  bool force;           // and an output there already
  bool meanwhile;       // another program makes the output while the program is held before its move
  const char* options;  // strace's, on the wineserver from the new file's flush on, as in Fault
  DWORD exit;
  const char* told;     // after the program's name and the document: {out} is the output
  const char* calls;
  bool encoded;         // the output is the document's encoding; else as it was (or still not there)
  DWORD linkFails = 0;  // the error with which the program's CreateHardLinkW fails, without a try
  bool then = false;    // --in-place takes kept.txt next, read-only: refused in its own words
};
void PrintTo(const CliFault& f, std::ostream* out) { *out << f.name; }

template <class T>
T At(HANDLE process, uintptr_t address) {
  T value{};
  if (!ReadProcessMemory(process, reinterpret_cast<void*>(address), &value, sizeof value, nullptr))
    throw std::runtime_error("cannot read the program's memory");
  return value;
}

// The program's CreateHardLinkW fails at once with error, as on a file system without second names:
// Wine's wineserver turns no failure of link() into such an error (EOPNOTSUPP, ENOSYS and EMLINK give
// ERROR_GEN_FAILURE, EPERM access denied), so the program's import of it is pointed at a few bytes
// in its memory that set the thread's last error and return FALSE.
void FailLinks(const PROCESS_INFORMATION& pi, DWORD error) {
  uintptr_t base = 0;  // the program's image, the first module in its list once the loader has it
  Until(
      [&] {
        const HANDLE modules = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pi.dwProcessId);
        MODULEENTRY32W m{};
        m.dwSize = sizeof m;
        if (modules != INVALID_HANDLE_VALUE && Module32FirstW(modules, &m)) base = uintptr_t(m.modBaseAddr);
        if (modules != INVALID_HANDLE_VALUE) CloseHandle(modules);
        return base != 0;
      },
      "the program's image");
  const auto nt = At<IMAGE_NT_HEADERS32>(pi.hProcess, base + At<IMAGE_DOS_HEADER>(pi.hProcess, base).e_lfanew);
  const uintptr_t imports = base + nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
  uintptr_t slot = 0, unbound = 0;
  for (uintptr_t d = imports;; d += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
    const auto dll = At<IMAGE_IMPORT_DESCRIPTOR>(pi.hProcess, d);
    if (!dll.Name) break;
    for (uint32_t i = 0;; ++i) {
      const auto name = At<uint32_t>(pi.hProcess, base + dll.OriginalFirstThunk + 4 * i);
      if (!name) break;
      if (name & IMAGE_ORDINAL_FLAG32) continue;
      const auto call = At<std::array<char, 17>>(pi.hProcess, base + name + 2);  // after the hint
      if (std::strncmp(call.data(), "CreateHardLinkW", call.size()) == 0) {
        slot = base + dll.FirstThunk + 4 * i;
        unbound = name;  // what the slot holds until the loader binds it
      }
    }
  }
  if (!slot) throw std::runtime_error("the program imports no CreateHardLinkW");
  Until([&] { return At<uint32_t>(pi.hProcess, slot) != unbound; }, "the program's imports bound");
  const uint8_t stub[] = {
      0x64, 0xA1, 0x18, 0, 0, 0,                                     // mov eax, fs:[18h]: the thread's TEB
      0xC7, 0x40, 0x34, uint8_t(error), uint8_t(error >> 8), 0, 0,  // mov [eax+34h], error: its last error
      0x31, 0xC0,                                                    // xor eax, eax: FALSE
      0xC2, 0x0C, 0x00};                                             // ret 12: the three arguments
  void* code = VirtualAllocEx(pi.hProcess, nullptr, sizeof stub, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
  const uint32_t to = uint32_t(uintptr_t(code));
  DWORD was = 0;
  if (!code || !WriteProcessMemory(pi.hProcess, code, stub, sizeof stub, nullptr) ||
      !VirtualProtectEx(pi.hProcess, reinterpret_cast<void*>(slot), 4, PAGE_READWRITE, &was) ||
      !WriteProcessMemory(pi.hProcess, reinterpret_cast<void*>(slot), &to, 4, nullptr))
    throw std::runtime_error("cannot change the program's import of CreateHardLinkW");
  VirtualProtectEx(pi.hProcess, reinterpret_cast<void*>(slot), 4, was, &was);
}

class CliInjected : public E2e, public ::testing::WithParamInterface<CliFault> {};

TEST_P(CliInjected, TellsWhatBecameOfTheOutput) {
  const CliFault& fault = GetParam();
  std::filesystem::create_directories(Doc(L"out"));
  const std::wstring doc = Doc(fault.inPlace ? L"out\\doc.txt" : L"in.txt");
  const std::wstring output = fault.inPlace ? doc : Doc(L"out\\out.txt");
  const Bytes original = Random(10'000, 53), other = Random(600, 54);
  Write(doc, original);
  if (fault.force) Write(output, other);
  const std::wstring kept = Doc(L"kept.txt");  // apart from the folder whose looks fail
  if (fault.then) {
    Write(kept, other);
    SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY);
  }
  const std::string status = Unix(dir_) + ".inject";
  if (fault.meanwhile) Write(Win(status + ".gate"), {});

  // The password comes through a pipe once strace holds the program, which waits for it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE password = nullptr, given = nullptr;
  ASSERT_TRUE(CreatePipe(&given, &password, &inherit, 0));
  SetHandleInformation(password, HANDLE_FLAG_INHERIT, 0);
  const HANDLE err = CreateFileW((dir_ + L".err").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 0, nullptr);
  std::wstring line = L"\"" + Win(VELLORAN_CLI_EXE) + L"\" --password-file - " +
                      (fault.inPlace ? L"--in-place" : L"-o \"" + output + L"\"") + (fault.force ? L" --force" : L"") +
                      L" \"" + doc + L"\"" + (fault.then ? L" \"" + kept + L"\"" : L"");
  PROCESS_INFORMATION pi = Start(line, {.in = given, .out = err, .err = err});
  CloseHandle(given);
  CloseHandle(err);
  if (fault.linkFails) FailLinks(pi, fault.linkFails);
  Inject(status, "move:" + Unix(Doc(L"out")), Options(fault.options, doc, output, Doc(L"out")));
  DWORD n = 0;
  WriteFile(password, "FAULTS\n", 7, &n, nullptr);
  CloseHandle(password);
  if (fault.meanwhile) {
    Until([&] { return std::filesystem::exists(Win(status + ".new")); }, "the new file");
    Write(output, other);
    std::filesystem::remove(Win(status + ".gate"));
  }
  const DWORD code = Ended(pi, "the command line");
  Inject(status, "stop", {});

  const std::string calls = Calls(status);
  if (!fault.linkFails) {
    EXPECT_NE(calls.find('!'), calls.npos) << "no call was made to fail; strace saw: " << calls;
  }
  EXPECT_TRUE(std::regex_match(calls, std::regex(fault.calls))) << "strace saw: " << calls;
  EXPECT_EQ(code, fault.exit);
  std::string told = *fault.told ? "velloran-alder-cli: " + Narrow(doc) + ": " + fault.told + "\r\n" : "";
  if (const size_t at = told.find("{out}"); at != told.npos) told.replace(at, 5, Narrow(output));
  const Bytes said = Read((dir_ + L".err"));
  if (fault.then)
    told += "velloran-alder-cli: " + Narrow(kept) + ": Can't open file-save: " + Narrow(kept) +
            " can't be replaced: Access denied.\r\n";
  EXPECT_EQ(std::string(said.begin(), said.end()), told);
  const bool there = fault.inPlace || fault.force || fault.meanwhile || fault.encoded;
  Names files = fault.inPlace ? Names{L"out\\doc.txt"} : Names{L"in.txt"};
  if (there && !fault.inPlace) files.push_back(L"out\\out.txt");
  if (fault.then) {
    files.insert(files.begin(), L"kept.txt");
    EXPECT_EQ(Read(kept), other);
  }
  EXPECT_EQ(FilesOnce(files), files);
  if (!fault.inPlace) {
    EXPECT_EQ(Read(doc), original);
  }
  if (there) {
    EXPECT_EQ(Read(output), fault.encoded ? Encoded(original, L"FAULTS")
                                          : fault.force || fault.meanwhile ? other : original);
  }
}

// The wineserver's look-ups in the output's folder fail from its rename on (the third comes from the
// program's look at the output it replaces, before the move): the move is done and reported failed,
// and the output cannot be looked at.
constexpr char Unseen[] = "-P {new} -P {folder} -e trace=rename,readlink -e inject=readlink:error=ENOMEM:when=4+";
constexpr char UnseenCalls[] = "readlink readlink readlink rename readlink!.*";
// What the wineserver does with the new file from its flush on, nothing made to fail.
constexpr char Seen[] = "-P {new} -e trace=link,rename";
constexpr char UnseenTold[] =
    "can't tell whether {out} is its encoding or as it was: the move was reported failed (Not enough memory.), and "
    "the output can't be looked at";

INSTANTIATE_TEST_SUITE_P(
    Cli, CliInjected,
    ::testing::Values(
        CliFault{"ReplacedButUnseen", false, true, false, Unseen, 3, UnseenTold, UnseenCalls, true},
        CliFault{"InPlaceButUnseen", true, false, false, Unseen, 3, UnseenTold, UnseenCalls, true},
        // A document after one whose output can't be told is refused in its own words.
        CliFault{"InPlaceButUnseenThenOneRefused", true, false, false, Unseen, 3, UnseenTold, UnseenCalls, true, 0,
                 true},
        // Without --force, an output made meanwhile is kept even where the wineserver's look at it
        // fails, which it takes as no file there.
        CliFault{"KeepsAFileMadeMeanwhileThoughItsLookFails", false, false, true,
                 "-P {z:}{out} -e trace=stat,link,rename -e inject=stat:error=EIO:when=1", 1,
                 "Can't open file-save: can't move the new file to {out}: File already exists.", "stat! link", false},
        // Where the file system has no second names, the move, which never replaces either: under Wine
        // a look and then a rename, so that a file made before the look is kept (one made between
        // the two would be replaced, as Windows never does).
        CliFault{"MovesWhereLinksAreNotToBeHad", false, false, false, Seen, 0, "", "rename\\w*", true,
                 ERROR_NOT_SUPPORTED},
        CliFault{"KeepsAFileMadeMeanwhileWhereLinksAreNotToBeHad", false, false, true, Seen, 1,
                 "Can't open file-save", "", false, ERROR_INVALID_FUNCTION},
        // A link that fails otherwise leads to a look at the output, never to a move that may replace.
        CliFault{"LooksAtTheOutputWhenItsLinkFails", false, false, false,
                 "-P {new} -e trace=link,rename -e inject=link:error=EIO:when=1", 1,
                 "Can't open file-save", "link!", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
