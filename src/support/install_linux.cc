/*
 * Supplies the Linux locations; both functions use one suffix, so they name the same per-user
 * folder.
 */
#include "support/install.h"

namespace {

const char kUserFolder[] = "/.Quolvane";

}  // namespace

std::string userSharedDirectory() {
  std::string home = homeFolderOfRealUser();
  return home.empty() ? home : home + kUserFolder;
}

std::string locateSharedDirectory(const std::string& installType) {
  return sharedDirectoryIn(installType, "/opt", kUserFolder);
}
