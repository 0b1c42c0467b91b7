#pragma once
// The start of the program a prepared launch names: java for the GU (not
// waited for) or for the JRE-compatibility check (waited for).

struct PreparedLaunch;

/// Class 0's spawn, not waited for: 0 or the start's error number.
int spawnJava(const PreparedLaunch& launch);

/// Class 1: runs the check and waits; its exit code, -1 when it did not start
/// or a signal ended it.
int runCompatibilityCheck(const PreparedLaunch& launch);
