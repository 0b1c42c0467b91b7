#pragma once
// Builds launcher programs the way packages carry them: a copy of the program
// with the tail marker and its string fields appended.

#include <string>
#include <vector>

/// The tail marker followed by each field and its 0 byte.
std::string launcherTail(const std::vector<std::string>& fields);

/// Writes a copy of `program` with the tail appended to `destination`
/// (mode 0755).
void writeLauncherWithTail(const std::string& program, const std::string& destination,
                           const std::vector<std::string>& fields);
