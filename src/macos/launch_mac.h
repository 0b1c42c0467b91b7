#pragma once
// The macOS launch: the GU starts inside this process on the run thread
// through the JNI launch, and java is spawned only when that fails before
// main or when the package asks for a spawn (force_spawn).

#include <string>
#include <vector>

#include "runner/launch.h"

/// What the in-process start gets: the same texts the java command line
/// holds, the class path as entries instead of the "-cp" pair.
struct InProcessLists {
  /// Heap options, then the JRE LSO file's options.
  std::vector<std::string> jvmOptions;
  /// The launched folder joined with each Classpath Entry.
  std::vector<std::string> classPath;
  /// The launch properties path, the Extra Args, the runner's arguments.
  std::vector<std::string> javaArguments;
};

/// Room of the JVM options and Java arguments lists; entries beyond it are
/// left out (logged).
inline constexpr size_t kInProcessListSlots = 1000;

InProcessLists inProcessLists(const PreparedLaunch& launch);
