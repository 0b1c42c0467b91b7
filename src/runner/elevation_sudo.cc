// The elevating build: the install runs again as a prepare-only copy of the
// runner under a graphical elevation utility, then the runner runs once more
// as the user to launch what was installed.
#include "runner/elevation.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "runner/elevation_relaunch.h"
#include "runner/jreutils.h"
#include "runner/run_context.h"
#include "support/log.h"
#include "support/self.h"
#include "support/spawner.h"

namespace {

constexpr size_t kExePathBufferSize = 10000;

struct ElevationUtility {
  const char* name;
  const char* foundLine;
  /// Placed right after the utility's path; none when empty.
  const char* option;
  /// Whether the utility takes blanks escaped with a backslash.
  bool escapesBlanks;
};

constexpr ElevationUtility kUtilities[] = {
    {"gksudo", "[SUDO] Found GKSudo\n\n", "-k", true},
    {"kdesudo", "[SUDO] Found KDESudo\n\n", "", true},
    {"beesu", "[SUDO] Found BeeSU\n\n", "-m", true},
    {"pkexec", "[SUDO] Found PKExec\n\n", "", false},
};

std::string escapeSpaces(const std::string& text, bool escape) {
  if (!escape) return text;
  std::string escaped;
  escaped.reserve(text.size() * 2);
  for (char c : text) {
    if (c == ' ') escaped.push_back('\\');
    escaped.push_back(c);
  }
  return escaped;
}

// The runner's own file, as the kernel names it (at most size - 1 bytes).
int getPathToExe(std::string& path, size_t size) {
  std::vector<char> buffer(size, '\0');
  path.clear();
  if (readlink(ownExecutable(), buffer.data(), size - 1) < 0) return -1;
  path = buffer.data();
  logMessage("Path to exe is %s\n", path.c_str());
  return 0;
}

bool isInstalled(const ElevationUtility& utility) {
  fflush(stdout);
  std::string query = std::string("which ") + utility.name;
  int status = system(query.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

[[noreturn]] void failWithoutUtility() {
  const char* stars = "********************************************";
  logMessage("%s", stars);
  logMessage("[ERROR] This application requires root access, but was unable to identify a UI-based elevation utility "
             "to use.\n");
  logMessage("[ERROR] Currently supported utilities are gksudo, kdesudo, beesu and pkexec.\n");
  logMessage("%s", stars);
  fflush(stdout);
  exitRun(1);
}

}  // namespace

bool isElevatingBuild() { return true; }

void doElevatedSetupAndLaunch(const std::string&, int argc, char** argv, bool silent,
                              const std::string& elevationFolder) {
  refuseRepeatedElevation(argc, argv);
  logMessage("[SUDO] Elevation required.\n");
  logMessage("[SUDO] On Linux, UI-based elevation utility is required. Searching for an available one...\n");
  // Every query runs, whatever the earlier ones found.
  bool present[std::size(kUtilities)];
  for (size_t i = 0; i < std::size(kUtilities); ++i) present[i] = isInstalled(kUtilities[i]);
  const ElevationUtility* chosen = nullptr;
  for (size_t i = 0; i < std::size(kUtilities) && chosen == nullptr; ++i) {
    if (present[i]) chosen = &kUtilities[i];
  }
  if (chosen == nullptr) failWithoutUtility();
  logMessage("%s", chosen->foundLine);

  std::string utilityPath = runCommandGetOutput(std::string("which ") + chosen->name).value_or("");
  logMessage("[SUDO] Elevate command is located at %s\n", utilityPath.c_str());
  std::string ownPath;
  getPathToExe(ownPath, kExePathBufferSize);
  // The elevated run and the relaunch start a private copy of the file the
  // kernel started: the file at ownPath may be another user's to replace
  // while the prompt is up. The copy keeps the name it was started by.
  std::string name = argv[0];
  std::string runnerPath =
      copyIntoElevationFolder(elevationFolder, ownExecutable(), name.substr(name.rfind('/') + 1));

  std::unique_ptr<Spawner> elevated = createSpawner();
  setSpawnerExe(*elevated, escapeSpaces(utilityPath, chosen->escapesBlanks));
  if (*chosen->option != '\0') addSpawnerArg(*elevated, chosen->option);
  addSpawnerArg(*elevated, escapeSpaces(runnerPath, chosen->escapesBlanks));
  for (int i = 1; i < argc; ++i) addSpawnerArg(*elevated, escapeSpaces(argv[i], chosen->escapesBlanks));
  addSpawnerArg(*elevated, kPrepareOnlyArgument);

  runElevatedSetupThenRelaunch(elevated, runnerPath, argc, argv, silent);
}
