// CPU share of a process that shows the splash with an indeterminate bar for
// a while (the refresh thread repaints every 30 ms), on a private Xvfb. The
// splash runs in a child process (this program again, with --child) so that
// its CPU time is measured alone; the X server's share is shown beside it.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "splash/splash.h"
#include "tests/fixtures/png_file.h"
#include "tests/fixtures/process.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/xvfb.h"

namespace {

double cpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs in the child. The readings start only after the splash is up, so start-up cost stays out of
// the figure. It ends through _exit and never returns to main.
int runSplash(const char* png, double seconds) {
  init();
  configureSplash(png);
  showSplash();
  setProgress(-1);
  rusage before;
  getrusage(RUSAGE_SELF, &before);
  auto start = std::chrono::steady_clock::now();
  // This thread only sleeps, while RUSAGE_SELF sums all threads of the process, so the difference
  // is the work of the others.
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  rusage after;
  getrusage(RUSAGE_SELF, &after);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("@cpu %.6f %.6f\n", cpuSeconds(after) - cpuSeconds(before), wall);
  // _exit does not flush stdio buffers; without this the line could be lost when stdout is a pipe
  // or file.
  fflush(stdout);
  _exit(0);
}

// utime + stime of another process, in seconds.
double processCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string content((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself hold spaces or ')', so parsing starts after the
  // last ')' and the space behind it, at field 3.
  std::istringstream fields(content.substr(content.rfind(')') + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // i is the field's number counted from 1, as in proc(5): 14 is utime and 15 stime.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // Both are in clock ticks: at 100 ticks per second, 250 ticks give 2.5 s.
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::string(argv[1]) == "--child") return runSplash(argv[2], atof(argv[3]));
  double seconds = argc > 1 ? atof(argv[1]) : 10.0;
  uint32_t width = argc > 2 ? uint32_t(atoi(argv[2])) : 600;
  uint32_t height = argc > 3 ? uint32_t(atoi(argv[3])) : 400;

  Xvfb server;
  if (!server.running()) {
    fprintf(stderr, "Xvfb did not start\n");
    return 1;
  }
  TempDir dir("qvbench");
  std::vector<uint32_t> argb;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) argb.push_back(0xFF000000 | (x * 3 % 256) << 16 | (y * 5 % 256) << 8 | 0x80);
  std::string png = dir.sub("splash.png");
  writePng(png, rgbaPicture(width, height, argb));

  pid_t xvfb = server.pid();
  // Read before the child starts, so the server's difference covers the child's whole run. A pid
  // of 0 leaves the server's share out of the report.
  double serverBefore = xvfb ? processCpuSeconds(xvfb) : 0;
  RunOptions options;
  options.extraEnv = {server.displayVariable()};
  options.timeoutSeconds = int(seconds) + 60;
  char self[4096];
  // readlink adds no terminating zero, hence the byte kept free for it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  ProcessResult result = runProcess({self, "--child", png, std::to_string(seconds)}, options);
  double serverCpu = xvfb ? processCpuSeconds(xvfb) - serverBefore : 0;

  // The tag is searched for because other output may precede it; its absence counts as a failed
  // child.
  size_t at = result.out.find("@cpu ");
  if (at == std::string::npos) {
    fprintf(stderr, "splash child failed:\n%s%s\n", result.out.c_str(), result.err.c_str());
    return 1;
  }
  double cpu = 0, wall = 0;
  sscanf(result.out.c_str() + at, "@cpu %lf %lf", &cpu, &wall);
  // 0.15 s of CPU over 10 s of wall time prints as 1.50 %.
  printf("splash %ux%u, indeterminate bar, %.1f s: splash process %.2f %% of one core (%.3f s CPU)", width, height,
         wall, 100.0 * cpu / wall, cpu);
  if (xvfb) printf("; X server %.2f %%", 100.0 * serverCpu / wall);
  printf("; goal under 3 %%\n");
  return 0;
}
