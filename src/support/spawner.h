#pragma once
// Starts a program with posix_spawn and the process environment and waits for
// its exit code.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// Program path and arguments: at most 499 entries (the program first).
struct Spawner {
  static constexpr size_t kMaxEntries = 499;
  std::vector<std::string> entries;
};

std::unique_ptr<Spawner> createSpawner();

/// Must be the first entry added.
void setSpawnerExe(Spawner& spawner, const std::string& exe);

/// Drops the argument with a warning once the list holds 499 entries.
void addSpawnerArg(Spawner& spawner, const std::string& argument);

/// Starts entry 0 (no PATH search) and waits. Returns the exit status, 0 when
/// a signal ended the child, -1 when it could not be started or its end could
/// not be waited for (SIGCHLD ignored, say). With a folder, the child starts
/// there (in the current folder when that one cannot be entered); the
/// process's own current folder never changes.
int runSpawnerAndWait(Spawner& spawner, const char* folder = nullptr);

void deleteSpawner(std::unique_ptr<Spawner>& spawner);

/// The environment every child inherits.
char** getEnvP();

/// Removes from the process environment every variable whose name `keep`
/// refuses, so that no program started later (through the Spawner, a shell or
/// posix_spawn) inherits it.
void keepOnlyEnvironment(const std::function<bool(std::string_view name)>& keep);
