#pragma once
// What the driver can tell about the Cocoa splash from inside its process.

#include <string>

/// The splash window's level and AppKit's floating-window level, as
/// "<level> <floating>"; "none" without a splash window.
std::string splashWindowLevels();

/// The distinct periods, in seconds, that threads other than the main one
/// have slept through NSThread since the last call, as "%.3f" each.
std::string threadSleepPeriods();
