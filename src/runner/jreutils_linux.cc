/*
 * On Linux the JRE folder is itself the Java home.
 */
#include "runner/jreutils.h"

std::string getJavaExecutable(const std::string& jreFolder) { return javaFromHome(jreFolder, {}); }

std::string getUnpack200Executable(const std::string& jreFolder) { return unpack200FromHome(jreFolder, {}); }
