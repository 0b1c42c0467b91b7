// Linux: the JVM library inside a JRE folder.
#include <string>

#include "launcher/jnilauncher.h"

// Tried in order; the first one that opens wins. lib/server is where every
// runtime since Java 9 keeps it; the others cover client-only i386 runtimes
// and the older per-architecture layout.
void* loadJVMLibrary(const std::string& jreFolder) {
  return loadFirstJVMLibrary(jreFolder, {
                                            "lib/server/libjvm.so",
                                            "lib/client/libjvm.so",
                                            "lib/amd64/server/libjvm.so",
                                            "lib/i386/server/libjvm.so",
                                            "lib/i386/client/libjvm.so",
                                        });
}
