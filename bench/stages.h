// What the benchmarks measure: a whole run at the largest document, its count, the least work the
// design allows (the floor) and a refusal, each as one call; the summary adds the stages of a run.
#pragma once
#include <filesystem>

struct Measure {
  const char* name;
  void (*once)();
};

extern const Measure Measures[];
extern const int MeasureCount;

void Prepare();           // writes the documents and sets the password
void Cleanup();           // removes the documents
double PeakRunMegabytes();  // peak memory of one run above the process's own and the buffer
double Seconds(void (*once)());
// a and b measured in turns, the best of each, printed as what with their ratio, which it returns.
double InTurns(void (*a)(), void (*b)(), const char* what);
std::filesystem::path Folder();  // where Prepare wrote the documents: doc.bin is the largest
void Summary(double peakMegabytes);  // ends with the ratio of the run to the floor
void ChecksOnly();  // a few rounds of each measurement: for the checks, not for the times
// What the benchmarks check of what they measure, never of a time: a failed check ends the program
// with exit status 1.
[[noreturn]] void Fail(const char* what);
// out is an output of the largest document: not the document itself, and equal to every other one.
void CheckOutput(const std::filesystem::path& out);
