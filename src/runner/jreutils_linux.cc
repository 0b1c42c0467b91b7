#include "runner/jreutils.h"

#include <sys/stat.h>

#include <cstdio>

#include "support/log.h"
#include "support/paths.h"

std::string getJavaExecutable(const std::string& jreFolder) {
  std::string path = jreFolder;
  pathcat(path, "bin");
  pathcat(path, "java");
  if (chmod(path.c_str(), 0777) != 0) logError("Error setting java to executable!\n");
  return path;
}

std::string getUnpack200Executable(const std::string& jreFolder) {
  std::string path = jreFolder;
  printf("[Locating UP200] %s\n", path.c_str());
  pathcat(path, "bin");
  printf("[Locating UP200] %s\n", path.c_str());
  pathcat(path, "unpack200");
  if (chmod(path.c_str(), 0777) != 0) logError("Error setting unpack200 to executable!\n");
  printf("[Locating UP200] Result is %s\n", path.c_str());
  fflush(stdout);
  return path;
}
