// macOS elevation: the bundle's own elev_mac runs the runner with
// administrator rights as a prepare-only run; then the runner runs again as
// the user.
#include "macos/elevation_mac.h"

#include "runner/elevation.h"
#include "runner/elevation_relaunch.h"
#include "runner/run_context.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/spawner.h"

namespace {

// The prompt argument's buffer: "--prompt=" and at most 1014 characters of
// the App Name.
constexpr size_t kPromptLimit = 1023;

}  // namespace

bool isElevatingBuild() { return true; }

void doElevatedSetupAndLaunch(const std::string& appName, int argc, char** argv, bool silent,
                              const std::string& elevationFolder) {
  std::string exePath = getAbsoluteExePath(argv[0]);
  doElevatedSetupAndLaunch(appName, argc, argv, silent, getAbsoluteExeDir(exePath), exePath, elevationFolder);
}

void doElevatedSetupAndLaunch(const std::string& appName, int argc, char** argv, bool silent,
                              const std::string& exeFolder, const std::string& exePath,
                              const std::string& elevationFolder) {
  refuseRepeatedElevation(argc, argv, elevationFolder);
  logMessage("[SUDO] Elevation required.\n");
  logMessage("[SUDO] On OS X, UI-based elevation utility is required. Using bundled 'elev_mac'\n");
  std::string elevMac;
  setPath(elevMac, exeFolder, "..", "Resources", "elev_mac");
  logMessage("[SUDO] Elev_mac path is %s\n", elevMac.c_str());

  std::unique_ptr<Spawner> elevated = createSpawner();
  setSpawnerExe(*elevated, elevMac);
  addSpawnerArg(*elevated, ("--prompt=" + appName).substr(0, kPromptLimit));
  addSpawnerArg(*elevated, exePath);
  for (int i = 1; i < argc; ++i) addSpawnerArg(*elevated, argv[i]);
  addSpawnerArg(*elevated, kPrepareOnlyArgument);
  runElevatedSetupThenRelaunch(elevated, exePath, argc, argv, silent, elevationFolder);
}
