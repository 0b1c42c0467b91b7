// The elevating build. Until the elevated relaunch lands, it ends the run
// like the non-elevating build.
#include "runner/elevation.h"
#include "runner/runner.h"

void doElevatedSetupAndLaunch(const std::string&, int, char**, bool) { exitRun(1); }

bool isElevatingBuild() { return true; }
