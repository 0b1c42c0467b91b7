// The non-elevating build: an install that needs administrator rights fails.
#include "runner/elevation.h"
#include "runner/run_context.h"

void doElevatedSetupAndLaunch(const std::string&, int, char**, bool, const std::string&) { exitRun(1); }

bool isElevatingBuild() { return false; }
