// GoogleTest watches each thread that keeps a value of its own (a trace, a failure) from a thread it
// starts at that moment. A short test program exits a few milliseconds later, and Wine 8 ends a
// thread that is still starting by taking the whole process down with a segmentation fault, after
// every test has passed. So a test program waits at its exit until each of its threads has started.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>

namespace {

LONG started = 1;  // threads that have run the program's thread callbacks; the main thread from the first

// Called in each thread once Wine has set it up, before the thread's own function runs.
void NTAPI Attach(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) InterlockedIncrement(&started);
  if (reason == DLL_THREAD_DETACH) InterlockedDecrement(&started);
}
__attribute__((section(".CRT$XLV"), used)) const PIMAGE_TLS_CALLBACK threadCallback = Attach;

LONG Threads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  LONG n = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++n;
  CloseHandle(snapshot);
  return n;
}

void WaitStarted() {
  // A guard against a hang, long enough for any machine: a thread starts within milliseconds.
  for (const DWORD since = GetTickCount(); Threads() > started && GetTickCount() - since < 60'000;) Sleep(1);
}

[[maybe_unused]] const int atExit = std::atexit(WaitStarted);

}  // namespace
