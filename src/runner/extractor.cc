#include "runner/extractor.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/elevation.h"
#include "runner/elevation_relaunch.h"
#include "runner/folders.h"
#include "runner/jre_stage.h"
#include "runner/startup.h"
#include "splash/splash.h"
#include "support/install.h"
#include "support/log.h"
#include "support/paths.h"

namespace {

// Part of the folder names as well as the look-up key: GU version 12 lands in
// Quolvane-Quolvane-12-complete. Changing it would hide the GUs already installed.
constexpr const char* kGuName = "Quolvane";

// Only the leading integer counts: "12.4" gives 12, and an empty or non-numeric text gives 0.
long versionNumber(const std::string& text) { return strtol(text.c_str(), nullptr, 10); }

// Logs the reason of a decision (the comparison of the installed GU is logged
// where it is made, before the App is looked up).
void logDecision(const InstallDecision& decision) {
  switch (decision.reason) {
    case InstallReason::NoGuOrJreInstalled:
      logMessage("[Extractor] No latest GU or JRE version exists, will check tail for online/offline info\n");
      break;
    case InstallReason::OurGuNewer:
      logMessage("[Extractor] Our GU version is newer than existing latest version so will extract and run\n");
      break;
    case InstallReason::InstalledGuCurrent:
      logMessage("[Extractor] Latest GUversion is newer or same as our version so will just run\n");
      break;
    case InstallReason::NoAppInstalled:
      logMessage("[Extractor] No app version found and we are offline so will extract\n");
      break;
    case InstallReason::OurAppNewer:
      logMessage("[Extractor] Our App version is newer than existing latest version so will extract and run\n");
      break;
    case InstallReason::InstalledAppCurrent:
      logMessage("[Extractor] Latest App version is newer or same as our version so will just run\n");
      break;
  }
}

LaunchChoice runWithoutExtraction(RunContext& context, const std::string& newestGu) {
  logMessage("[Extractor] Running without extraction now\n");
  fclose(context.tailStream);
  context.tailStream = nullptr;
  return {newestGu, std::nullopt};
}

[[noreturn]] void takeElevationPath(RunContext& context) {
  logMessage("[Extractor] Unable to create GU Temp folder - assuming elevation required\n");
  std::string elevationFolder;
  if (isElevatingBuild()) {
    elevationFolder = makeElevationFolder(context.absolutePath);
    extractEmbeddedFiles(context, EmbeddedFile::kLzmaTool, EmbeddedFile::kSplashImage, nullptr, nullptr,
                         elevationFolder);
    std::string splashPath;
    setPath(splashPath, elevationFolder, embeddedFilePath(EmbeddedFile::kSplashImage));
    logMessage("[Extractor] Native Splash PNG path is %s\n", splashPath.c_str());
    logMessage("[Extractor] Configuring splash\n");
    configureSplash(splashPath.c_str());
  }
  logMessage("[Extractor] Performing elevated setup and launch");
  doElevatedSetupAndLaunch(context.tail.appName, context.argc, context.argv, context.silent, elevationFolder);
}

void extractApp(RunContext& context, const std::string& appAppFolder) {
  const TailFields& tail = context.tail;
  if (tail.appVersion.empty()) {
    logMessage("[Extractor] Online installer - no app to extract\n");
    return;
  }
  logMessage("[Extractor] Offline installer - app to extract.");
  logMessage("[Extractor] APP folder is %s\n", appAppFolder.c_str());
  TempFolder appTemp = createAppTempFolder(context.masterFolder);
  logMessage("[Extractor] APP temp is %s\n", appTemp.path.c_str());
  if (!appTemp.created) {
    logError("Unable to create App Temp folder\n");
    exitRun(1);
  }
  chmod755(appTemp.path);
  logMessage("[Extractor] Extracting App...\n");
  extractEmbeddedFiles(context, EmbeddedFile::kAppArchive, EmbeddedFile::kAppVersionFile, context.lzmaPath.c_str(),
                       context.jreUnpack200.c_str(), appTemp.path);
  doRename(appTemp.path, appAppFolder);
  logMessage("[Extractor] Renaming App folder to %s\n", appAppFolder.c_str());
}

// The GU from the LZMA tool to its app folder; the LZMA tool runs from the
// temp folder meanwhile.
void extractGu(RunContext& context, const std::string& guTemp) {
  setPath(context.lzmaPath, guTemp, lzmaToolName());
  logMessage("[Extractor] LZMA path is %s\n", context.lzmaPath.c_str());
  extractEmbeddedFile(context, EmbeddedFile::kLzmaTool, context.lzmaPath.c_str(), nullptr, guTemp);
  logMessage("[Extractor] Ensuring LZMA is executable.\n");
  // Not world-writable: an elevated run executes it as root.
  if (chmod(context.lzmaPath.c_str(), 0755) != 0) {
    logMessage("[Extractor] ***************************** Error setting LZMA executable!\n");
  }
  extractEmbeddedFile(context, EmbeddedFile::kSplashImage, context.lzmaPath.c_str(), nullptr, guTemp);
  applySplashOverride(context, guTemp);
  extractEmbeddedFiles(context, EmbeddedFile::kGuArchive, EmbeddedFile::kGuVersionFile, context.lzmaPath.c_str(),
                       nullptr, guTemp);
  logMessage("[Extractor] Extracted GU and GU Version\n");
  logMessage("[Extractor] Renaming GU folder to %s\n", context.guAppFolder.c_str());
  doRename(guTemp, context.guAppFolder);
  chmod755(context.guAppFolder);
}

// From here on the GU app folder stands where the temp folder stood.
void useGuAppFolder(RunContext& context) {
  logMessage("[Extractor] Recreating GU location\n");
  setPath(context.lzmaPath, context.guAppFolder, lzmaToolName());
  logMessage("[Extractor] LZMA path is %s\n", context.lzmaPath.c_str());
}

void showGuSplash(const RunContext& context) {
  std::string splashPath;
  setPath(splashPath, context.guAppFolder, embeddedFilePath(EmbeddedFile::kSplashImage));
  logMessage("[Extractor] Native Splash PNG path is %s\n", splashPath.c_str());
  logMessage("[Extractor] Configuring splash\n");
  configureSplash(splashPath.c_str());
  logMessage("[Extractor] Showing splash\n");
  if (!context.silent && !context.prepareOnly) showSplash();
  setProgress(-1);
}

// The newest GU after the extraction, which may be newer than the one just
// unpacked.
LaunchChoice chooseGuAfterExtraction(RunContext& context) {
  std::optional<std::string> newestGu = pickAndAllocLatestFromMaster(context.masterFolder, kGuName);
  if (!newestGu) {
    logError("No latest App version even after download!\n");
    exitRun(1);
  }
  cleanup();
  logMessage("[Extractor] Will now run latest GU %s\n", newestGu->c_str());
  fclose(context.tailStream);
  context.tailStream = nullptr;
  std::string verpatch;
  setPath(verpatch, context.guAppFolder, "verpatch.exe");
  return {*newestGu, verpatch};
}

LaunchChoice extractEverything(RunContext& context, bool guFound, bool jreFound) {
  const TailFields& tail = context.tail;
  logMessage(jreFound ? "[Extractor] Note: Latest JRE version does exist\n" : "[Extractor] Note: No latest JRE version exists\n");
  logMessage(guFound ? "[Extractor] Note: Latest GU version does exist\n" : "[Extractor] Note: No latest GU version exists\n");
  if (!context.hasGu) {
    logMessage("[Extractor] Unable to run (we are just a launcher)\n");
    exitRun(1);
  }
  makeDir(context.masterFolder);
  context.guAppFolder = makeAppFolder(context.masterFolder, kGuName, tail.guVersion);
  std::string appAppFolder = makeAppFolder(context.masterFolder, tail.appName, tail.appVersion);
  TempFolder guTemp = createAppTempFolder(context.masterFolder);
  logMessage("[Extractor] GU folder is %s\n", context.guAppFolder.c_str());
  logMessage("[Extractor] GU temp is %s\n", guTemp.path.c_str());
  if (!guTemp.created) takeElevationPath(context);
  chmod755(guTemp.path);

  extractGu(context, guTemp.path);
  useGuAppFolder(context);
  showGuSplash(context);
  logMessage("[Extractor] Setting up a JRE\n");
  runJreStage(context);
  extractApp(context, appAppFolder);
  return chooseGuAfterExtraction(context);
}

}  // namespace

