#pragma once
// The macOS in-process launch loads the JRE's plug-in bundle before its JVM
// library (loadJVMLibrary of launcher/jnilauncher.h); no other platform has
// such a bundle.

#include <string>

/// Loads the executable of the bundle at bundlePath into the process; the
/// outcome is only logged.
void loadOSXBundle(const std::string& bundlePath);
