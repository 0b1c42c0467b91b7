// macOS launch, on the run thread: the GU's main runs in this process while
// the main thread keeps the AppKit event loop; the process ends once main
// has returned and the VM is gone.
#include "macos/launch_mac.h"

#import <Foundation/Foundation.h>

#include <unistd.h>

#include <optional>

#include "launcher/jnilauncher.h"
#include "macos/jvmlibrary_mac.h"
#include "macos/jre_bundle_mac.h"
#include "runner/launch_spawn.h"
#include "macos/url_handler.h"
#include "support/log.h"
#include "support/paths.h"

namespace {

void addLimited(std::vector<std::string>& list, const std::string& entry, const char* what) {
  if (list.size() < kInProcessListSlots) {
    list.push_back(entry);
  } else {
    logMessage("[Extractor] No room for the %s %s in the in-process launch\n", what, entry.c_str());
  }
}

std::optional<std::string> requestedUrlProperty() {
  const char* url = getRequestedURL();
  if (url == nullptr) return std::nullopt;
  std::string copy = url;
  logMessage("[Extractor] Setting URL request dynamic property to '%s'\n", copy.c_str());
  return copy;
}

int launchInProcess(const PreparedLaunch& launch, const std::string& javaHome) {
  logMessage("[Extractor] Force spawn is %d so attempting to launch via JNI\n", 0);
  logStartSection("JNI Launch\n");
  InProcessLists lists = inProcessLists(launch);
  logMessage("[JNILaunch] [pid=%d] [mainThread=%d]\n", static_cast<int>(getpid()), [NSThread isMainThread] ? 1 : 0);
  int result = launchJavaJNI(launch.launchFile.mainClass, javaHome, lists.jvmOptions, lists.classPath,
                             lists.javaArguments);
  logMessage("[Extractor] Return code for JNI launch was %d\n", result);
  logEndSection("JNI Launch\n");
  return result;
}

}  // namespace

InProcessLists inProcessLists(const PreparedLaunch& launch) {
  const JavaCommand& command = launch.command;
  InProcessLists lists;
  for (const std::string& option : heapOptions(command.jvmMem, command.jvmStack)) {
    addLimited(lists.jvmOptions, option, "JVM option");
  }
  for (const std::string& option : command.lsoOptions) addLimited(lists.jvmOptions, option, "JVM option");
  for (const std::string& entry : launch.launchFile.classpath) {
    std::string path;
    lists.classPath.push_back(setPath(path, launch.launchedFolder, entry));
  }
  addLimited(lists.javaArguments, command.propertiesPath, "Java argument");
  for (const std::string& argument : command.extraArgs) addLimited(lists.javaArguments, argument, "Java argument");
  for (const std::string& argument : command.runnerArgs) addLimited(lists.javaArguments, argument, "Java argument");
  return lists;
}

// The pick sees both the plug-in bundle and its alias folder, with the same
// name and version, and takes whichever the listing gives first; only the
// alias holds bin/java, so a bundle's name stands for its alias.
std::string launchedJreFolderName(const std::string& picked) { return aliasJrePath(picked); }

int launchFromLaunchFile(const LaunchParams& params, int launchClass) {
  LaunchHooks hooks;
  hooks.requestedUrl = requestedUrlProperty;
  PreparedLaunch launch = prepareLaunch(params, launchClass, hooks);
  if (launchClass == 1) return runCompatibilityCheck(launch);
  if (launchClass != 0) return -1;

  logMessage("[Extractor] JRE folder is %s\n", launch.jreFolder.c_str());
  std::string bundle = launch.jreFolder + ".plugin";
  loadOSXBundle(bundle);
  std::string javaHome;
  setPath(javaHome, bundle, "Contents", "Home");
  logMessage("[Extractor] Adjusted JRE folder is %s\n", javaHome.c_str());
  if (!params.forceSpawn) {
    if (launchInProcess(launch, javaHome) == 0) return 0;
    logMessage("[Extractor] JNI launch failed. Attempting legacy spawn instead\n");
  }
  return spawnJava(launch);
}
