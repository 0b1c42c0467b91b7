// Whole-process timings of an offline package with a 15 MB payload, run in
// the test sandbox (home folder and /opt are temp folders):
//  - first install: wall time, and the share of it spent outside the
//    programs the runner waits for (LZMA tool, unpack200, java -Xshare:dump),
//    taken from the spawner's log lines ("Spawn call done" carries the
//    milliseconds the child ran); goal at most 25 %;
//  - warm start (run without extraction) from exec to the runner's exit right
//    after it spawned java (the java copy replaced by a program that exits at
//    once), next to `cat` of the same file; goal at most 2 times.
// Usage: bench_runner_start [repetitions]

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fixtures/package_builder.h"
#include "tests/fixtures/package_run.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// Runs argv with standard output into `out` (or /dev/null) and returns its
/// wall time; the program's own children are not waited for.
double timedRun(const std::vector<std::string>& argv, const std::string& out = "/dev/null") {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    unsetenv("DISPLAY");
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return secondsSince(start);
}

/// Milliseconds of the waited-for children, from the runner's output.
long spawnedMillis(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  long total = 0;
  while (std::getline(lines, line)) {
    size_t done = line.find("Spawn call done");
    if (done != std::string::npos && line[0] == '+') total += std::atol(line.c_str() + 1);
  }
  return total;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  PackageSandbox box;
  PackageBuilder builder;
  // The runtime archive is about 10.6 MB; incompressible App data make up
  // the rest of a 15 MB payload.
  builder.appPaddingBytes = 4300000;
  const std::string package = builder.build(box.work(""), box.work("bench-installer"));
  struct stat st {};
  stat(package.c_str(), &st);
  const std::string master = box.masterInside();
  const std::string output = box.work("first-run.out");

  int status = box.sandbox().run([&] {
    double install = timedRun({package}, output);
    std::string text;
    {
      FILE* f = fopen(output.c_str(), "rb");
      char buffer[65536];
      size_t n;
      while (f != nullptr && (n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
      if (f != nullptr) fclose(f);
    }
    double external = spawnedMillis(text) / 1000.0;
    printf("package: %.1f MB\n", st.st_size / 1e6);
    printf("first install: %.3f s, in spawned programs %.3f s, outside them %.1f %% (goal <= 25 %%)\n", install,
           external, 100.0 * (install - external) / install);

    // From here on the launched program exits at once. The first run's JVM
    // may still be running from the java copy, so the stub is moved over it.
    box.record();
    std::string javaCopy = master + "/Quolvane-Linux64JRE-00000000002-complete/bin/TestApp";
    std::string stubPath = javaCopy + ".stub";
    FILE* stub = fopen(stubPath.c_str(), "w");
    if (stub == nullptr) {
      perror(stubPath.c_str());
      return 1;
    }
    fputs("#!/bin/sh\nexit 0\n", stub);
    fclose(stub);
    chmod(stubPath.c_str(), 0755);
    rename(stubPath.c_str(), javaCopy.c_str());

    std::vector<double> warm, cat;
    timedRun({"/bin/cat", package});
    for (int i = 0; i < repetitions; ++i) {
      warm.push_back(timedRun({package}));
      cat.push_back(timedRun({"/bin/cat", package}));
    }
    printf("warm start: %.1f ms, cat: %.1f ms, ratio %.2f (goal <= 2), median of %d\n", median(warm) * 1e3,
           median(cat) * 1e3, median(warm) / median(cat), repetitions);
    return 0;
  });
  return status;
}
