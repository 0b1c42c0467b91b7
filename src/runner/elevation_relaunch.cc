#include "runner/elevation_relaunch.h"

#include <cstdlib>

#include "runner/runner.h"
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

void refuseRepeatedElevation(int argc, char** argv) {
  if (isPrepareOnlyRun(argc, argv)) {
    logMessage("[SUDO] This is the elevated setup and it cannot install either; will not elevate again\n");
    exitRun(1);
  }
  if (!gIsRelaunchAfterElevation) return;
  logMessage("[SUDO] The elevated setup installed nothing (cancelled or refused); will not elevate again\n");
  exitRun(1);
}

void runElevatedSetupThenRelaunch(std::unique_ptr<Spawner>& elevated, const std::string& runnerPath, int argc,
                                  char** argv, bool silent) {
  logBanner("[SUDO] ======      Launching elevated setup    ======\n");
  if (!silent) {
    showSplash();
    setProgress(-1);
  }
  // A refused password or a failed install is noticed by the relaunch.
  runSpawnerAndWait(*elevated);
  if (!silent) hideSplash();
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
