#include "runner/launch.h"
#include "runner/launch_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>

#include "runner/folders.h"
#include "runner/jreutils.h"
#include "runner/run_context.h"
#include "support/file.h"
#include "support/install.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/streamutils.h"
#include "support/tail.h"

namespace {

constexpr int kLsoRetries = 5;
constexpr int kRetryWaitMs = 500;
constexpr int kPartialNameAttempts = 100;
// A logged value longer than this is cut and marked with "...".
constexpr size_t kLoggedValueLength = 99;

// Reads count string fields; those the file no longer holds are not added.
std::vector<std::string> readEntries(FILE* stream, long count, const char* label) {
  std::vector<std::string> entries;
  for (long i = 0; i < count && !feof(stream); ++i) {
    std::string entry = readString(stream, label);
    if (entry.empty() && feof(stream)) break;
    entries.push_back(std::move(entry));
  }
  return entries;
}

int readInt32(FILE* stream, const char* label) { return static_cast<int>(readInt(stream, label)); }

// The java copy named after the application, made once per JRE folder. It is
// written under a private name and renamed into place, so that an
// interrupted copy never leaves a truncated program at the final name. The
// private name is always a new file: a name that exists takes the next one.
void ensureJavaCopy(const std::string& binFolder, const std::string& program) {
  if (doesFileExist(program)) return;
  std::string java;
  setPath(java, binFolder, "java");
  std::string partial;
  for (int attempt = 0; attempt < kPartialNameAttempts; ++attempt) {
    partial = program + ".partial-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    struct stat existing;
    if (lstat(partial.c_str(), &existing) != 0) break;
  }
  bool copied = copyFile(java, partial);
  bool executable = copied && fchmodat(AT_FDCWD, partial.c_str(), 0755, AT_SYMLINK_NOFOLLOW) == 0;
  if (!copied || !executable || rename(partial.c_str(), program.c_str()) != 0) {
    if (copied) remove(partial.c_str());
    logError("Error setting app binary executable!\n");
  }
}

void logLaunchProp(const std::string& key, const std::string& value) {
  if (value.size() > kLoggedValueLength) {
    logMessage("[Extractor] Launch Prop: %s = %s...\n", key.c_str(), value.substr(0, kLoggedValueLength).c_str());
  } else {
    logMessage("[Extractor] Launch Prop: %s = %s\n", key.c_str(), value.c_str());
  }
}

// Opens the JRE LSO file, retrying while it exists but does not open.
File openLsoFile(const std::string& path) {
  File file(fopen(path.c_str(), "rb"));
  if (file || !doesFileExist(path)) return file;
  for (int retry = 0; !file && retry < kLsoRetries; ++retry) {
    logMessage("[Extractor] LSO file does exist. Retrying (%d)...", retry);
    file.reset(fopen(path.c_str(), "rb"));
    if (!file) millisleep(kRetryWaitMs);
  }
  return file;
}

}  // namespace

LaunchFileContents readLaunchFile(FILE* stream) {
  LaunchFileContents file;
  file.version = readInt32(stream, "LaunchFileContents VER");
  file.mainClass = readString(stream, "Class");
  file.classOnUpdate = readString(stream, "Class OnUpdate");
  file.appName = readString(stream, "App Name");
  file.osIcns = readString(stream, "OS ICNS");
  file.urlRequired = readBoolean(stream, "URL Required");
  file.jvmMem = readInt32(stream, "jvmMem (old)");
  file.jvmStack = readInt32(stream, "jvmStack (old)");
  long classpathCount = readInt(stream, "Classpath Count");
  file.classpath = readEntries(stream, classpathCount, "Classpath Entry");
  file.extraArgsCount = readInt(stream, "Extra Args Count");
  file.extraArgs = readEntries(stream, file.extraArgsCount, "Extra Args Entry");
  if (file.version >= 3) file.compatibilityClass = readString(stream, "Main Class JRECompatibility");
  if (file.version >= 4) {
    file.postInstallClass = readString(stream, "Main Class PostInstall");
    file.preUninstallClass = readString(stream, "Main Class PreUninstall");
  }
  if (file.version >= 5) {
    long optionCount = readInt32(stream, "App JVM Option Count");
    file.appJvmOptions = readEntries(stream, optionCount, "App JVM Option Entry");
  }
  if (file.version >= 6) file.mustFork = readBoolean(stream, "Must Fork");
  return file;
}

std::vector<std::string> readLsoOptions(FILE* stream) {
  long count = readInt(stream, "LSO Count");
  logMessage("[Extractor] Found %ld JVM Options\n", count);
  return readEntries(stream, count, "LSO Entry");
}

