#pragma once
// Runs a program as a child process and captures what it prints.

#include <functional>
#include <string>
#include <vector>

struct ProcessResult {
  /// Exit status, or -1 when a signal ended the child (see `signal`).
  int exitCode = -1;
  int signal = 0;
  std::string out;
  std::string err;
  bool timedOut = false;
};

struct RunOptions {
  /// Working folder of the child; empty keeps the current one.
  std::string cwd;
  /// The child's whole environment; when empty it inherits ours.
  std::vector<std::string> env;
  /// Added to (or replacing, by name) the environment above.
  std::vector<std::string> extraEnv;
  std::string stdinText;
  /// The child is killed (SIGKILL) after this many seconds.
  int timeoutSeconds = 120;
  /// Runs in the child after fork, before exec; a non-zero result makes the
  /// child exit with 125 + that result without running the program.
  std::function<int()> beforeExec;
};

/// argv[0] is the program path (no PATH search unless it has no '/').
ProcessResult runProcess(const std::vector<std::string>& argv, const RunOptions& options = {});

/// Runs childBody in a forked child (its result is the exit status) and
/// captures what the child prints. The child starts with the state of this
/// process, so process-wide state used by the body is fresh for every call
/// only as far as the parent never touched it.
ProcessResult forkAndCapture(const std::function<int()>& childBody, const RunOptions& options = {});

/// The environment of this process as "NAME=value" texts.
std::vector<std::string> currentEnvironment();

/// PIDs of the live processes other than this one whose environment holds
/// the entry ("NAME=value") exactly; a daemon a test's program started is
/// found this way however it detached.
std::vector<int> processesWithEnvironment(const std::string& entry);

/// Kills (SIGKILL) those processes, again until a search finds none.
void endProcessesWithEnvironment(const std::string& entry);
