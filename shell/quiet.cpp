// The shell where no dialog is (the command line, the sweep's run, the benchmarks): no control to show
// a text on or to enable. The box is each program's own.
#include "shell/shell.h"

void ShellText(Ctl, const wchar_t*) {}
void ShellEnable(Ctl, bool) {}
