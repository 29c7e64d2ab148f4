// Start-up and exit of the program against the minimal program that shows the same template, started
// in turns under the same Wine: from the start to the main dialog being visible, and from WM_CLOSE to
// the end of the process. Medians, since a single start varies a lot. A third program, the minimal one
// with the start's unavoidable calls, shows how much of the difference is the program's own.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/wine.h"

namespace {

constexpr int Rounds = 21;

double Now() {
  static LARGE_INTEGER frequency;
  if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return double(now.QuadPart) / double(frequency.QuadPart);
}

struct Times {
  std::vector<double> start, exit;  // seconds
};

HWND VisibleDialog(DWORD pid) {
  for (HWND w = FindWindowExW(nullptr, nullptr, L"VelloraClass", nullptr); w;
       w = FindWindowExW(nullptr, w, L"VelloraClass", nullptr)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == pid && IsWindowVisible(w)) return w;
  }
  return nullptr;
}

bool Once(const std::wstring& exe, Times& times) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + exe + L"\"";
  const double t0 = Now();
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  HWND dialog = nullptr;
  while (!(dialog = VisibleDialog(process.dwProcessId)) && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT)
    Sleep(0);
  const double t1 = Now();
  bool ok = dialog && WaitForInputIdle(process.hProcess, 60'000) == 0;  // settled before it is closed
  const double t2 = Now();
  if (ok) PostMessageW(dialog, WM_CLOSE, 0, 0);
  ok = WaitForSingleObject(process.hProcess, 60'000) == WAIT_OBJECT_0 && ok;
  const double t3 = Now();
  if (!ok) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  times.start.push_back(t1 - t0);
  times.exit.push_back(t3 - t2);
  return ok;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The program, the minimal program, and the minimal program with the calls the start cannot leave out.
constexpr int Programs = 3;

// One measurement's medians: the program against the minimal program, and the minimal program with
// the start's calls between them.
void Row(const char* what, const double (&median)[Programs]) {
  std::printf("%s: %.1f ms / %.1f ms (minimal program, in turns, median of %d) = %.2f\n", what, median[0] * 1e3,
              median[1] * 1e3, Rounds, median[0] / median[1]);
  std::printf("  the minimal program with common controls and icons, as the start needs: %.1f ms = %.2f;"
              " the program against it: %.2f\n",
              median[2] * 1e3, median[2] / median[1], median[0] / median[2]);
}

}  // namespace

int main() {
  const std::wstring exe[Programs] = {Win(VELLORAN_EXE), Win(VELLORAN_MINIMAL_EXE), Win(VELLORAN_MINIMAL_CALLS_EXE)};
  Times times[Programs];
  for (int round = 0; round < Rounds; ++round)
    for (int i = 0; i < Programs; ++i)
      if (!Once(exe[i], times[i])) {
        std::fprintf(stderr, "velloran_startup: %ls did not start, show its dialog or end\n", exe[i].c_str());
        return 1;
      }
  double start[Programs], exit[Programs];
  for (int i = 0; i < Programs; ++i) {
    start[i] = Median(times[i].start);
    exit[i] = Median(times[i].exit);
  }
  Row("start to dialog visible", start);
  Row("WM_CLOSE to process end", exit);
}
