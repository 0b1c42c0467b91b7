// Linux: the JVM library inside a JRE folder.
#include <dlfcn.h>

#include <string>

#include "launcher/jnilauncher.h"
#include "support/log.h"
#include "support/paths.h"

// Tried in order; the first one that opens wins. lib/server is where every
// runtime since Java 9 keeps it; the others cover client-only i386 runtimes
// and the older per-architecture layout.
static const char* const kJvmLibraryCandidates[] = {
    "lib/server/libjvm.so",
    "lib/client/libjvm.so",
    "lib/amd64/server/libjvm.so",
    "lib/i386/server/libjvm.so",
    "lib/i386/client/libjvm.so",
};

void* loadJVMLibrary(const std::string& jreFolder) {
  for (const char* candidate : kJvmLibraryCandidates) {
    std::string path;
    setPath(path, jreFolder, candidate);
    if (void* handle = dlopen(path.c_str(), RTLD_LAZY)) {
      logMessage("[JNILaunch] Identified JRE path as %s\n", path.c_str());
      return handle;
    }
  }
  logMessage("[JNILaunch] [ERROR] Could not load dynamic library!\n");
  return nullptr;
}

void loadOSXBundle(const std::string&) {}
