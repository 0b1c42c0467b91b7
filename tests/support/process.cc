#include "tests/support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

extern char** environ;

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

namespace {

std::vector<std::string> mergedEnvironment(const RunOptions& options) {
  std::vector<std::string> env = options.env.empty() ? currentEnvironment() : options.env;
  for (const std::string& extra : options.extraEnv) {
    std::string name = extra.substr(0, extra.find('='));
    bool replaced = false;
    for (std::string& e : env) {
      // The "=" is part of the comparison, so an extra "PATH=..." does not replace an entry such
      // as "PATHEXT=...".
      if (e.compare(0, name.size() + 1, name + "=") == 0) {
        e = extra;
        replaced = true;
      }
    }
    if (!replaced) env.push_back(extra);
  }
  return env;
}

// The monotonic clock keeps the deadline unaffected by changes to the system time.
double monotonicSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

ProcessResult forkAndCapture(const std::function<int()>& childBody, const RunOptions& options) {
  ProcessResult result;
  int outPipe[2], errPipe[2], inPipe[2];
  // Close-on-exec keeps the pipe ends out of the started program. The copies dup2 makes on 0, 1
  // and 2 do not carry the flag and stay open.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0 || pipe2(inPipe, O_CLOEXEC) != 0) {
    result.err = "pipe failed";
    return result;
  }
  // Text still buffered at the fork would be copied into the child and turn up in its captured
  // output.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(inPipe[0], 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
    // Each child in its own process group, so a timeout kills its children too.
    setpgid(0, 0);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (options.beforeExec) {
      int prepared = options.beforeExec();
      // Capped because an exit status has only 8 bits: 3 gives 128, while 200 gives 255 and not
      // 325.
      if (prepared != 0) _exit(125 + prepared > 255 ? 255 : 125 + prepared);
    }
    int status = childBody();
    // _exit does not flush stdio, so text the body printed would be lost without this.
    fflush(stdout);
    fflush(stderr);
    _exit(status);
  }
  // The parent must drop its write ends, or the reads below would never see the end of the output.
  close(inPipe[0]);
  close(outPipe[1]);
  close(errPipe[1]);
  if (!options.stdinText.empty()) {
    // A child that exits without reading its input would otherwise kill this process by SIGPIPE.
    // The setting stays in force afterwards.
    signal(SIGPIPE, SIG_IGN);
    ssize_t ignored = write(inPipe[1], options.stdinText.data(), options.stdinText.size());
    (void)ignored;
  }
  close(inPipe[1]);

  double deadline = monotonicSeconds() + options.timeoutSeconds;
  struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    // Worked out anew on each turn, so steady output cannot push the deadline back.
    int waitMs = static_cast<int>((deadline - monotonicSeconds()) * 1000);
    if (waitMs <= 0) {
      result.timedOut = true;
      // The negative number addresses the whole process group. The second kill covers a child that
      // has not reached setpgid yet.
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      break;
    }
    int ready = poll(fds, 2, waitMs);
    if (ready < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up leads to a read as well, so data left in the pipe is collected before read
      // returns 0 and the end is closed. poll skips entries whose descriptor is -1.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (auto& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const RunOptions& options) {
  std::vector<std::string> env = mergedEnvironment(options);
  std::vector<char*> envp;
  // These pointers lead into the strings of env, which must stay unchanged until exec.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  return forkAndCapture(
      [&]() {
        if (args[0].find('/') == std::string::npos) {
          // execvp searches the PATH found in environ, so the child's own environment decides. The
          // assignment happens after the fork and leaves the parent's environ alone.
          environ = envp.data();
          execvp(args[0].c_str(), argp.data());
        } else {
          execve(args[0].c_str(), argp.data(), envp.data());
        }
        fprintf(stderr, "exec %s: %s\n", args[0].c_str(), strerror(errno));
        return 127;
      },
      options);
}

std::vector<int> processesWithEnvironment(const std::string& entry) {
  std::vector<int> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  const std::string wanted = entry + '\0';
  while (dirent* e = readdir(proc)) {
    char* end = nullptr;
    long pid = strtol(e->d_name, &end, 10);
    if (pid <= 0 || *end != '\0' || pid == getpid()) continue;
    std::ifstream in(std::string("/proc/") + e->d_name + "/environ", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Whole entries only: one that merely ends with the text is another.
    size_t at = text.find(wanted);
    while (at != std::string::npos && at != 0 && text[at - 1] != '\0') at = text.find(wanted, at + 1);
    if (at != std::string::npos) found.push_back(static_cast<int>(pid));
  }
  closedir(proc);
  return found;
}

void endProcessesWithEnvironment(const std::string& entry) {
  for (std::vector<int> left = processesWithEnvironment(entry); !left.empty();
       left = processesWithEnvironment(entry)) {
    for (int pid : left) kill(pid, SIGKILL);
    // A killed process reads as empty once it is a zombie, so this ends.
    usleep(10000);
  }
}