std::optional<std::string> pickLaunchedJre(const std::string& masterFolder, const std::string& jreName) {
  std::optional<std::string> picked = pickAndAllocLatestFromMaster(masterFolder, jreName);
  if (picked) picked = launchedJreFolderName(*picked);
  return picked;
}

namespace {

// The launched folder's launch file; the run ends with 1 without one.
LaunchFileContents readLaunchFileOrExit(const std::string& launchedFolder) {
  std::string launchFilePath;
  setPath(launchFilePath, launchedFolder, "QuolvaneLaunch");
  File launchStream(fopen(launchFilePath.c_str(), "rb"));
  if (!launchStream) {
    logError("Unable to open launch file %s\n", launchFilePath.c_str());
    exitRun(1);
  }
  return readLaunchFile(launchStream.get());
}

// The program a launch starts; class 0 also has its JRE folder and LSO file.
struct LaunchProgram {
  std::string program;
  std::string jreFolder;
  std::string lsoPath;
};

// Class 0: the java copy in the newest private JRE, made when missing. The run
// ends with 1 when the App Name is no plain file name or there is no JRE.
LaunchProgram privateJreProgram(const LaunchParams& params, const std::string& appName,
                                const std::optional<std::string>& jreFolderName) {
  if (!isPlainFileName(appName)) {
    logError("The launch file's App Name '%s' is not a plain file name\n", appName.c_str());
    exitRun(1);
  }
  if (!jreFolderName) {
    logError("No private JRE available!\n");
    exitRun(1);
  }
  logMessage("[Extractor] Using private JRE %s\n", jreFolderName->c_str());
  LaunchProgram chosen;
  setPath(chosen.jreFolder, params.masterFolder, *jreFolderName);
  std::string binFolder;
  setPath(binFolder, chosen.jreFolder, "bin");
  setPath(chosen.program, binFolder, appName);
  ensureJavaCopy(binFolder, chosen.program);
  std::string leafName = jreFolderName->substr(static_cast<size_t>(lastIndexOf(*jreFolderName, '/') + 1));
  setPath(chosen.lsoPath, params.masterFolder, "QVApps", "JRE-LastSuccessfulOptions-" + leafName);
  logMessage("[Extractor] JRE LSO file is %s\n", chosen.lsoPath.c_str());
  return chosen;
}

// Class 0: the private JRE's java copy; class 1: the candidate java.
LaunchProgram chooseProgram(const LaunchParams& params, int launchClass, const std::string& appName) {
  std::optional<std::string> jreFolderName = pickLaunchedJre(params.masterFolder, params.jre);
  if (launchClass == 0) return privateJreProgram(params, appName, jreFolderName);
  LaunchProgram chosen;
  chosen.program = params.jre;
  logMessage("[Extractor] Checking for existing system JRE %s\n", chosen.program.c_str());
  return chosen;
}

// Class 0: the JRE LSO file's options, none when it cannot be opened. Class 1
// has no LSO file.
std::optional<std::vector<std::string>> checkLsoFile(int launchClass, const std::string& lsoPath) {
  logMessage("[Extractor] Checking LSO file\n");
  if (launchClass != 0) {
    logError("Not a private JRE (no need to check for LSO file)\n");
    return std::nullopt;
  }
  logMessage("[Extractor] Reading %s\n", lsoPath.c_str());
  File lso = openLsoFile(lsoPath);
  if (!lso) {
    logError("JRE LSO file does not exist\n");
    return std::nullopt;
  }
  logMessage("[Extractor] JRE LSO file exists\n");
  std::vector<std::string> options = readLsoOptions(lso.get());
  for (size_t k = 0; k < options.size(); ++k) logLaunchProp("jvm_options_" + std::to_string(k), options[k]);
  return options;
}

// The launch properties file's path; the run ends with 99 when it cannot be
// written.
std::string writePropertiesFile(const LaunchParams& params, const std::string& launchedFolder,
                                const std::vector<std::string>* lsoOptions,
                                const std::optional<std::string>& requestedUrl) {
  PropsBuffer launchProps = buildLaunchProperties(params, launchedFolder, lsoOptions, requestedUrl);
  logMessage("[Extractor] Writing launch properties file\n");
  return writeLaunchPropertiesOrExit(params.privateFolder.empty() ? launchedFolder : params.privateFolder,
                                     launchProps);
}

// What follows the properties path: the Extra Args, the launch class's main
// class, the runner's arguments.
void completeCommand(const LaunchParams& params, int launchClass, const LaunchFileContents& launchFile,
                     JavaCommand& command) {
  logMessage("[Extractor] Reading %ld extra args\n", launchFile.extraArgsCount);
  command.extraArgs = launchFile.extraArgs;
  if (launchFile.compatibilityClass) {
    logMessage("[Extractor] Read JRE compatibility class %s\n", launchFile.compatibilityClass->c_str());
  }
  command.mainClass = launchClass == 0 ? std::optional<std::string>(launchFile.mainClass) : launchFile.compatibilityClass;
  logMessage("[Extractor] Appending %d command line args\n", static_cast<int>(params.runnerArgs.size()));
  command.runnerArgs = params.runnerArgs;
}

void logJavaArguments(const std::string& program, const std::vector<std::string>& arguments, int launchClass) {
  logMessage("[Extractor] Executable: %s\n", program.c_str());
  for (size_t i = 0; i < arguments.size(); ++i) {
    logMessage("[Extractor] Argument %d: %s\n", static_cast<int>(i), arguments[i].c_str());
  }
  logMessage("[Extractor] This is a newer extractor... launchclass is %d\n", launchClass);
}

}  // namespace

