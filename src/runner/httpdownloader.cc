/*
 * Fetches a version file from the update server, unless the package's base URL marks it as having
 * none.
 */
#include "runner/httpdownloader.h"

#include <cstring>

#include "support/log.h"
#include "support/paths.h"

bool isInvalidUpdateURL(const char* url) {
  return url != nullptr && strncmp(url, kInvalidUpdateUrl, kInvalidUpdateUrlLength) == 0;
}

void downloadVersionFile(const std::string& folder, const std::string& updateBaseUrl, const std::string& name) {
  if (isInvalidUpdateURL(updateBaseUrl.c_str())) {
    logMessage("[Extractor] Invalid Update URL. Skipping...\n");
    return;
  }
  std::string fileName = "Quolvane-" + name + "-version.txt";
  std::string destination;
  setPath(destination, folder, fileName);
  // The two parts are joined as they stand, so the base URL must end in a slash.
  downloadFile(updateBaseUrl + fileName, destination);
}
