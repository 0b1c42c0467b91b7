#pragma once
// The steps every platform's elevation shares once it has its elevated
// command: the prepare-only run under the splash, the relaunch as the user,
// and the bound on the chain of elevations.

#include <memory>
#include <string>

#include "support/spawner.h"

/// Ends the run with 1 when this run is the relaunch of an elevation that
/// installed nothing (a cancelled prompt, a refused password), or is itself
/// the elevated prepare-only run (the last argument of argv is the marker)
/// and still cannot install: asking again would never end. The private
/// elevation folder (none when empty) is removed first.
void refuseRepeatedElevation(int argc, char** argv, const std::string& elevationFolder = std::string());

/// Runs the elevated command (the splash indeterminate around it unless
/// silent), then the runner again as the user with argv[1..argc-1], and ends
/// the process with the relaunch's status. The private elevation folder
/// (none when empty) is removed once the elevated command has returned.
[[noreturn]] void runElevatedSetupThenRelaunch(std::unique_ptr<Spawner>& elevated, const std::string& runnerPath,
                                               int argc, char** argv, bool silent,
                                               const std::string& elevationFolder = std::string());

/// Removes the private folder that held the first run's LZMA tool and splash
/// image for the elevation, quietly (links inside are removed as links).
void removeElevationFolder(const std::string& folder);
