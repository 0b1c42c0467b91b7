#include "support/install.h"

#include <cstdlib>
#include <new>

#include "support/log.h"

std::string locateSharedDirectory(const std::string& installType) {
  try {
    return sharedDirectoryIn(installType, "/Library/Application Support", "/Library/Application Support");
  } catch (const std::bad_alloc&) {
    logMessage("ERROR: Unable to get shared dir!");
    exit(1);
  }
}
