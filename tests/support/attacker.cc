/*
 * Walks a folder tree as another user and collects the changes that succeeded. In the child
 * process nftw calls attempt() for each entry, and report() prints a CHANGED line per success;
 * changesBy() then reads these lines from the captured output, since the child's counter does not
 * reach the parent.
 */
#include "tests/support/attacker.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// Set in the forked attacker only.
int gChanges = 0;

void report(const char* what, const char* path) {
  printf("CHANGED %s %s\n", what, path);
  ++gChanges;
}

int attempt(const char* path, const struct stat* info, int type, struct FTW*) {
  if (type == FTW_D) {
    const std::string base = std::string(path) + "/qvattack";
    // With O_EXCL success means the file is new, so the unlink removes only what this attempt
    // made.
    int fd = open((base + "-file").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      close(fd);
      unlink((base + "-file").c_str());
      report("new file in", path);
    }
    if (mkdir((base + "-folder").c_str(), 0755) == 0) {
      rmdir((base + "-folder").c_str());
      report("new folder in", path);
    }
    if (symlink("/etc/shadow", (base + "-link").c_str()) == 0) {
      unlink((base + "-link").c_str());
      report("new link in", path);
    }
  } else if (type == FTW_F && S_ISREG(info->st_mode)) {
    // Without O_TRUNC a successful open proves write access and leaves the content as it was.
    int fd = open(path, O_WRONLY | O_NOFOLLOW);
    if (fd >= 0) {
      close(fd);
      report("write to", path);
    }
    const std::string moved = std::string(path) + ".qvattack";
    if (rename(path, moved.c_str()) == 0) {
      rename(moved.c_str(), path);
      report("rename of", path);
    }
  }
  // Zero lets nftw go on; another value would end the walk here.
  return 0;
}

}  // namespace

std::vector<std::string> changesBy(Sandbox& sandbox, const SandboxUser& attacker, const std::string& root) {
  sandbox.runAs(attacker);
  ProcessResult r = sandbox.capture([&]() {
    if (getuid() == 0) {
      printf("CHANGED everything: the attacker is root\n");
      return 1;
    }
    nftw(root.c_str(), attempt, 16, FTW_PHYS);
    fflush(stdout);
    return gChanges == 0 ? 0 : 1;
  });
  std::vector<std::string> changes;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("CHANGED ", 0) == 0) changes.push_back(line.substr(8));
  }
  // A failing exit without a CHANGED line must not pass for "nothing changed".
  if (r.exitCode != 0 && changes.empty()) ADD_FAILURE() << "attacker did not run: " << r.out << r.err;
  return changes;
}
