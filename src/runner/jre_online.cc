// The online JRE branch: a compatible Java already on the system is copied
// into the master folder; otherwise a JRE is downloaded from the update
// server, decompressed, checked against the package's key and unpacked.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "runner/elevation_relaunch.h"
#include "runner/folders.h"
#include "runner/httpdownloader.h"
#include "runner/jre_stage.h"
#include "runner/jreutils.h"
#include "runner/launch.h"
#include "splash/splash.h"
#include "support/file.h"
#include "support/install.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/spawner.h"

namespace {

constexpr const char* kSystemJavaQuery = "sh -c \"which java\"";
constexpr const char* kAutoTestJava = "/opt/JRE_QVAutoTest/bin/java";
constexpr const char* kCopiedJreVersion = "00000000000";
constexpr const char* kArchiveName = "JREArchive.p2.l2";
constexpr const char* kDecompressedArchiveName = "JREArchive.p2";
// The same bound as the kernel's, so a cycle of links ends the search.
constexpr int kMaxLinksFollowed = 40;
constexpr size_t kLinkTargetLimit = 4999;
constexpr size_t kMaxVersionLength = 50;

bool splashAllowed(const RunContext& context) { return !context.silent && !context.prepareOnly; }

bool qualifiesAsSystemJre(const SystemJre& jre, const std::string& requiredJavaVersion) {
  if (!doesFileExist(jre.java) || !doesFileExist(jre.unpack200)) return false;
  // The version probe and the compatibility check run this java.
  requireTrustedJava(jre.java);
  return jreMatchesVersionRequirement(jre.java, requiredJavaVersion);
}

// The target of a symbolic link, none when the path is no link.
std::optional<std::string> readLinkTarget(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  std::string target(kLinkTargetLimit, '\0');
  ssize_t length = readlink(path.c_str(), target.data(), target.size());
  if (length < 0) return std::nullopt;
  target.resize(static_cast<size_t>(length));
  return target;
}

// Follows the chain of links; none when it is longer than the bound.
std::optional<std::string> followLinks(std::string candidate) {
  for (int followed = 0;; ++followed) {
    std::optional<std::string> target = readLinkTarget(candidate);
    if (!target) return candidate;
    if (followed == kMaxLinksFollowed) {
      logMessage("[JRESearch] More than %d symbolic links from %s, will not use it\n", kMaxLinksFollowed,
                 candidate.c_str());
      return std::nullopt;
    }
    std::string next = linkTargetPath(candidate, *target);
    logMessage("[JRESearch] Followed link %s -> %s\n", candidate.c_str(), next.c_str());
    candidate = next;
  }
}

// The folder above the last "bin" of the java path.
std::string cutAtLastBin(std::string candidate) {
  logMessage("[JRESearch] Searching for 'bin' occurrence\n");
  size_t bin = candidate.rfind("bin");
  logMessage("[JRESearch] Done searching for 'bin'\n");
  if (bin == std::string::npos) return candidate;
  candidate.resize(bin);
  logMessage("[JRESearch] Trimmed possibleJavaExe is %s\n", candidate.c_str());
  if (!candidate.empty() && candidate.back() == '/') {
    candidate.pop_back();
    logMessage("[JRESearch] Removed final slash: possibleJavaExe is %s\n", candidate.c_str());
  }
  return candidate;
}

// The Java home above the candidate java of "which java", none when there is
// no candidate.
std::optional<SystemJre> javaHomeOf(const std::string& candidate) {
  // No java on the PATH: an empty text would become "/bin/java" below.
  if (candidate.empty()) return std::nullopt;
  std::optional<std::string> resolved = followLinks(candidate);
  if (!resolved) return std::nullopt;
  SystemJre jre;
  jre.home = cutAtLastBin(*resolved);
  logMessage("[JRESearch] Final possibleJavaExe is %s\n", jre.home.c_str());
  setPath(jre.java, jre.home, "bin", "java");
  setPath(jre.unpack200, jre.home, "bin", "unpack200");
  logMessage("[JRESearch] Looking at JRE %s\n", jre.java.c_str());
  return jre;
}

// Copies the system JRE into a temp folder when it passes every check; none
// when the run should download instead.
std::optional<JreSource> copySystemJre(RunContext& context) {
  std::optional<std::string> query = runCommandGetOutput(kSystemJavaQuery);
  std::optional<std::string> candidate = query;
  if (context.autotest) {
    candidate = kAutoTestJava;
    logMessage("AutoTesting - will fake possible jave exe to '%s'\n", candidate->c_str());
  }
  if (!candidate) return std::nullopt;
  logMessage("[JRESearch] 'which java' returned '%s'\n", candidate->c_str());

  std::optional<SystemJre> jre = javaHomeOf(*candidate);
  bool qualifies = jre && qualifiesAsSystemJre(*jre, context.tail.requiredJavaVersion);
  if (!qualifies) {
    std::optional<SystemJre> fallback = fallbackSystemJre();
    if (!jre && !fallback) return std::nullopt;
    if (fallback) {
      jre = fallback;
      logMessage("[JRESearch] Looking at JRE %s\n", jre->java.c_str());
      qualifies = qualifiesAsSystemJre(*jre, context.tail.requiredJavaVersion);
    }
  }
  if (!qualifies) {
    logMessage("[JRESearch] JRE does not exist or does not have unpack200\n");
    return std::nullopt;
  }
  const std::string& jreHome = jre->home;
  const std::string& java = jre->java;

  logMessage("[JRESearch] JRE unpack200 exists %s\n", java.c_str());
  std::optional<std::string> newestGu = pickAndAllocLatestFromMaster(context.masterFolder, "Quolvane");
  if (!newestGu) {
    logMessage("[JRESearch] ****************************** No latest App version even after download!\n");
    exitRun(1);
  }
  // The check hands control to Java: the log file is closed from here on.
  if (!checkAppJreCompatibility(context.masterFolder, context.props, context.arguments(), *newestGu, context.tail.updateUrl,
                                context.dynamicUpdateUrl, java, launchedFromPath(context.absolutePath))) {
    logMessage("[JRESearch] JRE failed compatibility test\n");
    return std::nullopt;
  }

  logMessage("[JRESearch] JRE is valid, copying...\n");
  JreSource source;
  TempFolder temp = createAppTempFolder(context.masterFolder);
  source.tempFolder = temp.path;
  source.version = kCopiedJreVersion;
  std::string copy = "copy of " + jreHome + " into " + source.tempFolder + " (links followed)";
  logMessage("[JRESearch] Running %s\n", copy.c_str());
  // A partial copy would become a JRE folder that every later run reuses.
  if (!temp.created || copyFolder(jreHome, source.tempFolder) != 0) {
    logMessage("[JRESearch] Could not copy %s, removing %s\n", jreHome.c_str(), source.tempFolder.c_str());
    if (temp.created && deleteFolder(source.tempFolder) == 0) rmdir(source.tempFolder.c_str());
    return std::nullopt;
  }
  std::string bin;
  setPath(bin, source.tempFolder, "bin");
  std::string modes = "chmod -R 755 " + bin;
  logMessage("[JRESearch] Running %s\n", modes.c_str());
  chmodR755(bin);
  return source;
}

[[noreturn]] void failDownload(const RunContext& context, const char* message) {
  if (splashAllowed(context)) hideSplash();
  logError("%s", message);
  exitRun(1);
}

bool isDecimalVersion(const std::string& version) {
  if (version.empty()) return false;
  for (char c : version) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The version as the update server publishes it: the text up to the end of
// the file or the first blank or line end, at most 50 characters.
std::string readVersionFile(const std::string& path) {
  File file(fopen(path.c_str(), "rb"));
  if (!file) {
    logMessage("[JREDownload] ************************** Unable to open version file! [%d]", errno);
    exitRun(1);
  }
  logMessage("[JREDownload] Extracting version: ");
  std::string version;
  for (int c = fgetc(file.get()); c != EOF; c = fgetc(file.get())) {
    logMessage("%c", c);
    if (c == '\r' || c == '\n' || c == ' ') {
      logMessage("\n[JREDownload] Spaces in version file, assuming EOF\n");
      break;
    }
    version.push_back(static_cast<char>(c));
    if (version.size() > kMaxVersionLength) {
      logMessage("\n[JREDownload] Version invalid (too long)\n");
      exitRun(1);
    }
  }
  logMessage("\n");
  file.reset();
  logMessage("[JREDownload] JRE Version is %s\n", version.c_str());
  // The text goes into a URL and a folder name ("../x" would leave the
  // master folder).
  if (!isDecimalVersion(version)) {
    logMessage("[JREDownload] Version invalid (not a decimal number)\n");
    exitRun(1);
  }
  return version;
}

JreSource downloadJre(RunContext& context) {
  logMessage("[JREDownload] Failed to pick up any existing system JRE, will download\n");
  std::string versionFileName = "Quolvane-" + context.jreName + "-version.txt";
  std::string versionFile;
  setPath(versionFile, context.guAppFolder, versionFileName);
  std::string versionUrl = context.updateBaseUrl + versionFileName;
  if (splashAllowed(context)) showSplash();
  logMessage("[JREDownload] Fetching JRE Version from %s\n", versionUrl.c_str());
  if (!downloadFile(versionUrl, versionFile)) {
    failDownload(context, "[JREDownload] Failed to download JRE version file\n");
  }
  setProgress(-1);
  logMessage("[JREDownload] JRE version downloaded OK [%s]\n", versionFile.c_str());

  JreSource source;
  source.version = readVersionFile(versionFile);
  TempFolder temp = createAppTempFolder(context.masterFolder);
  if (temp.created) chmod755(temp.path);
  source.tempFolder = temp.path;
  std::string archive;
  std::string decompressed;
  setPath(archive, source.tempFolder, kArchiveName);
  setPath(decompressed, source.tempFolder, kDecompressedArchiveName);
  std::string archiveUrl =
      context.updateBaseUrl + "Quolvane-" + context.jreName + "-" + source.version + "-archive.p2.l2";
  if (splashAllowed(context)) showSplash();
  logMessage("[JREDownload] Downloading JRE\n");
  if (!downloadFile(archiveUrl, archive)) failDownload(context, "[JREDownload] Failed to download JRE\n");
  setProgress(-1);
  logMessage("[JREDownload] JRE Downloaded OK, will extract\n");

  std::unique_ptr<Spawner> lzma = createSpawner();
  setSpawnerExe(*lzma, context.lzmaPath);
  addSpawnerArg(*lzma, "d");
  addSpawnerArg(*lzma, archive);
  addSpawnerArg(*lzma, decompressed);
  logMessage("[JREDownload] Decompressing JRE archive\n");
  requireTrustedProgram(context.lzmaPath);
  int decompressedStatus = runSpawnerAndWait(*lzma);
  deleteSpawner(lzma);
  if (decompressedStatus != 0) {
    logError("[JREDownload] Failed to decompress JRE archive\n");
    exitRun(1);
  }

  std::string unpack200 = getUnpack200Executable(source.tempFolder);
  logMessage("[JREDownload] Extracting JRE archive to %s\n", source.tempFolder.c_str());
  if (extractArchive(unpack200.c_str(), decompressed, source.tempFolder, context.key) != 0) exitRun(1);
  remove(archive.c_str());
  logMessage("[JREDownload] Done extracting JRE archive\n");
  logMessage("[JREDownload] Regenerating jsa...\n");
  regenerateSharedArchive(source.tempFolder);
  logMessage("[JREDownload] Downloaded JRE is now ready.\n");
  return source;
}

}  // namespace

JreSource setUpOnlineJre(RunContext& context) {
  logStartSection("Setting up online JRE");
  logMessage("[Extractor] Online installer - no stored JRE, will check for compatible system JRE\n");
  std::optional<JreSource> source = copySystemJre(context);
  if (!source) source = downloadJre(context);
  // The version is never empty here: the download accepts only a number.
  logMessage("[JREDownload] Finalising setup of new JRE %s\n", source->version.c_str());
  return *source;
}
