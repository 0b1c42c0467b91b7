#pragma once
// The steps every platform's elevation shares: the private folder with the
// copy of the runner that is elevated and relaunched, the prepare-only run
// under the splash with its cut-down environment, the relaunch as the user,
// and the bound on the chain of elevations.

#include <memory>
#include <string>

#include "support/spawner.h"

/// Makes the private folder (mode 0700, in /tmp) that holds, for the
/// elevation, the first run's LZMA tool and splash image and the copy of the
/// runner that the elevated run and the relaunch start; it notes runnerPath
/// as the path the copies were made from. The folder is removed when the
/// process ends, however it ends. Ends the run with 1 when it cannot be made.
std::string makeElevationFolder(const std::string& runnerPath);

/// Copies a file the elevated run and the relaunch read (the runner: the
/// file the kernel started) into the private elevation folder as
/// <folder>/<relative>, mode 0700, and returns the copy's path. Ends the run
/// with 1 when it cannot be copied whole: reading the file by its name would
/// read whatever stands there by then.
std::string copyIntoElevationFolder(const std::string& elevationFolder, const std::string& from,
                                    const std::string& relative);

/// The path a runner started from a copy in a private elevation folder was
/// copied from; runnerPath itself for any other runner.
std::string launchedFromPath(const std::string& runnerPath);

/// For the elevated prepare-only run: cuts the process environment down to
/// PATH, HOME, LANG, LC_*, DISPLAY, XAUTHORITY and TZ, so that nothing else
/// of the user's (JAVA_TOOL_OPTIONS, LD_PRELOAD...) reaches a program started
/// as root.
void keepElevatedRunEnvironment();

/// Ends the run with 1 when this run is the relaunch of an elevation that
/// installed nothing (a cancelled prompt, a refused password), or is itself
/// the elevated prepare-only run (the last argument of argv is the marker)
/// and still cannot install: asking again would never end.
void refuseRepeatedElevation(int argc, char** argv);

/// Runs the elevated command (the splash indeterminate around it unless
/// silent), then runnerPath (the copy) again as the user with
/// argv[1..argc-1], and ends the process with the relaunch's status.
[[noreturn]] void runElevatedSetupThenRelaunch(std::unique_ptr<Spawner>& elevated, const std::string& runnerPath,
                                               int argc, char** argv, bool silent);
