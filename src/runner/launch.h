#pragma once
// Launch from the GU's launch file "QuolvaneLaunch": the java copy and the
// shared steps up to the start of the JVM (class 0, not waited for) or of the
// JRE-compatibility check (class 1, waited for). The files read are in
// launch_file.h, the command line and the launch properties file in
// launch_command.h, the start in launch_spawn.h.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runner/launch_command.h"
#include "runner/launch_file.h"
#include "support/props.h"

/// Exit code of the compatibility class for a compatible java.
inline constexpr int kJreCompatibleExitCode = 72;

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
