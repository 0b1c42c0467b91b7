#pragma once
// Installing where the user cannot write: the elevating build re-runs the
// runner through a graphical elevation utility as a prepare-only run, then
// runs it again as the user. The non-elevating build only ends the run.

#include <string>

/// Never returns. The private folder that holds the first run's LZMA tool
/// and splash image (none when empty) is removed once the elevated child
/// has returned.
[[noreturn]] void doElevatedSetupAndLaunch(const std::string& appName, int argc, char** argv, bool silent,
                                           const std::string& elevationFolder);

/// True in the build that elevates (bin/runner-elevating).
bool isElevatingBuild();
