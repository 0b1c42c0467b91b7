#pragma once
// Installing where the user cannot write: the elevating build re-runs the
// runner through a graphical elevation utility as a prepare-only run, then
// runs it again as the user. The non-elevating build only ends the run.

#include <string>

/// Never returns.
[[noreturn]] void doElevatedSetupAndLaunch(const std::string& appName, int argc, char** argv, bool silent);

/// True in the build that elevates (bin/runner-elevating).
bool isElevatingBuild();
