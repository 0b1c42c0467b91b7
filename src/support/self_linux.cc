#include <unistd.h>

#include <climits>
#include <vector>

#include "support/self.h"

const char* ownExecutable() { return "/proc/self/exe"; }

std::string ownExecutablePath() {
  std::vector<char> buffer(PATH_MAX + 1, '\0');
  ssize_t length = readlink(ownExecutable(), buffer.data(), buffer.size() - 1);
  if (length < 0) return "";
  return std::string(buffer.data(), static_cast<size_t>(length));
}
