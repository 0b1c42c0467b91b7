// Linux: the GU's JVM is always a process of its own.
#include "runner/launch.h"
#include "runner/launch_spawn.h"
#include "support/log.h"

std::string launchedJreFolderName(const std::string& picked) { return picked; }

int launchFromLaunchFile(const LaunchParams& params, int launchClass) {
  PreparedLaunch launch = prepareLaunch(params, launchClass);
  if (launchClass == 0) {
    logMessage("[Extractor] JRE folder is %s\n", launch.jreFolder.c_str());
    return spawnJava(launch);
  }
  if (launchClass == 1) return runCompatibilityCheck(launch);
  return -1;
}
