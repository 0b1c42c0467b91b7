#pragma once
// Runs code in a forked child in a private mount namespace (needs root)
// whose folder `at` is a tmpfs of its own: a file system of the given size,
// or one of 16 KiB that is already full. Returns the child's exit status (3
// when the mount could not be made).

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

inline int runOnOwnFileSystem(const std::string& at, const std::string& size, const std::function<int()>& body) {
  fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", at.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
      _exit(3);
    }
    int status = body();
    fflush(stdout);
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int runOnFullFileSystem(const std::string& at, const std::function<int()>& body) {
  return runOnOwnFileSystem(at, "16k", [&] {
    FILE* ballast = fopen((at + "/ballast").c_str(), "wb");
    std::string block(4096, 'b');
    while (ballast != nullptr && fwrite(block.data(), 1, block.size(), ballast) == block.size() && fflush(ballast) == 0) {
    }
    if (ballast != nullptr) fclose(ballast);
    return body();
  });
}
