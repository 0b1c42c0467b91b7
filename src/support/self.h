#pragma once
// The running program's own file: the one the kernel started, whatever name,
// link or working folder it was started through.

#include <string>

/// The name that opens it.
const char* ownExecutable();

/// Its real path (empty when the system does not tell).
std::string ownExecutablePath();
