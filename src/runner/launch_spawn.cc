#include "runner/launch_spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runner/launch.h"
#include "runner/run_context.h"
#include "support/log.h"
#include "support/spawner.h"

namespace {

// Starts the program without waiting; 0 or the start's error number.
int startProgram(const std::vector<std::string>& arguments, pid_t& child) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), getEnvP());
}

}  // namespace

int spawnJava(const PreparedLaunch& launch) {
  requireTrustedJava(launch.command.program);
  logMessage("[Extractor] Attempting spawn launch\n");
  logStartSection("Spawn launch\n");
  closeLoggedFile();
  pid_t child = 0;
  int error = startProgram(launch.arguments, child);
  if (error != 0) logError("Launch Error %d.\n", error);
  return error;
}

int runCompatibilityCheck(const PreparedLaunch& launch) {
  requireTrustedJava(launch.command.program);
  closeLoggedFile();
  pid_t child = 0;
  int error = startProgram(launch.arguments, child);
  if (error != 0) {
    logError("Launch Error %d.\n", error);
    return -1;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
