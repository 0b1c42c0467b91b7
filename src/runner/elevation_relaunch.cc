#include "runner/elevation_relaunch.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runner/folders.h"
#include "runner/run_context.h"
#include "splash/splash.h"
#include "support/file.h"
#include "support/log.h"
#include "support/paths.h"

namespace {

// Set only in the relaunch's environment. A relaunch that needs elevation
// again means the elevated run installed nothing.
constexpr const char* kRelaunchMark = "QV_RELAUNCHED_AFTER_ELEVATION";

// Read and removed before main, so that nothing the run starts (the GU's JVM
// above all) inherits it.
const bool gIsRelaunchAfterElevation = [] {
  bool marked = getenv(kRelaunchMark) != nullptr;
  unsetenv(kRelaunchMark);
  return marked;
}();

constexpr const char* kFolderPrefix = "/QuolvaneElevation-";
// In the private folder: the path the runner copy was made from.
constexpr const char* kLaunchedFromFile = "launched-from";
constexpr size_t kLaunchedFromLimit = 10000;

bool isKeptInElevatedRun(std::string_view name) {
  for (std::string_view kept : {"PATH", "HOME", "LANG", "DISPLAY", "XAUTHORITY", "TZ"}) {
    if (name == kept) return true;
  }
  return name.starts_with("LC_");
}

// Quietly: the runs' logged lines stay as they are.
void removeElevationFolder(const std::string& folder) {
  auto removeEntry = [](const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
  };
  nftw(folder.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
}

void logBanner(const char* title) {
  logMessage("[SUDO] ==============================================\n");
  logMessage("%s", title);
  logMessage("[SUDO] ==============================================\n");
}

}  // namespace

std::string makeElevationFolder(const std::string& runnerPath) {
  // A private folder: fixed names directly in /tmp could be links planted
  // by another user, and the elevated run would write through them.
  char folderTemplate[] = "/tmp/QuolvaneElevation-XXXXXX";
  if (mkdtemp(folderTemplate) == nullptr) {
    logError("Unable to create a private folder for the elevation (%s)\n", strerror(errno));
    exitRun(1);
  }
  // Every exit goes through exit(), the failed extractions included.
  static std::string folder = folderTemplate;
  atexit([] { removeElevationFolder(folder); });
  File note = createNewFile(folder + "/" + kLaunchedFromFile, 0600);
  if (!note || fputs(runnerPath.c_str(), note.get()) < 0 || fclose(note.release()) != 0) {
    logError("Unable to write into the private folder for the elevation %s\n", folder.c_str());
    exitRun(1);
  }
  return folder;
}

std::string copyIntoElevationFolder(const std::string& elevationFolder, const std::string& from,
                                    const std::string& relative) {
  std::string copy;
  setPath(copy, elevationFolder, relative);
  if (!copyFile(from, copy) || chmod(copy.c_str(), 0700) != 0) {
    logError("Unable to copy %s into %s for the elevation\n", from.c_str(), copy.c_str());
    exitRun(1);
  }
  return copy;
}

std::string launchedFromPath(const std::string& runnerPath) {
  size_t start = runnerPath.find(kFolderPrefix);
  size_t end = start == std::string::npos ? start : runnerPath.find('/', start + 1);
  if (end == std::string::npos) return runnerPath;
  // Only the folder's owner can have written the note, and that owner
  // could change the running copy just as well.
  std::string folder = runnerPath.substr(0, end);
  struct stat folderInfo {};
  struct stat noteInfo {};
  Fd note(open((folder + "/" + kLaunchedFromFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (lstat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode) || (folderInfo.st_mode & 077) != 0 ||
      !note || fstat(note.get(), &noteInfo) != 0 || !S_ISREG(noteInfo.st_mode) ||
      noteInfo.st_uid != folderInfo.st_uid) {
    return runnerPath;
  }
  std::string path(kLaunchedFromLimit, '\0');
  ssize_t got = read(note.get(), path.data(), path.size());
  if (got <= 0) return runnerPath;
  path.resize(static_cast<size_t>(got));
  return path;
}

void keepElevatedRunEnvironment() { keepOnlyEnvironment(isKeptInElevatedRun); }

void refuseRepeatedElevation(int argc, char** argv) {
  if (isPrepareOnlyRun(argc, argv)) {
    logMessage("[SUDO] This is the elevated setup and it cannot install either; will not elevate again\n");
    exitRun(1);
  }
  if (!gIsRelaunchAfterElevation) return;
  logMessage("[SUDO] The elevated setup installed nothing (cancelled or refused); will not elevate again\n");
  exitRun(1);
}

void runElevatedSetupThenRelaunch(std::unique_ptr<Spawner>& elevated, const std::string& runnerPath, int argc,
                                  char** argv, bool silent) {
  logBanner("[SUDO] ======      Launching elevated setup    ======\n");
  if (!silent) {
    showSplash();
    setProgress(-1);
  }
  // A refused password or a failed install is noticed by the relaunch.
  runSpawnerAndWait(*elevated);
  if (!silent) hideSplash();
  logMessage("[SUDO] Elevated setup complete\n");
  deleteSpawner(elevated);
  logMessage("[SUDO] Elevated setup complete\n");

  std::unique_ptr<Spawner> relaunch = createSpawner();
  setSpawnerExe(*relaunch, runnerPath);
  for (int i = 1; i < argc; ++i) addSpawnerArg(*relaunch, argv[i]);
  logBanner("[SUDO] ======      Relaunching post setup      ======\n");
  setenv(kRelaunchMark, "1", 1);
  int status = runSpawnerAndWait(*relaunch);
  logMessage("[SUDO] Relaunch complete\n");
  // The relaunch tells whether the install and the launch worked; the
  // private folder goes at the exit.
  exitRun(status < 0 ? 1 : status);
}
