#pragma once
// The splash driver program as a child process that a test talks to line by
// line (see splash_driver.cc).

#include <string>

#include "tests/fixtures/command_child.h"

class SplashChild : public CommandChild {
 public:
  /// Starts the driver; display empty means DISPLAY is unset in the child.
  explicit SplashChild(const std::string& display);
};

/// The driver program's path in the build tree.
std::string splashDriverPath();
