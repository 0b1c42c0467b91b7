/*
 * Runs a program with its standard streams on pipes and trades commands for answers. send() writes
 * a line and calls pump() until the end marker is in out_buffer_; pump() reads both output
 * streams, so the child does not stall on a full error pipe while an answer is awaited. finish()
 * closes the input, drains the output and reaps the child.
 */
#include "tests/support/command_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

CommandChild::CommandChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
  int in[2], out[2], err[2];
  // O_CLOEXEC keeps the spare pipe ends out of the program; the copies dup2 makes lack the flag
  // and survive. A child holding its own in[1] would never see the end of its input.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    ADD_FAILURE() << "pipe failed";
    return;
  }
  std::vector<std::string> env = environment;
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  // This holds for the whole process: writing to a child that has gone becomes an error send() can
  // report. Ignored signals stay ignored across execve, so the child inherits this too.
  signal(SIGPIPE, SIG_IGN);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(args[0].c_str(), argp.data(), envp.data());
    _exit(127);
  }
  // While the parent held these write ends, reading out_ and errFd_ would never reach the end.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in_ = in[1];
  out_ = out[0];
  errFd_ = err[0];
}

CommandChild::~CommandChild() {
  if (pid_ > 0 && status_ == -1) {
    kill(pid_, SIGKILL);
    finish();
  }
  if (out_ >= 0) close(out_);
  if (errFd_ >= 0) close(errFd_);
}

void CommandChild::pump(int timeoutMs) {
  pollfd fds[2] = {{out_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (poll(fds, 2, timeoutMs) <= 0) return;
  char buffer[65536];
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n <= 0) {
      close(fds[i].fd);
      (i == 0 ? out_ : errFd_) = -1;
    } else {
      (i == 0 ? out_buffer_ : err_).append(buffer, size_t(n));
    }
  }
}

std::string CommandChild::send(const std::string& command) {
  std::string line = command + "\n";
  if (in_ < 0 || write(in_, line.data(), line.size()) != ssize_t(line.size())) {
    ADD_FAILURE() << "driver gone before \"" << command << "\"; stderr: " << err_;
    return std::string();
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  const std::string done = "@@done\n";
  size_t at;
  while ((at = out_buffer_.find(done)) == std::string::npos) {
    if (out_ < 0 || std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no answer to \"" << command << "\"; stdout: " << out_buffer_ << " stderr: " << err_;
      return std::string();
    }
    pump(100);
  }
  std::string answer = out_buffer_.substr(0, at);
  // Output after the marker stays buffered, where out() shows it and the next answer begins.
  out_buffer_.erase(0, at + done.size());
  return answer;
}

std::string CommandChild::sendAll(const std::vector<std::string>& commands) {
  std::string all;
  for (const std::string& command : commands) all += send(command);
  return all;
}

int CommandChild::finish() {
  // A child can be reaped only once, so later calls return the stored status.
  if (status_ != -1) return status_;
  if (in_ >= 0) close(in_);
  in_ = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((out_ >= 0 || errFd_ >= 0) && std::chrono::steady_clock::now() < deadline) pump(100);
  int status = 0;
  if (std::chrono::steady_clock::now() > deadline) kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
  // Death by a signal gives 128 plus its number, so SIGKILL, 9, yields 137.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return status_;
}