PreparedLaunch prepareLaunch(const LaunchParams& params, int launchClass, const LaunchHooks& hooks) {
  PreparedLaunch launch;
  logStartSection("Launching");
  logMessage("[Extractor] Launching '%s' from master folder '%s' of class %d using JRE '%s'\n",
             params.launchedFolderName.c_str(), params.masterFolder.c_str(), launchClass, params.jre.c_str());
  setPath(launch.launchedFolder, params.masterFolder, params.launchedFolderName);
  launch.launchFile = readLaunchFileOrExit(launch.launchedFolder);
  LaunchProgram chosen = chooseProgram(params, launchClass, launch.launchFile.appName);
  launch.jreFolder = chosen.jreFolder;

  JavaCommand& command = launch.command;
  command.program = chosen.program;
  command.jvmMem = launch.launchFile.jvmMem;
  command.jvmStack = launch.launchFile.jvmStack;
  logMessage("[Extractor] Building classpath\n");
  command.classPath = buildClassPath(launch.launchedFolder, launch.launchFile.classpath);

  logMessage("[Extractor] Creating launch properties\n");
  std::optional<std::string> requestedUrl = hooks.requestedUrl ? hooks.requestedUrl() : std::nullopt;
  std::optional<std::vector<std::string>> lsoOptions = checkLsoFile(launchClass, chosen.lsoPath);
  if (lsoOptions) command.lsoOptions = std::move(*lsoOptions);
  command.propertiesPath =
      writePropertiesFile(params, launch.launchedFolder, lsoOptions ? &command.lsoOptions : nullptr, requestedUrl);

  completeCommand(params, launchClass, launch.launchFile, command);
  launch.arguments = buildJavaArguments(command);
  logJavaArguments(command.program, launch.arguments, launchClass);
  return launch;
}

void launchApp(const LaunchParams& params) { launchFromLaunchFile(params, 0); }

void prepareJavaCopy(const LaunchParams& params) {
  std::string launchFilePath;
  setPath(launchFilePath, params.masterFolder, params.launchedFolderName, "QuolvaneLaunch");
  File launchStream(fopen(launchFilePath.c_str(), "rb"));
  std::optional<std::string> jreFolderName = pickLaunchedJre(params.masterFolder, params.jre);
  if (!launchStream || !jreFolderName) {
    logMessage("[Extractor] No launch file %s or no private JRE yet: no java copy made\n", launchFilePath.c_str());
    return;
  }
  std::string appName = readLaunchFile(launchStream.get()).appName;
  if (!isPlainFileName(appName)) {
    logMessage("[Extractor] The launch file's App Name '%s' is not a file name: no java copy made\n", appName.c_str());
    return;
  }
  std::string binFolder;
  setPath(binFolder, params.masterFolder, *jreFolderName, "bin");
  std::string program;
  setPath(program, binFolder, appName);
  logMessage("[Extractor] Making the java copy %s for later launches\n", program.c_str());
  ensureJavaCopy(binFolder, program);
}

bool checkAppJreCompatibility(const std::string& masterFolder, const PropsBuffer& props,
                              const std::vector<std::string>& runnerArgs, const std::string& guFolderName,
                              const std::string& updateUrlField, const std::optional<std::string>& dynamicUpdateUrl,
                              const std::string& javaPath, const std::string& runnerPath) {
  LaunchParams params;
  params.masterFolder = masterFolder;
  params.props = &props;
  params.runnerArgs = runnerArgs;
  params.launchedFolderName = guFolderName;
  params.updateUrlField = updateUrlField;
  params.dynamicUpdateUrl = dynamicUpdateUrl;
  params.jre = javaPath;
  params.minSplashMs = "-";
  params.installType = "-";
  params.runnerPath = runnerPath;
  return launchFromLaunchFile(params, 1) == kJreCompatibleExitCode;
}
