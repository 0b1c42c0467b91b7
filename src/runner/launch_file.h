#pragma once
// The files a launch reads: the GU's launch file "QuolvaneLaunch" and the
// JRE LSO file with the JVM options of the last successful start.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

/// The fields of the launch file, in file order.
struct LaunchFileContents {
  long version = 0;
  std::string mainClass;
  std::string classOnUpdate;
  std::string appName;
  std::string osIcns;
  bool urlRequired = false;
  long jvmMem = 0;
  long jvmStack = 0;
  std::vector<std::string> classpath;
  long extraArgsCount = 0;
  std::vector<std::string> extraArgs;
  /// Version 3 and later.
  std::optional<std::string> compatibilityClass;
  std::string postInstallClass;
  std::string preUninstallClass;
  std::vector<std::string> appJvmOptions;
  bool mustFork = false;
};

/// Reads every field the file's version has. Entries announced by a count
/// beyond the end of the file are not added.
LaunchFileContents readLaunchFile(FILE* stream);

/// The JRE LSO file: JVM options of the last successful start.
std::vector<std::string> readLsoOptions(FILE* stream);
