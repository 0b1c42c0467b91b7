/*
 * Moves a folder with rename, retrying up to 11 times, then leaves the work to renameByCopy.
 */
#include "runner/folders.h"

#include <cerrno>
#include <cstdio>

#include "runner/jreutils.h"
#include "support/log.h"

void doRename(const std::string& from, const std::string& to) {
  printWorkingDir();
  int error = 0;
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    // No wait precedes the first attempt, so giving up takes 10 waits of 300 ms, about 3 seconds.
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
  renameByCopy(from, to, error);
}
