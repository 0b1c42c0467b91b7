// The runner's millisecond clock is as wide as the platform's `long`: in the
// i386 builds it wraps at 2^32 (today's count is far beyond), and the launch
// properties file name shows the wrapped count as an unsigned number.

#include <sys/time.h>

#include <climits>
#include <cstdint>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "runner/jreutils.h"
#include "runner/launch.h"
#include "tests/fixtures/temp_dir.h"

namespace {

uint64_t wallClockMillis() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_usec) / 1000u;
}

// True when `value` lies between the two wall-clock readings once all three
// are reduced modulo 2^(bits of long); the unsigned differences stay correct
// across a wrap between the readings.
bool withinWrapped(unsigned long value, uint64_t before, uint64_t after) {
  unsigned long low = static_cast<unsigned long>(before);
  unsigned long span = static_cast<unsigned long>(after) - low;
  return value - low <= span;
}

TEST(RunnerClock, CurrentTimeMillisWrapsAtTheWidthOfLong) {
  uint64_t before = wallClockMillis();
  long millis = getCurrentTimeMillis();
  uint64_t after = wallClockMillis();

  EXPECT_TRUE(withinWrapped(static_cast<unsigned long>(millis), before, after))
      << millis << " not within " << before << ".." << after;
  if (sizeof(long) == 8) {
    EXPECT_GE(static_cast<uint64_t>(millis), before);
    EXPECT_LE(static_cast<uint64_t>(millis), after);
  }
}

TEST(RunnerClock, LaunchPropertiesNameShowsTheWrappedClockUnsigned) {
  TempDir folder("qv-i386-clock");
  uint64_t before = wallClockMillis();
  std::string path = makeLaunchPropertiesFile(folder.path());
  uint64_t after = wallClockMillis();

  std::smatch m;
  static const std::regex kName(R"(/QVLaunchProperties-(\d+)-(\d+)$)");
  ASSERT_TRUE(std::regex_search(path, m, kName)) << path;
  unsigned long long stamp = std::stoull(m[1]);
  EXPECT_LE(stamp, static_cast<unsigned long long>(ULONG_MAX));
  EXPECT_TRUE(withinWrapped(static_cast<unsigned long>(stamp), before, after)) << path;
  EXPECT_EQ(m[2], "2") << "an empty folder lists only . and ..";
}

}  // namespace
