#pragma once
// The splash driver program as a child process that a test talks to line by
// line (see splash_driver.cc).

#include <sys/types.h>

#include <string>
#include <vector>

class SplashChild {
 public:
  /// Starts the driver; display empty means DISPLAY is unset in the child.
  explicit SplashChild(const std::string& display);
  ~SplashChild();
  SplashChild(const SplashChild&) = delete;
  SplashChild& operator=(const SplashChild&) = delete;

  /// Sends one command and gives what the child printed before "@@done".
  /// Fails the current test when the child does not answer in time.
  std::string send(const std::string& command);
  /// Sends every command in turn; gives everything printed.
  std::string sendAll(const std::vector<std::string>& commands);

  /// Closes the child's input, waits for it and gives its exit status.
  int finish();
  /// What the child wrote to standard error so far (all of it after finish).
  const std::string& err() const { return err_; }

 private:
  void pump(int timeoutMs);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int errFd_ = -1;
  std::string out_buffer_;
  std::string err_;
  int status_ = -1;
};

/// The driver program's path in the build tree.
std::string splashDriverPath();
