#pragma once
// What one run of the runner knows, filled stage by stage from the command
// line to the launch, and the few helpers every stage shares. The stages
// (start-up, extraction, JRE, launch, elevation) include this, never the
// entry (runner.h).

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "archive/p2archive.h"
#include "support/props.h"
#include "support/tail.h"

/// The argument that marks the elevated prepare-only run.
inline constexpr const char* kPrepareOnlyArgument = "QVPREPARE_FOR_LAUNCH_ONLY";

/// Everything one run knows; filled stage by stage and kept until the exit.
struct RunContext {
  // Command line: the vector given to main, the run's only copy of it.
  int argc = 0;
  char** argv = nullptr;
  /// The runner's own file, as the system names it.
  std::string absolutePath;
  bool prepareOnly = false;

  // Params block and tail.
  PropsBuffer props;
  TailFields tail;
  std::optional<std::string> dynamicUpdateUrl;
  std::string updateBaseUrl;
  bool silent = false;
  bool autotest = false;
  bool matchVersions = false;
  /// The last force_spawn Param was exactly "true" (read by the macOS launch).
  bool forceSpawn = false;
  std::optional<std::vector<unsigned char>> splashImage;
  std::string jreName;
  ArchiveKey key;
  bool hasGu = false;

  // Install layout.
  std::string sharedDir;
  std::string masterFolder;
  /// Empty when the install is this run's to write (its owner, or no install
  /// yet). Otherwise (an all-users install started by another user) the
  /// user's own folder, mode 0700, for the log file and the launch
  /// properties file: <home>/.Quolvane/Quolvane-<App Name>/QVUserLaunch.
  std::string privateFolder;

  /// The tail stream, standing on the next embedded file.
  FILE* tailStream = nullptr;

  // Extraction.
  std::string guAppFolder;
  std::string lzmaPath;
  /// bin/unpack200 of the JRE app folder once the JRE stage has finished.
  std::string jreUnpack200;

  /// The program name as the runner was started (element 0 of argv).
  const char* programName() const { return argc > 0 ? argv[0] : ""; }
  /// The arguments after the program name (the prepare-only marker included).
  std::vector<std::string> arguments() const {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  }
};

/// Ends the process; every exit of a run goes through here.
[[noreturn]] void exitRun(int status);

/// Ends the run with exit status 1 when this is a run as root and another
/// user could have changed the program (mayRunAsRoot).
void requireTrustedProgram(const std::string& program);

/// requireTrustedProgram for a program of a Java home, its bin and lib
/// trees included (mayRunJavaAsRoot).
void requireTrustedJava(const std::string& java);

/// True when the last element of the vector equals the prepare-only marker.
bool isPrepareOnlyRun(int argc, char** argv);

/// The program path itself when absolute, else the working folder, '/' and
/// the path (no search, no resolution of links, "." or "..").
std::string getAbsoluteExePath(const std::string& programPath);
