// Linux: a JRE lives in its plain app folder, and "which java" is the only
// system candidate.
#include "runner/folders.h"
#include "runner/jre_stage.h"
#include "support/log.h"

std::string placeJreFolder(const std::string& tempFolder, const std::string& appFolder) {
  doRename(tempFolder, appFolder);
  logMessage("[Extractor] Renamed JRE folder to %s\n", appFolder.c_str());
  return appFolder;
}

std::optional<SystemJre> fallbackSystemJre() { return std::nullopt; }
