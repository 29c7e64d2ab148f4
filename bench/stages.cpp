#include "bench/stages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "encoder/cells.h"
#include "encoder/docfile.h"
#include "encoder/encoder.h"
#include "encoder/kodovac.h"
#include "encoder/lanes.h"
#include "password/heslo.h"
#include "tests/support/files.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first
#include <psapi.h>
#endif

// The dialog is not there: no box is shown (shell/quiet.cpp does the rest).
void ShellBox(Ctl, const wchar_t*, const wchar_t*) {}

namespace {

namespace fs = std::filesystem;
fs::path dir;
std::wstring doc, huge, stem;
std::string encoded;  // the first output of the largest document: every later one must equal it

void Paths(const std::wstring& in) {
  wcscpy(bufOpen, in.c_str());
  wcscpy(bufSave, stem.c_str());
}

// 20 different keys: all 20 entries flip. Typed again before each run and each staged pass, since
// a finished run zeroes it; a pass without it would measure nothing.
void TypePassword() {
  ZeroHeslo();
  for (int32_t code = 1; code <= MaxHeslo; ++code) Heslo(code * 2);
}

void Keyed() {
  if (hesloPoc == 0) Fail("a pass ran with no password");
}

void Whole() {
  Paths(doc);
  TypePassword();
  Keyed();
  if (RunEncoding(nullptr) != Outcome::Finished) std::abort();
}

std::string ReadAll(const fs::path& file) {
  std::ifstream f(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

void CountPass() {
  Paths(doc);
  if (Pole() != MaxPoc) std::abort();
}

void RefuseHuge() {
  Paths(huge);
  if (RunEncoding(nullptr) != Outcome::Refused) std::abort();
}

// A run made of its stages, in the order a run takes them and on a fresh buffer, so that the first
// touch of each page (a large part of a run) falls into the stage that does it, as in a real run:
// the stages' times add up to the run's.
constexpr const char* StageNames[] = {"count", "allocation", "expansion", "pass", "compaction", "release"};
constexpr int StageCount = int(std::size(StageNames));

void StagedRun(double (&seconds)[StageCount]) {
  using Clock = std::chrono::steady_clock;
  Paths(doc);
  TypePassword();
  auto at = Clock::now();
  int next = 0;
  auto lap = [&](bool ok) {
    if (!ok) std::abort();
    const auto now = Clock::now();
    seconds[next++] = std::chrono::duration<double>(now - at).count();
    at = now;
  };
  lap((POC = Pole()) == MaxPoc);
  randCislo = SizeClass(POC);
  lap((pBuf = NewCells(POC)) != nullptr);
  lap(TextBinary());
  Keyed();
  Kodovac();
  lap(true);
  lap(BinaryText());
  std::free(pBuf);
  pBuf = nullptr;
  lap(true);
}

// The least the design allows: the document read twice and written once, a byte at a time through
// the same streams, and a new buffer written once, changed by the run's own pass, and read once.
uint32_t* volatile escape;  // the floor's buffer escapes, so its sweeps cannot be left out
uint32_t volatile total;
std::string docBytes;   // the largest document in memory, and an output's room, for the traffic alone
std::string outBytes;
constexpr size_t Cells = size_t(8) * MaxPoc;

// A new buffer taken as a run takes it (the least this system allows), written, changed by change and
// read, each sweep in a plain loop; sum goes into what is written and comes back with what is read.
uint32_t Sweeps(uint32_t sum, void (*change)(uint32_t* buf)) {
  uint32_t* buf = NewCells(MaxPoc);
  if (!buf) std::abort();
  escape = buf;
  for (size_t i = 0; i < Cells; ++i) buf[i] = uint32_t(i) + sum;
  escape = buf;
  change(buf);
  escape = buf;
  for (size_t i = 0; i < Cells; ++i) sum += buf[i];
  std::free(buf);
  return sum;
}

// The pass is the design's own, one stride for each entry of the password: the run's, on this buffer.
void Pass(uint32_t* buf) {
  TypePassword();
  Keyed();
  POC = MaxPoc;
  randCislo = SizeClass(MaxPoc);
  pBuf = buf;
  Kodovac();
  pBuf = nullptr;
}

void Floor() {
  uint32_t sum = 0;
  for (int pass = 0; pass < 2; ++pass) {
    FILE* f = OpenDoc(doc.c_str());
    for (int c; (c = ReadByte(f)) != EOF;) sum += uint32_t(c);
    fclose(f);
  }
  sum = Sweeps(sum, Pass);
  wchar_t tmp[TempLen];
  FILE* f = CreateTemp((stem + L".out").c_str(), TempId(), tmp);
  for (uint32_t i = 0; i < MaxPoc; ++i) WriteByte(int(i + sum) & 0xFF, f);
  Commit(f);  // the output must be on the disk before it replaces anything
  RemoveTemp(tmp);
  fclose(f);
  total = sum;
}

// The design's memory traffic and nothing else, for the record of how far the design stands from
// the machine: the document read and the output written in memory, the cells written on a fresh
// block, one sweep that reads and writes each cell, and one that reads it.
void Traffic() {
  uint32_t sum = 0;
  for (const char c : docBytes) sum += uint8_t(c);
  sum = Sweeps(sum, [](uint32_t* buf) {
    for (size_t i = 0; i < Cells; ++i) buf[i] ^= 1;
  });
  for (size_t i = 0; i < MaxPoc; ++i) outBytes[i] = char(i + sum);
  escape = reinterpret_cast<uint32_t*>(outBytes.data());
}

// Whole runs with each kind of loops, up to the widest: the one a run takes where the processor has it.
template <int Kind>
void WholeWith() {
  widestLoops = Kind;
  Whole();
  widestLoops = LoopKinds - 1;
}
constexpr void (*WholeBy[])() = {WholeWith<0>, WholeWith<1>, WholeWith<2>};

}  // namespace

const Measure Measures[] = {
    {"run", Whole}, {"count", CountPass}, {"floor", Floor}, {"memory_traffic", Traffic}, {"refuse_4GiB", RefuseHuge},
};
const int MeasureCount = int(std::size(Measures));

double Seconds(void (*once)()) {
  const auto t0 = std::chrono::steady_clock::now();
  once();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

int Rounds = 7;  // of every measurement in turns

// Measured in turns, the best of each: the machine's pace drifts, and a ratio of two measurements
// made far apart would show the drift.
double InTurns(void (*a)(), void (*b)(), const char* what) {
  double ta = 1e9, tb = 1e9;
  for (int round = 0; round < Rounds; ++round) {
    ta = std::min(ta, Seconds(a));
    tb = std::min(tb, Seconds(b));
  }
  std::printf("%s: %.1f ms / %.1f ms (in turns, best of %d each) = %.2f\n", what, ta * 1e3, tb * 1e3, Rounds,
              ta / tb);
  return ta / tb;
}

// Staged runs in turns with whole runs, the fastest of each: noise only adds, and the stages of one
// staged run add up to it, where medians taken stage by stage need not add up to anything.
static void Stages() {
  double best[StageCount], bestTotal = 1e9, bestRun = 1e9;
  for (int round = 0; round < Rounds; ++round) {
    double one[StageCount];
    StagedRun(one);
    CheckOutput(Folder() / "out.bin");
    double total = 0;
    for (const double t : one) total += t;
    if (total < bestTotal) {
      bestTotal = total;
      std::copy(std::begin(one), std::end(one), best);
    }
    bestRun = std::min(bestRun, Seconds(Whole));
    CheckOutput(Folder() / "out.bin");
  }
  for (int i = 0; i < StageCount; ++i)
    std::printf("stage %-10s %9.2f ms (within a run on a fresh buffer)\n", StageNames[i], best[i] * 1e3);
  std::printf("stages together %7.2f ms; a whole run alongside %.2f ms (in turns, best of %d each)\n",
              bestTotal * 1e3, bestRun * 1e3, Rounds);
}

void Fail(const char* what) {
  std::fprintf(stderr, "benchmark check failed: %s\n", what);
  std::error_code ec;
  fs::remove_all(dir, ec);  // the documents go all the same
  std::exit(1);
}

void CheckOutput(const std::filesystem::path& out) {
  const std::string bytes = ReadAll(out);
  if (bytes.size() != MaxPoc) Fail("an output of the largest document has another length");
  if (bytes == docBytes) Fail("an output of the largest document equals its input");
  if (encoded.empty()) encoded = bytes;
  if (bytes != encoded) Fail("two outputs of the largest document with one password differ");
}

void Cleanup() { fs::remove_all(dir); }
std::filesystem::path Folder() { return dir; }

void ChecksOnly() { Rounds = 2; }

// Every kind of loops gives the same bytes, and what each narrower kind costs the run.
static void EveryKindOfLoops() {
  if (LoopKinds > int(std::size(WholeBy))) Fail("more kinds of loops than the benchmark runs");
  for (int kind = 0; kind < LoopKinds; ++kind) {
    WholeBy[kind]();
    CheckOutput(Folder() / "out.bin");
  }
  for (int kind = 0; kind + 1 < LoopKinds; ++kind) {
    const std::string what = std::string("run with the ") + loopKinds[kind].name + " loops / with the " + loopKinds[kind + 1].name;
    InTurns(WholeBy[kind], WholeBy[kind + 1], what.c_str());
  }
}

void Summary(double peakMegabytes) {
  std::printf("peak memory of a run above the process's own and the buffer's %.1f MB: %.2f MB\n",
              double(MaxPoc) * 32 / 1e6, peakMegabytes);
  Stages();
  InTurns(RefuseHuge, CountPass, "refusing a 4 GiB document / counting the largest");
  EveryKindOfLoops();
  InTurns(Floor, Traffic, "floor / the design's memory traffic alone, on a fresh block");
  InTurns(Whole, Floor, "run / floor");
}

void Prepare() {
  // A folder of its own: the suite runs the benchmarks' checks side by side.
  dir = fs::temp_directory_path() / ("velloran-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  std::mt19937 gen(1);
  {
    std::ofstream f(dir / "doc.bin", std::ios::binary);
    for (uint32_t i = 0; i < MaxPoc; ++i) f.put(char(gen()));
  }
  { std::ofstream f(dir / "huge.bin", std::ios::binary); }
  fs::resize_file(dir / "huge.bin", (uintmax_t(1) << 32) + 1);  // sparse
  docBytes = ReadAll(dir / "doc.bin");
  outBytes.assign(MaxPoc, 0);
  doc = Wide(dir / "doc.bin");
  huge = Wide(dir / "huge.bin");
  stem = Wide(dir / "out");
  TypePassword();
}

#ifdef _WIN32
static PROCESS_MEMORY_COUNTERS Memory() {
  PROCESS_MEMORY_COUNTERS pmc{};
  GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
  return pmc;
}
#else
static double Status(const char* field) {  // in bytes
  std::ifstream f("/proc/self/status");
  for (std::string line; std::getline(f, line);)
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(std::strlen(field))) * 1024;
  return 0;
}
#endif

double PeakRunMegabytes() {
#ifdef _WIN32
  const double before = double(Memory().WorkingSetSize);
  Whole();
  const double peak = double(Memory().PeakWorkingSetSize);
#else
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const double before = Status("VmRSS:");
  Whole();
  const double peak = Status("VmHWM:");
#endif
  return (peak - before - double(MaxPoc) * 32) / 1e6;
}
