/*
 * Starts the driver from the build tree with a copy of the test's own environment in which only
 * DISPLAY differs.
 */
#include "tests/splash/splash_child.h"

#include <vector>

#include "tests/fixtures/process.h"

std::string splashDriverPath() { return std::string(QV_BINARY_DIR) + "/bin/splash_driver"; }

namespace {

std::vector<std::string> environmentWithDisplay(const std::string& display) {
  std::vector<std::string> env;
  // An inherited DISPLAY is dropped first, so at most one entry remains.
  for (const std::string& e : currentEnvironment())
    if (e.rfind("DISPLAY=", 0) != 0) env.push_back(e);
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  return env;
}

}  // namespace

SplashChild::SplashChild(const std::string& display)
    : CommandChild({splashDriverPath()}, environmentWithDisplay(display)) {}
