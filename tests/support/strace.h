// strace put on the programs of a Windows test's own Wine prefix (tests/support/inject), for the fault
// tests of the dialog (tests/window/) and of the command line (tests/cli/).
#pragma once
#include <string>
#include <vector>

namespace e2e {

// Puts strace on a process of this test's Wine prefix and returns once strace holds it; fails saying
// why strace cannot (not installed, ptrace not allowed). tracee and options are as tests/support/inject
// takes them; "stop" ends that strace.
void Inject(const std::string& status, const std::string& tracee, const std::vector<std::string>& options);
// The calls of the log of Inject(status, ...) by the tables' names, in order, each that strace made
// fail marked with "!".
std::string Calls(const std::string& status);
// strace's options, {in}, {out} and {folder} standing for the input, the output and its folder, and
// the calls of trace= and inject= named in every form.
std::vector<std::string> Options(const char* text, const std::wstring& input, const std::wstring& output,
                                 const std::wstring& folder);

}  // namespace e2e
