// The sweep of the command-line program's run (onecli): tests/support/sweep.h. Swept where an output
// is replaced, by --force and by --in-place, and where it is new, by -o and by -d.
#include "tests/support/sweep.h"

namespace {

class CommandLine : public Sweep {};
TEST_P(CommandLine, EveryCallFailing) { EveryCall(); }
class CommandLineCrash : public Crash {};
TEST_P(CommandLineCrash, AtEveryCall) { KillEach(); }

const Family commandFamilies[] = {With(families[1], &Family::command), With(families[2], &Family::command),
                                  With(families[0], &Family::command),
                                  With(With({"NewOutputInFolder", false, false, false}, &Family::command), &Family::folder)};
INSTANTIATE_TEST_SUITE_P(Families, CommandLine, ::testing::ValuesIn(commandFamilies), Name);
INSTANTIATE_TEST_SUITE_P(Families, CommandLineCrash, ::testing::ValuesIn(commandFamilies), Name);

}  // namespace
