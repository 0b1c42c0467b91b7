#include "runner/run_context.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "support/root_trust.h"

void exitRun(int status) {
  fflush(stdout);
  exit(status);
}

void requireTrustedProgram(const std::string& program) {
  if (!mayRunAsRoot(program)) exitRun(1);
}

void requireTrustedJava(const std::string& java) {
  if (!mayRunJavaAsRoot(java)) exitRun(1);
}

bool isPrepareOnlyRun(int argc, char** argv) {
  return argc > 0 && argv[argc - 1] != nullptr && strcmp(argv[argc - 1], kPrepareOnlyArgument) == 0;
}

std::string getAbsoluteExePath(const std::string& programPath) {
  if (!programPath.empty() && programPath[0] == '/') return programPath;
  char* folder = getcwd(nullptr, 0);
  // Without a readable working folder the relative path is all there is.
  if (folder == nullptr) return programPath;
  std::string path = folder;
  free(folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path + programPath;
}
