#pragma once
// The macOS form of the elevation, with the bundle's folders.

#include <string>

/// Runs <exeFolder>/../Resources/elev_mac "--prompt=<App Name>" exePath
/// argv[1..] QVPREPARE_FOR_LAUNCH_ONLY and waits, then exePath argv[1..];
/// never returns. The form of runner/elevation.h takes both paths from
/// argv[0]. The private elevation folder goes as there.
[[noreturn]] void doElevatedSetupAndLaunch(const std::string& appName, int argc, char** argv, bool silent,
                                           const std::string& exeFolder, const std::string& exePath,
                                           const std::string& elevationFolder);
