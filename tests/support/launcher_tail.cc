/*
 * Joins a program's bytes, the marker from allocAndInitMarker and the fields into one file; an
 * empty field still adds its 0 byte, so {"a", ""} becomes 'a', 0, 0.
 */
#include "tests/support/launcher_tail.h"

#include "support/markers.h"
#include "tests/support/temp_dir.h"

std::string launcherTail(const std::vector<std::string>& fields) {
  std::vector<unsigned char> marker = allocAndInitMarker();
  std::string tail(marker.begin(), marker.end());
  for (const std::string& field : fields) {
    tail += field;
    tail += '\0';
  }
  return tail;
}

void writeLauncherWithTail(const std::string& program, const std::string& destination,
                           const std::vector<std::string>& fields) {
  writeFile(destination, readFile(program) + launcherTail(fields), 0755);
}
