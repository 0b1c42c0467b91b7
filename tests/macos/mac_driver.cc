// The macOS runner's entry (main_mac.mm) with a run thread that takes
// commands from standard input, one a line, so that a test can drive the
// splash, the downloads and the URL handler from the thread the runner uses
// for them while the main thread runs AppKit's event loop. After each
// command it prints "@@done".
//
//   url                          "@url <text>" or "@url NULL" (getRequestedURL)
//   init | configure PATH | show | hide | cleanup | progress N | buffer N
//   threads                      "@threads N" (threads of this process)
//   memory                       "@memory N" (the peak of its address space, kB)
//   level                        "@level L F" (splash window's level, floating level)
//   sleeps                       "@sleeps P..." (periods slept by other threads since)
//   download URL PATH            "@download 1" or "@download 0"
//   exit N                       answers, then ends the process with status N

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include "macos/url_handler.h"
#include "runner/httpdownloader.h"
#include "runner/runner.h"
#include "tests/fixtures/splash_commands.h"
#include "tests/macos/splash_probes.h"

// main keeps its arguments for the run thread; this one takes none.
void setRunArguments(int, char**) {}

// The runner's ending, which main takes when the run thread cannot start.
void exitRun(int status) {
  fflush(stdout);
  exit(status);
}

namespace {

long peakAddressSpaceKb() {
  FILE* status = fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, status))
    if (sscanf(line, "VmPeak: %ld kB", &kb) == 1) break;
  fclose(status);
  return kb;
}

void runCommand(const std::string& line) {
  std::istringstream words(line);
  std::string command, argument;
  words >> command;
  std::getline(words >> std::ws, argument);
  if (runSplashCommand(command, argument)) return;
  if (command == "url") {
    const char* url = getRequestedURL();
    printf("@url %s\n", url != nullptr ? url : "NULL");
  } else if (command == "memory") {
    printf("@memory %ld\n", peakAddressSpaceKb());
  } else if (command == "level") {
    printf("@level %s\n", splashWindowLevels().c_str());
  } else if (command == "sleeps") {
    printf("@sleeps %s\n", threadSleepPeriods().c_str());
  } else if (command == "download") {
    std::istringstream parts(argument);
    std::string url, path;
    parts >> url >> path;
    printf("@download %d\n", downloadFile(url, path) ? 1 : 0);
  } else if (command == "exit") {
    printf("@@done\n");
    fflush(stdout);
    exit(atoi(argument.c_str()));
  } else {
    printf("@unknown %s\n", command.c_str());
  }
}

}  // namespace

void* run(void*) {
  std::string line;
  while (std::getline(std::cin, line)) {
    runCommand(line);
    printf("@@done\n");
    fflush(stdout);
  }
  exit(0);
}
