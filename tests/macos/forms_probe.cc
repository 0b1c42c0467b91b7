// Runs the macOS forms of the shared functions from a fresh process, for the
// tests to look at what they print and leave behind.
//
//   forms_probe log LOGFILE           log lines, a closed log file, an error
//   forms_probe logtext TEXT LOGFILE  "[Probe] TEXT" into the log file
//   forms_probe locate TYPE           "@shared <dir>"
//   forms_probe env NAME=VALUE        a child started by the Spawner prints
//                                     its environment (after setenv)
//   forms_probe java|unpack200 DIR    "@path <path>"
//   forms_probe rename FROM TO

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "runner/folders.h"
#include "runner/jreutils.h"
#include "support/install.h"
#include "support/log.h"
#include "support/spawner.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string command = argv[1];
  if (command == "log") {
    logMessage("[Probe] plain %s %d\n", "text", 7);
    logMessage("[Probe] argument %s\n", "100%d %s%%");
    setFileToLogTo(fopen(argv[2], "w"));
    logMessage("[Probe] into the file\n");
    closeLoggedFile();
    logMessage("[Probe] after the close\n");
    logError("[Probe] failed with %d\n", 3);
  } else if (command == "logtext" && argc == 4) {
    setFileToLogTo(fopen(argv[3], "w"));
    logMessage("[Probe] %s\n", argv[2]);
    closeLoggedFile();
  } else if (command == "locate") {
    printf("@shared %s\n", locateSharedDirectory(argv[2]).c_str());
  } else if (command == "env") {
    char* assignment = strdup(argv[2]);
    putenv(assignment);
    std::unique_ptr<Spawner> spawner = createSpawner();
    setSpawnerExe(*spawner, "/usr/bin/env");
    return runSpawnerAndWait(*spawner);
  } else if (command == "java") {
    printf("@path %s\n", getJavaExecutable(argv[2]).c_str());
  } else if (command == "unpack200") {
    printf("@path %s\n", getUnpack200Executable(argv[2]).c_str());
  } else if (command == "rename" && argc == 4) {
    doRename(argv[2], argv[3]);
  } else {
    return 2;
  }
  fflush(stdout);
  return 0;
}
