// A JRE on macOS is in bundle layout: its Java home is Contents/Home.
#include "runner/jreutils.h"

std::string getJavaExecutable(const std::string& jreFolder) {
  return javaFromHome(jreFolder, {"Contents", "Home"});
}

std::string getUnpack200Executable(const std::string& jreFolder) {
  return unpack200FromHome(jreFolder, {"Contents", "Home"});
}
