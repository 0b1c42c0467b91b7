#pragma once
// The java command line of a launch and the launch properties file the GU
// reads its settings from.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/props.h"

struct LaunchParams;

/// Slots of the java argument vector; the last one always stays empty.
inline constexpr size_t kJavaArgumentSlots = 500;
/// Room of the class path text, its terminating NUL included.
inline constexpr size_t kClassPathBufferSize = 50000;

/// Launched folder joined with each entry, ':' between them; entries that
/// would not fit kClassPathBufferSize are dropped (logged).
std::string buildClassPath(const std::string& launchedFolder, const std::vector<std::string>& entries);

struct JavaCommand {
  std::string program;
  long jvmMem = 0;
  long jvmStack = 0;
  std::string classPath;
  std::vector<std::string> lsoOptions;
  /// None ends the vector after the options (a class 1 launch of an old file).
  std::optional<std::string> mainClass;
  std::string propertiesPath;
  std::vector<std::string> extraArgs;
  std::vector<std::string> runnerArgs;
};

/// "-Xmx<mem>m" and "-Xms<stack>m" for the values above 0.
std::vector<std::string> heapOptions(long jvmMem, long jvmStack);

/// The java argument vector, program first; at most kJavaArgumentSlots - 1
/// entries (the rest is dropped, logged).
std::vector<std::string> buildJavaArguments(const JavaCommand& command);

/// The list written to the launch properties file: a copy of params.props
/// with the launch additions (the dynamic "url_req" and the LSO options only
/// when given).
PropsBuffer buildLaunchProperties(const LaunchParams& params, const std::string& launchedFolder,
                                  const std::vector<std::string>* lsoOptions,
                                  const std::optional<std::string>& requestedUrl = std::nullopt);

/// <folder>/QVLaunchProperties-<millis>-<entry count>.
std::string makeLaunchPropertiesFile(const std::string& folder);

/// Writes the list without its final terminator; false (logged, the file
/// removed) unless every byte reached the disk.
bool writeLaunchProperties(const std::string& path, const PropsBuffer& props);

/// Writes the launch properties file into the folder, under new names while
/// that fails; the run ends with 99 when no attempt succeeds. Its path.
std::string writeLaunchPropertiesOrExit(const std::string& folder, const PropsBuffer& props);
