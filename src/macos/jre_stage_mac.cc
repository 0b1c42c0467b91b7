// macOS: every JRE is installed as a plug-in bundle with its alias folder,
// and the system's Java plug-in is the second system candidate.
#include <sys/stat.h>

#include <cstdio>

#include "macos/jre_bundle_mac.h"
#include "runner/folders.h"
#include "runner/jre_stage.h"
#include "support/log.h"
#include "support/paths.h"

namespace {

constexpr const char* kJavaPlugin = "/Library/Internet Plug-Ins/JavaAppletPlugin.plugin";

bool isFolder(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A Java home copied from "which java" keeps its own layout, bin at its top.
// The plug-in bundle needs it under Contents/Home, or neither the bundle nor
// its alias folder would hold a java to launch: the copy moves one level
// down, into a new temp folder.
std::string inBundleLayout(const std::string& tempFolder, const std::string& appFolder) {
  std::string home;
  std::string bin;
  if (isFolder(setPath(home, tempFolder, "Contents", "Home")) || !isFolder(setPath(bin, tempFolder, "bin"))) {
    return tempFolder;
  }
  TempFolder outer = createAppTempFolder(getAbsoluteExeDir(appFolder));
  if (!outer.created) return tempFolder;
  chmod755(outer.path);
  std::string contents;
  setPath(contents, outer.path, "Contents");
  setPath(home, contents, "Home");
  if (makeDir(contents) != 0 || rename(tempFolder.c_str(), home.c_str()) != 0) {
    logMessage("[Extractor] Could not move %s into bundle layout\n", tempFolder.c_str());
    return tempFolder;
  }
  logMessage("[Extractor] Moved the Java home %s to %s\n", tempFolder.c_str(), home.c_str());
  return outer.path;
}

}  // namespace

std::string placeJreFolder(const std::string& tempFolder, const std::string& appFolder) {
  std::string bundle = appFolder + ".plugin";
  doRename(inBundleLayout(tempFolder, appFolder), bundle);
  logMessage("[Extractor] Renamed JRE folder to %s\n", bundle.c_str());
  initOSXJRE(bundle);
  return bundle;
}

std::optional<SystemJre> fallbackSystemJre() {
  logMessage("[JRESearch] A JRE does not seem to exist here.\n");
  SystemJre jre;
  jre.home = kJavaPlugin;
  setPath(jre.unpack200, jre.home, "Contents", "Home", "bin", "unpack200");
  setPath(jre.java, jre.home, "Contents", "Home", "bin", "java");
  return jre;
}
