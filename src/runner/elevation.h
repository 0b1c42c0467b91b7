#pragma once
// Installing where the user cannot write: the elevating build re-runs the
// runner through a graphical elevation utility as a prepare-only run, then
// runs it again as the user. The non-elevating build only ends the run.

#include <string>

/// Never returns. The elevated run and the relaunch start a copy of the
/// runner made in the private elevation folder (makeElevationFolder; none in
/// the non-elevating build, which only ends the run).
[[noreturn]] void doElevatedSetupAndLaunch(const std::string& appName, int argc, char** argv, bool silent,
                                           const std::string& elevationFolder);

/// True in the build that elevates (bin/runner-elevating).
bool isElevatingBuild();
