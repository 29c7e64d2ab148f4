// The command-line program as a script runs it: one run at the largest document against the floor
// of the design, the same run within this process and a plain cp of the document, and a batch of
// small documents, timed per document.
//
//   velloran_cli_bench [--checks] [COMMAND...]   the program to run; by default the Linux one beside
//                                               this; --checks: a few rounds, for the checks only
//
// Under Wine the floor stays the native one, and the run includes Wine's start of the program.
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/stages.h"
#include "tests/support/spawn.h"

namespace {

std::vector<std::string> command;
constexpr int Batch = 100;
constexpr size_t Small = 1'000;  // bytes of each document of the batch

// Runs all in the documents' folder; a failure ends the benchmark.
void Start(const std::vector<std::string>& all) {
  const int status = Spawn({all, Folder().string()});
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed with status %d\n", all[0].c_str(), status);
    std::exit(1);
  }
}

void Run(const std::vector<std::string>& args) {
  std::vector<std::string> all = command;
  all.insert(all.end(), args.begin(), args.end());
  Start(all);
}

void Largest() { Run({"--password-file", "pass", "--force", "-o", "cli.out", "doc.bin"}); }
void Copy() { Start({"cp", "doc.bin", "cp.out"}); }  // the least a process does with the document

std::vector<std::string> batch = {"--password-file", "pass", "--force", "-d", "batch-out"};
void OfBatch() { Run(batch); }

const Measure& Named(const char* name) {
  for (int i = 0; i < MeasureCount; ++i)
    if (std::strcmp(Measures[i].name, name) == 0) return Measures[i];
  std::abort();
}

}  // namespace

int main(int argc, char** argv) {
  const bool checks = argc > 1 && std::strcmp(argv[1], "--checks") == 0;
  if (checks) ChecksOnly();
  command.assign(argv + 1 + checks, argv + argc);
  const bool native = command.empty();  // the design's floor is the native one's measure
  if (native) command = {VELLORAN_CLI};
  Prepare();
  std::ofstream(Folder() / "pass") << "BDFHJLNPRTVXZ24680\xC2\xA3 \n";  // the keys of codes 2, 4 ... 40, as the run
  std::filesystem::create_directory(Folder() / "batch-out");
  std::mt19937 gen(2);
  for (int n = 0; n < Batch; ++n) {
    const std::string name = "small" + std::to_string(n) + ".bin";
    std::ofstream f(Folder() / name, std::ios::binary);
    for (size_t i = 0; i < Small; ++i) f.put(char(gen()));
    batch.push_back(name);
  }
  const double ratio = InTurns(Largest, Named("floor").once, "command line at 2,800,000 bytes / floor");
  if (native) std::printf("  %s 1.3 times the floor\n", ratio <= 1.3 ? "within" : "NOT within");
  CheckOutput(Folder() / "cli.out");
  InTurns(Largest, Named("run").once, "command line at 2,800,000 bytes / the same run within this process");
  CheckOutput(Folder() / "cli.out");
  CheckOutput(Folder() / "out.bin");
  InTurns(Largest, Copy, "command line at 2,800,000 bytes / cp of the document");
  double best = 1e9;
  const int rounds = checks ? 1 : 5;
  for (int round = 0; round < rounds; ++round) best = std::min(best, Seconds(OfBatch));
  std::printf("batch of %d documents of %zu bytes: %.1f ms, %.2f ms a document (best of %d)\n", Batch, Small,
              best * 1e3, best * 1e3 / Batch, rounds);
  Cleanup();
}
