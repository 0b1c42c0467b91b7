#include "runner/elevation_relaunch.h"

#include <ftw.h>

#include <cstdio>
#include <cstdlib>

#include "runner/run_context.h"
#include "splash/splash.h"
#include "support/log.h"

namespace {

// Set only in the relaunch's environment. A relaunch that needs elevation
// again means the elevated run installed nothing.
constexpr const char* kRelaunchMark = "QV_RELAUNCHED_AFTER_ELEVATION";

// Read and removed before main, so that nothing the run starts (the GU's JVM
// above all) inherits it.
const bool gIsRelaunchAfterElevation = [] {
  bool marked = getenv(kRelaunchMark) != nullptr;
  unsetenv(kRelaunchMark);
  return marked;
}();

void logBanner(const char* title) {
  logMessage("[SUDO] ==============================================\n");
  logMessage("%s", title);
  logMessage("[SUDO] ==============================================\n");
}

}  // namespace

void removeElevationFolder(const std::string& folder) {
  if (folder.empty()) return;
  // Quietly: the runs' logged lines stay as they are.
  auto removeEntry = [](const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
  };
  nftw(folder.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
}

void refuseRepeatedElevation(int argc, char** argv, const std::string& elevationFolder) {
  if (isPrepareOnlyRun(argc, argv)) {
    logMessage("[SUDO] This is the elevated setup and it cannot install either; will not elevate again\n");
    removeElevationFolder(elevationFolder);
    exitRun(1);
  }
  if (!gIsRelaunchAfterElevation) return;
  logMessage("[SUDO] The elevated setup installed nothing (cancelled or refused); will not elevate again\n");
  removeElevationFolder(elevationFolder);
  exitRun(1);
}

void runElevatedSetupThenRelaunch(std::unique_ptr<Spawner>& elevated, const std::string& runnerPath, int argc,
                                  char** argv, bool silent, const std::string& elevationFolder) {
  logBanner("[SUDO] ======      Launching elevated setup    ======\n");
  if (!silent) {
    showSplash();
    setProgress(-1);
  }
  // A refused password or a failed install is noticed by the relaunch.
  runSpawnerAndWait(*elevated);
  if (!silent) hideSplash();
  // The splash holds its image; nothing reads the folder any more.
  removeElevationFolder(elevationFolder);
  logMessage("[SUDO] Elevated setup complete\n");
  deleteSpawner(elevated);
  logMessage("[SUDO] Elevated setup complete\n");

  std::unique_ptr<Spawner> relaunch = createSpawner();
  setSpawnerExe(*relaunch, runnerPath);
  for (int i = 1; i < argc; ++i) addSpawnerArg(*relaunch, argv[i]);
  logBanner("[SUDO] ======      Relaunching post setup      ======\n");
  setenv(kRelaunchMark, "1", 1);
  int status = runSpawnerAndWait(*relaunch);
  logMessage("[SUDO] Relaunch complete\n");
  // The relaunch tells whether the install and the launch worked.
  exitRun(status < 0 ? 1 : status);
}
