#pragma once
// A driver program as a child process that a test talks to line by line: it
// runs one command per line of its standard input and prints "@@done" after
// each (what the command printed comes before it).

#include <sys/types.h>

#include <string>
#include <vector>

class CommandChild {
 public:
  /// Starts argv[0] with exactly the environment given.
  CommandChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
  ~CommandChild();
  CommandChild(const CommandChild&) = delete;
  CommandChild& operator=(const CommandChild&) = delete;

  /// Sends one command and gives what the child printed before "@@done".
  /// Fails the current test when the child does not answer in time.
  std::string send(const std::string& command);
  /// Sends every command in turn; gives everything printed.
  std::string sendAll(const std::vector<std::string>& commands);

  /// Closes the child's input, waits for it and gives its exit status.
  int finish();
  /// What the child wrote to standard error so far (all of it after finish).
  const std::string& err() const { return err_; }
  /// What the child printed after the last answer (all of it after finish).
  const std::string& out() const { return out_buffer_; }
  pid_t pid() const { return pid_; }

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