const char* lzmaToolName() { return embeddedFilePath(EmbeddedFile::kLzmaTool); }

// The first rule that applies wins, and only a strictly greater version extracts. With GU 12 in
// the tail and 10 installed it extracts at once. With 12 and 12, App 8 in the tail and App 7
// installed, it extracts for the App; with App 8 installed it just runs. A package without a GU or
// an App never gets as far as the App comparison.
InstallDecision decideInstall(const InstallFacts& facts) {
  if (!facts.guAndJreInstalled) return {true, InstallReason::NoGuOrJreInstalled};
  if (facts.hasGu && facts.tailGu > facts.installedGu) return {true, InstallReason::OurGuNewer};
  if (!facts.hasGu || !facts.appEmbedded) return {false, InstallReason::InstalledGuCurrent};
  // Called at most once, and only here, because the look-up logs. An unset function counts as no
  // App installed.
  std::optional<long> installedApp = facts.installedApp ? facts.installedApp() : std::nullopt;
  if (!installedApp) return {true, InstallReason::NoAppInstalled};
  if (facts.tailApp > *installedApp) return {true, InstallReason::OurAppNewer};
  return {false, InstallReason::InstalledAppCurrent};
}

void extractEmbeddedFiles(RunContext& context, EmbeddedFile first, EmbeddedFile last, const char* lzmaTool,
                          const char* unpack200, const std::string& destination) {
  for (size_t file = embeddedFileIndex(first); file <= embeddedFileIndex(last); ++file) {
    const EntryResult result =
        extractArchiveFileIgnoreSignature(lzmaTool, unpack200, destination, context.tailStream, context.key);
    if (result == EntryResult::kHandled) continue;
    if (result == EntryResult::kEnd) {
      // A package cut short (an interrupted download of the runner, say).
      logMessage("[Extractor] ***************************** The package ends before an embedded file it needs\n");
    }
    exitRun(1);
  }
}

