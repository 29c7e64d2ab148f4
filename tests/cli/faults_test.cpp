// The Windows command line against a failing disk, under Wine: strace (tests/support/strace.h) makes
// the wineserver's calls on the output fail, and the program's CreateHardLinkW can be made to fail as
// a file system without second names would. What it tells and its exit status are true, and the
// output is its document's encoding or as it was.
#include <windows.h>
#include <tlhelp32.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/model.h"
#include "tests/support/strace.h"

namespace e2e {
namespace {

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
                 "Can't open file-save: can't move the new file to {out}: File already exists.", "", false,
                 ERROR_INVALID_FUNCTION},
        // A link that fails otherwise leads to a look at the output, never to a move that may replace.
        CliFault{"LooksAtTheOutputWhenItsLinkFails", false, false, false,
                 "-P {new} -e trace=link,rename -e inject=link:error=EIO:when=1", 1,
                 "Can't open file-save: can't move the new file to {out}: No access to memory location.", "link!",
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
