#include "support/spawner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/log.h"

std::unique_ptr<Spawner> createSpawner() {
  logMessage("[Spawner] Creating spawner\n");
  return std::make_unique<Spawner>();
}

void setSpawnerExe(Spawner& spawner, const std::string& exe) {
  logMessage("[Spawner] Setting spawner exe to %s\n", exe.c_str());
  fflush(stdout);
  addSpawnerArg(spawner, exe);
}

void addSpawnerArg(Spawner& spawner, const std::string& argument) {
  if (spawner.entries.size() >= Spawner::kMaxEntries) {
    logMessage("[Spawner] WARNING: couldn't append argument %s\n", argument.c_str());
    return;
  }
  logMessage("[Spawner] Appended argument %s\n", argument.c_str());
  spawner.entries.push_back(argument);
}

int runSpawnerAndWait(Spawner& spawner, const char* folder) {
  // What this process printed so far goes out before anything the child
  // prints to the same streams.
  fflush(stdout);
  fflush(stderr);
  char** envp = getEnvP();
  std::vector<char*> argv;
  for (std::string& entry : spawner.entries) argv.push_back(entry.data());
  argv.push_back(nullptr);
  const char* program = spawner.entries.empty() ? "" : spawner.entries[0].c_str();

  // The child changes to the folder itself: this process's current folder
  // stays put for its other threads. A folder this process could not change
  // to leaves the child in the current one, as a chdir here would.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int folderFd = -1;
  if (folder != nullptr) {
    folderFd = open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0 && (faccessat(folderFd, ".", X_OK, AT_EACCESS) != 0 ||
                          posix_spawn_file_actions_addfchdir_np(&actions, folderFd) != 0)) {
      close(folderFd);
      folderFd = -1;
    }
  }
  pid_t pid = 0;
  int spawnResult = posix_spawn(&pid, program, folderFd >= 0 ? &actions : nullptr, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  if (folderFd >= 0) close(folderFd);
  if (spawnResult != 0) {
    logMessage("Launch Error %d.\n", spawnResult);
    return -1;
  }
  logMessage("Spawn call returned %d.\n", spawnResult);
  int status = 0;
  pid_t waited;
  while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited < 0) {
    // With SIGCHLD ignored the child is reaped unseen (ECHILD): its exit code
    // is gone, and a 0 made up from nothing would read as success.
    logMessage("[Spawner] Waiting for %d failed: %s\n", static_cast<int>(pid), strerror(errno));
    return -1;
  }
  logMessage("Spawn call done %d %d.\n", static_cast<int>(pid), status);
  if (WIFSIGNALED(status)) {
    logMessage("[Spawner] runSpawnerAndWait returned %d\n", 0);
    return 0;
  }
  return WEXITSTATUS(status);
}

void deleteSpawner(std::unique_ptr<Spawner>& spawner) { spawner.reset(); }

void keepOnlyEnvironment(const std::function<bool(std::string_view name)>& keep) {
  std::vector<std::string> refused;
  for (char** entry = getEnvP(); entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view variable = *entry;
    std::string_view name = variable.substr(0, variable.find('='));
    if (!keep(name)) refused.emplace_back(name);
  }
  for (const std::string& name : refused) unsetenv(name.c_str());
}
