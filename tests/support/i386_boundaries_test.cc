// Numbers at the edge of the platform's `long`: 32 bits in the i386 builds,
// 64 bits elsewhere. The same expectations hold in both builds because each
// case states its value at 64 bits and saturates it to `long` as atol does.

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/install.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/streamutils.h"
#include "tests/fixtures/temp_dir.h"

namespace {

long saturateToLong(long long wide) {
  if (wide > LONG_MAX) return LONG_MAX;
  if (wide < LONG_MIN) return LONG_MIN;
  return static_cast<long>(wide);
}

struct NumberCase {
  const char* text;
  long long valueAt64Bits;
};

// Around 2^31 and 2^32, where a 32-bit long saturates and a wrapping
// conversion would give a small or negative number instead.
const NumberCase kNumbers[] = {
    {"2147483647", 2147483647LL},
    {"2147483648", 2147483648LL},
    {"02147483648", 2147483648LL},  // 11 digits, as packages write versions
    {"4294967295", 4294967295LL},
    {"4294967296", 4294967296LL},
    {"4294967338", 4294967338LL},  // 2^32 + 42
    {"99999999999", 99999999999LL},
    {"-2147483648", -2147483648LL},
    {"-2147483649", -2147483649LL},
    {"-4294967296", -4294967296LL},
    {"9223372036854775807", LLONG_MAX},
    {"9223372036854775808", LLONG_MAX},
    {"99999999999999999999999999999999999999", LLONG_MAX},  // 38 digits
    {"-99999999999999999999999999999999999999", LLONG_MIN},
};

long readIntFrom(const std::string& text) {
  std::string field = text + '\0';
  FILE* stream = fmemopen(field.data(), field.size(), "rb");
  EXPECT_NE(stream, nullptr);
  long value = readInt(stream, "number");
  fclose(stream);
  return value;
}

TEST(LongBoundaries, IntFieldsSaturateAtThePlatformWidth) {
  for (const NumberCase& c : kNumbers) {
    EXPECT_EQ(readIntFrom(c.text), saturateToLong(c.valueAt64Bits)) << c.text;
  }
}

TEST(LongBoundaries, AppFolderVersionsSaturateAtThePlatformWidth) {
  for (const NumberCase& c : kNumbers) {
    if (c.text[0] == '-') continue;  // a '-' would end the version field
    std::string folder = std::string("Quolvane-App-") + c.text + "-complete";
    EXPECT_EQ(pickVersionFromAppFolderName(folder), saturateToLong(c.valueAt64Bits)) << folder;
  }
}

// With 32-bit longs both big versions read as LONG_MAX: they tie, and the tie
// goes to the one listed first, not to the numerically newer one.
TEST(LongBoundaries, VersionsBeyondLongMaxTieAndTheFirstListedWins) {
  TempDir master("qv-i386-master");
  const std::string older = "Quolvane-App-03000000000-complete";
  const std::string newer = "Quolvane-App-04000000000-complete";
  makeDirs(master.sub(older));
  makeDirs(master.sub(newer));
  makeDirs(master.sub("Quolvane-App-00000000007-complete"));

  std::string expected = newer;
  if (sizeof(long) == 4) {
    for (const std::string& name : folderEntries(master.path())) {
      if (name == older || name == newer) {
        expected = name;
        break;
      }
    }
  }
  std::optional<std::string> latest = pickAndAllocLatestFromMaster(master.path(), "App");
  ASSERT_TRUE(latest.has_value());
  EXPECT_EQ(*latest, expected);
}

// The log clock is 64 bits wide in every build; today's count is far above
// 2^32, so a 32-bit computation would show here.
TEST(LongBoundaries, LogClockKeepsAllSixtyFourBits) {
  timeval before{};
  gettimeofday(&before, nullptr);
  uint64_t millis = systemTimeMillis();
  timeval after{};
  gettimeofday(&after, nullptr);

  auto toMillis = [](const timeval& t) {
    return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_usec) / 1000u;
  };
  EXPECT_GT(millis, 0xFFFFFFFFull);
  EXPECT_GE(millis, toMillis(before));
  EXPECT_LE(millis, toMillis(after));
}

// A package's file can pass 2 GiB (the tail carries whole archives); the
// 32-bit builds must still open such files (large-file offsets).
TEST(LongBoundaries, FilesBeyondTwoGibibytesOpen) {
  TempDir dir("qv-i386-large");
  std::string path = dir.sub("large.bin");
  int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // Sparse: no disk space is used. The 64-bit call keeps the setup working
  // in a build without large-file offsets, so that the check below fails.
  ASSERT_EQ(ftruncate64(fd, static_cast<off64_t>(3) << 30), 0);
  close(fd);
  EXPECT_EQ(doesFileExist(path), 1);
}

}  // namespace
