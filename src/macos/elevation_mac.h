#pragma once
// The macOS form of the elevation, with the bundle's folders.

#include <string>

/// Runs <exeFolder>/../Resources/elev_mac "--prompt=<App Name>" <copy>
/// argv[1..] QVPREPARE_FOR_LAUNCH_ONLY and waits, then <copy> argv[1..];
/// never returns. <copy> is exePath copied, with the bundle resources the
/// run reads, into the private elevation folder. The form of
/// runner/elevation.h takes both paths from argv[0].
[[noreturn]] void doElevatedSetupAndLaunch(const std::string& appName, int argc, char** argv, bool silent,
                                           const std::string& exeFolder, const std::string& exePath,
                                           const std::string& elevationFolder);
