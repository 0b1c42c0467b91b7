#include "support/install.h"

namespace {

const char kUserFolder[] = "/.Quolvane";

}  // namespace

std::string userSharedDirectory() { return homeFolderOfRealUser() + kUserFolder; }

std::string locateSharedDirectory(const std::string& installType) {
  return sharedDirectoryIn(installType, "/opt", kUserFolder);
}
