#include "support/install.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "support/log.h"
#include "support/paths.h"

namespace {

// The home folder of the real user. Without a password database entry the
// HOME variable stands in, and "/tmp" as the last resort, so the install
// still has a folder of its own rather than one relative to wherever the
// program was started.
std::string homeFolderOfRealUser() {
  if (struct passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && pw->pw_dir[0] != '\0') {
    return pw->pw_dir;
  }
  if (const char* home = getenv("HOME"); home != nullptr && home[0] == '/') return home;
  return "/tmp";
}

}  // namespace

std::string userSharedDirectory() { return homeFolderOfRealUser() + "/.Quolvane"; }

std::string locateSharedDirectory(const std::string& installType) {
  if (installType == "perm_all") {
    logMessage("Permanent install for all users\n");
    return "/opt";
  }
  if (installType == "perm_user") {
    logMessage("Permanent install for current user\n");
  } else {
    logMessage("Temporary install\n");
  }
  std::string shared = homeFolderOfRealUser();
  logMessage("HomeDir is %s\n", shared.c_str());
  shared += "/.Quolvane";
  makeDir(shared);
  return shared;
}
