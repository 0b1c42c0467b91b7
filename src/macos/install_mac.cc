#include "support/install.h"

#include <new>

#include "runner/run_context.h"
#include "support/log.h"

namespace {

const char kApplicationSupport[] = "/Library/Application Support";

}  // namespace

std::string userSharedDirectory() {
  // An empty home stays empty; with the subpath added it would name the machine-wide
  // /Library/Application Support.
  std::string home = homeFolderOfRealUser();
  return home.empty() ? home : home + kApplicationSupport;
}

std::string locateSharedDirectory(const std::string& installType) {
  try {
    return sharedDirectoryIn(installType, kApplicationSupport, kApplicationSupport);
  } catch (const std::bad_alloc&) {
    logMessage("ERROR: Unable to get shared dir!");
    exitRun(1);
  }
}