void extractEmbeddedFile(RunContext& context, EmbeddedFile file, const char* lzmaTool, const char* unpack200,
                         const std::string& destination) {
  extractEmbeddedFiles(context, file, file, lzmaTool, unpack200, destination);
}

LaunchParams makeLaunchParams(const RunContext& context, const std::string& guFolderName,
                              const std::optional<std::string>& verpatchPath) {
  LaunchParams params;
  params.masterFolder = context.masterFolder;
  params.props = &context.props;
  params.runnerArgs = context.arguments();
  params.launchedFolderName = guFolderName;
  params.updateUrlField = context.tail.updateUrl;
  params.dynamicUpdateUrl = context.dynamicUpdateUrl;
  params.jre = context.jreName;
  params.minSplashMs = context.tail.minSplashMs;
  params.matchVersions = context.matchVersions;
  params.installType = context.tail.installType;
  params.runnerPath = launchedFromPath(context.absolutePath);
  params.elevatingBuild = isElevatingBuild();
  params.verpatchPath = verpatchPath;
  params.forceSpawn = context.forceSpawn;
  params.privateFolder = context.privateFolder;
  return params;
}

LaunchChoice installIfNeeded(RunContext& context) {
  const TailFields& tail = context.tail;
  logMessage("[Extractor] Checking for a latest valid GU\n");
  std::optional<std::string> newestGu = pickAndAllocLatestFromMaster(context.masterFolder, kGuName);
  std::optional<std::string> newestJre = pickAndAllocLatestFromMaster(context.masterFolder, context.jreName);

  InstallFacts facts;
  facts.guAndJreInstalled = newestGu && newestJre;
  facts.hasGu = context.hasGu;
  facts.tailGu = versionNumber(tail.guVersion);
  facts.installedGu = newestGu ? pickVersionFromAppFolderName(*newestGu) : 0;
  facts.appEmbedded = !tail.appVersion.empty();
  facts.tailApp = versionNumber(tail.appVersion);
  facts.installedApp = [&]() -> std::optional<long> {
    // The GU comparison comes before the App look-up in the log.
    logDecision({false, InstallReason::InstalledGuCurrent});
    std::optional<std::string> newestApp = pickAndAllocLatestFromMaster(context.masterFolder, tail.appName);
    if (!newestApp) return std::nullopt;
    return pickVersionFromAppFolderName(*newestApp);
  };
  if (facts.guAndJreInstalled) {
    logMessage("[Extractor] Latest GU version exists: %s\n", newestGu->c_str());
    logMessage("[Extractor] Existing JRE exists: %s\n", newestJre->c_str());
  }
  InstallDecision decision = decideInstall(facts);
  logDecision(decision);
  if (!decision.extract) return runWithoutExtraction(context, *newestGu);
  return extractEverything(context, newestGu.has_value(), newestJre.has_value());
}

void launchGu(const RunContext& context, const LaunchChoice& choice) {
  LaunchParams params = makeLaunchParams(context, choice.guFolderName, choice.verpatchPath);
  if (context.prepareOnly) {
    prepareJavaCopy(params);
  } else {
    launchApp(params);
  }
}
