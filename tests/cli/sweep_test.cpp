// The sweep of the command-line program's run (onecli): tests/support/sweep.h. Swept where an output
// is replaced, by --force and by --in-place, and where it is new, by -o and by -d.
#include "tests/support/sweep.h"

namespace {

class CommandLine : public Sweep {};
TEST_P(CommandLine, EveryCallFailing) { EveryCall(); }
class CommandLineCrash : public Crash {};
TEST_P(CommandLineCrash, AtEveryCall) { KillEach(); }

constexpr Family OnCommandLine(Family f) {
  f.command = true;
  return f;
}
constexpr Family InFolder(Family f) {
  f.folder = true;
  return f;
}
const Family commandFamilies[] = {OnCommandLine(families[1]), OnCommandLine(families[2]), OnCommandLine(families[0]),
                                  InFolder(OnCommandLine({"NewOutputInFolder", false, false, false}))};
INSTANTIATE_TEST_SUITE_P(Families, CommandLine, ::testing::ValuesIn(commandFamilies), Name);
INSTANTIATE_TEST_SUITE_P(Families, CommandLineCrash, ::testing::ValuesIn(commandFamilies), Name);

}  // namespace
