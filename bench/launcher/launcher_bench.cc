// Starts a hello class through the launcher and through `java -cp ... Hello`
// of the same runtime, alternately, and prints both medians and their ratio.
// Goal: the launcher is no slower (ratio at most 1).
//
//   bench_launcher [rounds]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/launcher/launcher_fixture.h"

namespace {

// Seconds on the monotonic clock, which setting the system time does not move; only the difference
// between two calls means anything.
double nowSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Sorts its own copy, so the caller's vector keeps run order. An even count yields the upper
// middle value: of 4 times, index 2, the third smallest. The vector must not be empty, which main
// ensures by running at least one round.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Records the time before judging the run, so a failed run leaves an entry too; main stops at the
// first false and never takes a median over it.
bool timedRun(const std::function<ProcessResult()>& start, std::vector<double>& times) {
  double begin = nowSeconds();
  ProcessResult result = start();
  times.push_back(nowSeconds() - begin);
  if (result.exitCode == 0 && result.out.find("hello from qv.launch.Hello") != std::string::npos) return true;
  std::fprintf(stderr, "run failed (%d):\n%s%s\n", result.exitCode, result.out.c_str(), result.err.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Zero, a negative number or text that atoi reads as 0 becomes one round.
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  LauncherSandbox box;
  box.installJre("Mac64JRE", "1", QV_TEST_JRE);
  const std::string classes = testClasses("main");
  const std::string java = std::string(QV_TEST_JRE) + "/bin/java";

  std::vector<double> launcherTimes, javaTimes;
  for (int i = 0; i < rounds; i++) {
    // Pairing the two starts in each round spreads drift in machine load over both medians.
    if (!timedRun([&] { return box.launch({"-cp", classes, "qv.launch.Hello"}); }, launcherTimes)) return 1;
    if (!timedRun([&] { return box.sandbox().runProcess({java, "-cp", classes, "qv.launch.Hello"}); }, javaTimes)) {
      return 1;
    }
  }
  double launcher = median(launcherTimes);
  double plainJava = median(javaTimes);
  std::printf("launcher  median %.1f ms over %d runs\n", launcher * 1000, rounds);
  std::printf("java -cp  median %.1f ms over %d runs\n", plainJava * 1000, rounds);
  std::printf("ratio launcher/java %.3f (goal: at most 1)\n", launcher / plainJava);
  return 0;
}
