#pragma once
// Launch from the GU's launch file "QuolvaneLaunch": the java command line,
// the launch properties file, and the start of the JVM (class 0, not waited
// for) or of the JRE-compatibility check (class 1, waited for).

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/props.h"

/// Exit code of the compatibility class for a compatible java.
inline constexpr int kJreCompatibleExitCode = 72;
/// Slots of the java argument vector; the last one always stays empty.
inline constexpr size_t kJavaArgumentSlots = 500;
/// Room of the class path text, its terminating NUL included.
inline constexpr size_t kClassPathBufferSize = 50000;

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

/// The parameters of launchFromLaunchFile.
struct LaunchParams {
  std::string masterFolder;
  const PropsBuffer* props = nullptr;
  std::vector<std::string> runnerArgs;
  std::string launchedFolderName;
  /// The tail's Update URL field (with its final '/' unless "D").
  std::string updateUrlField;
  std::optional<std::string> dynamicUpdateUrl;
  /// Class 0: the JRE name; class 1: the candidate java.
  std::string jre;
  std::string minSplashMs;
  bool matchVersions = false;
  std::string installType;
  std::string runnerPath;
  bool elevatingBuild = false;
  std::optional<std::string> verpatchPath;
  /// Skip the in-process start where the platform has one (the force_spawn
  /// Param).
  bool forceSpawn = false;
  /// This user's private folder when the install belongs to another user
  /// (RunContext::privateFolder): the launch properties file goes there.
  std::string privateFolder;
};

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

/// What a platform's launch adds to the shared steps of prepareLaunch.
struct LaunchHooks {
  /// Read once the launch properties are being made; a URL becomes the
  /// dynamic property "url_req".
  std::function<std::optional<std::string>()> requestedUrl;
};

/// The JRE app folder a launch runs, given the newest entry of the JRE name
/// in the master folder; each platform has its own form (Linux: the entry).
std::string launchedJreFolderName(const std::string& picked);

/// The newest JRE app folder of the name, as launchedJreFolderName has it.
std::optional<std::string> pickLaunchedJre(const std::string& masterFolder, const std::string& jreName);

/// A launch read and written up to the start of the program.
struct PreparedLaunch {
  std::string launchedFolder;
  LaunchFileContents launchFile;
  /// Class 0: the JRE app folder.
  std::string jreFolder;
  JavaCommand command;
  /// The java argument vector, program first.
  std::vector<std::string> arguments;
};

/// The launch's shared steps: reads the launch file, makes the java copy
/// (class 0), writes the launch properties file and builds the java command
/// line, logging each. Ends the process when the launch file, the private JRE
/// or the properties file is missing.
PreparedLaunch prepareLaunch(const LaunchParams& params, int launchClass, const LaunchHooks& hooks = {});

/// Class 0's spawn, not waited for: 0 or the start's error number.
int spawnJava(const PreparedLaunch& launch);

/// Class 1: runs the check and waits; its exit code, -1 when it did not start
/// or a signal ended it.
int runCompatibilityCheck(const PreparedLaunch& launch);

/// Each platform has its own form, built on prepareLaunch.
/// Class 0: 0 when the JVM was started, else the start's error number.
/// Class 1: the child's exit code, -1 when it did not start or a signal ended
/// it. Other classes: -1.
int launchFromLaunchFile(const LaunchParams& params, int launchClass);

void launchApp(const LaunchParams& params);

/// What the installing run does in place of the launch: makes the java copy
/// bin/<launch file's App Name> of the newest JRE, so that the launches of
/// users who cannot write the install find it in place. Only logs when the
/// launch file or the JRE is missing; the launch reports those.
void prepareJavaCopy(const LaunchParams& params);

/// True when the GU's compatibility class exits with 72 under javaPath.
bool checkAppJreCompatibility(const std::string& masterFolder, const PropsBuffer& props,
                              const std::vector<std::string>& runnerArgs, const std::string& guFolderName,
                              const std::string& updateUrlField, const std::optional<std::string>& dynamicUpdateUrl,
                              const std::string& javaPath, const std::string& runnerPath);
