// macOS elevation: the bundle's own elev_mac runs the runner with
// administrator rights as a prepare-only run; then the runner runs again as
// the user.
#include "macos/elevation_mac.h"

#include <sys/stat.h>
#include <unistd.h>

#include "runner/elevation.h"
#include "runner/elevation_relaunch.h"
#include "runner/folders.h"
#include "runner/run_context.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/spawner.h"

namespace {

// The prompt argument's buffer: "--prompt=" and at most 1014 characters of
// the App Name.
constexpr size_t kPromptLimit = 1023;

// The executable and the resources the run reads from its bundle, copied to
// the same places below the private folder, so that the elevated run and
// the relaunch read nothing another user could change meanwhile. Returns
// the executable's copy.
std::string copyBundleRunner(const std::string& elevationFolder, const std::string& exeFolder,
                             const std::string& exePath) {
  for (const char* folder : {"Contents", "Contents/MacOS", "Contents/Resources", "Contents/Resources/params.lproj"}) {
    mkdir((elevationFolder + "/" + folder).c_str(), 0700);
  }
  for (const char* resource : {"AppParams.excludefromsigning", "params.lproj/locversion.plist", "Tail"}) {
    std::string from;
    setPath(from, exeFolder, "..", "Resources", resource);
    if (access(from.c_str(), F_OK) == 0) {
      copyIntoElevationFolder(elevationFolder, from, std::string("Contents/Resources/") + resource);
    }
  }
  return copyIntoElevationFolder(elevationFolder, exePath,
                                 "Contents/MacOS/" + exePath.substr(exePath.rfind('/') + 1));
}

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
  refuseRepeatedElevation(argc, argv);
  logMessage("[SUDO] Elevation required.\n");
  logMessage("[SUDO] On OS X, UI-based elevation utility is required. Using bundled 'elev_mac'\n");
  std::string elevMac;
  setPath(elevMac, exeFolder, "..", "Resources", "elev_mac");
  logMessage("[SUDO] Elev_mac path is %s\n", elevMac.c_str());
  std::string runnerCopy = copyBundleRunner(elevationFolder, exeFolder, exePath);

  std::unique_ptr<Spawner> elevated = createSpawner();
  setSpawnerExe(*elevated, elevMac);
  addSpawnerArg(*elevated, ("--prompt=" + appName).substr(0, kPromptLimit));
  addSpawnerArg(*elevated, runnerCopy);
  for (int i = 1; i < argc; ++i) addSpawnerArg(*elevated, argv[i]);
  addSpawnerArg(*elevated, kPrepareOnlyArgument);
  runElevatedSetupThenRelaunch(elevated, runnerCopy, argc, argv, silent);
}
