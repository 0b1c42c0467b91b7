#include "runner/folders.h"

#include <cerrno>
#include <cstdio>

#include "runner/jreutils.h"
#include "support/log.h"
#include "support/paths.h"

void doRename(const std::string& from, const std::string& to) {
  printWorkingDir();
  int error = 0;
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    if (attempt > 0) {
      logMessage("[Rename] Could not rename '%s' to '%s' [%d]\n", from.c_str(), to.c_str(), error);
      millisleep(kRenameWaitMs);
    }
    if (rename(from.c_str(), to.c_str()) == 0) {
      logMessage("[Rename] File '%s' renamed to '%s'\n", from.c_str(), to.c_str());
      return;
    }
    error = errno;
  }
  logMessage("[Rename] [FAIL] Could not rename '%s' to '%s' [%d]\n", from.c_str(), to.c_str(), error);
  logMessage("[Rename] Can do no better than a copy on this filesystem\n");
  makeDir(to);
  logMessage("[Rename] Created folder %s\n", to.c_str());
  if (copyFolder(from, to) == 0) {
    logMessage("[Rename] Copied %s to %s\n", from.c_str(), to.c_str());
  } else {
    logMessage("[Rename] Copy failed too! Severe filesystem issues.\n");
  }
}
